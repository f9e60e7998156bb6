// The rest mill tool on a canvas without a 3D view: a fixed top projection
// (5 px per mm, origin at (400, 300)) stands in for the view in boundary
// picks, faces come from the body shapes.
#include "cam/tools/restmilltool.h"

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QThread>

#include <atomic>
#include <functional>
#include <cmath>

#include "cam/generation3d/contourareabinding.h"
#include "cam/panels/toolpathmanagerwidget.h"
#include "cam/tools/contourareatool.h"
#include "cam/tools/operationtools.h"
#include "cam/tools/zleveltool.h"
#include "tests/cam/tools/cam3dtoolfixture.h"
#include "tools/sketch/selecttool.h"

namespace {

using namespace cam3dtest;

// Drives the rest mill tool through the canvas as a user would: bodies and cavity mills are set up
// first, then the tool is started, given faces or a boundary, and told to generate. Starting the
// tool makes it read the cavity mills, library and bodies already there, so a test has to arrange
// these before start(). Results are read from the tool's shared operation, the guidance text, the
// recorded message boxes and the canvas's active tool. The last test also holds a panel run open
// to see that other face tools refuse beside it.
class RestMillToolTest : public Cam3DToolTest {
protected:
    void SetUp() override
    {
        Cam3DToolTest::SetUp();
        // Has to follow the base set-up, which prepares the canvas. pixel() repeats this scale and
        // centre by hand, so a change here needs the same change there.
        canvas.setViewProjection(std::make_unique<FixedProjection>(5.0, 800, 600));
    }

    // A wrong or missing tool is recorded as a failure but does not stop the test, because a fatal
    // assertion cannot be used in a function that returns a value. Callers assert the pointer
    // before using it.
    RestMillTool* start()
    {
        canvas.setTool(Tool_RestMill);
        RestMillTool* tool = active<RestMillTool>();
        EXPECT_NE(tool, nullptr);
        return tool;
    }

    static QPoint pixel(double x, double y)
    {
        // y is subtracted because pixels count downwards: model (10, 0) gives (450, 300) and (40,
        // 40) gives (600, 100). lround takes halves away from zero, so x = 0.1 gives 400.5 and
        // then 401.
        return QPoint(static_cast<int>(std::lround(400 + 5 * x)), static_cast<int>(std::lround(300 - 5 * y)));
    }

