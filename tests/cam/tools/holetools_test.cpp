// The drill and thread tools on a canvas without a 3D view: a fixed top
// projection (5 px per mm, origin at (300, 200)) stands in for the view, so
// model (x, y) shows at widget pixel (300 + 5x, 200 - 5y).
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cam/dialogs/camoperationdialog.h"
#include "cam/dialogs/drillholeselectiondialog.h"
#include "cam/generation2d/drillgenerator.h"
#include "cam/generation2d/threadgenerator.h"
#include "cam/model/operations.h"
#include "cam/model/toollibrary.h"
#include "cam/tools/backgroundgeneration.h"
#include "cam/tools/camtools.h"
#include "cam/tools/drilltool.h"
#include "cam/tools/operationtools.h"
#include "cam/tools/threadtool.h"
#include "canvas/canvaswidget.h"
#include "canvas/viewprojection.h"
#include "document/levelsmanager.h"
#include "tests/cam/tools/drilledplate.h"
#include "tests/cam/tools/tooltesting.h"
#include "tools/sketch/sketchtools.h"
#include "ui/prompter.h"

namespace {

using tooltest::addCutter;
using tooltest::pixel;

// The diameter sign is given by its code point, so the expected texts do not depend on the
// encoding the compiler assumes for this source.
const QString kDia = QString(QChar(0x00D8));

// Drops z so that hole positions can be compared as plain pairs. A height difference between two
// points therefore does not show in these comparisons.
std::vector<std::pair<double, double>> xy(const std::vector<geom::Point>& points)
{
    std::vector<std::pair<double, double>> out;
    for (const geom::Point& p : points)
        out.emplace_back(p.x, p.y);
    return out;
}

// Flattens a toolpath to three values per move, in move order, so two toolpaths compare with one
// ==. Only positions count: a change in the rapid flag alone would go unnoticed.
std::vector<double> moveCoordinates(const cam::Operation& op)
{
    std::vector<double> values;
    for (const cam::ToolpathMove& move : op.toolpath)
        values.insert(values.end(), {move.position.x, move.position.y, move.position.z});
    return values;
}

// Gives each test a canvas with six circles lying flat at z = 0 and one drill that fits four of
// them. The tests drive the tools through real widget events and dialog buttons, then read the
// result from the candidates, the working operation and the recorded message requests.
class HoleToolsTest : public tooltest::CanvasToolTest {
public:
    void SetUp() override
    {
        CanvasToolTest::SetUp();
        drill = addCutter(cam::ToolType::Drill, "Drill D6.8", 6.8);
        // The order of these calls matters: selectedFlags() reports holes by index, so 0 to 3 are
        // the 6.8 holes from left to right and 4 and 5 are the two 10 mm holes.
        for (const double x : {10.0, 20.0, 30.0, 40.0})
            addCircle(x, 10, 6.8);
        addCircle(10, 30, 10);
        addCircle(30, 30, 10);
        // Starts from an unmodified document, so a modified flag seen later does not stem from
        // this setup.
        canvas.getDocument()->setModified(false);
    }

    // Takes a diameter, as the hole table shows it, and halves it because geom::Circle wants a
    // radius.
    void addCircle(double x, double y, double diameter)
    {
        canvas.getEntities().push_back(
            geom::Circle(geom::Point(x, y, 0), diameter / 2, geom::Point(0, 0, 1), geom::Point(1, 0, 0)));
    }

