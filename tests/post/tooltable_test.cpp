/*
 * Pins the wording of the tool list and of the tool comment, down to spaces and decimals. The
 * tests build operations by hand, tie them to tools by id and compare the lines the post returns.
 * In the list three title lines come first, then a row for each tool followed by its operations,
 * which is why the tests read tool rows from index 3 on. The list writes stock with two decimals,
 * the tool comment with three and whole numbers as "2.".
 */
#include "postfixtures.h"

#include "post/commenttext.h"

using namespace posttest;

namespace {

// The comment form of the semicolon dialects, to see what the table does
// with parentheses when the comments are not enclosed in them.
class SemicolonPost : public OpenFanucPost {
public:
    using OpenFanucPost::OpenFanucPost;
    // Nothing closes this comment form, so parentheses inside the text do no harm and can stay.
    QString formatComment(const QString& text) const override
    {
        return QStringLiteral("; ") + cam::sanitizeCommentText(text, cam::CommentForm::Semicolon) + '\n';
    }
};

// The offsets are left as the tool class sets them: the rows of T3 and T12 below both show H1 D1,
// so an offset that is set is not replaced by the tool number.
std::shared_ptr<cam::Tool> numberedTool(const QString& id, int number, const QString& name)
{
    auto tool = std::make_shared<cam::EndMill>();
    tool->id = id;
    tool->number = number;
    tool->name = name;
    tool->diameter = 6.0;
    return tool;
}

// The tool id must match a tool in the config's documentTools, since the rows take number, name
// and diameter from there.
std::shared_ptr<cam::ContourOperation> contourWith(const QString& toolId, const QString& name)
{
    auto op = contourOperation(toolId);
    op->name = name;
    return op;
}

} // namespace

// Rows follow the tool number, not the order of use: T3 comes before T12 although T12 cuts first.
// The number in brackets is the operation's place in the list passed in, counted from 1 with
// skipped ones included. The dirty operation is third, so the next one stays [4], while the total
// counts only the 3 listed. A blank name is printed as "Op".
TEST(ToolTable, LayoutSortingAndTotals)
{
    cam::PostConfig config = referenceConfig();
    config.documentTools = {numberedTool("a", 12, "Rougher 12"), numberedTool("b", 3, "Finisher")};
    OpenFanucPost post(config);
    auto dirty = contourWith("b", "Skipped");
    dirty->isDirty = true;
    auto first = contourWith("a", "Rough");
    first->compensation = 0;
    auto third = contourWith("a", "Rough");
    third->compensation = 0;
    // A lone rapid in place of the fixture's path, so the flag behind CUTTER COMP in the shared
    // T12 row comes from the first operation.
    third->toolpath = {rapid(0, 0, 50)};
    const QString table = post.formatToolSummaryTable({first, contourWith("b", "  "), dirty, third});
    const QStringList expected = {
        "(" + QString(70, '=') + ")",
        "(                         PROGRAM TOOL LIST                            )",
        "(" + QString(70, '=') + ")",
        "( T3  | D=6.000 | Finisher | H1 D1 | COMPUTER COMP | NO STOCK )",
        "(   OP: [2] Op)",
        "( T12 | D=6.000 | Rougher 12 | H1 D1 | CUTTER COMP | NO STOCK )", // from the lead-in flag
        "(   OP: [1] Rough)",
        "(   OP: [4] Rough)",
        "(" + QString(70, '-') + ")",
        "( TOTAL TOOLS: 2 | TOTAL OPERATIONS: 3 )",
        "(" + QString(70, '=') + ")",
    };
    expectProgram(table, expected);
    // Checks the expected title itself: it must be as wide as the rules of 70 signs, which is hard
    // to see by eye.
    EXPECT_EQ(QString("                         PROGRAM TOOL LIST                            ").size(), 70);
}

// A dirty operation, one without moves and a null pointer are all passed over. When nothing is
// left, the title and rules go too, and the result is empty.
TEST(ToolTable, NothingToListGivesNoTable)
{
    OpenFanucPost post(referenceConfig());
    EXPECT_TRUE(post.formatToolSummaryTable({}).isEmpty());
    auto dirty = contourOperation();
    dirty->isDirty = true;
    auto empty = drillOperation();
    empty->toolpath.clear();
    EXPECT_TRUE(post.formatToolSummaryTable({dirty, empty, nullptr}).isEmpty());
}

