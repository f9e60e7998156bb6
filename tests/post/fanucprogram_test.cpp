/*
 * Checks the Fanuc program text, first as a whole and then one setting at a time. A contour with
 * tool T1 and a drilling operation with T2 are posted and compared with a stored listing, which
 * fixes the order of header, tool changes, operation bodies and program end. Further tests change
 * one part of the reference configuration and look only at the lines it affects. The tool change
 * tests call formatToolChange directly, where the result depends on what the same post object has
 * written before.
 */
#include "postfixtures.h"

#include "post/postfactory.h"

using namespace posttest;

namespace {

// Block numbers rise by 10, and blank lines, "%" and pure comments take none, so one added block
// shifts the numbers of all blocks after it. Motion words are modal: "N130 Z5.000" still runs
// under the G00 of N100, and N330 and N340 repeat the G83 cycle with a new position until G80 ends
// it.
const QStringList kReferenceProgram = {
    "%",
    "N10 O1000 (VORTAK PROGRAM)",
    "(DATE: *)",
    "N20 G21 (METRIC)",
    "N30 G90 (ABSOLUTE)",
    "N40 G17 (XY PLANE)",
    "N50 G94 (FEED PER MIN)",
    "N60 G40 G49 G80 (SAFETY)",
    "N70 G28 G91 Z0.",
    "N80 G90",
    "",
    "(TOOL CHANGE: Flat 10, D=10.00)",
    "( T1 | FLAT 10 | H1 | XY STOCK TO LEAVE - 0. | Z STOCK TO LEAVE - 0. )",
    "N90 T1 M06",
    "N100 G00 G90 G54 X-10.000 Y-10.000 S8000 M03",
    "N110 G43 H1 Z50.000",
    "N120 M08",
    "",
    "(CONTOUR 1)",
    "N130 Z5.000",
    "N140 G01 Z-2.000 F200.0",
    "N150 X0.000 F600.0 G41 D1",
    "N160 Y40.000",
    "N170 G02 X10.000 Y50.000 I10.000 J0.000",
    "N180 G01 X60.000",
    "N190 Y60.000 G40",
    "N200 G00 Z50.000",
    "N210 M09",
    "N220 M05",
    "N230 G28 G91 Z0.",
    "N240 G90",
    "N250 M01",
    "",
    "(TOOL CHANGE: Drill 6.8, D=6.80)",
    "( T2 | DRILL 6.8 | H2 | XY STOCK TO LEAVE - 0. | Z STOCK TO LEAVE - 0. )",
    "N260 T2 M06",
    "N270 G00 G90 G54 X10.000 Y10.000 S1200 M03",
    "N280 G43 H2 Z50.000",
    "N290 M08",
    "",
    "(DRILL 1)",
    "N300 G00 X10.000 Y10.000",
    "N310 G00 Z50.000",
    "N320 G99 G83 X10.000 Y10.000 Z-12.000 R25.000 Q3.000 F100.0",
    "N330 X30.000 Y10.000",
    "N340 X30.000 Y25.000",
    "N350 G80",
    "N360 G00 Z50.000",
    "",
    "(END OF PROGRAM)",
    "N370 M09",
    "N380 M05",
    "N390 G28 G91 Z0.",
    "N400 G28 Y0.",
    "N410 G90",
    "N420 M30",
    "%",
};

// A new post for each call, so numbering starts at N10. The contour comes first, which makes T1
// the first tool and T2 the change that has a section to close.
QString postReference(const cam::PostConfig& config)
{
    cam::FanucPostProcessor post(config);
    return post.generateGCode({contourOperation(), drillOperation()});
}

} // namespace

TEST(FanucProgram, ReferenceProgramPostsLineForLine)
{
    expectProgram(postReference(referenceConfig()), kReferenceProgram);
}

TEST(FanucProgram, PostingTwiceOnOneObjectGivesTheSameProgram)
{
    // The numbering and the current tool must start afresh on the second run; a counter carried
    // over would open it with N430 instead of N10.
    cam::FanucPostProcessor post(referenceConfig());
    const OperationList ops{contourOperation(), drillOperation()};
    const QString first = post.generateGCode(ops);
    expectProgram(post.generateGCode(ops), linesOf(first));
}