    // Moves before clicking, so the canvas has seen the pointer at the spot when the press
    // arrives, as with a real mouse.
    void clickAt(const QPoint& at)
    {
        QTest::mouseMove(&canvas, at);
        QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, at);
    }
    // Sends press, move and release in that order. The release repeats the end position, so the
    // window closes exactly at the second corner.
    void dragOver(const QPoint& from, const QPoint& to)
    {
        QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(&canvas, to);
        QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, to);
    }
    // The canvas keeps right presses for itself; callers that hand them on
    // reach the tool's hook.
    static void rightPress(HoleTool& tool, const QPoint& at)
    {
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(at), QPointF(at), Qt::RightButton, Qt::RightButton,
                          Qt::NoModifier);
        // The model point handed over is a default one; only the pixel position in the event is
        // real.
        tool.mousePressEvent(geom::Point(), &event);
    }

    // Joins columns 1 to 3 of each row with bars. Column 0 holds the check box and is left out.
    // Every cell read here must have an item, since the pointers are not checked.
    static std::vector<std::string> tableRows(const cam::DrillHoleSelectionDialog& dialog)
    {
        std::vector<std::string> out;
        const QTableWidget* table = dialog.diameterTable();
        for (int r = 0; r < table->rowCount(); ++r)
            out.push_back((table->item(r, 1)->text() + "|" + table->item(r, 2)->text() + "|" +
                           table->item(r, 3)->text())
                              .toStdString());
        return out;
    }

    // Builds the text tableRows() is expected to give: row("6.80", "4 holes") becomes "Ø 6.80 mm|4
    // holes|-". The default "-" is what the table shows for holes without a known depth.
    static std::string row(const QString& diameter, const char* count, const char* depth = "-")
    {
        return (kDia + " " + diameter + " mm|" + count + "|" + depth).toStdString();
    }

    // Selection state in candidate order, so a whole selection can be checked at once, including
    // the holes that must have stayed unselected.
    static std::vector<bool> selectedFlags(const HoleTool& tool)
    {
        std::vector<bool> flags;
        for (const cam::HoleCandidate& c : tool.candidates())
            flags.push_back(c.selected);
        return flags;
    }

    std::shared_ptr<cam::Tool> drill;
};

TEST_F(HoleToolsTest, TheHoleManagerListsDiametersAndWritesTheTickedHoles)
{
    canvas.setTool(Tool_Drill);
    // A QPointer rather than a raw pointer, because the end of the test checks that the tool
    // object itself has been deleted.
    QPointer<DrillTool> tool = active<DrillTool>();
    ASSERT_TRUE(tool);
    cam::DrillHoleSelectionDialog* dialog = tool->holeDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), "Hole Selection Manager - Mask on Arc");
    // Circles of equal diameter share one row, and the smaller diameter comes first.
    EXPECT_EQ(tableRows(*dialog), (std::vector<std::string>{row("6.80", "4 holes"), row("10.00", "2 holes")}));
    EXPECT_EQ(dialog->summaryLabel()->text(), "Total Detected: 6 holes | Selected: 0");

    // Ticking a row selects all holes of its diameter, here four of the six. The operation is
    // filled straight away; OK has not been pressed when the checks below read it.
    dialog->diameterTable()->item(0, 0)->setCheckState(Qt::Checked);
    EXPECT_EQ(dialog->summaryLabel()->text(), "Total: 6 holes | Selected: 4 (4x " + kDia + "6.8mm)");
    const auto op = tool->operation();
    using XY = std::vector<std::pair<double, double>>;
    EXPECT_EQ(xy(op->holePoints), (XY{{10, 10}, {20, 10}, {30, 10}, {40, 10}}));
    // The diameters run parallel to holePoints, one entry per hole, even when all are equal.
    EXPECT_EQ(op->holeDiameters, (std::vector<double>(4, 6.8)));
    // A drill operation keeps all its holes in a single open chain, one point element per hole.
    // The thread tool differs: it makes one chain per hole.
    ASSERT_EQ(op->chains.size(), 1u);
    EXPECT_FALSE(op->chains[0].isClosed);
    ASSERT_EQ(op->chains[0].elements.size(), 4u);
    for (const geom::ChainElement& element : op->chains[0].elements)
        EXPECT_TRUE(std::holds_alternative<geom::Point>(element.entity));
    EXPECT_EQ(op->depth, 0) << "drawing holes carry no depth";

    dialog->selectAllButton()->click();
    // The summary lists one group per diameter with one decimal, while the table shows two.
    EXPECT_EQ(dialog->summaryLabel()->text(),
              "Total: 6 holes | Selected: 6 (4x " + kDia + "6.8mm, 2x " + kDia + "10.0mm)");

    // OK with nothing chosen warns and keeps the manager open.
    dialog->deselectAllButton()->click();
    dialog->okButton()->click();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title.toStdString(), "No Holes Selected");
    EXPECT_EQ(requests[0].text.toStdString(), "Please select at least one hole before proceeding.\n"
                                              "Use 'Mask on Arc', 'Window Select', or check a diameter row.");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(tool->operationDialog()->isVisible());

    // Cancel drops a new operation with the tool.
    dialog->cancelButton()->click();
    // Lets pending events run first, so that a tool removed through the event queue is gone before
    // the pointer is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(tool.isNull());
    EXPECT_TRUE(canvas.getCamOperations().empty());
}