TEST(ToolTable, CompensationAndStock)
{
    cam::PostConfig config = referenceConfig();
    OpenFanucPost post(config);
    // Both operations use the same tool and so share one row. The contour's wear offset wins over
    // the pocket's compensation, and the wall stock shown is the pocket's 0.5, not the contour's
    // 0.2.
    auto wear = contourOperation();
    wear->compMethod = 1;
    wear->stockToLeaveWalls = 0.2;
    auto computer = std::make_shared<cam::PocketOperation>();
    computer->toolId = "tool-flat-10";
    computer->isDirty = false;
    computer->toolpath = {rapid(0, 0, 50)};
    computer->finishWalls = true;
    computer->finishCompensation = 0;
    computer->stockToLeaveWalls = 0.5;
    computer->stockToLeaveFloors = 0.1;
    const QStringList lines = linesOf(post.formatToolSummaryTable({wear, computer}));
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[3], "( T1  | D=10.000 | Flat 10 | H1 D1 | WEAR OFFSET | XY-STK: 0.50  Z-STK: 0.10 )");

    // Compensation flags on the moves alone mark cutter compensation.
    auto facing = std::make_shared<cam::FacingOperation>();
    facing->toolId = "tool-flat-10";
    facing->isDirty = false;
    // Facing has a single allowance, and the list counts it as floor stock: the row has a Z part
    // and no XY part.
    facing->stockToLeave = 0.25;
    ToolpathMove comp = feed(0, 0, 0);
    comp.compStart = true;
    facing->toolpath = {comp};
    EXPECT_EQ(linesOf(post.formatToolSummaryTable({facing}))[3],
              "( T1  | D=10.000 | Flat 10 | H1 D1 | CUTTER COMP | Z-STK: 0.25 )");
}

TEST(ToolTable, DescriptionsAndDetails)
{
    auto bull = std::make_shared<cam::BullNoseMill>();
    bull->id = "bull";
    bull->number = 107;
    // The name already gives the corner radius as CR=1.50, and the row must show it only once.
    bull->name = "Bull (R1.5) CR=1.50";
    bull->cornerRadius = 1.5;
    // Offsets of 0 fall back to the tool number, hence H107 D107 in the row.
    bull->lengthOffset = 0;
    bull->diameterOffset = 0;
    auto tap = std::make_shared<cam::Tap>();
    tap->id = "tap";
    tap->number = 7;
    tap->name = "M8 Tap";
    // A tap's row gets the pitch after the name, and an H offset but no D.
    tap->pitch = 1.25;
    cam::PostConfig config = referenceConfig();
    config.documentTools = {bull, tap};
    const OperationList ops{contourWith("bull", "Side (left)"), contourWith("tap", "Tap")};

    OpenFanucPost fanuc(config);
    QStringList lines = linesOf(fanuc.formatToolSummaryTable(ops));
    // Two tools with one operation each: rows at 3 and 5, operations at 4 and 6, so seven lines
    // are needed.
    ASSERT_GE(lines.size(), 7);
    EXPECT_EQ(lines[3], "( T7  | D=10.000 | M8 Tap [PITCH=1.25] | H1 | COMPUTER COMP | NO STOCK )");
    EXPECT_EQ(lines[5], "( T107 | D=10.000 | Bull [R1.5] CR=1.50 | H107 D107 | COMPUTER COMP | NO STOCK )");
    EXPECT_EQ(lines[6], "(   OP: [1] Side [left])");

    config.dialect = cam::MachineDialect::Siemens;
    SemicolonPost siemens(config);
    lines = linesOf(siemens.formatToolSummaryTable(ops));
    // The parentheses the table adds around the pitch survive in this form. Those from an
    // operation's name become brackets in both forms, as the next check shows.
    EXPECT_EQ(lines[3], ";  T7  | D=10.000 | M8 Tap (PITCH=1.25) | H1 | COMPUTER COMP | NO STOCK ");
    EXPECT_EQ(lines[6], ";    OP: [1] Side [left]");
}

TEST(ToolComment, StockForms)
{
    cam::PostConfig config = referenceConfig();
    OpenFanucPost post(config);
    auto facing = std::make_shared<cam::FacingOperation>();
    facing->stockToLeave = 0.25;
    EXPECT_EQ(post.formatToolComment("tool-flat-10", facing),
              "( T1 | FLAT 10 | H1 | XY STOCK TO LEAVE - 0. | Z STOCK TO LEAVE - 0.250 )\n");
    auto contour = contourOperation();
    contour->stockToLeaveWalls = 2.0;
    contour->stockToLeaveFloors = 0.2;
    EXPECT_EQ(post.formatToolComment("tool-drill-68", contour),
              "( T2 | DRILL 6.8 | H2 | XY STOCK TO LEAVE - 2. | Z STOCK TO LEAVE - 0.200 )\n");
    // A null operation is allowed and reads as no stock to leave.
    EXPECT_EQ(post.formatToolComment("tool-drill-68", nullptr),
              "( T2 | DRILL 6.8 | H2 | XY STOCK TO LEAVE - 0. | Z STOCK TO LEAVE - 0. )\n");
    // An unknown tool id gives no comment at all, even with a valid operation.
    EXPECT_TRUE(post.formatToolComment("missing", contour).isEmpty());
}

