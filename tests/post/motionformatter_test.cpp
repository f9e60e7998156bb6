#include "postfixtures.h"

#include <cmath>

using namespace posttest;

namespace {

// Formats one operation of the given moves after a tool change left the
// memory at (-10, -10, 50), G00, feed unset (unless a test sets it).
struct Body {
    cam::PostConfig config = referenceConfig();
    std::shared_ptr<cam::Operation> op = contourOperation();

    QStringList post(const std::vector<ToolpathMove>& moves, double lastF = std::numeric_limits<double>::infinity())
    {
        OpenFanucPost p(config);
        p.setMemory(-10, -10, 50, 0, lastF);
        op->toolpath = moves;
        return blocksOf(p.formatOperation(op));
    }
};

} // namespace

TEST(MotionFormatter, WorkedContourExample)
{
    Body body;
    OpenFanucPost post(body.config);
    post.setMemory(-10, -10, 50, 0);
    const QString text = post.formatOperation(contourOperation());
    EXPECT_TRUE(text.startsWith("\n(CONTOUR 1)\n"));
    EXPECT_EQ(blocksOf(text), QStringList({"Z5.000", "G01 Z-2.000 F200.0", "X0.000 F600.0 G41 D1", "Y40.000",
                                           "G02 X10.000 Y50.000 I10.000 J0.000", "G01 X60.000", "Y60.000 G40",
                                           "G00 Z50.000"}));
}

TEST(MotionFormatter, ModalWordsAndTolerance)
{
    Body body;
    // 1.0004 is past the 0.0001 tolerance, 1.00005 is not.
    EXPECT_EQ(body.post({feed(1.0, -10, 50), feed(1.00005, -10, 50), feed(1.0004, -10, 50)}),
              QStringList({"G01 X1.000 F600.0", "X1.000"}));
    // A repeated position writes nothing; a repeated arc still does.
    EXPECT_EQ(body.post({arc(-10, -10, 50, -5, -10, true), arc(-10, -10, 50, -5, -10, true), feed(-10, -10, 50)}),
              QStringList({"G02 F600.0 I5.000 J0.000", "I5.000 J0.000", "G01"}));
    // Rapids never carry F; the first feed after them states it once.
    EXPECT_EQ(body.post({rapid(0, 0, 50), feed(5, 0, 50), feed(6, 0, 50)}, 600.0),
              QStringList({"X0.000 Y0.000", "G01 X5.000", "X6.000"}));
}

TEST(MotionFormatter, DiagonalMovesAreSplit)
{
    Body body;
    EXPECT_EQ(body.post({rapid(0, 0, 5)}), QStringList({"G00 X0.000 Y0.000", "G00 Z5.000"}));
    EXPECT_EQ(body.post({rapid(-10, -10, 5), rapid(0, 0, 60)}), QStringList({"Z5.000", "G00 Z60.000", "G00 X0.000 Y0.000"}));
    // A diagonal plunge: plane move first at the cutting feed, then Z at the plunge feed.
    EXPECT_EQ(body.post({plunge(0, 0, -2)}), QStringList({"G01 X0.000 Y0.000 F600.0", "G01 Z-2.000 F200.0"}));

    // A fresh formatter (memory unset) writes one G00 block.
    OpenFanucPost fresh(body.config);
    auto op = contourOperation();
    op->toolpath = {rapid(1, 2, 3)};
    EXPECT_EQ(blocksOf(fresh.formatOperation(op)), QStringList({"G00 X1.000 Y2.000 Z3.000"}));

    // Contour area keeps a diagonal plunge as one block.
    auto area = std::make_shared<cam::ContourAreaOperation>();
    area->toolId = "tool-flat-10";
    body.op = area;
    EXPECT_EQ(body.post({plunge(0, 0, -2)}), QStringList({"G01 X0.000 Y0.000 Z-2.000 F200.0"}));

    // Facing splits every diagonal feed move, plunge flag or not.
    body.op = std::make_shared<cam::FacingOperation>();
    body.op->toolId = "tool-flat-10";
    EXPECT_EQ(body.post({feed(0, 0, 40)}), QStringList({"G01 X0.000 Y0.000 F600.0", "G01 Z40.000 F200.0"}));
}