TEST_F(HoleToolsTest, HolesOfABodyBringTheirHeightsUnlessADepthIsSet)
{
    // Removes the circles from SetUp, so the bore in the solid is the only candidate.
    canvas.getEntities().clear();
    ImportedSolidBody body;
    body.shape = holetest::drilledPlate(0);
    canvas.getImportedSolids().push_back(body);
    // The first two values are set before the row is ticked, the last two are expected afterwards.
    // A depth of 0 counts as not set, so the bore's -15 is taken over; a preset top of 2 and depth
    // of -5 both survive.
    struct Case {
        double presetTop, presetDepth;
        double top, depth;
    };
    for (const Case c : {Case{0, 0, 0, -15}, Case{2, -5, 2, -5}}) {
        SCOPED_TRACE(c.presetDepth);
        canvas.setTool(Tool_Drill);
        DrillTool* tool = active<DrillTool>();
        ASSERT_NE(tool, nullptr);
        ASSERT_EQ(tool->candidates().size(), 1u);
        EXPECT_EQ(tableRows(*tool->holeDialog()), (std::vector<std::string>{row("6.80", "1 holes", "-15.00 mm")}));
        // The presets have to be in place before the tick, because selecting the holes is the step
        // that fills in the heights.
        tool->operation()->topOfStock = c.presetTop;
        tool->operation()->depth = c.presetDepth;
        tool->holeDialog()->diameterTable()->item(0, 0)->setCheckState(Qt::Checked);
        EXPECT_NEAR(tool->operation()->topOfStock, c.top, 1e-6);
        EXPECT_NEAR(tool->operation()->depth, c.depth, 1e-6);
        // Return on the canvas accepts the manager as its OK does.
        QTest::keyClick(&canvas, Qt::Key_Return);
        EXPECT_FALSE(tool->holeDialog()->isVisible());
        EXPECT_TRUE(tool->operationDialog()->isVisible());
        // Switching tools ends this one, so the next case starts with a new tool and an operation
        // that carries no heights from this pass.
        canvas.setTool(Tool_Select);
    }
}

