/*
 * Checks the Siemens output: one whole program line by line, then the points where it differs from
 * the Fanuc form, such as semicolon comments, tool calls by name, CR= radii and drilling written
 * out as single moves. Whole programs go through postSiemens(), which lets a refusal escape as an
 * exception. The tool-call test drives a SiemensPostProcessor directly, because it depends on
 * state kept between two calls.
 */
#include "dialectfixtures.h"

#include <stdexcept>

#include "post/siemensdialect.h"

using namespace posttest;

namespace {

// Two N counters run through the program. Header, tool changes and footer share one, which goes on
// from N120 to N130 and from N190 to N200 across the operations, while each operation's moves
// start again at N10. The first tool change has no M5 because the spindle has not been started
// yet; the second begins with it.
const QStringList kSiemensFrame = {
    "; VORTAK SIEMENS 840D/828D PROGRAM: VORTAK PROGRAM",
    "; DATE: *",
    "N10 G71 ; METRIC MM",
    "N20 G90 ; ABSOLUTE",
    "N30 G17 ; XY PLANE",
    "N40 G94 ; FEED PER MIN",
    "N50 G40 G60",
    "N60 CYCLE832(0.01, 1, 1) ; HIGH SPEED SETTINGS",
    "",
    "; TOOL CHANGE: Flat 10, D=10.00",
    ";  T1 | FLAT 10 | H1 | XY STOCK TO LEAVE - 0. | Z STOCK TO LEAVE - 0. ",
    "N70 SUPA G0 Z0 D0 ; RETRACT TO SAFE Z",
    "N80 T=\"Flat 10\" M6",
    "N90 D1 S8000 M3",
    "N100 G0 G54 X-10.000 Y-10.000",
    "N110 Z50.000",
    "N120 M8 ; COOLANT ON",
    "",
    "; CONTOUR 1",
    "N10 G00 X-10.000 Y-10.000 Z50.000",
    "N20 Z5.000",
    "N30 G01 Z-2.000 F200.0",
    "N40 X0.000 F600.0 G41",
    "N50 Y40.000",
    "N60 G02 X10.000 Y50.000 I10.000 J0.000",
    "N70 G01 X60.000",
    "N80 Y60.000 G40",
    "N90 G00 Z50.000",
    "",
    "; TOOL CHANGE: Drill 6.8, D=6.80",
    ";  T2 | DRILL 6.8 | H2 | XY STOCK TO LEAVE - 0. | Z STOCK TO LEAVE - 0. ",
    "N130 M5 ; SPINDLE STOP",
    "N140 SUPA G0 Z0 D0 ; RETRACT TO SAFE Z",
    "N150 T=\"Drill 6.8\" M6",
    "N160 D1 S1200 M3",
    "N170 G0 G54 X10.000 Y10.000",
    "N180 Z50.000",
    "N190 M8 ; COOLANT ON",
    "",
    "; DRILL 1",
    // Pecks of 15 mm from R25 to Z-12, out to R after each, back in at
    // rapid to 0.5 mm above the bottom so far; G99: R between holes.
    "N10 G00 X10.000 Y10.000",
    "N20 G00 Z50.000",
    "N30 G00 Z25.000",
    "N40 G01 Z10.000 F100.0",
    "N50 G00 Z25.000",
    "N60 G00 Z10.500",
    "N70 G01 Z-5.000 F100.0",
    "N80 G00 Z25.000",
    "N90 G00 Z-4.500",
    "N100 G01 Z-12.000 F100.0",
    "N110 G00 Z25.000",
    "N120 G00 X30.000 Y10.000",
    "N130 G01 Z10.000 F100.0",
    "N140 G00 Z25.000",
    "N150 G00 Z10.500",
    "N160 G01 Z-5.000 F100.0",
    "N170 G00 Z25.000",
    "N180 G00 Z-4.500",
    "N190 G01 Z-12.000 F100.0",
    "N200 G00 Z25.000",
    "N210 G00 X30.000 Y25.000",
    "N220 G01 Z10.000 F100.0",
    "N230 G00 Z25.000",
    "N240 G00 Z10.500",
    "N250 G01 Z-5.000 F100.0",
    "N260 G00 Z25.000",
    "N270 G00 Z-4.500",
    "N280 G01 Z-12.000 F100.0",
    "N290 G00 Z25.000",
    "N300 G00 Z50.000",
    "",
    "; END OF PROGRAM",
    "N200 M9 ; COOLANT OFF",
    "N210 M5 ; SPINDLE STOP",
    "N220 G0 SUPA Z0. D0",
    "N230 M30 ; END PROGRAM",
};

QString postSiemens(const OperationList& ops, const cam::PostConfig& config = referenceConfig())
{
    return postFor(cam::MachineDialect::Siemens, config, ops);
}

} // namespace

TEST(SiemensProgram, ReferenceProgramPostsLineForLine)
{
    auto drill = drillOperation();
    // 25 down to -12 is 37 mm, so the pecks are 15, 15 and a last one cut short to 7.
    drill->peckAmount = 15.0; // three pecks per hole keep the program readable
    expectLines(postSiemens({contourOperation(), drill}), kSiemensFrame);
}

