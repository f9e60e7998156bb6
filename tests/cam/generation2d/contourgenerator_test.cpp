/*
 * Runs the contour generator on small chains and checks the resulting moves: approach, plunge,
 * lead-in, loop, lead-out and retract, for every mix of depth levels and side passes tried here. A
 * helper wraps a chain in an operation, the test changes a few settings, and generate writes the
 * toolpath back into that operation. The results are read either as text, one string per move, or
 * as groups of cutting moves between a plunge and the next rapid. Bad input is expected to raise
 * an error and to leave no partial path behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <locale>
#include <memory>
#include <sstream>
#include <variant>

#include "cam/generation2d/contourgenerator.h"
#include "cam/model/operations.h"
#include "tests/cam/generation2d/contourtesting.h"

using namespace contourtest;

namespace {

// Writes a move as one line, such as "cw 25 -5 -2.5 @ 25 -15", with the arc centre after the @.
// Rapid wins over plunge and plunge over arc when several flags are set. The classic locale keeps
// the decimal point whatever the system's language.
std::string describe(const cam::ToolpathMove& m)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    auto num = [&](double v) {
        // Rounding to three decimals hides floating-point noise. A tiny negative such as -0.0004
        // rounds to minus zero, which would print as "-0", so zero is written out separately
        // below.
        const double r = std::round(v * 1000.0) / 1000.0;
        out << (r == 0.0 ? 0.0 : r);
    };
    out << (m.rapid ? "rapid" : m.isPlunge ? "plunge" : m.isArc ? (m.isCW ? "cw" : "ccw") : "feed");
    out << ' ';
    num(m.position.x);
    out << ' ';
    num(m.position.y);
    out << ' ';
    num(m.position.z);
    if (m.isArc) {
        out << " @ ";
        num(m.center.x);
        out << ' ';
        num(m.center.y);
    }
    if (m.compStart)
        out << " compStart";
    if (m.compEnd)
        out << " compEnd";
    return out.str();
}

std::vector<std::string> describeAll(const cam::Toolpath& path)
{
    std::vector<std::string> out;
    for (const cam::ToolpathMove& m : path)
        out.push_back(describe(m));
    return out;
}

// Puts the chain into an operation with the stock top at Z 0. All other settings keep their
// defaults, leads included, so a test has to switch off what it does not want.
std::shared_ptr<cam::ContourOperation> contour(const geom::GeometryChain& chain)
{
    auto op = std::make_shared<cam::ContourOperation>();
    op->chains.push_back(chain);
    op->topOfStock = 0.0;
    return op;
}

// Runs counter-clockwise from the origin, so the right-hand side of travel is the outside.
geom::GeometryChain rectangle(double w = 50, double h = 30)
{
    return polygon({{0, 0, 0}, {w, 0, 0}, {w, h, 0}, {0, h, 0}});
}

// One entry per plunge, in machining order, so the result shows the depth levels and, with several
// passes, how often each is repeated.
std::vector<double> plungeDepths(const cam::Toolpath& path)
{
    std::vector<double> out;
    for (const cam::ToolpathMove& m : path)
        if (m.isPlunge)
            out.push_back(m.position.z);
    return out;
}

// Indices of the cutting moves (feeds and arcs) between each plunge and the
// next rapid.
std::vector<std::vector<std::size_t>> cuts(const cam::Toolpath& path)
{
    // A plunge opens a new group but is not part of it, so the index just before a group's first
    // is the plunge itself. Moves ahead of the first plunge belong to no group. Two levels linked
    // without a rapid are still kept apart, because the second plunge opens a group of its own.
    std::vector<std::vector<std::size_t>> out;
    bool inCut = false;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i].isPlunge) {
            out.emplace_back();
            inCut = true;
        } else if (path[i].rapid) {
            inCut = false;
        } else if (inCut) {
            out.back().push_back(i);
        }
    }
    return out;
}

// Gives an empty list when the path has no plunge, so a loop over the result then checks nothing.
std::vector<std::size_t> firstCut(const cam::Toolpath& path)
{
    const auto all = cuts(path);
    return all.empty() ? std::vector<std::size_t>{} : all.front();
}

// Shared by the tests and left at its defaults. Its radius shows in the results as an offset of 5
// mm.
auto endMill = std::make_shared<cam::EndMill>();

} // namespace

// The smallest complete path. Three rapids come down over the start, the plunge and one feed cut
// the line, and three rapids leave. The second feed to the same point is the exit move, which is
// emitted even without a lead-out.
TEST(ContourGenerator, OpenLineWithoutOffsetOrLeads)
{
    auto op = contour(openChain({line(0, 0, 50, 0)}));
    // The stock top is at 0.5 and the plunge still ends at -1, so the depth is an absolute Z and
    // not a distance below the stock.
    op->topOfStock = 0.5;
    op->compensation = 0;
    op->useLeadInOut = false;
    op->depth = -1.0;
    op->isDirty = false;
    cam::ContourGenerator::generate(op, endMill);
    const std::vector<std::string> expected = {
        "rapid 0 0 50",    "rapid 0 0 25",  "rapid 0 0 10",  "plunge 0 0 -1", "feed 50 0 -1",
        "feed 50 0 -1",    "rapid 50 0 25", "rapid 50 0 25", "rapid 50 0 50"};
    EXPECT_EQ(describeAll(op->toolpath), expected);
    // Generating must not mark the operation as changed, or it would ask for another run at once.
    EXPECT_FALSE(op->isDirty);
}

// Follows two full levels move by move. The loop starts in the middle of the bottom side, at x =
// 25, and lies 5 mm outside at y = -5. A line and an arc lead into that point and another pair
// leads out.
TEST(ContourGenerator, ClosedRectangleOutsideWithLeadsAndDepthCuts)
{
    auto op = contour(rectangle());
    op->compensation = 2;
    op->depth = -5.0;
    op->useDepthCuts = true;
    op->maxRoughingStepDown = 2.5;
    cam::ContourGenerator::generate(op, endMill);
    const cam::Toolpath& path = op->toolpath;

    EXPECT_EQ(plungeDepths(path), (std::vector<double>{-2.5, -5.0}));
    const auto passes = cuts(path);
    ASSERT_EQ(passes.size(), 2u);
    for (std::size_t level = 0; level < 2; ++level) {
        const double z = level == 0 ? -2.5 : -5.0;
        const std::vector<std::size_t>& c = passes[level];
        ASSERT_EQ(c.size(), 14u); // 2 lead-in, 9 loop (one side split), 2 lead-out, 1 exit
        std::ostringstream zs;
        zs.imbue(std::locale::classic());
        zs << z;
        // The lead-in consists of a 10 mm line up to (15,-15) and a quarter arc of radius 10 about
        // (25,-15). The arc ends at (25,-5) heading along +X, so the cutter meets the loop without
        // a change of direction.
        EXPECT_EQ(describe(path[c[0] - 1]), "plunge 15 -25 " + zs.str());
        EXPECT_EQ(describe(path[c[0]]), "feed 15 -15 " + zs.str());
        EXPECT_EQ(describe(path[c[1]]), "cw 25 -5 " + zs.str() + " @ 25 -15");
        // The nine loop moves are five lines and four corner arcs; the bottom side counts twice
        // because the start point splits it. Each arc is centred on a corner of the rectangle,
        // hence the distance of zero from the box.
        for (std::size_t k = 2; k < 11; ++k) {
            const cam::ToolpathMove& m = path[c[k]];
            EXPECT_NEAR(distanceToBox(m.position, 0, 0, 50, 30), 5.0, 1e-6) << describe(m);
            EXPECT_DOUBLE_EQ(m.position.z, z);
            if (m.isArc) {
                EXPECT_FALSE(m.isCW);
                EXPECT_NEAR(distanceToBox(m.center, 0, 0, 50, 30), 0.0, 1e-9);
                EXPECT_NEAR(m.position.distanceTo(m.center), 5.0, 1e-6);
            }
        }
        EXPECT_EQ(std::count_if(c.begin() + 2, c.begin() + 11,
                                [&](std::size_t i) { return path[i].isArc; }),
                  4);
        EXPECT_EQ(describe(path[c[2]]), "feed 50 -5 " + zs.str());
        EXPECT_EQ(describe(path[c[10]]), "feed 25 -5 " + zs.str());
        EXPECT_EQ(describe(path[c[11]]), "cw 35 -15 " + zs.str() + " @ 25 -15");
        EXPECT_EQ(describe(path[c[12]]), "feed 35 -25 " + zs.str());
        // The exit move repeats the end of the lead-out, so the last two moves of a level are
        // equal.
        EXPECT_EQ(describe(path[c[13]]), "feed 35 -25 " + zs.str());
    }
    const std::vector<std::string> all = describeAll(path);
    const std::vector<std::string> head = {"rapid 15 -25 50", "rapid 15 -25 25", "rapid 15 -25 10"};
    EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 3), head);
    const std::vector<std::string> between = {"rapid 35 -25 25", "rapid 35 -25 25",
                                              "rapid 15 -25 25", "rapid 15 -25 10"};
    // The slice runs from the move after the exit up to, but not including, the next plunge. The
    // tool retracts to 25 between levels and goes to 50 only at the beginning and the end of the
    // path.
    EXPECT_EQ(std::vector<std::string>(all.begin() + passes[0].back() + 1,
                                       all.begin() + passes[1].front() - 1),
              between);
    EXPECT_EQ(all[all.size() - 2], "rapid 35 -25 25");
    EXPECT_EQ(all.back(), "rapid 35 -25 50");
}

TEST(ContourGenerator, MultiplePassesStepInTowardsTheWall)
{
    auto op = contour(rectangle());
    op->compensation = 2;
    op->useLeadInOut = false;
    op->depth = -1.0;
    op->useMultiPasses = true;
    op->roughPasses = 2;
    op->roughSpacing = 2.0;
    op->contourFinishPasses = 1;
    op->contourFinishSpacing = 0.5;
    op->stockToLeaveWalls = 0.2;
    cam::ContourGenerator::generate(op, endMill);

    const auto passes = cuts(op->toolpath);
    ASSERT_EQ(passes.size(), 3u);
    // Counted back from the wall: radius 5 plus the allowance of 0.2 gives 5.2 for the finish
    // pass. The last rough pass lies 0.5 plus 2 further out at 7.7, and the first another 2 at
    // 9.7.
    const double expected[] = {9.7, 7.7, 5.2};
    for (std::size_t p = 0; p < 3; ++p)
        for (std::size_t i : passes[p])
            EXPECT_NEAR(distanceToBox(op->toolpath[i].position, 0, 0, 50, 30), expected[p], 1e-6);

    // No finish pass: the last pass stays one rough spacing out; none at all
    // skips the chain.
    op->contourFinishPasses = 0;
    cam::ContourGenerator::generate(op, endMill);
    const auto two = cuts(op->toolpath);
    ASSERT_EQ(two.size(), 2u);
    // Radius 5, allowance 0.2 and one rough spacing of 2 make 7.2.
    EXPECT_NEAR(distanceToBox(op->toolpath[two[1][0]].position, 0, 0, 50, 30), 7.2, 1e-6);
    op->roughPasses = 0;
    cam::ContourGenerator::generate(op, endMill);
    // Zero passes in total is not an error; the operation just ends up with an empty path.
    EXPECT_TRUE(op->toolpath.empty());
}

// Compensation 1 means left of travel and 2 right. Which of them is outside depends on the loop's
// direction: right is outside for a counter-clockwise rectangle and inside for a clockwise one.
// The generator must keep the chain's own direction for this to hold.
TEST(ContourGenerator, OffsetSideFollowsTheLoopOrientation)
{
    struct Case {
        bool clockwise;
        int compensation;
        bool outside;
    };
    for (const Case& c : {Case{false, 2, true}, Case{false, 1, false}, Case{true, 2, false},
                          Case{true, 1, true}}) {
        std::vector<geom::Point> corners = {{0, 0, 0}, {50, 0, 0}, {50, 30, 0}, {0, 30, 0}};
        if (c.clockwise)
            std::reverse(corners.begin(), corners.end());
        auto op = contour(polygon(corners));
        op->compensation = c.compensation;
        op->useLeadInOut = false;
        op->depth = -1.0;
        cam::ContourGenerator::generate(op, endMill);
        const auto passes = cuts(op->toolpath);
        ASSERT_EQ(passes.size(), 1u);
        for (std::size_t i : passes[0]) {
            const geom::Point& p = op->toolpath[i].position;
            if (c.outside) {
                EXPECT_NEAR(distanceToBox(p, 0, 0, 50, 30), 5.0, 1e-6);
            } else {
                // Inside, the cutter centre is confined to 5..45 by 5..25. The next check also
                // wants it on one of the four sides of that smaller rectangle, so a point
                // somewhere in the middle fails.
                EXPECT_TRUE(p.x > 4.999 && p.x < 45.001 && p.y > 4.999 && p.y < 25.001)
                    << c.clockwise << c.compensation << describe(op->toolpath[i]);
                EXPECT_TRUE(std::abs(p.x - 5) < 1e-6 || std::abs(p.x - 45) < 1e-6
                            || std::abs(p.y - 5) < 1e-6 || std::abs(p.y - 25) < 1e-6);
            }
        }
    }
}

// The offset of a circle must stay true arcs about the same centre, with radius 10 plus 5, and not
// break up into short lines.
TEST(ContourGenerator, ArcsStayArcsInTheOffset)
{
    geom::GeometryChain chain;
    chain.elements.push_back(
        {geom::Circle(geom::Point(0, 0, 0), 10.0, geom::Point(0, 0, 1), geom::Point(1, 0, 0)), false});
    chain.isClosed = true;
    auto op = contour(chain);
    op->compensation = 2; // outside of the counter-clockwise circle
    op->useLeadInOut = false;
    op->depth = -1.0;
    cam::ContourGenerator::generate(op, endMill);
    const auto passes = cuts(op->toolpath);
    ASSERT_EQ(passes.size(), 1u);
    const std::vector<std::size_t>& c = passes[0];
    ASSERT_EQ(c.size(), 4u); // three arcs (one split at the start) and the exit feed
    for (std::size_t k = 0; k < 3; ++k) {
        const cam::ToolpathMove& m = op->toolpath[c[k]];
        EXPECT_TRUE(m.isArc);
        EXPECT_FALSE(m.isCW);
        EXPECT_NEAR(m.center.distanceTo(geom::Point(0, 0, 0)), 0.0, 1e-9);
        EXPECT_NEAR(m.position.distanceTo(geom::Point(0, 0, 0)), 15.0, 1e-6);
    }
}

// An offset of an ellipse is not an ellipse, so it comes out as short feeds. Both the step length
// and the distance from the original curve are checked at every point after the first.
TEST(ContourGenerator, OffsetsCurvedLoopsAlongTheirLength)
{
    geom::GeometryChain chain;
    const geom::Ellipse ellipse(geom::Point(0, 0, 0), 20, 10, geom::Point(0, 0, 1),
                                geom::Point(1, 0, 0));
    chain.elements.push_back({ellipse, false});
    chain.isClosed = true;
    auto op = contour(chain);
    op->compensation = 2;
    op->useLeadInOut = false;
    op->depth = -1.0;
    cam::ContourGenerator::generate(op, endMill);
    const std::vector<std::size_t> c = firstCut(op->toolpath);
    // About 0.5 mm chords round an offset curve some 130 mm long.
    ASSERT_GT(c.size(), 240u);
    // With 2000 samples round 97 mm, neighbours are about 0.05 mm apart. The nearest sample then
    // misstates a distance of 5 by far less than the 0.02 allowed.
    const std::vector<geom::Point> samples = ellipse.samplePoints(2000);
    for (std::size_t k = 1; k < c.size(); ++k) {
        const geom::Point& p = op->toolpath[c[k]].position;
        EXPECT_LT(p.distanceTo(op->toolpath[c[k - 1]].position), 0.8);
        double nearest = 1e9;
        for (const geom::Point& q : samples)
            nearest = std::min(nearest, p.distanceTo(q));
        EXPECT_NEAR(nearest, 5.0, 0.02);
    }
}

// Two settings take the cutter radius out of the offset: side 0, and method 2 even with a side
// chosen. In both cases the centre runs on the chain itself.
TEST(ContourGenerator, SideOrCompensationOffFollowsTheChain)
{
    auto op = contour(rectangle());
    op->useLeadInOut = false;
    op->depth = -1.0;
    op->compensation = 0;
    cam::ContourGenerator::generate(op, endMill);
    for (std::size_t i : firstCut(op->toolpath))
        EXPECT_NEAR(distanceToBox(op->toolpath[i].position, 0, 0, 50, 30), 0.0, 1e-9);

    op->compensation = 2;
    op->compMethod = 2;
    cam::ContourGenerator::generate(op, endMill);
    for (std::size_t i : firstCut(op->toolpath))
        EXPECT_NEAR(distanceToBox(op->toolpath[i].position, 0, 0, 50, 30), 0.0, 1e-9);

    // The wall allowance survives method 2: the radius is left out, but the path still keeps 1 mm
    // away on the chosen side.
    op->stockToLeaveWalls = 1.0;
    cam::ContourGenerator::generate(op, endMill);
    for (std::size_t i : firstCut(op->toolpath))
        EXPECT_NEAR(distanceToBox(op->toolpath[i].position, 0, 0, 50, 30), 1.0, 1e-6);
}

TEST(ContourGenerator, DepthLevels)
{
    auto op = contour(openChain({line(0, 0, 50, 0)}));
    op->compensation = 0;
    op->useLeadInOut = false;
    op->depth = -5.0;
    op->useDepthCuts = true;
    op->maxRoughingStepDown = 2.0;
    cam::ContourGenerator::generate(op, endMill);
    // Full steps of 2 go down to -4, and the last level is cut short so that it ends exactly on
    // -5.
    EXPECT_EQ(plungeDepths(op->toolpath), (std::vector<double>{-2.0, -4.0, -5.0}));

    // A depth equal to the stock top still gives one level, at 0, and not an empty path.
    op->depth = 0.0;
    cam::ContourGenerator::generate(op, endMill);
    EXPECT_EQ(plungeDepths(op->toolpath), (std::vector<double>{0.0}));
}

// With cutting method 1 an open chain is cut back and forth: each level starts where the one
// before it ended, and every second one runs backwards. No rapids separate the levels, so the
// plunges alone mark them.
TEST(ContourGenerator, ZigzagOpenChainStaysDownAndRunsBack)
{
    auto op = contour(openChain({line(0, 0, 50, 0)}));
    op->compensation = 2;
    op->cuttingMethod = 1;
    op->depth = -3.0;
    op->useDepthCuts = true;
    op->maxRoughingStepDown = 1.0;
    cam::ContourGenerator::generate(op, endMill);
    const cam::Toolpath& path = op->toolpath;
    EXPECT_EQ(plungeDepths(path), (std::vector<double>{-1.0, -2.0, -3.0}));
    // Only the first approach and the final departure are rapids.
    const auto rapids = std::count_if(path.begin(), path.end(), [](auto& m) { return m.rapid; });
    // Three rapids for the approach and three for the departure, the same as for a single level.
    EXPECT_EQ(rapids, 6);

    const auto passes = cuts(path);
    ASSERT_EQ(passes.size(), 3u);
    // The index before the first cut is the plunge, which sits at the start of the lead-in.
    const geom::Point leadInStart = path[passes[0].front() - 1].position;
    const geom::Point leadOutEnd = path[passes[0].back()].position;
    // Level 1 starts where level 0 left the lead-out and ends at the lead-in start.
    const cam::ToolpathMove& plunge1 = path[passes[1].front() - 1];
    EXPECT_NEAR(plunge1.position.distanceTo(leadOutEnd), 0.0, 1e-9);
    EXPECT_NEAR(path[passes[1].back()].position.distanceTo(leadInStart), 0.0, 1e-9);
    EXPECT_NEAR(path[passes[2].back()].position.distanceTo(leadOutEnd), 0.0, 1e-9);
    // The reversed level runs the lead-out arc backwards: clockwise becomes
    // counter-clockwise.
    EXPECT_TRUE(path[passes[0][1]].isArc);
    EXPECT_TRUE(path[passes[0][1]].isCW);
    // On the way back the lead-out is entered from its far end, line first, so the second move is
    // its arc again.
    const cam::ToolpathMove& backArc = path[passes[1][1]];
    EXPECT_TRUE(backArc.isArc);
    EXPECT_FALSE(backArc.isCW);
}

// Side passes are the inner loop and depth levels the outer one. Going from one pass to the next
// within a level takes three rapids and a plunge. Going from the last pass of a level to the first
// of the next takes a plunge alone.
TEST(ContourGenerator, KeepToolDownRisesBetweenPassesNotLevels)
{
    auto op = contour(rectangle());
    op->compensation = 2;
    op->useLeadInOut = false;
    op->keepToolDown = true;
    op->depth = -2.0;
    op->useDepthCuts = true;
    op->maxRoughingStepDown = 1.0;
    op->useMultiPasses = true;
    op->roughPasses = 1;
    op->contourFinishPasses = 1;
    cam::ContourGenerator::generate(op, endMill);
    const cam::Toolpath& path = op->toolpath;
    std::vector<std::string> kinds;
    for (const cam::ToolpathMove& m : path)
        if (m.rapid || m.isPlunge)
            kinds.push_back(m.rapid ? "R" : "P");
    const std::vector<std::string> expected = {"R", "R", "R", "P",      // first pass, level 1
                                               "R", "R", "R", "P",      // second pass, level 1
                                               "P",                     // first pass, level 2
                                               "R", "R", "R", "P",      // second pass, level 2
                                               "R", "R", "R"};          // up and away
    EXPECT_EQ(kinds, expected);
}

// With method 1 the control needs to know where its own correction starts and stops. The flags sit
// on the straight lead moves: the first cutting move switches it on and the last but one switches
// it off, since the very last is the exit feed.
TEST(ContourGenerator, WearCompensationFlagsTheLeads)
{
    auto op = contour(rectangle());
    op->compensation = 2;
    op->compMethod = 1;
    op->depth = -1.0;
    cam::ContourGenerator::generate(op, endMill);
    const auto passes = cuts(op->toolpath);
    ASSERT_EQ(passes.size(), 1u);
    const cam::Toolpath& path = op->toolpath;
    EXPECT_TRUE(path[passes[0].front()].compStart);
    EXPECT_TRUE(path[passes[0][passes[0].size() - 2]].compEnd);
    EXPECT_EQ(std::count_if(path.begin(), path.end(), [](auto& m) { return m.compStart; }), 1);
    EXPECT_EQ(std::count_if(path.begin(), path.end(), [](auto& m) { return m.compEnd; }), 1);
    // Wear compensation still offsets by the cutter radius.
    EXPECT_NEAR(distanceToBox(path[passes[0][5]].position, 0, 0, 50, 30), 5.0, 1e-6);

    // Without leads there is no move to carry the flags, so none are set at all.
    op->useLeadInOut = false;
    cam::ContourGenerator::generate(op, endMill);
    EXPECT_EQ(std::count_if(op->toolpath.begin(), op->toolpath.end(),
                            [](auto& m) { return m.compStart || m.compEnd; }),
              0);
}

TEST(ContourGenerator, CirclesMakeNoMovesAndSplinesOneFeedPerSample)
{
    // Four control points of degree 3 with end multiplicities of 4 form a single cubic segment
    // that starts and ends on its outer points.
    geom::Spline spline;
    spline.controlPoints = {{0, 0, 0}, {10, 10, 0}, {20, -10, 0}, {30, 0, 0}};
    spline.knots = {0.0, 1.0};
    spline.multiplicities = {4, 4};
    spline.degree = 3;
    // Counted with the same sampling call on the curve itself, so the test does not depend on a
    // fixed number of samples.
    const std::size_t samples = spline.samplePoints(-1).size();
    ASSERT_GT(samples, 10u);
    geom::GeometryChain chain = openChain(
        {spline, geom::Circle(geom::Point(30, 0, 0), 2, geom::Point(0, 0, 1), geom::Point(1, 0, 0))});
    auto op = contour(chain);
    op->compensation = 0;
    op->useLeadInOut = false;
    op->depth = -1.0;
    cam::ContourGenerator::generate(op, endMill);
    const auto passes = cuts(op->toolpath);
    ASSERT_EQ(passes.size(), 1u);
    // The first sample is where the plunge already stands, so it needs no feed. The circle after
    // the spline adds nothing to the count.
    EXPECT_EQ(passes[0].size(), samples - 1 + 1); // one per sample after the first, and the exit
}

// Method 2 treats the given depth as the chamfer's level and lowers the tip by the clearance: 8
// minus 1 gives a plunge to 7. The sideways offset is 1 mm here, before any allowance.
TEST(ContourGenerator, ChamferCutsAtTheTipDepthBesideTheEdge)
{
    geom::GeometryChain chain =
        polygon({{0, 0, 10}, {50, 0, 10}, {50, 30, 10}, {0, 30, 10}});
    auto op = contour(chain);
    op->method = 2;
    op->compensation = 2;
    op->depth = 8.0;
    op->topOfStock = 10.0;
    op->chamferTipClearance = 1.0;
    op->useLeadInOut = false;
    auto chamferMill = std::make_shared<cam::ChamferMill>();
    cam::ContourGenerator::generate(op, chamferMill);
    EXPECT_EQ(plungeDepths(op->toolpath), (std::vector<double>{7.0}));
    for (std::size_t i : firstCut(op->toolpath))
        EXPECT_NEAR(distanceToBox(op->toolpath[i].position, 0, 0, 50, 30), 1.0, 1e-6);

    // With an allowance the cutter stays that much further out.
    op->stockToLeaveWalls = 0.5;
    cam::ContourGenerator::generate(op, chamferMill);
    for (std::size_t i : firstCut(op->toolpath))
        EXPECT_NEAR(distanceToBox(op->toolpath[i].position, 0, 0, 50, 30), 1.5, 1e-6);
}

// When no lead fits, the generator must raise an error with an empty path. Leaving the leads out
// quietly would plunge the cutter on the contour while the user expects a smooth entry.
TEST(ContourGenerator, ChamferLeadsAreNeverDroppedSilently)
{
    // Inside a slot 2.5 mm wide the cutter runs 1 mm from both walls: no
    // lead arc of any size stays 1 mm (less the slack) clear of them.
    auto op = contour(polygon({{0, 0, 0}, {40, 0, 0}, {40, 2.5, 0}, {0, 2.5, 0}}));
    op->method = 3;
    op->compensation = 1;
    op->chamferWidth = 0.5;
    op->chamferTipClearance = 1.0;
    op->depth = 0.0;
    auto chamferMill = std::make_shared<cam::ChamferMill>();
    EXPECT_EQ(errorOf([&] { cam::ContourGenerator::generate(op, chamferMill); }),
              "Chamfer lead-in/out cannot clear this contour. Adjust start point, lead side or lead "
              "size; leads were not silently omitted.");
    EXPECT_TRUE(op->toolpath.empty());

    // With radius and length set to zero the user has given up the leads explicitly. There is
    // nothing left that could touch a wall, so the same contour is accepted.
    op->leadInArcRadius = op->leadInLineLength = 0.0;
    op->leadOutArcRadius = op->leadOutLineLength = 0.0;
    EXPECT_EQ(errorOf([&] { cam::ContourGenerator::generate(op, chamferMill); }), "");
    EXPECT_FALSE(op->toolpath.empty());
}

// Between chains the tool goes up to 25 over the end of the first, crosses at that height and
// comes down over the second. The approach height of 50 is not visited again.
TEST(ContourGenerator, SecondChainStartsFromTheRetractAboveTheFirst)
{
    auto op = contour(openChain({line(0, 0, 50, 0)}));
    op->chains.push_back(openChain({line(0, 20, 50, 20)}));
    op->compensation = 0;
    op->useLeadInOut = false;
    op->depth = -1.0;
    cam::ContourGenerator::generate(op, endMill);
    const std::vector<std::string> all = describeAll(op->toolpath);
    const std::vector<std::string> link = {"rapid 50 0 25", "rapid 50 0 25", "rapid 0 20 25",
                                           "rapid 0 20 10", "plunge 0 20 -1"};
    ASSERT_GE(all.size(), 11u);
    // The first six moves are three approach rapids, the plunge, the feed and the exit feed, so
    // the link starts at index 6.
    EXPECT_EQ(std::vector<std::string>(all.begin() + 6, all.begin() + 11), link);
}

TEST(ContourGenerator, RefusesBadInputWithItsMessages)
{
    EXPECT_EQ(errorOf([] { cam::ContourGenerator::generate(nullptr, endMill); }),
              "Contour requires an operation and cutter.");
    auto op = std::make_shared<cam::ContourOperation>();
    // Gives the path some content, so that the checks can tell an untouched path from a cleared
    // one.
    op->toolpath.resize(3);
    EXPECT_EQ(errorOf([&] { cam::ContourGenerator::generate(op, nullptr); }),
              "Contour requires an operation and cutter.");
    // A missing cutter is rejected before the operation is touched, so the old path stays. Missing
    // chains are noticed later, after the path has been cleared.
    EXPECT_EQ(op->toolpath.size(), 3u);
    EXPECT_EQ(errorOf([&] { cam::ContourGenerator::generate(op, endMill); }),
              "Contour requires selected chains.");
    EXPECT_TRUE(op->toolpath.empty());

    // A closed chain whose edges do not meet.
    geom::GeometryChain broken = rectangle();
    // Lifts the start of the third side from (50,30) to (50,31), which leaves a gap at that
    // corner.
    std::get<geom::Line>(broken.elements[2].entity).start = geom::Point(50, 31, 0);
    op = contour(broken);
    op->depth = -1.0;
    // Old moves must be gone after the failure, or they would pass for the result of this run.
    op->toolpath.resize(2);
    testing::internal::CaptureStderr();
    EXPECT_EQ(errorOf([&] { cam::ContourGenerator::generate(op, endMill); }),
              "Contour chain cannot form a valid wire; no partial operation is accepted.");
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(op->toolpath.empty());

    // A loop too small for the cutter inside it.
    op = contour(polygon({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}));
    op->compensation = 1;
    op->depth = -1.0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(errorOf([&] { cam::ContourGenerator::generate(op, endMill); }),
              "Closed contour offset failed or cutter is too large; no partial operation is "
              "accepted.");
    testing::internal::GetCapturedStderr();

    // An open arc that the offset would swallow.
    op = contour(openChain({arc(0, 0, 3, 0.0, kPi / 2, true)}));
    op->compensation = 1;
    op->depth = -1.0;
    EXPECT_EQ(errorOf([&] { cam::ContourGenerator::generate(op, endMill); }),
              "Open contour offset failed or cutter is too large; no partial operation is "
              "accepted.");

    // Chains without elements are skipped.
    op = contour(openChain({}));
    op->chains.push_back(openChain({}));
    op->depth = -1.0;
    EXPECT_EQ(errorOf([&] { cam::ContourGenerator::generate(op, endMill); }), "");
    EXPECT_TRUE(op->toolpath.empty());
    // A chain of points has nothing to offset.
    op->chains.push_back(openChain({geom::Point(1, 1, 0), geom::Point(2, 1, 0)}));
    EXPECT_EQ(errorOf([&] { cam::ContourGenerator::generate(op, endMill); }),
              "Open contour offset failed or cutter is too large; no partial operation is "
              "accepted.");
}

// Both limits guard against settings that would fill the memory with moves. The generator refuses
// with a message and an empty path; it does not cut the count down.
TEST(ContourGenerator, BoundsLevelsAndPasses)
{
    auto op = contour(openChain({line(0, 0, 50, 0)}));
    op->compensation = 0;
    op->depth = -1000.0;
    op->useDepthCuts = true;
    // 1000 mm in steps of 0.0011 mm would make about 909,000 levels, well beyond the limit.
    op->maxRoughingStepDown = 0.0011;
    EXPECT_EQ(errorOf([&] { cam::ContourGenerator::generate(op, endMill); }),
              "Contour would need more than 100,000 depth levels; increase the step down.");

    // Back to a single level, so that the error below can come from the pass count alone.
    op->useDepthCuts = false;
    op->depth = -1.0;
    op->useMultiPasses = true;
    op->roughPasses = 200000;
    EXPECT_EQ(errorOf([&] { cam::ContourGenerator::generate(op, endMill); }),
              "Contour would need more than 100,000 radial passes; reduce the pass counts.");
    EXPECT_TRUE(op->toolpath.empty());
}