TEST_F(HoleToolsTest, PickModesToggleWindowAndMaskHoles)
{
    canvas.setTool(Tool_Drill);
    DrillTool* tool = active<DrillTool>();
    ASSERT_NE(tool, nullptr);
    cam::DrillHoleSelectionDialog* dialog = tool->holeDialog();
    // Scan order: the four 6.8 holes, then (10,30) and (30,30).
    const std::vector<bool> none(6, false);

    // Pick Single: 3 px outside the Ø10 hole's rim (25 px round its centre).
    dialog->pickSingleButton()->click();
    EXPECT_EQ(tool->pickMode(), HoleTool::PickSingle);
    // The hole's centre shows at (450, 50), so the click lands at (478, 50). Picking therefore
    // tolerates a small miss outside the circle.
    clickAt(pixel(30, 30) + QPoint(28, 0));
    EXPECT_EQ(selectedFlags(*tool), (std::vector<bool>{false, false, false, false, false, true}));
    EXPECT_EQ(tool->pickMode(), HoleTool::PickSingle) << "the mode stays for more clicks";
    rightPress(*tool, pixel(30, 30));
    EXPECT_EQ(tool->pickMode(), HoleTool::Idle);
    EXPECT_EQ(selectedFlags(*tool)[5], true) << "the right button only ends the mode";

    // Window Select: a window 8 px wide counts for nothing and ends the mode.
    dialog->windowSelectButton()->click();
    EXPECT_EQ(tool->pickMode(), HoleTool::WindowSelect);
    // The window runs from (346, 50) to (353, 249). It is tall enough and has the centre of the
    // first hole, (350, 150), inside it, so the unchanged flags show that the narrow width alone
    // makes it void.
    dragOver(pixel(10, 10) + QPoint(-4, -100), pixel(10, 10) + QPoint(3, 99));
    EXPECT_EQ(tool->pickMode(), HoleTool::Idle);
    EXPECT_EQ(selectedFlags(*tool), (std::vector<bool>{false, false, false, false, false, true}));
    // Round the first two holes it adds both and keeps the others.
    dialog->windowSelectButton()->click();
    // In model terms the window spans x 8 to 22 and y 8 to 12. The circles have a radius of 3.4
    // and stick out of it, so a hole need not be fully enclosed to be taken; the third one at x =
    // 30 stays outside.
    dragOver(pixel(8, 8), pixel(22, 12));
    EXPECT_EQ(selectedFlags(*tool), (std::vector<bool>{true, true, false, false, false, true}));
    // The two added holes and (30, 30) from the single pick.
    EXPECT_EQ(xy(tool->operation()->holePoints).size(), 3u);

    // Mask on Arc near an Ø10 hole keeps exactly the Ø10 holes.
    dialog->maskOnArcButton()->click();
    EXPECT_EQ(tool->pickMode(), HoleTool::MaskOnArc);
    EXPECT_TRUE(dialog->summaryLabel()->text().endsWith("(Esc to cancel)"));
    // The click is about 2 px from the centre and far inside the 25 px rim, so the inside of a
    // hole counts as near it. Unlike the window, the mask replaces the selection: the two 6.8
    // holes picked before are dropped.
    clickAt(pixel(10, 30) + QPoint(2, 1));
    EXPECT_EQ(selectedFlags(*tool), (std::vector<bool>{false, false, false, false, true, true}));
    EXPECT_EQ(tool->operation()->holeDiameters, (std::vector<double>{10, 10}));
    // One successful mask pick ends its mode, whereas Pick Single stays on.
    EXPECT_EQ(tool->pickMode(), HoleTool::Idle);

    // Escape in a pick mode ends the mode, not the tool made by setTool.
    dialog->maskOnArcButton()->click();
    QTest::keyClick(&canvas, Qt::Key_Escape);
    QCoreApplication::processEvents();
    // An ASSERT, because the lines below use the raw tool pointer, which would dangle if Escape
    // had ended the tool.
    ASSERT_EQ(canvas.getActiveTool(), tool);
    EXPECT_EQ(tool->pickMode(), HoleTool::Idle);
    // Leaving the mode restores the normal summary without the Esc hint, and the masked selection
    // is kept.
    EXPECT_EQ(dialog->summaryLabel()->text(), "Total: 6 holes | Selected: 2 (2x " + kDia + "10.0mm)");
    EXPECT_EQ(canvas.cursor().shape(), Qt::ArrowCursor);
    // In mode 0 Escape ends the tool as any other.
    QTest::keyClick(&canvas, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(active<DrillTool>(), nullptr);
    EXPECT_TRUE(canvas.getCamOperations().empty());
}

TEST_F(HoleToolsTest, ThreadKeepsATypedDiameterForAnUnchangedSelection)
{
    canvas.getEntities().clear();
    addCircle(10, 10, 10.2);
    addCircle(30, 10, 8.5);
    const auto mill = addCutter(cam::ToolType::ThreadMill, "Thread Mill D6", 6);
    canvas.setTool(Tool_Thread);
    QPointer<ThreadTool> tool = active<ThreadTool>();
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->holeDialog()->windowTitle(), "Toolpath Hole Definition - Thread Mill");

    // An idle click toggles a hole; Return does not accept.
    clickAt(pixel(30, 10));
    EXPECT_EQ(selectedFlags(*tool), (std::vector<bool>{false, true}));
    QTest::keyClick(&canvas, Qt::Key_Return);
    EXPECT_TRUE(tool->holeDialog()->isVisible());
    // A second click on the same hole clears it again, so Select All starts from an empty
    // selection.
    clickAt(pixel(30, 10));

    tool->holeDialog()->selectAllButton()->click();
    const auto op = tool->operation();
    using XY = std::vector<std::pair<double, double>>;
    EXPECT_EQ(xy(op->holeCenters), (XY{{10, 10}, {30, 10}}));
    // The single centre follows the first entry of holeCenters.
    EXPECT_EQ(xy({op->center}), (XY{{10, 10}}));
    // Selecting holes sets the thread diameter from the model, here 10.2. The value typed later
    // has to win over it.
    EXPECT_DOUBLE_EQ(op->threadDiameter, 10.2);
    ASSERT_EQ(op->chains.size(), 2u);
    for (const geom::GeometryChain& chain : op->chains) {
        EXPECT_FALSE(chain.isClosed);
        EXPECT_EQ(chain.elements.size(), 1u);
    }
    tool->holeDialog()->okButton()->click();
    EXPECT_TRUE(tool->operationDialog()->isVisible());

    // What the dialog's field writes: the M10 major diameter.
    op->threadDiameter = 10;
    // The selection has not changed since OK, so generating must not put 10.2 back over the typed
    // 10.
    op->toolId = mill->id;
    op->topOfStock = 0;
    op->depth = -5;
    tool->onGenerateToolpath();
    expectNoMessages();
    ASSERT_EQ(canvas.getCamOperations().size(), 1u);
    EXPECT_DOUBLE_EQ(op->threadDiameter, 10);
    // Finds the widest cutting move round the first hole. Rapids are skipped, and the 4 mm limit
    // keeps out the moves at the second hole 20 mm away. With the diameter fallen back to 10.2 the
    // result would be 5.1 - 3 = 2.1 and the check would fail.
    double reach = 0;
    for (const cam::ToolpathMove& move : op->toolpath)
        if (!move.rapid && std::hypot(move.position.x - 10, move.position.y - 10) < 4)
            reach = std::max(reach, std::hypot(move.position.x - 10, move.position.y - 10));
    EXPECT_NEAR(reach, 2.0, 1e-6) << "thread radius 5 less the cutter's 3";
    // A successful generation ends the tool, which shows once pending events have run.
    QCoreApplication::processEvents();
    EXPECT_TRUE(tool.isNull());
}