TEST(SiemensProgram, ReferenceFixtureHasNoCyclesAndNoParenthesisComments)
{
    cam::PostConfig config = referenceConfig();
    config.outputToolList = true;
    auto named = contourOperation();
    named->name = "Wall (rough)";
    // Only the drill feeds at F100.0, as the contour plunges at F200.0 and cuts at F600.0, so the
    // count of 39 below is three holes of 13 pecks.
    const QString text = postSiemens({named, drillOperation()}, config);
    expectNoFanucCycles(text);
    expectNoParenthesisComment(text);
    EXPECT_TRUE(text.contains("\n; WALL (ROUGH)\n"));
    // The tool table keeps its parentheses inside the semicolon comments.
    EXPECT_TRUE(text.contains("Drill 6.8 (TIP=118.0 DEG)"));
    // 37 mm in pecks of 3: 13 feed blocks per hole.
    EXPECT_EQ(wordsOf(text).filter(QRegularExpression("^G01 Z.* F100.0$")).size(), 39);
}

TEST(SiemensProgram, ToolCallNames)
{
    cam::PostConfig config = referenceConfig();
    auto unnamed = flatTool();
    unnamed->name.clear();
    unnamed->number = 5;
    auto quoted = drillTool();
    quoted->name = "Drill \"6\"\nM30";
    config.documentTools = {unnamed, quoted};
    cam::SiemensPostProcessor post(config);

    // Both changes come from one object and their order matters: this one takes N10 to N60, so the
    // next opens at N70 with the M5 that the first must not write.
    const QString first = post.formatToolChange(unnamed->id);
    EXPECT_TRUE(first.contains("N20 T=\"TOOL5\" M6\n")) << first.toStdString();
    EXPECT_FALSE(first.contains("M5 ; SPINDLE STOP"));
    EXPECT_TRUE(first.contains("G0 G54 X0.000 Y0.000\nN50 Z50.000\n"));

    // A quote or line break in the name cannot end the name and leave a block behind.
    const QStringList lines = linesOf(post.formatToolChange(quoted->id));
    EXPECT_TRUE(lines.contains("N70 M5 ; SPINDLE STOP"));
    EXPECT_TRUE(lines.contains("N90 T=\"Drill '6'M30\" M6"));
    for (const QString& line : lines)
        EXPECT_FALSE(line.trimmed().startsWith("M30")) << line.toStdString();
}

TEST(SiemensProgram, ArcRadiusIsCR)
{
    cam::PostConfig config = referenceConfig();
    config.arcFormat = 1;
    config.enableArcFilter = false;
    auto op = contourOperation();
    // False runs counter-clockwise about (0, 0). From (0, 10) round to (10, 0) is 270 degrees, and
    // a radius means the arc over 180 only when negative, hence CR=-10. On a full circle start and
    // end coincide and a radius alone fixes no centre, so it is split at (-10, 0).
    op->toolpath = {rapid(10, 0, 5),          plunge(10, 0, -2),
                    arc(0, 10, -2, 0, 0, false),                  // a quarter
                    arc(10, 0, -2, 0, 0, false),                  // three quarters
                    arc(10, 0, -2, 0, 0, false),                  // a full circle
                    rapid(10, 0, 50)};
    const QStringList blocks = wordsOf(postSiemens({op}, config));
    // G03 is modal, so later arc blocks begin with X; rapids begin with G0 and drop out of the
    // filter.
    const QStringList arcs = blocks.filter(QRegularExpression("^(G03 )?X"));
    // The full circle is two half circles.
    EXPECT_EQ(arcs, QStringList({"G03 X0.000 Y10.000 F600.0 CR=10.000", "X10.000 Y0.000 CR=-10.000",
                                 "X-10.000 CR=10.000", "X10.000 CR=10.000"}));
    for (const QString& block : blocks)
        EXPECT_FALSE(block.contains(QRegularExpression("(^| )R"))) << block.toStdString();
}

TEST(SiemensProgram, StopAfterOperationIsRefused)
{
    auto stop = contourOperation();
    stop->programStopBefore = true;
    try {
        postSiemens({stop, drillOperation()});
        // FAIL() returns from the test and does not throw, so the catch below cannot swallow it.
        FAIL() << "posted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "M00 after operation is currently supported only by Fanuc and Haas posts.");
    }
}

TEST(SiemensProgram, CoolantOff)
{
    cam::PostConfig config = referenceConfig();
    config.enableCoolant = false;
    const QString text = postSiemens({contourOperation(), drillOperation()}, config);
    EXPECT_FALSE(text.contains("M8"));
    EXPECT_FALSE(text.contains("M9"));
    // The spindle stop must survive: only the coolant blocks go, not the whole shutdown.
    EXPECT_TRUE(text.contains("M5 ; SPINDLE STOP"));
}