    // A move without buttons, sent straight to the hidden canvas.
    void hover(double x, double y)
    {
        const QPointF at(pixel(x, y));
        QMouseEvent move(QEvent::MouseMove, at, canvas.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        // sendEvent delivers before it returns, so a test can check the preview on its next line.
        // It takes no ownership either, which is why the event may live on the stack.
        QCoreApplication::sendEvent(&canvas, &move);
    }

    void addRectangle(double x0, double y0, double x1, double y1)
    {
        // The modulo closes the ring: the fourth line runs from corner 3 back to corner 0. The
        // sides go in as four separate lines, so a chain found here counts 4 entities.
        const geom::Point corners[] = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
        for (int i = 0; i < 4; ++i)
            canvas.getEntities().push_back(geom::Line(corners[i], corners[(i + 1) % 4]));
    }

    // A cavity mill as a project holds it: faces by reference, a window.
    // A new rest mill on the pocket block's floor with the 6 mm end mill.
    RestMillTool* startOnPocketFloor()
    {
        const TopoDS_Shape block = cam3dparts::pocketBlock();
        addBody(block);
        RestMillTool* tool = start();
        if (!tool)
            return nullptr;
        // The face is looked up on the very shape that was added as the body. A face from a second
        // pocketBlock() would be another shape and could not be matched to the body on the canvas.
        tool->addOrToggleFace(cam3dparts::pocketFloor(block));
        tool->operation()->toolId = endMill6->id;
        return tool;
    }

    // `window` marks the operation twice, as the window's right edge and, cut to an integer, as
    // the face position. With 3 the window ends at 3.0 and the reference is {0, 3}, so a test can
    // tell which cavity mill was taken over.
    std::shared_ptr<cam::CavityMillOperation> cavity(const std::shared_ptr<cam::Tool>& cutter, double window)
    {
        auto op = std::make_shared<cam::CavityMillOperation>();
        op->toolId = cutter->id;
        op->topOfStock = 2;
        op->depth = -12;
        op->stockToLeaveWalls = 0.4;
        op->stockToLeaveFloors = 0.2;
        op->useMachiningWindow = true;
        op->windowXMax = window;
        // Reads the first body without a check, so addBody() has to come before cavity().
        op->targetShape = canvas.getImportedSolids()[0].shape;
        op->targetSolidIndex = 0;
        op->selectedFaceIndices = {{0, static_cast<int>(window)}};
        canvas.addCamOperation(op);
        return op;
    }
};

TEST_F(RestMillToolTest, ANewRestMillTakesOverTheLatestCavityMillWhoseCutterExists)
{
    const TopoDS_Shape block = cam3dparts::pocketBlock();
    addBody(block);
    const auto d10 = addCutter(cam::ToolType::EndMill, "End Mill D10 4F", 10);
    const auto d12 = addCutter(cam::ToolType::EndMill, "End Mill D12", 12);
    const auto earlier = cavity(d10, 3);
    earlier->name = "Roughing D10";
    const auto later = cavity(d12, 5);
    // With its top at 7 this operation would give a depth of 7 - 12 = -5. The -10 expected below
    // can therefore only come from the earlier one.
    later->topOfStock = 7;
    // The later operation keeps the removed cutter's id, which now finds nothing in the library.
    // That is what makes the tool pass over the latest cavity mill and go back to the one with the
    // 10 mm cutter.
    cam::ToolLibrary::instance().removeTool(d12->id);

    RestMillTool* tool = start();
    ASSERT_TRUE(tool);
    const cam::RestMillOperation& op = *tool->operation();
    EXPECT_DOUBLE_EQ(op.referenceToolDiameter, 10.0);
    EXPECT_DOUBLE_EQ(op.referenceStockToLeaveWalls, 0.4);
    EXPECT_DOUBLE_EQ(op.referenceStockToLeaveFloors, 0.2);
    EXPECT_DOUBLE_EQ(op.windowXMax, 3.0) << "the earlier one's window";
    EXPECT_TRUE(op.useMachiningWindow);
    EXPECT_EQ(op.selectedFaceIndices, (std::vector<cam::FaceReference>{{0, 3}}));
    ASSERT_EQ(tool->selectedFaces().size(), 1u) << "the faces come back from the references";
    EXPECT_TRUE(tool->selectedFaces()[0].IsSame(cam::faceAtPosition(block, 3)));
    EXPECT_TRUE(op.targetShape.IsSame(block));
    EXPECT_DOUBLE_EQ(op.topOfStock, 2.0);
    // The cavity mill's depth is counted from its top and the rest mill's is an absolute Z: 2 +
    // (-12) = -10.
    EXPECT_DOUBLE_EQ(op.depth, -10.0) << "the cavity's top plus its depth";
    // The 10 mm cutter is in the library too, but it is not smaller than the reference and would
    // leave the same material behind.
    EXPECT_EQ(op.toolId, endMill6->id) << "the library's end mill below the 10 mm reference";
    // The roughing and the cutter by their names.
    EXPECT_EQ(tool->guidanceLabel()->text(), "<b>Rest Milling</b> | Selected: <b style='color:#38bdf8;'>1 Face(s)</b> "
                                             "(Ref: Roughing D10 Ø10.0mm → End Mill D6 4F)");
    EXPECT_EQ(tool->guidanceDialog()->toolTip(),
              "Selected Sheet Surface caps protect material below them. Rest Mill inherits selected caps from the "
              "preceding Cavity Mill.");
    EXPECT_FALSE(tool->operationDialog()) << "activation opens no parameters";
}

// The roughing re-tooled after the rest mill was made: editing the rest mill
// shows the roughing as it is now, in the bar and on the Cut Parameters page.
TEST_F(RestMillToolTest, AnEditedRestMillShowsItsRoughingAsItIsNow)
{
    addBody(cam3dparts::pocketBlock());
    const auto d10 = addCutter(cam::ToolType::EndMill, "End Mill D10 4F", 10);
    const auto d4 = addCutter(cam::ToolType::EndMill, "End Mill D4 3F", 4);
    const auto roughing = cavity(d10, 3);
    RestMillTool* made = start();
    ASSERT_TRUE(made);
    const std::shared_ptr<cam::RestMillOperation> rest = made->operation();
    ASSERT_DOUBLE_EQ(rest->referenceToolDiameter, 10.0);
    canvas.addCamOperation(rest);
    // Ends the first tool. The operation outlives it through `rest` and the canvas's list.
    canvas.setTool(Tool_Select);

    // The rest mill was made with 10.0, 0.4 and 0.2 as its reference values. All three are changed
    // on the roughing alone, so a tool that only showed what the rest mill had stored would fail
    // each check below.
    roughing->toolId = d4->id;
    roughing->stockToLeaveWalls = 0.25;
    roughing->stockToLeaveFloors = 0.15;
    auto edit = cam::operationTool(cam::OperationType::RestMill).make(&canvas, rest);
    // The raw pointer is taken while `edit` still owns the tool, because release() leaves `edit`
    // empty when the canvas is handed the tool.
    auto* tool = dynamic_cast<RestMillTool*>(edit.get());
    ASSERT_TRUE(tool);
    canvas.setActiveTool(edit.release());
    // The reference follows the roughing to 4 mm, but the rest mill's own cutter stays the 6 mm
    // one, although it is now larger than the reference. Choosing a cutter below the reference
    // belongs to a new operation, not to an edit.
    EXPECT_EQ(tool->guidanceLabel()->text().toStdString(),
              "<b>Rest Milling</b> | Selected: <b style='color:#38bdf8;'>1 Face(s)</b> "
              "(Ref: Cavity Mill Ø4.0mm → End Mill D6 4F)");
    tool->onOpenParameters();
    ASSERT_TRUE(tool->operationDialog());
    // Finds a spin box by the exact text of the label whose buddy it is. An unknown label is
    // recorded as a failure and gives -1, which equals none of the expected values.
    const auto field = [&](const QString& label) -> double {
        for (QLabel* candidate : tool->operationDialog()->findChildren<QLabel*>())
            if (candidate->text() == label)
                if (auto* spin = qobject_cast<QDoubleSpinBox*>(candidate->buddy()))
                    return spin->value();
        ADD_FAILURE() << label.toStdString();
        return -1;
    };
    EXPECT_DOUBLE_EQ(field("Previous Tool Diameter:"), 4.0);
    EXPECT_DOUBLE_EQ(field("Previous Stock on Walls:"), 0.25);
    EXPECT_DOUBLE_EQ(field("Previous Stock on Floors:"), 0.15);
}

TEST_F(RestMillToolTest, WithoutACavityMillTheCutterIsAnEndMillBelowTheTwentyMillimetreReference)
{
    addBody(cam3dparts::pocketBlock());
    // Takes out the fixture's 6 mm end mill as well, which would otherwise be chosen. The cutters
    // added next are each unfit in one way: a drill, a ball mill and an end mill that is too
    // small.
    cam3dtest::emptyLibrary();
    const auto drill = addCutter(cam::ToolType::Drill, "Drill D5", 5);
    const auto ball = addCutter(cam::ToolType::BallMill, "Ball Mill D6", 6);
    const auto tiny = addCutter(cam::ToolType::EndMill, "End Mill D3", 3);
    {
        // No end mill of 4 mm or more in the library: no stand-in, not even
        // the library's first tool (a drill).
        RestMillTool* tool = start();
        ASSERT_TRUE(tool);
        EXPECT_DOUBLE_EQ(tool->operation()->referenceToolDiameter, 20.0);
        EXPECT_TRUE(tool->operation()->toolId.isEmpty());
        EXPECT_EQ(tool->guidanceLabel()->text(),
                  "<b>Rest Milling</b>: Click Pocket Floor Face(s) or 'Full Solid' (Ref: Ø20.0mm)");
        // No face is picked either, yet the message is about the cutter: a missing cutter is
        // reported before missing faces.
        tool->onGenerateToolpath();
        ASSERT_EQ(shown("Rest Milling").size(), 1u);
        EXPECT_EQ(shown("Rest Milling")[0].text, "Select a valid flat end mill from the tool library.");
    }
    // Each start() below needs the previous tool ended first, so that a new operation is made and
    // the choice of cutter runs again.
    canvas.setTool(Tool_Select);
    // A project end mill from 2 mm comes before the library's.
    auto own = cam::copyTool(*tiny);
    // The copy needs an id of its own, or the check below could not tell the project's 3 mm cutter
    // from the library's.
    own->id = "project-d3";
    canvas.getDocument()->addDocumentTool(own);
    // Now the library has a fitting end mill too, 8 mm being at least 4 and below 20. The
    // project's cutter still wins while it exists, and the 8 mm one is taken once it is removed.
    const auto d8 = addCutter(cam::ToolType::EndMill, "End Mill D8", 8);
    RestMillTool* tool = start();
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->operation()->toolId, "project-d3");
    canvas.setTool(Tool_Select);
    canvas.getDocument()->removeDocumentTool("project-d3");
    tool = start();
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->operation()->toolId, d8->id);
}