// The 3D classes that leave stock say so as the 2D ones do: in the Fanuc
// header's tool list and in the comment after the tool change.
TEST(ToolComment, ThreeDAllowancesInTheFanucHeaderAndToolChange)
{
    auto cavity = std::make_shared<cam::CavityMillOperation>();
    cavity->stockToLeaveWalls = 0.5;
    cavity->stockToLeaveFloors = 0.2;
    auto rest = std::make_shared<cam::RestMillOperation>();
    rest->stockToLeaveWalls = 0.3;
    rest->stockToLeaveFloors = 1.0;
    // Only the walls are set here: the list then drops the Z part, while the tool comment still
    // writes it as "0.".
    auto zlevel = std::make_shared<cam::ZLevelProfileOperation>();
    zlevel->stockToLeaveWalls = 0.25;
    auto area = std::make_shared<cam::ContourAreaOperation>();
    area->stockToLeave = 0.15;
    // One allowance serves both directions in the tool comment, but the list shows it as XY only,
    // unlike contour area and flowcut.
    auto flowline = std::make_shared<cam::FlowlineOperation>();
    flowline->stockToLeave = 0.1;
    auto flowcut = std::make_shared<cam::FlowcutOperation>();
    flowcut->stockToLeave = 0.05;
    auto bare = std::make_shared<cam::CavityMillOperation>();
    // Set to zero outright, so that the case does not hang on the class's defaults.
    bare->stockToLeaveWalls = 0.0;
    bare->stockToLeaveFloors = 0.0;
    // The stock field is the list's wording; xy and z are the tool comment's figures for the same
    // allowances, so 1.0 is "1.00" in one and "1." in the other.
    struct Case {
        const char* name;
        std::shared_ptr<cam::Operation> op;
        const char* stock;
        const char* xy;
        const char* z;
    };
    const Case cases[] = {
        {"cavity mill", cavity, "XY-STK: 0.50  Z-STK: 0.20", "0.500", "0.200"},
        {"rest mill", rest, "XY-STK: 0.30  Z-STK: 1.00", "0.300", "1."},
        {"z-level", zlevel, "XY-STK: 0.25", "0.250", "0."},
        {"contour area", area, "XY-STK: 0.15  Z-STK: 0.15", "0.150", "0.150"},
        {"flowline", flowline, "XY-STK: 0.10", "0.100", "0.100"},
        {"flowcut", flowcut, "XY-STK: 0.05  Z-STK: 0.05", "0.050", "0.050"},
        {"no allowance", bare, "NO STOCK", "0.", "0."},
    };
    cam::PostConfig config = referenceConfig();
    config.outputToolList = true;
    for (const Case& c : cases) {
        // Tool, height and moves are the same for each case, so only the stock text may differ.
        // The plain moves carry no compensation flag, hence NO COMP throughout.
        c.op->toolId = "tool-flat-10";
        setHeights(*c.op, -5.0);
        c.op->toolpath = {rapid(0, 0, 50), feed(10, 0, -5)};
        OpenFanucPost post(config);
        const QStringList header = linesOf(post.formatHeader({c.op}));
        const QString row = QStringLiteral("( T1  | D=10.000 | Flat 10 | H1 D1 | NO COMP | %1 )").arg(c.stock);
        EXPECT_TRUE(header.contains(row)) << c.name << "\n" << header.join('\n').toStdString();
        const QStringList change = linesOf(post.formatToolChange("tool-flat-10", 0, 0, 50, c.op));
        const QString comment =
            QStringLiteral("( T1 | FLAT 10 | H1 | XY STOCK TO LEAVE - %1 | Z STOCK TO LEAVE - %2 )").arg(c.xy, c.z);
        // Searched for rather than read at an index, because the tool change has other lines
        // around the comment.
        EXPECT_TRUE(change.contains(comment)) << c.name << "\n" << change.join('\n').toStdString();
    }
}