TEST(MotionFormatter, HelixFeedDependsOnOperationType)
{
    ToolpathMove helix = arc(-10, -10, 45, -5, -10, false);
    helix.isHelix = true;
    Body body;
    EXPECT_EQ(body.post({helix}), QStringList({"G03 Z45.000 F200.0 I5.000 J0.000"}));
    body.op = std::make_shared<cam::ThreadOperation>();
    body.op->toolId = "tool-flat-10";
    EXPECT_EQ(body.post({helix}), QStringList({"G03 Z45.000 F600.0 I5.000 J0.000"}));
}

TEST(MotionFormatter, CompensationWords)
{
    ToolpathMove both = feed(0, -10, 50);
    both.compStart = true;
    both.compEnd = true;
    Body body;
    EXPECT_EQ(body.post({both}), QStringList({"G01 X0.000 F600.0 G41 D1"}));

    auto right = contourOperation();
    right->compensation = 2;
    body.op = right;
    EXPECT_EQ(body.post({both}), QStringList({"G01 X0.000 F600.0 G42 D1"}));

    // D follows the tool's register, else its number.
    body.config.documentTools[0]->diameterOffset = 0;
    body.config.documentTools[0]->number = 4;
    EXPECT_EQ(body.post({both}), QStringList({"G01 X0.000 F600.0 G42 D4"}));

    body.config.dialect = cam::MachineDialect::Siemens;
    EXPECT_EQ(body.post({both}), QStringList({"G01 X0.000 F600.0 G42"}));
}

TEST(MotionFormatter, CompensationOnAMoveThatGoesNowhereIsKept)
{
    // The second move repeats the first's point, motion and feed: only its
    // compensation word is new, and it must still reach the control.
    ToolpathMove start = feed(0, -10, 50);
    start.compStart = true;
    ToolpathMove end = feed(0, -10, 50);
    end.compEnd = true;
    Body body;
    EXPECT_EQ(body.post({feed(0, -10, 50), start}), QStringList({"G01 X0.000 F600.0", "G41 D1"}));
    EXPECT_EQ(body.post({feed(0, -10, 50), end}), QStringList({"G01 X0.000 F600.0", "G40"}));
}

TEST(MotionFormatter, CompensationOnSplitMoveGoesWithThePlaneMove)
{
    ToolpathMove entry = plunge(0, 0, -2);
    entry.compStart = true;
    Body body;
    EXPECT_EQ(body.post({entry}), QStringList({"G01 X0.000 Y0.000 F600.0 G41 D1", "G01 Z-2.000 F200.0"}));
    ToolpathMove exit = rapid(0, 0, 60);
    exit.compEnd = true;
    EXPECT_EQ(body.post({rapid(-10, -10, 5), exit}), QStringList({"Z5.000", "G00 Z60.000", "G00 X0.000 Y0.000 G40"}));
}

TEST(MotionFormatter, CompensationOnAnArcIsRefused)
{
    for (const bool start : {true, false}) {
        ToolpathMove a = arc(0, 0, 50, -5, -5, true);
        a.compStart = start;
        a.compEnd = !start;
        Body body;
        try {
            body.post({a});
            FAIL() << "compensation on an arc was posted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Operation 'Contour 1' starts or ends cutter compensation on an arc move. "
                                   "Regenerate it with a straight lead-in and lead-out before posting.");
        }
    }
}