TEST_F(RestMillToolTest, AFaceChangeMarksTheOldToolpathStaleAndTracesTheFace)
{
    const TopoDS_Shape block = cam3dparts::pocketBlock();
    addBody(block);
    auto op = std::make_shared<cam::RestMillOperation>();
    op->toolId = endMill6->id;
    // Four empty moves and a cleared flag stand for a finished generation, so both the new stale
    // mark and the kept toolpath can be seen.
    op->toolpath.resize(4);
    op->isDirty = false;
    canvas.addCamOperation(op);
    // Handing an existing operation to the constructor opens it for editing, while start() makes a
    // new one.
    canvas.setActiveTool(new RestMillTool(&canvas, op));
    auto* tool = active<RestMillTool>();
    ASSERT_TRUE(tool && tool->isEditing());
    tool->addOrToggleFace(cam3dparts::pocketFloor(block));
    EXPECT_TRUE(op->isDirty) << "the old toolpath no longer matches";
    EXPECT_EQ(op->toolpath.size(), 4u) << "but stays for display";
    EXPECT_NEAR(op->depth, -10.0, 1e-6);
    EXPECT_NEAR(op->topOfStock, 0.0, 1e-6);
    ASSERT_EQ(op->chains.size(), 1u);
    // The floor has a single outline of 16 elements. The operation keeps it twice, as one chain
    // and as a flat list of the same length.
    EXPECT_EQ(op->chains[0].elements.size(), 16u);
    EXPECT_EQ(op->geometry.size(), 16u);
    ASSERT_EQ(op->selectedFaceIndices.size(), 1u);
    EXPECT_EQ(op->targetSolidIndex, 0);
    tool->clearFaceSelection();
    EXPECT_TRUE(op->chains.empty());
    EXPECT_TRUE(op->selectedFaceIndices.empty());
}

