// The contour area tool on a canvas without a 3D view: faces come from the
// body shapes, the operation dialog's Contour Area page lists them.
#include "cam/tools/contourareatool.h"

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTableWidget>
#include <QTest>

#include <functional>
#include <stdexcept>

#include "cam/generation3d/contourareabinding.h"
#include "tests/cam/tools/cam3dtoolfixture.h"
#include "tests/support/toolpathmoves.h"
#include "tools/sketch/selecttool.h"

namespace {

using namespace cam3dtest;

// Adds a ball mill to the shared 3D fixture and shortcuts for starting the tool. Tests choose
// faces by handing them to the tool, and call onOpenParameters before they touch the operation
// dialog.
class ContourAreaToolTest : public Cam3DToolTest {
protected:
    void SetUp() override
    {
        Cam3DToolTest::SetUp();
        ballMill6 = addCutter(cam::ToolType::BallMill, "Ball Mill D6 R3 2F", 6);
    }

    ContourAreaTool* start()
    {
        canvas.setTool(Tool_ContourArea);
        ContourAreaTool* tool = active<ContourAreaTool>();
        EXPECT_NE(tool, nullptr);
        return tool;
    }

    // A new operation on the boss top, its parameters open.
    ContourAreaTool* startOnTheBossTop()
    {
        const TopoDS_Shape boss = cam3dparts::boss();
        addBody(boss);
        ContourAreaTool* tool = start();
        // Null is passed on to the caller, which asserts on it; start() has already recorded the
        // failure.
        if (!tool)
            return nullptr;
        // The face comes from the same shape object that was added as the body, so that the tool
        // can trace it back to that body.
        tool->addOrToggleFace(cam3dparts::bossTop(boss));
        tool->onOpenParameters();
        return tool;
    }

    static int surfaceRows(ContourAreaTool& tool)
    {
        auto* table = tool.operationDialog()->findChild<QTableWidget*>("areaGeometryTable");
        // Returns -1 for a missing table, so a lost page is not taken for an empty list. The
        // dialog itself is used unchecked, so the parameters must have been opened before.
        return table ? table->rowCount() : -1;
    }

    std::shared_ptr<cam::Tool> ballMill6;
};

TEST_F(ContourAreaToolTest, FullSolidListsEveryFaceAsASurfaceWithItsReference)
{
    const TopoDS_Shape boss = cam3dparts::boss();
    addBody(boss);
    ContourAreaTool* tool = start();
    ASSERT_TRUE(tool);
    EXPECT_TRUE(tool->operation()->areaSelectionCleared) << "a new operation machines nothing yet";
    tool->onOpenParameters();
    ASSERT_TRUE(tool->operationDialog());
    tool->fullSolidButton()->click();
    // A reference to the tool's own operation, so the later checks see each toggle, deletion and
    // clearing without fetching it again.
    const cam::ContourAreaOperation& op = *tool->operation();
    ASSERT_EQ(op.selectedFaces.size(), 11u);
    EXPECT_FALSE(op.areaSelectionCleared);
    std::vector<cam::FaceReference> expected;
    // A reference is a body index and a face position, both from zero. The boss is the one body
    // here, so its eleven faces are (0, 0) to (0, 10), in that order.
    for (int i = 0; i < 11; ++i)
        expected.emplace_back(0, i);
    EXPECT_EQ(op.selectedFaceIndices, expected);
    EXPECT_EQ(surfaceRows(*tool), 11);
    EXPECT_EQ(tool->guidanceLabel()->text(),
              "<b>Contour Area</b> | Selected: <b style='color:#38bdf8;'>11 Surface(s)</b> (Cutter: Not selected)");

    // One pick after Full Solid toggles that face off the explicit list.
    tool->addOrToggleFace(cam3dparts::bossTop(boss));
    EXPECT_EQ(op.selectedFaces.size(), 10u);
    EXPECT_EQ(surfaceRows(*tool), 10);

    // A row deleted in the dialog: the tool's faces follow the operation.
    tool->operationDialog()->setSelectedChainIndex(0);
    tool->operationDialog()->onDeleteSelectedChain();
    EXPECT_EQ(op.selectedFaces.size(), 9u);
    // Deleting a row changes the operation first. The tool's list must shrink with it, from 10 to
    // 9, or the next toggle would work on outdated faces.
    EXPECT_EQ(tool->selectedFaces().size(), 9u);
    EXPECT_EQ(surfaceRows(*tool), 9);
    tool->clearButton()->click();
    EXPECT_TRUE(op.areaSelectionCleared);
    EXPECT_EQ(surfaceRows(*tool), 0);
}

TEST_F(ContourAreaToolTest, GenerationRefusesWhatItCannotMachine)
{
    const TopoDS_Shape boss = cam3dparts::boss();
    addBody(boss);
    ContourAreaTool* tool = start();
    ASSERT_TRUE(tool);
    const std::shared_ptr<cam::ContourAreaOperation> op = tool->operation();

    // The first Generate before any parameters only opens them.
    tool->onGenerateToolpath();
    EXPECT_TRUE(requests.empty());
    ASSERT_TRUE(tool->operationDialog());
    EXPECT_TRUE(tool->operationDialog()->isVisible());

    // The refusals come in a fixed order: no surface, then references that do not match, then no
    // suitable cutter. Each step below cures the previous complaint to reach the next, so the
    // order of the steps matters.
    tool->onGenerateToolpath();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Contour Area");
    EXPECT_EQ(requests[0].text, "No Contour Area surfaces selected. Add a surface or explicitly select Full Solid.");

    tool->addOrToggleFace(cam3dparts::bossTop(boss));
    // One picked face now stands against two references, the second naming a face that was not
    // picked. Taking it off again further down restores the match.
    op->selectedFaceIndices.push_back({0, 3});
    tool->onGenerateToolpath();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].text, "Selected faces no longer match the imported models; reselect geometry.");

    op->selectedFaceIndices.pop_back();
    tool->onGenerateToolpath();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].text, "Select a standard ball end mill from the tool library.");
    QCoreApplication::processEvents();
    EXPECT_EQ(canvas.getActiveTool(), tool);
    EXPECT_TRUE(canvas.getCamOperations().empty());
}

