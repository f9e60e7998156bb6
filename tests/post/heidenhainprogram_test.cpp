#include "dialectfixtures.h"

#include "post/heidenhaindialect.h"

using namespace posttest;

namespace {

const QStringList kHeidenhainProgram = {
    "%1000 G71 *",
    "; VORTAK HEIDENHAIN PROGRAM: VORTAK PROGRAM",
    "; DATE: *",
    "N10 G90",
    "N20 G17",
    "",
    "; TOOL CHANGE: Flat 10, D=10.00",
    ";  T1 | FLAT 10 | H1 | XY STOCK TO LEAVE - 0. | Z STOCK TO LEAVE - 0. ",
    "N30 TOOL CALL 1 Z S8000",
    "N40 M3",
    "N50 M8",
    "",
    "; CONTOUR 1",
    "N10 G00 X-10.000 Y-10.000 Z50.000",
    "N20 Z5.000",
    "N30 G01 Z-2.000 F200.0",
    "N40 X0.000 F600.0 G41 D1",
    "N50 Y40.000",
    "N60 G02 X10.000 Y50.000 I10.000 J0.000",
    "N70 G01 X60.000",
    "N80 Y60.000 G40",
    "N90 G00 Z50.000",
    "",
    "; TOOL CHANGE: Drill 6.8, D=6.80",
    ";  T2 | DRILL 6.8 | H2 | XY STOCK TO LEAVE - 0. | Z STOCK TO LEAVE - 0. ",
    "N60 TOOL CALL 2 Z S1200",
    "N70 M3",
    "N80 M8",
    "",
    "; DRILL 1",
    // Plain drilling: fed to the bottom, out to R (G99), across at R.
    "N10 G00 X10.000 Y10.000",
    "N20 G00 Z50.000",
    "N30 G00 Z25.000",
    "N40 G01 Z-12.000 F100.0",
    "N50 G00 Z25.000",
    "N60 G00 X30.000 Y10.000",
    "N70 G01 Z-12.000 F100.0",
    "N80 G00 Z25.000",
    "N90 G00 X30.000 Y25.000",
    "N100 G01 Z-12.000 F100.0",
    "N110 G00 Z25.000",
    "N120 G00 Z50.000",
    "",
    "; END OF PROGRAM",
    "N90 M9",
    "N100 M5",
    "N110 M30",
    "%1000 G71 *",
};

} // namespace

TEST(HeidenhainProgram, ReferenceProgramPostsLineForLine)
{
    auto drill = drillOperation();
    drill->cycleType = 0;
    expectLines(postFor(cam::MachineDialect::Heidenhain, referenceConfig(), {contourOperation(), drill}),
                kHeidenhainProgram);
}

TEST(HeidenhainProgram, ProgramLineIsFixed)
{
    cam::PostConfig config = referenceConfig();
    config.programNumber = 42;
    config.outputLineNumbers = false;
    const QStringList lines =
        linesOf(postFor(cam::MachineDialect::Heidenhain, config, {contourOperation(), drillOperation()}));
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.front(), "%1000 G71 *");
    EXPECT_EQ(lines.back(), "%1000 G71 *");
    EXPECT_EQ(lines.count("%1000 G71 *"), 2);
    EXPECT_TRUE(lines.contains("TOOL CALL 2 Z S1200"));
}

TEST(HeidenhainProgram, ReferenceFixtureHasNoCyclesAndNoParenthesisComments)
{
    cam::PostConfig config = referenceConfig();
    config.outputToolList = true;
    const QString text = postFor(cam::MachineDialect::Heidenhain, config, {contourOperation(), drillOperation()});
    expectNoFanucCycles(text);
    expectNoParenthesisComment(text);
    EXPECT_TRUE(text.contains("\n; DRILL 1\n"));
}

TEST(HeidenhainProgram, NoSpindleStopBetweenToolsAndNoCoolantWhenOff)
{
    cam::PostConfig config = referenceConfig();
    config.enableCoolant = false;
    const QStringList blocks =
        wordsOf(postFor(cam::MachineDialect::Heidenhain, config, {contourOperation(), drillOperation()}));
    EXPECT_EQ(blocks.count("M5"), 1); // the footer's
    EXPECT_FALSE(blocks.contains("M8"));
    EXPECT_FALSE(blocks.contains("M9"));
}

TEST(HeidenhainProgram, StopAfterOperationIsRefused)
{
    auto stop = contourOperation();
    stop->programStopBefore = true;
    EXPECT_THROW(postFor(cam::MachineDialect::Heidenhain, referenceConfig(), {contourOperation(), stop}),
                 std::runtime_error);
}