TEST_F(HoleToolsTest, AStoredHoleTheModelLostStaysChosen)
{
    auto stored = std::make_shared<cam::DrillOperation>();
    // The first point matches a circle from SetUp; nothing in the model lies at (70, 70).
    stored->holePoints = {geom::Point(10, 10, 0), geom::Point(70, 70, 0)};
    stored->holeDiameters = {6.8, 6.8};
    stored->toolId = drill->id;
    stored->topOfStock = 0;
    stored->depth = -5;
    canvas.addCamOperation(stored);
    const cam::OperationToolEntry entry = cam::operationTool(cam::OperationType::Drill);
    // The factory returns an owning pointer; release() gives it up because the canvas takes the
    // tool as a raw pointer.
    auto* tool = dynamic_cast<DrillTool*>(entry.make(&canvas, stored).release());
    ASSERT_NE(tool, nullptr);
    canvas.setActiveTool(tool);
    // Editing opens on the parameters with the hole manager hidden, yet its table is already
    // filled.
    EXPECT_TRUE(tool->operationDialog()->isVisible());
    EXPECT_FALSE(tool->holeDialog()->isVisible());
    // The lost hole gets a row of its own although its diameter equals that of the first row, so
    // it can be told apart and unticked separately.
    EXPECT_EQ(tableRows(*tool->holeDialog()),
              (std::vector<std::string>{row("6.80", "4 holes"), row("6.80", "1 holes (not in model)"),
                                        row("10.00", "2 holes")}));
    // Six holes found in the model plus the lost one, which is appended last at index 6.
    ASSERT_EQ(tool->candidates().size(), 7u);
    EXPECT_TRUE(tool->candidates()[6].missingFromModel);
    EXPECT_TRUE(tool->candidates()[6].selected);

    // Only the peck edited: both holes are still drilled.
    tool->operation()->peckAmount = 3;
    tool->onGenerateToolpath();
    expectNoMessages();
    using XY = std::vector<std::pair<double, double>>;
    // Read from the stored operation, not the tool's: a good generation writes the edit back, and
    // the lost hole goes with it.
    EXPECT_EQ(xy(stored->holePoints), (XY{{10, 10}, {70, 70}}));
    EXPECT_EQ(stored->peckAmount, 3);
}