// Whatever refuses it, before the run or in it, the warning is followed by
// the parameters again with the values entered and the face still picked.
TEST_F(ContourAreaToolTest, ARefusalBringsBackTheParametersAsEntered)
{
    ContourAreaTool* tool = startOnTheBossTop();
    ASSERT_TRUE(tool);
    const std::shared_ptr<cam::ContourAreaOperation> op = tool->operation();
    cam::CamOperationDialog* dialog = tool->operationDialog();
    ASSERT_TRUE(dialog);
    auto* steep = dialog->findChild<QDoubleSpinBox*>("areaSteepStepdown");
    auto* stepover = dialog->findChild<QDoubleSpinBox*>("areaStepover");
    ASSERT_TRUE(steep && stepover);
    // As Generate writes them.
    steep->setValue(0.1);
    stepover->setValue(0.1);
    // The signal is emitted directly below, without a press of the dialog's button, so the values
    // that the press would write into the operation are set by hand.
    op->areaSteepStepdown = 0.1;
    op->stepover = 0.1;

    // The order of the runs counts: the first needs an operation still without a cutter, and the
    // second gives it one so that the checks pass and the run itself starts.
    const struct {
        const char* name;
        const char* text;
        std::function<void()> arrange;
    } runs[] = {
        {"no cutter", "Select a standard ball end mill from the tool library.", [] {}},
        {"a refused run", "Contour Area 3D cutter offset failed; no toolpath was generated.",
         [&] {
             op->toolId = ballMill6->id;
             // The hook makes the background run throw. The text of the exception has to arrive as
             // the text of the warning.
             cam::setBackgroundGenerationHook([](int, const QString&) {
                 throw std::runtime_error("Contour Area 3D cutter offset failed; no toolpath was generated.");
             });
         }},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        run.arrange();
        // Hidden first, so that a visible dialog afterwards is the work of the refusal.
        dialog->hide();
        const std::size_t before = requests.size();
        emit dialog->generateToolpathRequested();
        // The emit comes back only when the run is over, so the hook can be dropped here. It is
        // set through a free function and would otherwise stay in place for later runs.
        cam::setBackgroundGenerationHook({});
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.back().title, "Contour Area");
        EXPECT_EQ(requests.back().text.toStdString(), run.text);
        EXPECT_TRUE(dialog->isVisible()) << "the parameters come back";
        EXPECT_DOUBLE_EQ(steep->value(), 0.1);
        EXPECT_DOUBLE_EQ(stepover->value(), 0.1);
        EXPECT_DOUBLE_EQ(op->areaSteepStepdown, 0.1);
        EXPECT_DOUBLE_EQ(op->stepover, 0.1);
        EXPECT_EQ(tool->selectedFaces().size(), 1u);
        QCoreApplication::processEvents();
        EXPECT_EQ(canvas.getActiveTool(), tool);
        EXPECT_TRUE(canvas.getCamOperations().empty());
    }
}

