#include "dialectfixtures.h"

#include "post/grbldialect.h"

using namespace posttest;

namespace {

const QStringList kGrblProgram = {
    "(VORTAK GRBL PROGRAM: VORTAK PROGRAM)",
    "(DATE: *)",
    "G21 (METRIC)",
    "G90 (ABSOLUTE)",
    "G17 (XY PLANE)",
    "G94 (FEED MM/MIN)",
    "",
    "(TOOL CHANGE: Flat 10, D=10.00)",
    "( T1 | FLAT 10 | H1 | XY STOCK TO LEAVE - 0. | Z STOCK TO LEAVE - 0. )",
    "M5",
    "T1 M6",
    "S8000 M3",
    "M8",
    "G0 Z50.000",
    "G0 X-10.000 Y-10.000",
    "",
    "(CONTOUR 1)",
    "Z5.000",
    "G1 Z-2.000 F200.0",
    "X0.000 F600.0",
    "Y40.000",
    "G2 X10.000 Y50.000 I10.000 J0.000",
    "G1 X60.000",
    "Y60.000",
    "G0 Z50.000",
    "",
    "(TOOL CHANGE: Drill 6.8, D=6.80)",
    "( T2 | DRILL 6.8 | H2 | XY STOCK TO LEAVE - 0. | Z STOCK TO LEAVE - 0. )",
    "M5",
    "T2 M6",
    "S1200 M3",
    "M8",
    "G0 Z50.000",
    "G0 X10.000 Y10.000",
    "",
    "(DRILL 1)",
    // No canned cycle: the drilling is its toolpath.
    "G1 Z-12.000 F300.0",
    "G0 Z50.000",
    "",
    "(END OF PROGRAM)",
    "M9",
    "M5",
    "M30",
};

// A GRBL post whose modal memory tests can set.
class OpenGrblPost : public cam::GrblPostProcessor {
public:
    using GrblPostProcessor::GrblPostProcessor;
    void setMemory(double x, double y, double z, int motion, double f)
    {
        lastX = x;
        lastY = y;
        lastZ = z;
        lastMotion = motion;
        lastF = f;
    }
};

QStringList bodyOf(const std::shared_ptr<cam::Operation>& op, const cam::PostConfig& config = referenceConfig())
{
    OpenGrblPost post(config);
    post.setMemory(0, 0, 10, 1, 600.0);
    return wordsOf(post.formatOperation(op));
}

} // namespace

TEST(GrblProgram, ReferenceProgramPostsLineForLine)
{
    cam::PostConfig config = referenceConfig();
    ASSERT_TRUE(config.outputLineNumbers);
    expectLines(postFor(cam::MachineDialect::Grbl, config, {contourOperation(), drillOperation()}), kGrblProgram);
    EXPECT_TRUE(config.outputLineNumbers); // the caller's settings are its own
}

TEST(GrblProgram, ToolChangeDwellAndNoLineNumbers)
{
    cam::PostConfig config = referenceConfig();
    config.enableSpindleDwell = true;
    config.dwellSeconds = 2.5;
    config.lineNumberStart = 100;
    cam::GrblPostProcessor post(config);
    EXPECT_EQ(linesOf(post.formatToolChange("tool-flat-10")).mid(3),
              QStringList({"M5", "T1 M6", "S8000 M3", "G4 P2.5", "M8", "G0 Z50.000", "G0 X0.000 Y0.000"}));

    config.dwellSeconds = 1.0;
    config.enableCoolant = false;
    const QString text = postFor(cam::MachineDialect::Grbl, config, {contourOperation(), drillOperation()});
    EXPECT_EQ(wordsOf(text).count("G4 P1.0"), 2);
    for (const QString& line : linesOf(text)) {
        EXPECT_FALSE(line.startsWith('N')) << line.toStdString();
        EXPECT_NE(line, "M8");
        EXPECT_NE(line, "M9");
    }
}

TEST(GrblProgram, BodyWords)
{
    auto op = contourOperation();
    // Compensation is the post's own business here: no G41/G42/G40.
    op->toolpath = {feed(10, 0, 10), arc(0, 10, 10, 0, 0, false), feed(20, 20, 0), rapid(20, 20, 30)};
    op->toolpath[0].compStart = true;
    op->toolpath[2].compEnd = true;
    EXPECT_EQ(bodyOf(op), QStringList({"X10.000", "G3 X0.000 Y10.000 I-10.000 J0.000", "G1 X20.000 Y20.000 Z0.000",
                                       "G0 Z30.000"}));

    // The radius form is not GRBL's: centre words all the same.
    cam::PostConfig radius = referenceConfig();
    radius.arcFormat = 1;
    EXPECT_EQ(bodyOf(op, radius)[1], "G3 X0.000 Y10.000 I-10.000 J0.000");

    // A diagonal plunge stays one block, at the plunge feed.
    op->toolpath = {plunge(5, 5, -1)};
    EXPECT_EQ(bodyOf(op), QStringList({"X5.000 Y5.000 Z-1.000 F200.0"}));
}

TEST(GrblProgram, HelixIsFedAtThePlungeFeedInEveryOperation)
{
    auto thread = std::make_shared<cam::ThreadOperation>();
    thread->name = "Thread";
    thread->toolId = "tool-flat-10";
    ToolpathMove helix = arc(10, 0, 8, 5, 0, true);
    helix.isHelix = true;
    thread->toolpath = {helix};
    EXPECT_EQ(bodyOf(thread), QStringList({"G2 X10.000 Z8.000 F200.0 I5.000 J0.000"}));
}

TEST(GrblProgram, ArcWithoutStartPointHasNoCentreWords)
{
    auto op = contourOperation();
    op->toolpath = {arc(0, 10, -2, 0, 0, false)};
    cam::GrblPostProcessor post(referenceConfig());
    EXPECT_EQ(wordsOf(post.formatOperation(op)), QStringList({"G3 X0.000 Y10.000 Z-2.000 F600.0"}));
}

TEST(GrblProgram, StopAfterOperationIsRefused)
{
    auto stop = contourOperation();
    stop->programStopBefore = true;
    EXPECT_THROW(postFor(cam::MachineDialect::Grbl, referenceConfig(), {stop}), std::runtime_error);
}