TEST_F(RestMillToolTest, ABoundaryPickPreviewsStoresClearsAndEscapeReturnsToTheDialog)
{
    addBody(cam3dparts::pocketBlock());
    addRectangle(0, 0, 20, 10);
    RestMillTool* tool = start();
    ASSERT_TRUE(tool);
    const std::shared_ptr<cam::RestMillOperation> op = tool->operation();
    // Switched on so that the accepted pick can be seen to switch it off: window and boundary
    // exclude each other.
    op->useMachiningWindow = true;
    tool->onOpenParameters();
    ASSERT_TRUE(tool->operationDialog());
    // The signal is emitted by hand, so the test hides the dialog itself. Left open, it would make
    // the later check that the pick brings it back prove nothing.
    tool->operationDialog()->hide();
    emit tool->operationDialog()->pickMachiningBoundaryRequested();
    EXPECT_TRUE(tool->isPickingBoundary());
    EXPECT_TRUE(tool->handlesEscape());
    EXPECT_EQ(tool->guidanceLabel()->text(), "Click a closed 2D drawing chain for the Rest Mill boundary. Esc cancels.");

    // The middle of the rectangle's bottom side. One line under the pointer is enough for the
    // whole chain of four to be previewed.
    hover(10, 0);
    EXPECT_EQ(canvas.draftingPreview().size(), 4u);
    EXPECT_EQ(tool->guidanceLabel()->text(), "Closed 2D chain highlighted (4 entities). Click to select it.");
    // From the nearest corner (20, 10) this is 20 mm across and 30 mm up, about 36 mm or 180 px,
    // well away from the chain.
    hover(40, 40);
    EXPECT_TRUE(canvas.draftingPreview().empty());

    // Beside every chain: the picker's reason, still picking.
    QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, pixel(40, 40));
    ASSERT_EQ(shown("Machining Boundary").size(), 1u);
    EXPECT_FALSE(shown("Machining Boundary")[0].text.isEmpty());
    EXPECT_TRUE(tool->isPickingBoundary());

    // Cleared again after the missed click, so that the mark checked below comes from the accepted
    // pick.
    op->isDirty = false;
    QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, pixel(10, 0));
    EXPECT_FALSE(tool->isPickingBoundary());
    EXPECT_TRUE(op->machiningBoundary.isClosed);
    EXPECT_EQ(op->machiningBoundary.elements.size(), 4u);
    EXPECT_TRUE(op->useMachiningBoundary);
    EXPECT_FALSE(op->useMachiningWindow);
    EXPECT_TRUE(op->isDirty);
    EXPECT_TRUE(tool->operationDialog()->isVisible());
    EXPECT_FALSE(tool->guidanceDialog()->isVisible());

    // Clear while picking empties the boundary; the window stays off.
    tool->operationDialog()->hide();
    emit tool->operationDialog()->pickMachiningBoundaryRequested();
    EXPECT_EQ(canvas.draftingPreview().size(), 4u) << "the stored boundary is shown";
    tool->clearButton()->click();
    EXPECT_TRUE(op->machiningBoundary.elements.empty());
    EXPECT_FALSE(op->useMachiningBoundary);
    // The window was on before the first pick. Clearing the boundary does not bring it back, which
    // leaves the operation with neither limit.
    EXPECT_FALSE(op->useMachiningWindow);
    EXPECT_EQ(tool->guidanceLabel()->text(),
              "Boundary cleared. Click a closed 2D drawing chain for the Rest Mill boundary.");
    EXPECT_TRUE(tool->isPickingBoundary());

    // Escape on the canvas reaches the tool made by setTool: back to the
    // dialog, the new operation kept.
    QPointer<RestMillTool> guard(tool);
    QTest::keyClick(&canvas, Qt::Key_Escape);
    QCoreApplication::processEvents();
    // The pointer turns null when the tool is destroyed. Events are run first, so an end that was
    // only queued would show here.
    ASSERT_FALSE(guard.isNull());
    EXPECT_EQ(canvas.getActiveTool(), tool);
    EXPECT_FALSE(tool->isPickingBoundary());
    EXPECT_TRUE(tool->operationDialog()->isVisible());
    EXPECT_TRUE(canvas.draftingPreview().empty());

    // Outside a pick Escape ends the tool.
    QTest::keyClick(&canvas, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_TRUE(guard.isNull());
}

