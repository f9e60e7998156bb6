#include "dialectfixtures.h"

#include "post/haasdialect.h"

using namespace posttest;

namespace {

const QStringList kHaasProgram = {
    "%",
    "N10 O1000 (VORTAK PROGRAM - HAAS CNC)",
    "(DATE: *)",
    "N20 G00 G17 G21 G40 G49 G80 G90",
    "N30 G28 G91 Z0.",
    "N40 G90",
    "N50 G187 P1 (HAAS SMOOTHING)",
    "N60 G28 G91 Z0.",
    "N70 G90",
    "",
    "(TOOL CHANGE: Flat 10, D=10.00)",
    "( T1 | FLAT 10 | H1 | XY STOCK TO LEAVE - 0. | Z STOCK TO LEAVE - 0. )",
    "N80 T1 M06",
    "N90 G00 G90 G54 X-10.000 Y-10.000 S8000 M03",
    "N100 G43 H01 Z50.000",
    "N110 M08",
    "",
    "(CONTOUR 1)",
    // Each body has a formatter of its own: numbers restart, first move in full.
    "N10 G00 X-10.000 Y-10.000 Z50.000",
    "N20 Z5.000",
    "N30 G01 Z-2.000 F200.0",
    "N40 X0.000 F600.0 G41 D1",
    "N50 Y40.000",
    "N60 G02 X10.000 Y50.000 I10.000 J0.000",
    "N70 G01 X60.000",
    "N80 Y60.000 G40",
    "N90 G00 Z50.000",
    "N120 M09",
    "N130 M05",
    "N140 G28 G91 Z0.",
    "N150 G90",
    "N160 M01",
    "",
    "(TOOL CHANGE: Drill 6.8, D=6.80)",
    "( T2 | DRILL 6.8 | H2 | XY STOCK TO LEAVE - 0. | Z STOCK TO LEAVE - 0. )",
    "N170 T2 M06",
    "N180 G00 G90 G54 X10.000 Y10.000 S1200 M03",
    "N190 G43 H02 Z50.000",
    "N200 M08",
    "",
    "(DRILL 1)",
    "N10 G00 X10.000 Y10.000",
    "N20 G00 Z50.000",
    "N30 G99 G83 X10.000 Y10.000 Z-12.000 R25.000 Q3.000 F100.0",
    "N40 X30.000 Y10.000",
    "N50 X30.000 Y25.000",
    "N60 G80",
    "N70 G00 Z50.000",
    "",
    "(END OF PROGRAM)",
    "N210 M09",
    "N220 M05",
    "N230 G00 G28 G91 Z0.",
    "N240 G28 Y0.",
    "N250 G90",
    "N260 M30",
    "%",
};

} // namespace

TEST(HaasProgram, ReferenceProgramPostsLineForLine)
{
    const OperationList ops{contourOperation(), drillOperation()};
    expectLines(postFor(cam::MachineDialect::Haas, referenceConfig(), ops), kHaasProgram);
}

TEST(HaasProgram, FactoryGivesTheHaasPostWhateverTheSettingsSay)
{
    cam::PostConfig config = referenceConfig();
    config.dialect = cam::MachineDialect::Fanuc;
    const auto post = cam::PostProcessorFactory::create(cam::MachineDialect::Haas, config);
    ASSERT_NE(dynamic_cast<cam::HaasPostProcessor*>(post.get()), nullptr);
    const QString text = post->generateGCode({contourOperation()});
    EXPECT_TRUE(text.contains("N50 G187 P1 (HAAS SMOOTHING)"));
    EXPECT_TRUE(text.contains("G43 H01 Z50.000"));
}

TEST(HaasProgram, LengthOffsetHasTwoDigits)
{
    struct Case {
        int number;
        int lengthOffset;
        const char* word;
    };
    for (const Case c : {Case{3, 0, "G43 H03 Z50.000"}, Case{3, 12, "G43 H12 Z50.000"}, Case{1, 1, "G43 H01 Z50.000"},
                         Case{7, 123, "G43 H123 Z50.000"}}) {
        cam::PostConfig config = referenceConfig();
        auto tool = flatTool();
        tool->number = c.number;
        tool->lengthOffset = c.lengthOffset;
        config.documentTools = {tool};
        cam::HaasPostProcessor post(config);
        EXPECT_TRUE(post.formatToolChange(tool->id).contains(c.word)) << c.word;
    }
}

TEST(HaasProgram, StopsAndCoolant)
{
    // The stop after an operation is the Haas post's to write.
    auto stop = contourOperation();
    stop->programStopBefore = true;
    const QStringList blocks =
        blocksOf(postFor(cam::MachineDialect::Haas, referenceConfig(), {stop, drillOperation()}));
    const int change = blocks.indexOf("T2 M06");
    ASSERT_GE(change, 6);
    EXPECT_EQ(blocks.mid(change - 6, 6), QStringList({"M09", "M05", "G28 G91 Z0.", "G90", "M01", "M00"}));

    cam::PostConfig config = referenceConfig();
    config.enableCoolant = false;
    const QStringList dry = blocksOf(postFor(cam::MachineDialect::Haas, config, {contourOperation(), drillOperation()}));
    EXPECT_FALSE(dry.contains("M08"));
    EXPECT_FALSE(dry.contains("M09"));
}

TEST(HaasProgram, ProgramNameCannotLeaveTheOBlock)
{
    cam::PostConfig config = referenceConfig();
    config.programName = "A) G00 Z-5 (";
    const QStringList lines = linesOf(postFor(cam::MachineDialect::Haas, config, {contourOperation()}));
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[1], "N10 O1000 (A] G00 Z-5 [ - HAAS CNC)");
}
