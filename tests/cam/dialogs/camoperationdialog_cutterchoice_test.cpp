// Which cutter the operation dialog shows and hands on: a new milling
// operation passes over drills, spot drills and taps; an operation that names
// a cutter opens with that cutter shown; Generate refuses a drill for milling.
#include "dialogfixture.h"

#include <QSignalSpy>

#include "ui/calculatorspinbox.h"

using namespace dialogtest;
using cam::OperationType;
using cam::ToolType;

namespace {

// The dialogs write their cutter choice straight into the operation, so the tests compare
// op->toolId with the ids of the tools added here. Tests that need another list order add their
// own tools and leave drill and mill null.
class CutterChoiceTest : public DialogTest {
protected:
    // The project's list: a drill, a spot drill and a tap before the end mill.
    void addHoleToolsFirst()
    {
        // The order of these four calls fixes the table rows the tests count on: the drill is row
        // 0 and the end mill row 3.
        drill = addProjectTool(ToolType::Drill, 1, "Drill D6");
        addProjectTool(ToolType::SpotDrill, 2, "Spot Drill D10");
        addProjectTool(ToolType::Tap, 3, "Tap M8");
        mill = addProjectTool(ToolType::EndMill, 4, "End Mill D8");
    }

    std::shared_ptr<cam::Tool> drill;
    std::shared_ptr<cam::Tool> mill;
};

// The choice falls while the dialog is constructed: nothing is shown or clicked, and the operation
// already carries the tool id.
TEST_F(CutterChoiceTest, ANewMillingOperationPassesOverDrillsSpotDrillsAndTaps)
{
    addHoleToolsFirst();
    struct Case {
        OperationType type;
        int method; // of the contour family; -1 leaves the default
        bool takesTheDrill;
    };
    const Case cases[] = {
        {OperationType::Facing, -1, false},     {OperationType::Contour, -1, false},
        {OperationType::Pocket, -1, false},     {OperationType::TaperContour, -1, false},
        {OperationType::Contour3D, 0, false},   {OperationType::Flowline, -1, false},
        {OperationType::CavityMill, -1, false}, {OperationType::RestMill, -1, false},
        // A drill's point chamfers (a new 3D contour is a chamfer); drilling
        // and engraving keep the first tool.
        {OperationType::Contour, 2, true},      {OperationType::Contour3D, -1, true},
        {OperationType::Drill, -1, true},       {OperationType::Engraving, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << static_cast<int>(c.type) << " method " << c.method);
        auto op = makeOperation(c.type);
        // A method may be given only for a type whose operation derives from ContourOperation; for
        // any other type the cast gives null and the assignment would crash.
        if (c.method >= 0)
            std::dynamic_pointer_cast<cam::ContourOperation>(op)->method = c.method;
        cam::CamOperationDialog dialog(op, &canvas);
        const std::shared_ptr<cam::Tool> expected = c.takesTheDrill ? drill : mill;
        EXPECT_EQ(op->toolId, expected->id);
        // Rows 0 to 2 hold the drill, spot drill and tap, so passing over them lands on row 3.
        EXPECT_EQ(table(dialog, 6)->currentRow(), c.takesTheDrill ? 0 : 3);
        EXPECT_EQ(field<QLineEdit>(dialog, "Tool Name:")->text(), expected->name);
    }
}

// Hole tools are no fallback for a pocket: with nothing else listed, the id stays empty and no row
// is selected, rather than the first tool being taken.
TEST_F(CutterChoiceTest, WithOnlyHoleToolsListedAPocketGetsNoCutter)
{
    addProjectTool(ToolType::Drill, 1, "Drill D6");
    addProjectTool(ToolType::Tap, 2, "Tap M8");
    auto pocket = makeOperation(OperationType::Pocket);
    cam::CamOperationDialog dialog(pocket, &canvas);
    EXPECT_TRUE(pocket->toolId.isEmpty());
    EXPECT_TRUE(table(dialog, 6)->selectedItems().isEmpty());
    EXPECT_EQ(field<QLineEdit>(dialog, "Tool Name:")->text(), "");
}

TEST_F(CutterChoiceTest, EveryDialogOpensWithTheOperationsOwnCutterShown)
{
    addProjectTool(ToolType::EndMill, 1, "End Mill D8");
    // It sits in row 1 behind a usable end mill, so a dialog that ignored the operation's id and
    // took the first mill would show row 0 and fail.
    std::shared_ptr<cam::Tool> own = addProjectTool(ToolType::BallMill, 2, "Ball Mill D6");
    own->diameter = 6;
    // The loop casts plain numbers to operation types, so a type numbered above 14 is not covered
    // until this bound is raised.
    for (int type = 0; type <= 14; ++type) {
        if (type == static_cast<int>(OperationType::Transform))
            continue;
        SCOPED_TRACE(type);
        auto op = makeOperation(static_cast<OperationType>(type));
        op->toolId = own->id;
        cam::CamOperationDialog dialog(op, &canvas);
        dialog.show();
        QTableWidget* tools = table(dialog, 6);
        ASSERT_NE(tools, nullptr);
        EXPECT_EQ(tools->currentRow(), 1);
        ASSERT_EQ(tools->selectedItems().size(), 6) << "its row selected";
        EXPECT_EQ(tools->selectedItems().front()->row(), 1);
        EXPECT_EQ(field<QLineEdit>(dialog, "Tool Name:")->text(), "Ball Mill D6");
        EXPECT_DOUBLE_EQ(field<ui::CalculatorDoubleSpinBox>(dialog, "Tool Diameter:")->value(), 6.0);
        EXPECT_EQ(op->toolId, own->id);
    }
}

// Opening accepts the drill because the operation names it; the check comes when Generate is
// clicked, and a refusal emits no signal.
TEST_F(CutterChoiceTest, GenerateRefusesADrillForMillingAndKeepsTheDialogOpen)
{
    addHoleToolsFirst();
    auto pocket = makeOperation(OperationType::Pocket);
    pocket->toolId = drill->id;
    cam::CamOperationDialog dialog(pocket, &canvas);
    dialog.show();
    ASSERT_EQ(table(dialog, 6)->currentRow(), 0) << "its own drill shown";
    QSignalSpy generate(&dialog, &cam::CamOperationDialog::generateToolpathRequested);
    button(dialog, "Generate Toolpath")->click();

    EXPECT_EQ(generate.count(), 0);
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Invalid machining parameters");
    EXPECT_EQ(requests[0].text, "Drill D6 is a drill, spot drill or tap and cannot mill; choose an end mill or "
                                "another milling cutter on the Tool page.");

    // The end mill chosen, Generate goes on.
    table(dialog, 6)->selectRow(3);
    // The same dialog goes on after the refusal, and the count of 1 covers both clicks.
    button(dialog, "Generate Toolpath")->click();
    EXPECT_EQ(generate.count(), 1);
    EXPECT_EQ(pocket->toolId, mill->id);
}

TEST_F(CutterChoiceTest, DeletingTheOperationsCutterPassesOverHoleToolsToo)
{
    addProjectTool(ToolType::EndMill, 1, "End Mill D8");
    addProjectTool(ToolType::Drill, 2, "Drill D6");
    const auto second = addProjectTool(ToolType::EndMill, 3, "End Mill D4");
    auto pocket = makeOperation(OperationType::Pocket);
    cam::CamOperationDialog dialog(pocket, &canvas);
    // The new pocket must have taken row 0 first, or deleting that row would not remove its
    // cutter.
    ASSERT_EQ(table(dialog, 6)->currentRow(), 0);
    // The drill moves up to row 0, yet the id goes to the D4 end mill behind it.
    deleteToolRow(dialog, 0);
    EXPECT_EQ(pocket->toolId, second->id);
}

} // namespace