TEST_F(RestMillToolTest, SheetsThatNoLongerMatchStopTheGeneration)
{
    addBody(cam3dparts::pocketBlock());
    RestMillTool* tool = start();
    ASSERT_TRUE(tool);
    const std::shared_ptr<cam::RestMillOperation> op = tool->operation();
    op->toolId = endMill6->id;
    // The reference names body 3 while the canvas holds only one body, so it cannot be resolved.
    op->protectionSheetIndices = {{3, 0}};
    op->toolpath.resize(2);
    op->isDirty = false;
    tool->onGenerateToolpath();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Sheet Surface Protection");
    EXPECT_FALSE(requests[0].text.isEmpty());
    // A refused run empties the old toolpath, unlike a face change, which keeps it for display.
    EXPECT_TRUE(op->toolpath.empty());
    EXPECT_TRUE(op->isDirty);
}

TEST_F(RestMillToolTest, CancelDuringTheStockRebuildShowsNoBoxAndReopensTheDialog)
{
    RestMillTool* tool = startOnPocketFloor();
    ASSERT_TRUE(tool);
    const std::shared_ptr<cam::RestMillOperation> op = tool->operation();
    op->toolpath.resize(3);
    tool->onOpenParameters();
    // Holds the worker back so that the run cannot end before the progress dialog has been seen
    // and cancelled.
    holdRuns();
    QString title, label;
    whenProgressShows([&](QProgressDialog& dialog) {
        title = dialog.windowTitle();
        label = dialog.labelText();
        EXPECT_GE(dialog.minimumWidth(), 420);
        // Cancel comes before release. The other way round, the freed run could finish first and
        // there would be nothing left to cancel.
        pressCancel(dialog);
        release();
    });
    emit tool->operationDialog()->generateToolpathRequested();
    EXPECT_EQ(title, "Rest Mill - Generating Toolpath");
    EXPECT_EQ(label, "Rebuilding stock from preceding operations...");
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(op->toolpath.empty());
    EXPECT_TRUE(op->isDirty);
    EXPECT_TRUE(tool->operationDialog()->isVisible());
    // A new operation joins the canvas's list only after a successful run, so a cancelled one
    // leaves the list empty.
    EXPECT_TRUE(canvas.getCamOperations().empty());
}