TEST_F(ContourAreaToolTest, TheBossTopIsFinishedBehindTheProgressDialogAndAddedOnce)
{
    ContourAreaTool* tool = startOnTheBossTop();
    ASSERT_TRUE(tool);
    const std::shared_ptr<cam::ContourAreaOperation> op = tool->operation();
    op->toolId = ballMill6->id;

    // Held until the runner's first status has reached the label.
    holdRuns();
    QStringList labels;
    bool secondCallIgnored = false;
    // The emit below does not return until the run has ended, but events are handled meanwhile.
    // The timer fires in that time and is the test's way to look at the progress dialog.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QProgressDialog* dialog = progressDialog();
        if (!dialog)
            return;
        // Only changes of the text are recorded, so the list holds the labels in the order they
        // appeared, however often the timer fires.
        if (labels.isEmpty() || labels.last() != dialog->labelText())
            labels.append(dialog->labelText());
        // Done once, when the second label is there and the run is still held: a second Generate
        // must open no other dialog and raise no warning. Only then is the run let go, so it
        // cannot end before the check.
        if (labels.size() >= 2 && !held.released()) {
            EXPECT_TRUE(tool->isGenerating());
            tool->onGenerateToolpath();
            secondCallIgnored = progressDialog() == dialog && requests.empty();
            release();
        }
    });
    poll.start(5);
    emit tool->operationDialog()->generateToolpathRequested();
    poll.stop();

    ASSERT_GE(labels.size(), 2);
    EXPECT_EQ(labels[0], "Preparing Contour Area geometry...");
    EXPECT_EQ(labels[1], "Preparing geometry...\nElapsed: 0 s");
    EXPECT_TRUE(secondCallIgnored);
    EXPECT_TRUE(requests.empty()) << (requests.empty() ? "" : requests[0].text.toStdString());
    ASSERT_EQ(canvas.getCamOperations().size(), 1u);
    EXPECT_EQ(canvas.getCamOperations()[0], op);
    EXPECT_FALSE(op->isDirty);
    const Range feeds = feedRange(*op);
    EXPECT_GT(feeds.feeds, 0);
    // Cutting moves must stay within X 15 to 46 and Y 10 to 30, with a little slack for rounding.
    // The lowest of them has to lie between Z -0.0005 and 0.0015.
    EXPECT_GE(feeds.xMin, 15.0 - 1e-6);
    EXPECT_LE(feeds.xMax, 46.0 + 1e-6);
    EXPECT_GE(feeds.yMin, 10.0 - 1e-6);
    EXPECT_LE(feeds.yMax, 30.0 + 1e-6);
    EXPECT_NEAR(feeds.zMin, 0.0005, 0.001);
}

TEST_F(ContourAreaToolTest, AnEditedOperationComesBackWithItsFacesAndAnOutOfRangeTargetFallsBackToBodyZero)
{
    const TopoDS_Shape plate = cam3dparts::holedPlate();
    const TopoDS_Shape boss = cam3dparts::boss();
    addBody(plate);
    addBody(boss);
    auto op = std::make_shared<cam::ContourAreaOperation>();
    // There are two bodies, so index 5 is out of range and the plate at 0 takes its place. Of the
    // references, (1, 2) is the third face of the boss, while (9, 0) names a body that does not
    // exist.
    op->targetSolidIndex = 5;
    op->selectedFaceIndices = {{1, 2}, {9, 0}};
    // Two empty moves stand in for a finished path. Opening the edit corrects the target and must
    // still leave them there.
    op->toolpath.resize(2);
    op->isDirty = false;
    canvas.addCamOperation(op);
    canvas.setActiveTool(new ContourAreaTool(&canvas, op));
    auto* tool = active<ContourAreaTool>();
    ASSERT_TRUE(tool && tool->isEditing());
    EXPECT_EQ(tool->targetSolidIndex(), 0);
    EXPECT_TRUE(tool->targetSolid().IsSame(plate));
    EXPECT_TRUE(op->targetShape.IsSame(plate));
    ASSERT_EQ(tool->selectedFaces().size(), 1u) << "the reference to a missing body is skipped";
    EXPECT_TRUE(tool->selectedFaces()[0].IsSame(cam::faceAtPosition(boss, 2)));
    EXPECT_EQ(op->toolpath.size(), 2u) << "reopening changes nothing";
    ASSERT_TRUE(tool->operationDialog());
    EXPECT_TRUE(tool->operationDialog()->isVisible()) << "an edit opens its parameters at once";

    // Enter opens the parameters, it does not generate.
    tool->operationDialog()->hide();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // The key goes straight to the tool. The dialog was hidden before, so its return shows what
    // Enter did, and the empty list of warnings shows that no generation was tried.
    tool->keyPressEvent(&enter);
    EXPECT_TRUE(tool->operationDialog()->isVisible());
    EXPECT_TRUE(requests.empty());
}