TEST(MotionFormatter, RadiusFormSignsAndFullCircles)
{
    Body body;
    body.config.arcFormat = 1;
    // From (-10, -10) about (0, -10): a quarter turn clockwise ends at (0, 0).
    EXPECT_EQ(body.post({arc(0, 0, 50, 0, -10, true)}), QStringList({"G02 X0.000 Y0.000 F600.0 R10.000"}));
    // The same end point the other way round is 270 degrees: negative R.
    EXPECT_EQ(body.post({arc(0, 0, 50, 0, -10, false)}), QStringList({"G03 X0.000 Y0.000 F600.0 R-10.000"}));
    // Exactly half a turn keeps a positive R.
    EXPECT_EQ(body.post({arc(10, -10, 50, 0, -10, true)}), QStringList({"G02 X10.000 F600.0 R10.000"}));
    // A full circle is two half circles through the opposite point.
    EXPECT_EQ(body.post({arc(-10, -10, 50, 0, -10, true)}),
              QStringList({"G02 X10.000 F600.0 R10.000", "X-10.000 R10.000"}));
    // A full helical turn splits its Z rise too.
    EXPECT_EQ(body.post({arc(-10, -10, 48, 0, -10, false)}),
              QStringList({"G03 X10.000 Z49.000 F600.0 R10.000", "X-10.000 Z48.000 R10.000"}));
}

TEST(MotionFormatter, FeedMemoryFollowsTheFeedWritten)
{
    // After a plunge at 200, a rising diagonal plunge writes F only on its Z
    // block; the control then holds 200, so the next cut must state 600.
    Body body;
    const QStringList blocks = body.post({plunge(-10, -10, 40), plunge(0, 0, 45), feed(5, 0, 45)});
    EXPECT_EQ(blocks, QStringList({"G01 Z40.000 F200.0", "G01 Z45.000 F200.0", "G01 X0.000 Y0.000", "X5.000 F600.0"}));

    OpenFanucPost post(body.config);
    post.setMemory(-10, -10, 50, 1, 200.0);
    auto op = contourOperation();
    op->toolpath = {plunge(0, 0, 55)};
    post.formatOperation(op);
    EXPECT_DOUBLE_EQ(post.feedMemory(), 200.0);
}

namespace {

struct CycleCase {
    int cycleType;
    double peck;
    double dwell;
    bool perRev;
    QStringList blocks;
};

} // namespace

TEST(MotionFormatter, DrillCycles)
{
    const CycleCase cases[] = {
        {0, 3, 0, false, {"G00 X10.000 Y10.000", "G00 Z50.000", "G99 G81 X10.000 Y10.000 Z-12.000 R25.000 F100.0"}},
        {1, 0, 0.25, false, {"G00 X10.000 Y10.000", "G00 Z50.000", "G99 G82 X10.000 Y10.000 Z-12.000 R25.000 P250 F100.0"}},
        {1, 0, 0, false, {"G00 X10.000 Y10.000", "G00 Z50.000", "G99 G82 X10.000 Y10.000 Z-12.000 R25.000 P1000 F100.0"}},
        {2, 0, 0, false, {"G00 X10.000 Y10.000", "G00 Z50.000", "G99 G83 X10.000 Y10.000 Z-12.000 R25.000 Q2.000 F100.0"}},
        {3, 1.5, 0, false, {"G00 X10.000 Y10.000", "G00 Z50.000", "G99 G73 X10.000 Y10.000 Z-12.000 R25.000 Q1.500 F100.0"}},
        {4, 0, 0, false, {"M29 S1200", "G00 X10.000 Y10.000", "G00 Z50.000", "G99 G84 X10.000 Y10.000 Z-12.000 R25.000 F1800.0"}},
        {4, 1, 0, true, {"G95 (FEED PER REV)", "G00 X10.000 Y10.000", "G00 Z50.000", "G99 G84 X10.000 Y10.000 Z-12.000 R25.000 Q1.000 F1.500"}},
        {5, 3, 0, false, {"G00 X10.000 Y10.000", "G00 Z50.000", "G99 G85 X10.000 Y10.000 Z-12.000 R25.000 F100.0"}},
        {9, 3, 0, false, {"G00 X10.000 Y10.000", "G00 Z50.000", "G99 G81 X10.000 Y10.000 Z-12.000 R25.000 F100.0"}},
    };
    for (const CycleCase& c : cases) {
        auto op = drillOperation();
        op->cycleType = c.cycleType;
        op->peckAmount = c.peck;
        op->dwellSeconds = c.dwell;
        op->tapFeedPerRev = c.perRev;
        OpenFanucPost post(referenceConfig());
        QStringList expected = c.blocks;
        expected << "X30.000 Y10.000" << "X30.000 Y25.000" << "G80";
        if (c.perRev)
            expected << "G94 (RESTORE FEED PER MIN)";
        expected << "G00 Z50.000";
        EXPECT_EQ(blocksOf(post.formatOperation(op)), expected) << "cycle " << c.cycleType;
    }
}