TEST_F(RestMillToolTest, AFailedReplayIsCommittedWithItsTextAndTheToolStays)
{
    RestMillTool* tool = startOnPocketFloor();
    ASSERT_TRUE(tool);
    const std::shared_ptr<cam::RestMillOperation> op = tool->operation();
    // Cutter and face are in order here, so the run gets as far as replaying the earlier
    // operations and fails there, because the canvas holds no cavity mill.
    tool->onGenerateToolpath();
    ASSERT_EQ(shown("Rest Milling").size(), 1u);
    const std::string text = shown("Rest Milling")[0].text.toStdString();
    EXPECT_EQ(text, op->errorMessage);
    EXPECT_NE(text.find("preceding Cavity Mill"), std::string::npos) << text;
    EXPECT_TRUE(op->toolpath.empty());
    EXPECT_TRUE(op->isDirty);
    QCoreApplication::processEvents();
    EXPECT_EQ(canvas.getActiveTool(), tool);
    EXPECT_TRUE(canvas.getCamOperations().empty());
}

// Whatever refuses the run, the warning is followed by the parameters as
// they were left, with the picks and the cutter; the tool stays.
TEST_F(RestMillToolTest, ARefusedRunBringsBackTheParametersAndKeepsThePicks)
{
    RestMillTool* tool = startOnPocketFloor();
    ASSERT_TRUE(tool);
    const std::shared_ptr<cam::RestMillOperation> op = tool->operation();
    op->stepoverPercentage = 35;
    tool->onOpenParameters();
    cam::CamOperationDialog* dialog = tool->operationDialog();
    ASSERT_TRUE(dialog);
    // The cases share one operation and build on each other: the second removes the bad sheet
    // reference of the first, and the third puts back the cutter the second took away. Reordering
    // them would change which refusal is met.
    const struct {
        const char* name;
        const char* title;
        std::function<void()> arrange;
    } runs[] = {
        {"sheets that no longer match", "Sheet Surface Protection",
         [&] { op->protectionSheetIndices = {{3, 0}}; }},
        {"no cutter", "Rest Milling",
         [&] {
             op->protectionSheetIndices.clear();
             op->toolId.clear();
         }},
        {"no roughing to rest on", "Rest Milling", [&] { op->toolId = endMill6->id; }},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        run.arrange();
        // Read after arrange(), so in the second case the expected cutter is the empty id: a
        // refusal must not fill in another one.
        const QString cutter = op->toolId;
        dialog->hide();
        const std::size_t before = requests.size();
        emit dialog->generateToolpathRequested();
        // Fatal, because without a new box back() would read the previous case's message, or an
        // empty list.
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.back().title, run.title);
        EXPECT_TRUE(dialog->isVisible()) << "the parameters come back";
        EXPECT_FALSE(tool->guidanceDialog()->isVisible());
        EXPECT_EQ(op->toolId, cutter);
        EXPECT_DOUBLE_EQ(op->stepoverPercentage, 35.0);
        ASSERT_EQ(tool->selectedFaces().size(), 1u);
        EXPECT_EQ(op->selectedFaceIndices.size(), 1u);
        EXPECT_TRUE(op->toolpath.empty());
        EXPECT_TRUE(op->isDirty);
        QCoreApplication::processEvents();
        EXPECT_EQ(canvas.getActiveTool(), tool);
        EXPECT_TRUE(canvas.getCamOperations().empty());
    }
    EXPECT_EQ(tool->guidanceLabel()->text(), "<b>Rest Milling</b> | Selected: <b style='color:#38bdf8;'>1 Face(s)</b> "
                                             "(Ref: Ø20.0mm → End Mill D6 4F)");
}