TEST_F(ContourAreaToolTest, EscapeDuringABoundaryPickReturnsToTheDialog)
{
    addBody(cam3dparts::boss());
    ContourAreaTool* tool = start();
    ASSERT_TRUE(tool);
    tool->onOpenParameters();
    tool->operationDialog()->hide();
    // Emitted in place of the dialog's pick button, with the dialog hidden beforehand. From here
    // until Escape the tool is waiting for a boundary.
    emit tool->operationDialog()->pickMachiningBoundaryRequested();
    EXPECT_TRUE(tool->handlesEscape());
    EXPECT_EQ(tool->guidanceLabel()->text(), "Click a closed 2D boundary chain. Esc cancels.");
    QPointer<ContourAreaTool> guard(tool);
    // Sent to the canvas and not to the tool, so the tool has to claim the key through
    // handlesEscape. The guard is checked after events have run, before the tool pointer is used
    // again.
    QTest::keyClick(&canvas, Qt::Key_Escape);
    QCoreApplication::processEvents();
    ASSERT_FALSE(guard.isNull()) << "the new operation is not dropped";
    EXPECT_FALSE(tool->isPickingBoundary());
    EXPECT_TRUE(tool->operationDialog()->isVisible());
    EXPECT_FALSE(tool->guidanceDialog()->isVisible());
}

} // namespace

// The boss stands in a stock up to Z 15, which an earlier pass of the end
// mill has faced down to Z 12 over the boss. The finishing pass that the
// tool generates comes down in rapid to 1 mm over that face, not to its
// feed height of 10 inside the stock, nor to 1 mm over the uncut stock.
TEST_F(ContourAreaToolTest, EntriesComeDownOverWhatTheOperationsBeforeLeft)
{
    const TopoDS_Shape boss = cam3dparts::boss();
    addBody(boss);
    cam::Stock stock = canvas.getStock();
    stock.method = 1;
    stock.xOrigin = -5.0;
    stock.yOrigin = -5.0;
    // The stock starts at -20 and is 35 high, so its top is at Z 15.
    stock.zOrigin = -20.0;
    stock.xLength = 70.0;
    stock.yLength = 50.0;
    stock.zLength = 35.0;
    canvas.setStock(stock);
    auto facing = std::make_shared<cam::ContourOperation>();
    facing->name = "Face";
    facing->toolId = endMill6->id;
    facing->toolpath = {testsupport::rapid(10, 5, 30), testsupport::feed(10, 5, 12)};
    // Eleven rows, 3 mm apart, from Y 5 to 35. Even rows run from X 10 to 50 and odd ones back, so
    // each starts on the side where the last one ended and the path stays at Z 12 without lifting.
    for (int row = 0; row <= 10; ++row)
        for (double x : row % 2 ? std::vector<double>{50, 10} : std::vector<double>{10, 50})
            facing->toolpath.push_back(testsupport::feed(x, 5 + 3 * row, 12));
    facing->toolpath.push_back(testsupport::rapid(10, 35, 30));
    facing->isDirty = false;
    // Added before the finishing pass is generated, because what this path removes decides how far
    // that pass may come down in rapid.
    canvas.addCamOperation(facing);

    ContourAreaTool* tool = start();
    ASSERT_TRUE(tool);
    const std::shared_ptr<cam::ContourAreaOperation> op = tool->operation();
    tool->addOrToggleFace(cam3dparts::bossTop(boss));
    op->toolId = ballMill6->id;
    // The case depends on this value: 10 lies below the faced surface at 12, so a rapid down to
    // the feed height would run into material.
    ASSERT_DOUBLE_EQ(op->feedHeight, 10.0);
    tool->onOpenParameters();
    emit tool->operationDialog()->generateToolpathRequested();
    ASSERT_TRUE(requests.empty()) << requests[0].text.toStdString();
    ASSERT_FALSE(op->isDirty);

    int entries = 0;
    for (std::size_t i = 1; i < op->toolpath.size(); ++i) {
        const cam::ToolpathMove& m = op->toolpath[i];
        // Leaves the rapids that go down from the move before them, which are the entries. They
        // must end at 12 + 1 = 13, give or take 0.03; measured from the uncut stock it would be
        // 16.
        if (!m.rapid || m.position.z >= op->toolpath[i - 1].position.z)
            continue;
        ++entries;
        EXPECT_NEAR(m.position.z, 13.0, 0.03) << "rapid " << i;
    }
    // Without an entry the loop would have checked nothing, so at least one is required.
    EXPECT_GT(entries, 0);
}