// For both tools: no cutter keeps the tool and its holes, a failure keeps
// it too and a second Generate adds once, and an edit changes the stored
// operation only through a good generation.
TEST_F(HoleToolsTest, NoCutterAndFailuresKeepTheToolAndEditsWorkOnACopy)
{
    const auto mill = addCutter(cam::ToolType::ThreadMill, "Thread Mill D6", 6);
    // One row per tool. The functions reach what the two operation classes do not share, such as
    // holePoints against holeCenters, so the loop below can work on cam::Operation alone.
    struct Case {
        ToolType tool;
        cam::OperationType type;
        const char* failure;
        std::shared_ptr<cam::Tool> cutter;
        std::function<std::shared_ptr<cam::Operation>()> make;
        std::function<std::vector<geom::Point>(const cam::Operation&)> holes;
        std::function<void(const std::shared_ptr<cam::Operation>&)> generate;
    };
    const Case cases[] = {
        {Tool_Drill, cam::OperationType::Drill, "Drill generation stopped", drill,
         [] { return std::make_shared<cam::DrillOperation>(); },
         [](const cam::Operation& op) { return dynamic_cast<const cam::DrillOperation&>(op).holePoints; },
         [this](const auto& op) {
             // Fills a stored operation with one hole and generates it directly, without a tool or
             // dialog, to give the edit tests a known starting toolpath.
             auto d = std::dynamic_pointer_cast<cam::DrillOperation>(op);
             d->holePoints = {geom::Point(10, 10, 0)};
             d->holeDiameters = {6.8};
             cam::DrillGenerator::generate(d, drill);
         }},
        {Tool_Thread, cam::OperationType::Thread, "Thread generation stopped", mill,
         [] { return std::make_shared<cam::ThreadOperation>(); },
         [](const cam::Operation& op) { return dynamic_cast<const cam::ThreadOperation&>(op).holeCenters; },
         [mill](const auto& op) {
             auto t = std::dynamic_pointer_cast<cam::ThreadOperation>(op);
             t->holeCenters = {geom::Point(10, 30, 0)};
             t->threadDiameter = 10;
             cam::ThreadGenerator::generate(t, mill);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        // The request counts below start from zero for each tool.
        requests.clear();

        // The table edits only its own class.
        const cam::OperationToolEntry entry = cam::operationTool(c.type);
        ASSERT_TRUE(entry.make);
        ASSERT_TRUE(entry.rechain);
        // Asking for a tool with an operation of the wrong class must yield null, not a tool
        // working on foreign data.
        EXPECT_EQ(entry.make(&canvas, std::make_shared<cam::PocketOperation>()), nullptr);

        // A new operation without a cutter, then with one that fails.
        canvas.setTool(c.tool);
        auto* fresh = dynamic_cast<HoleTool*>(canvas.getActiveTool());
        ASSERT_NE(fresh, nullptr);
        fresh->holeDialog()->selectAllButton()->click();
        fresh->holeDialog()->okButton()->click();
        ASSERT_TRUE(fresh->operationDialog()->isVisible());
        // Hidden by hand, so that finding it visible later proves that the refused generation
        // brought it back.
        fresh->operationDialog()->hide();
        const std::shared_ptr<cam::Operation> op = fresh->workingOperation();
        // Cleared explicitly, so the test holds even if the new operation came with a cutter
        // already chosen.
        op->toolId.clear();
        fresh->onGenerateToolpath();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].title.toStdString(), "Toolpath");
        EXPECT_EQ(requests[0].text.toStdString(), "Select a cutter before generating.");
        EXPECT_TRUE(fresh->operationDialog()->isVisible());
        // A tool queued for removal would go here, so the next check shows that it really stays.
        QCoreApplication::processEvents();
        EXPECT_EQ(canvas.getActiveTool(), fresh);
        EXPECT_EQ(c.holes(*op).size(), 6u) << "the chosen holes stay";
        EXPECT_TRUE(canvas.getCamOperations().empty());

        op->toolId = c.cutter->id;
        op->topOfStock = 0;
        // A depth of 5 lies above the top at 0, which makes the generator fail; -5 further down is
        // the valid counterpart.
        op->depth = 5;
        fresh->operationDialog()->hide();
        fresh->onGenerateToolpath();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].title.toStdString(), c.failure);
        EXPECT_TRUE(fresh->operationDialog()->isVisible());
        // A failed run must leave no partial toolpath, and the operation stays marked as needing
        // generation.
        EXPECT_TRUE(op->toolpath.empty());
        EXPECT_TRUE(op->isDirty);
        QCoreApplication::processEvents();
        EXPECT_EQ(canvas.getActiveTool(), fresh);
        EXPECT_TRUE(canvas.getCamOperations().empty());
        op->depth = -5;
        fresh->onGenerateToolpath();
        EXPECT_EQ(requests.size(), 2u);
        ASSERT_EQ(canvas.getCamOperations().size(), 1u);
        // A new operation is stored as the very object the tool worked on. An edit differs: it
        // works on a copy and writes back.
        EXPECT_EQ(canvas.getCamOperations()[0], op);
        EXPECT_FALSE(op->isDirty);
        QCoreApplication::processEvents();
        EXPECT_NE(canvas.getActiveTool(), fresh);
        canvas.setCamOperations({});
        requests.clear();

        // A stored, generated operation naming a project copy of its cutter.
        const std::shared_ptr<cam::Operation> stored = c.make();
        // The copy needs an id of its own, otherwise it could not be told from the cutter it was
        // made from. It is both added to the document and registered with the library before the
        // operation refers to it.
        std::shared_ptr<cam::Tool> own = cam::copyTool(*c.cutter);
        own->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        canvas.getDocument()->addDocumentTool(own);
        cam::ToolLibrary::instance().registerActiveTool(own);
        stored->toolId = own->id;
        stored->topOfStock = 0;
        stored->depth = -5;
        c.generate(stored);
        stored->isDirty = false;
        canvas.addCamOperation(stored);
        // Reset after the additions above, so a modified flag seen later comes from the edit.
        canvas.getDocument()->setModified(false);
        // Snapshots by value, since the stored object itself is what a faulty edit would change.
        const auto holes = xy(c.holes(*stored));
        const std::vector<double> toolpath = moveCoordinates(*stored);
        ASSERT_FALSE(toolpath.empty());
        const QString id = stored->id;

        auto* edit = dynamic_cast<HoleTool*>(entry.make(&canvas, stored).release());
        ASSERT_NE(edit, nullptr);
        canvas.setActiveTool(edit);
        ASSERT_TRUE(edit->isEditing());
        // Rechaining reopens the hole manager for an existing operation, with the stored hole
        // ticked among the model's holes.
        entry.rechain(*edit);
        ASSERT_TRUE(edit->holeDialog()->isVisible());
        const std::vector<bool> preselected = selectedFlags(*edit);
        EXPECT_EQ(std::count(preselected.begin(), preselected.end(), true), 1);
        edit->holeDialog()->deselectAllButton()->click();
        edit->holeDialog()->cancelButton()->click();
        EXPECT_TRUE(edit->operationDialog()->isVisible()) << "an edit goes back to its parameters";
        // Leaving without generating discards the edit. The cleared selection must not reach the
        // stored holes, toolpath or flags.
        canvas.setTool(Tool_Select);
        EXPECT_EQ(xy(c.holes(*stored)), holes);
        EXPECT_EQ(moveCoordinates(*stored), toolpath);
        EXPECT_FALSE(stored->isDirty);
        EXPECT_FALSE(canvas.getDocument()->isModified());

        // A good edit: same object and id, the new depth's toolpath.
        auto* good = dynamic_cast<HoleTool*>(entry.make(&canvas, stored).release());
        canvas.setActiveTool(good);
        const std::shared_ptr<cam::Operation> copy = good->workingOperation();
        ASSERT_NE(copy, stored) << "the edit works on a copy";
        copy->depth = -4;
        good->onGenerateToolpath();
        expectNoMessages();
        ASSERT_EQ(canvas.getCamOperations().size(), 1u);
        // The edited values are written into the stored object, so pointers and ids held elsewhere
        // stay valid.
        EXPECT_EQ(canvas.getCamOperations()[0], stored);
        EXPECT_EQ(stored->id, id);
        EXPECT_EQ(stored->depth, -4);
        EXPECT_EQ(xy(c.holes(*stored)), holes);
        // Moving the depth from -5 to -4 changes the z values, so an identical toolpath would mean
        // that nothing was regenerated.
        EXPECT_NE(moveCoordinates(*stored), toolpath);
        EXPECT_FALSE(stored->isDirty);
        EXPECT_TRUE(canvas.getDocument()->isModified());
        canvas.setTool(Tool_Select);
        // Empties the list, because the next tool's pass again expects no operations at its start.
        canvas.setCamOperations({});
    }
}