TEST_F(RestMillToolTest, DuringAPanelRunTheFaceToolsRefuseAndStartNoWorker)
{
    const TopoDS_Shape boss = cam3dparts::boss();
    addBody(boss);
    cam::ToolpathManagerWidget panel;
    panel.setCanvasWidget(&canvas);
    // Atomic because the hook reads it on the worker's thread while the test clears it from its
    // own.
    std::atomic<bool> hold{true};
    panel.setWorkerHook([&hold](int, const QString&) {
        while (hold.load())
            QThread::msleep(1);
    });
    auto contour = std::make_shared<cam::ContourOperation>();
    contour->toolId = endMill6->id;
    canvas.addCamOperation(contour);
    panel.startToolpathGeneration({contour});
    QElapsedTimer clock;
    clock.start();
    // The worker starts on its own thread, so the test runs events until it is counted, for five
    // seconds at the longest. Without this wait the tools below could start before the panel's
    // run.
    while (cam::ToolpathWorker::activeRunCount() == 0 && clock.elapsed() < 5000)
        QCoreApplication::processEvents();
    ASSERT_EQ(cam::ToolpathWorker::activeRunCount(), 1);

    const QString text =
        "Toolpaths are being generated in the Toolpaths panel. Wait for that run to end or stop it, then generate "
        "again.";
    struct Case {
        ToolType type;
        QString title;
    };
    for (const Case& c : {Case{Tool_RestMill, "Rest Milling"}, Case{Tool_ZLevel, "Z-Level Profile"},
                          Case{Tool_ContourArea, "Contour Area"}}) {
        requests.clear();
        canvas.setTool(c.type);
        auto* tool = dynamic_cast<CAM3DToolBase*>(canvas.getActiveTool());
        ASSERT_TRUE(tool);
        tool->addOrToggleFace(cam3dparts::bossWallX15(boss));
        // The cutter is set so that the refusal cannot be the one for a missing cutter, which has
        // the same title.
        if (auto* rest = dynamic_cast<RestMillTool*>(tool))
            rest->operation()->toolId = endMill6->id;
        if (auto* z = dynamic_cast<ZLevelTool*>(tool))
            z->operation()->toolId = endMill6->id;
        if (auto* area = dynamic_cast<ContourAreaTool*>(tool))
            area->onOpenParameters();
        tool->onGenerateToolpath();
        ASSERT_EQ(requests.size(), 1u) << c.title.toStdString();
        EXPECT_EQ(requests[0].title, c.title);
        EXPECT_EQ(requests[0].text, text);
        // The one run counted is still the panel's.
        EXPECT_EQ(cam::ToolpathWorker::activeRunCount(), 1) << "no worker of its own";
        EXPECT_EQ(canvas.getCamOperations().size(), 1u);
        canvas.setTool(Tool_Select);
    }
    hold = false;
    clock.restart();
    // The hook refers to local variables, so the run has to end before they go out of scope.
    // Events are run while waiting because the panel lets go of its worker through them.
    while (panel.currentWorker() && clock.elapsed() < 5000)
        QCoreApplication::processEvents();
}

} // namespace