TEST(MotionFormatter, DrillPlanesAndHoleSources)
{
    auto op = drillOperation();
    op->cycleType = 0;
    op->retractHeight = 0.0;
    op->topOfStock = 0.0;
    op->clearanceHeight = 2.0;
    op->useClearanceReturn = true;
    op->holePoints.clear();
    // Holes from the geometry: points and centres; lines give nothing.
    op->geometry = {geom::Line(geom::Point(0, 0, 0), geom::Point(5, 5, 0)), geom::Point(4, 4, 0),
                    geom::Circle(geom::Point(8, 1, 0), 2, geom::Point(0, 0, 1), geom::Point(1, 0, 0))};
    op->sortMethod = 3;
    OpenFanucPost post(referenceConfig());
    EXPECT_EQ(blocksOf(post.formatOperation(op)),
              QStringList({"G00 X4.000 Y4.000", "G00 Z22.000", "G98 G81 X4.000 Y4.000 Z-12.000 R2.000 F100.0",
                           "X8.000 Y1.000", "G80", "G00 Z22.000"}));

    // Without any hole the toolpath is posted instead.
    op->geometry.clear();
    OpenFanucPost fresh(referenceConfig());
    EXPECT_EQ(blocksOf(fresh.formatOperation(op)), QStringList({"G00 X10.000 Y10.000 Z50.000", "G01 Z-12.000 F300.0",
                                                               "G00 Z50.000"}));
}

TEST(MotionFormatter, NonFiniteDrillPlanesTakeTheirSafeValues)
{
    auto op = drillOperation();
    op->cycleType = 0;
    op->holePoints = {geom::Point(10, 10, 0)};
    op->retractHeight = std::nan("");
    op->clearanceHeight = std::numeric_limits<double>::infinity();
    OpenFanucPost post(referenceConfig());
    EXPECT_EQ(blocksOf(post.formatOperation(op)),
              QStringList({"G00 X10.000 Y10.000", "G00 Z22.000", "G99 G81 X10.000 Y10.000 Z-12.000 R2.000 F100.0",
                           "G80", "G00 Z22.000"}));
}

TEST(MotionFormatter, FeedMoveAfterDrillingStatesItsFeed)
{
    cam::PostConfig config = referenceConfig();
    config.documentTools[1]->plungeRate = 600.0;
    OpenFanucPost post(config);
    post.setMemory(0, 0, 50, 1, 600.0);
    post.formatOperation(drillOperation());
    auto op = contourOperation("tool-drill-68");
    op->toolpath = {feed(30, 25, 40)};
    EXPECT_EQ(blocksOf(post.formatOperation(op)), QStringList({"G01 Z40.000 F300.0"}));
}

TEST(MotionFormatter, UnusableDrillHeightsAreRefused)
{
    const double depths[] = {0.0, 5.0, std::nan("")};
    for (const double depth : depths) {
        auto op = drillOperation();
        op->depth = depth;
        OpenFanucPost post(referenceConfig());
        try {
            post.formatOperation(op);
            FAIL() << "depth " << depth;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Drill post: absolute Depth must be below Top of Stock. Regenerate after "
                                   "correcting the parameters.");
        }
    }
}

TEST(MotionFormatter, UnknownToolUsesDefaultFeeds)
{
    Body body;
    body.op->toolId = "missing";
    ToolpathMove start = feed(0, -10, 40);
    start.compStart = true;
    EXPECT_EQ(body.post({plunge(-10, -10, 40), start}), QStringList({"G01 Z40.000 F300.0", "X0.000 F1000.0 G41 D1"}));
    auto drill = drillOperation("missing");
    OpenFanucPost post(body.config);
    EXPECT_TRUE(post.formatOperation(drill).contains("Q3.000 F500.0"));
}