// Generation runs behind a progress dialog; its Cancel keeps the tool, its
// holes and the parameters, and adds nothing.
TEST_F(HoleToolsTest, CancellingTheGenerationKeepsTheTool)
{
    canvas.setTool(Tool_Drill);
    DrillTool* tool = active<DrillTool>();
    ASSERT_NE(tool, nullptr);
    tool->holeDialog()->selectAllButton()->click();
    tool->holeDialog()->okButton()->click();
    const auto op = tool->operation();
    op->toolId = drill->id;
    op->topOfStock = 0;
    op->depth = -5;

    // Atomic because the generation reads it in the hook while the dialog's side sets it.
    std::atomic<bool> released{false};
    // Holds the generation until the dialog has been cancelled; otherwise it could finish before
    // anyone clicks. The ten second limit keeps a missed cancel from hanging the test.
    cam::setBackgroundGenerationHook([&released](int, const QString&) {
        QElapsedTimer clock;
        clock.start();
        while (!released.load() && clock.elapsed() < 10000)
            QThread::msleep(1);
    });
    QString title;
    // Runs from a timer and tries again every 10 ms until the progress dialog is the active modal
    // widget. It is a std::function so that it can pass itself to the next timer.
    std::function<void()> cancel = [&] {
        auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        if (!progress) {
            QTimer::singleShot(10, cancel);
            return;
        }
        title = progress->windowTitle();
        // Cancel is clicked before the hook is released. The other way round, the generation might
        // complete first and there would be nothing left to cancel.
        if (auto* button = progress->findChild<QPushButton*>())
            button->click();
        released = true;
    };
    // Queued beforehand, because the next call returns only when the generation is over; the timer
    // fires while the progress dialog is up.
    QTimer::singleShot(0, cancel);
    tool->onGenerateToolpath();
    // The hook refers to the local flag, so it must be removed before this test returns.
    cam::setBackgroundGenerationHook({});

    EXPECT_EQ(title, "Generating Toolpath");
    expectNoMessages();
    // The cancelled run leaves no moves behind, and all six holes are still chosen for another
    // try.
    EXPECT_TRUE(op->toolpath.empty());
    EXPECT_EQ(op->holePoints.size(), 6u);
    EXPECT_TRUE(tool->operationDialog()->isVisible());
    QCoreApplication::processEvents();
    EXPECT_EQ(canvas.getActiveTool(), tool);
    EXPECT_TRUE(canvas.getCamOperations().empty());
}

} // namespace