TEST(FanucProgram, ReferenceProgramWithToolList)
{
    cam::PostConfig config = referenceConfig();
    config.outputToolList = true;
    const QStringList lines = linesOf(postReference(config));
    // Skips "%", the O block and the date, then takes the ten table rows and two blocks after
    // them. N20 directly after the table shows that its rows use up no block numbers.
    const QStringList table = lines.mid(3, 12);
    const QStringList expected = {
        "(======================================================================)",
        "(                         PROGRAM TOOL LIST                            )",
        "(======================================================================)",
        "( T1  | D=10.000 | Flat 10 | H1 D1 | COMPUTER COMP | NO STOCK )",
        "(   OP: [1] Contour 1)",
        "( T2  | D=6.800 | Drill 6.8 [TIP=118.0 DEG] | H2 | NO COMP | NO STOCK )",
        "(   OP: [2] Drill 1)",
        "(----------------------------------------------------------------------)",
        "( TOTAL TOOLS: 2 | TOTAL OPERATIONS: 2 )",
        "(======================================================================)",
        "N20 G21 (METRIC)",
        "N30 G90 (ABSOLUTE)",
    };
    expectProgram(table.join('\n'), expected);
}

TEST(FanucProgram, LineNumbersOff)
{
    cam::PostConfig config = referenceConfig();
    config.outputLineNumbers = false;
    const QStringList lines = linesOf(postReference(config));
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0], "%");
    EXPECT_EQ(lines[1], "O1000 (VORTAK PROGRAM)");
    EXPECT_EQ(lines[3], "G21 (METRIC)");
    EXPECT_EQ(lines.back(), "%");
    for (const QString& line : lines)
        EXPECT_FALSE(line.startsWith('N')) << line.toStdString();
}

TEST(FanucProgram, HeaderAndToolChangeSettings)
{
    struct Case {
        int programNumber;
        QString workCoordinate;
        const char* oBlock;
        const char* positioning;
    };
    // Program numbers are padded to at least four digits, 12 giving O0012, while longer ones stay
    // whole. The work offset is trimmed and put in capitals, and a blank one falls back to G54.
    const Case cases[] = {
        {12, "G54", "N10 O0012 (VORTAK PROGRAM)", "G00 G90 G54 X-10.000"},
        {123456, " g55 ", "N10 O123456 (VORTAK PROGRAM)", "G00 G90 G55 X-10.000"},
        {1000, "  ", "N10 O1000 (VORTAK PROGRAM)", "G00 G90 G54 X-10.000"},
    };
    for (const Case& c : cases) {
        cam::PostConfig config = referenceConfig();
        config.programNumber = c.programNumber;
        config.workCoordinate = c.workCoordinate;
        const QString text = postReference(config);
        EXPECT_EQ(linesOf(text)[1], c.oBlock);
        EXPECT_TRUE(text.contains(c.positioning)) << c.positioning;
    }
}

TEST(FanucProgram, SpindleSpeedAndLengthOffsetWords)
{
    cam::PostConfig config = referenceConfig();
    auto tool = flatTool();
    tool->number = 7;
    // The speed is cut to a whole number, not rounded: 999.9 gives S999.
    tool->spindleSpeed = 999.9;
    // Offset 0 means none is set, so the H word takes the tool number, H7.
    tool->lengthOffset = 0;
    config.documentTools = {tool};
    OpenFanucPost post(config);
    QString text = post.formatToolChange(tool->id);
    EXPECT_TRUE(text.contains("T7 M06"));
    EXPECT_TRUE(text.contains("G00 G90 G54 X0.000 Y0.000 S999 M03"));
    EXPECT_TRUE(text.contains("G43 H7 Z50.000"));
    // The first tool change of a post has no section before it to close, hence no spindle stop and
    // no optional stop.
    EXPECT_FALSE(text.contains("M05"));
    EXPECT_FALSE(text.contains("M01"));

    // The configuration shares this tool object, so the same post sees the new offset, and a set
    // offset wins over the tool number.
    tool->lengthOffset = 3;
    text = post.formatToolChange(tool->id);
    EXPECT_TRUE(text.contains("G43 H3 Z50.000"));
    // The second section closes the first: coolant, spindle, then the optional stop.
    const QStringList blocks = blocksOf(text);
    ASSERT_GE(blocks.size(), 5);
    EXPECT_EQ(blocks.mid(0, 5), QStringList({"M09", "M05", "G28 G91 Z0.", "G90", "M01"}));
}

TEST(FanucProgram, UnknownToolGivesEmptyToolChange)
{
    OpenFanucPost post(referenceConfig());
    EXPECT_TRUE(post.formatToolChange("no-such-tool").isEmpty());
}

TEST(FanucProgram, CoolantOffWritesNoCoolantWords)
{
    cam::PostConfig config = referenceConfig();
    config.enableCoolant = false;
    const QStringList blocks = blocksOf(postReference(config));
    EXPECT_FALSE(blocks.contains("M08"));
    EXPECT_FALSE(blocks.contains("M09"));
    // The spindle stop stands next to M09 in the closing blocks and must stay when the coolant
    // words go.
    EXPECT_TRUE(blocks.contains("M05"));
}
