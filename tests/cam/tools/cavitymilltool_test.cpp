// The cavity mill tool on a canvas without a 3D view: faces are handed to
// addOrToggleFace as a pick would find them; generation runs on the worker
// behind the modal progress dialog, answered from timers.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <gp_Pln.hxx>

#include "cam/dialogs/camoperationdialog.h"
#include "cam/model/toollibrary.h"
#include "cam/model/workpiecemanager.h"
#include "cam/panels/toolpathworker.h"
#include "cam/tools/backgroundgeneration.h"
#include "cam/tools/camtools.h"
#include "cam/tools/cavitymilltool.h"
#include "cam/tools/operationtools.h"
#include "canvas/canvaswidget.h"
#include "document/levelsmanager.h"
#include "tests/cam/tools/cam3dparts.h"
#include "tests/cam/tools/cam3dtoolfixture.h"
#include "tests/cam/tools/heldpanelrun.h"
#include "tools/sketch/sketchtools.h"
#include "ui/prompter.h"

namespace {

using cam3dtest::feedRange;
using cam3dtest::Range;

// Sets only the shape and the name. Tests push the result straight into the canvas's list, where
// its position becomes the body index.
ImportedSolidBody body(const TopoDS_Shape& shape, const char* name)
{
    ImportedSolidBody b;
    b.shape = shape;
    b.name = name;
    return b;
}

// A cap over the pocket, as the sheet surface tool makes one.
TopoDS_Shape pocketCap()
{
    return BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 0), gp::DZ()), 15, 45, 10, 30).Face();
}

// Works on a 60 x 40 x 20 mm block whose top is at Z 0, with a pocket from X 15 to 45 and Y 10 to
// 30 and its floor at Z -10. The expected positions in the tests below follow from these sizes.
class CavityMillToolTest : public cam3dtest::Cam3DToolTest {
public:
    void SetUp() override
    {
        Cam3DToolTest::SetUp();
        // The base SetUp empties the library, so this cutter can be added only after it has run.
        // The library then holds the 6 mm and the 10 mm end mill.
        endMill = addCutter(cam::ToolType::EndMill, "End Mill D10 4F", 10);
        block = cam3dparts::pocketBlock();
        floor = cam3dparts::pocketFloor(block);
        ASSERT_FALSE(floor.IsNull());
    }

    // The block as the one body and as the workpiece's part (stock = its box).
    void useBlock() { setPart(addBody(block)); }

    CavityMillTool* start()
    {
        canvas.setTool(Tool_CavityMill);
        return active<CavityMillTool>();
    }

    // The floor picked, the D10 chosen, the parameters open.
    CavityMillTool* readyOnFloor()
    {
        useBlock();
        CavityMillTool* tool = start();
        if (!tool)
            return nullptr;
        // Stands in for the user's steps in their order: face, cutter, parameters. The cutter id
        // is written into the operation directly, so the parameters open on an operation that
        // already has one.
        tool->addOrToggleFace(floor);
        tool->operation()->toolId = endMill->id;
        tool->onOpenParameters();
        return tool;
    }

    // floor is looked up in block itself and so is a face of the body that useBlock adds. A face
    // of a separately built block would have the same form but would not be the same face to
    // OpenCASCADE.
    TopoDS_Shape block;
    TopoDS_Face floor;
    std::shared_ptr<cam::Tool> endMill;
};

TEST_F(CavityMillToolTest, WithoutASolidItSaysSoAndEnds)
{
    canvas.setTool(Tool_CavityMill);
    // A QPointer turns null when its object is deleted, so the test can see the tool end without
    // touching freed memory.
    QPointer<ToolBase> tool = canvas.getActiveTool();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Cavity Mill (3D Roughing)");
    EXPECT_EQ(requests[0].text, "No 3D solid model found in the workspace.\nPlease import a STEP or IGES solid "
                                "model to use 3D Cavity Mill.");
    // The tool is expected to be gone only after pending events have run, not already when setTool
    // returns.
    QCoreApplication::processEvents();
    EXPECT_TRUE(tool.isNull());
    EXPECT_EQ(canvas.getActiveToolType(), Tool_Select);
}

// A single solid is the target with its own index. Several solids without a part give a compound
// and index -1, and the sheet is left out of it: three bodies, two solids. A workpiece part wins
// over the other bodies and gives its index, here 1.
TEST_F(CavityMillToolTest, TheTargetIsThePartTheOnlySolidOrTheCompoundOfTheSolids)
{
    struct Case {
        const char* name;
        bool part;
        std::vector<TopoDS_Shape> bodies;
        int index;
        int targetSolids;
    };
    const TopoDS_Shape boss = cam3dparts::boss();
    const Case cases[] = {
        {"one solid", false, {block}, 0, 1},
        {"two solids and a sheet", false, {block, boss, pocketCap()}, -1, 2},
        {"the part wins", true, {block, boss}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The canvas is shared by all cases, so the bodies of the case before are removed first.
        canvas.getImportedSolids().clear();
        for (const TopoDS_Shape& shape : c.bodies)
            canvas.getImportedSolids().push_back(body(shape, "body"));
        // Starts from an empty workpiece, so a part set by one case cannot decide the target of
        // the next.
        cam::WorkpieceManager workpiece;
        if (c.part)
            workpiece.setPartShape(boss, 1, "boss");
        canvas.setWorkpiece(workpiece);
        // Built beside the canvas rather than activated on it, so the detection is called by
        // itself and no earlier face pick plays a part.
        CavityMillTool tool(&canvas);
        tool.autoDetectSolidAndBounds();
        const auto op = tool.operation();
        ASSERT_FALSE(op->targetShape.IsNull());
        EXPECT_EQ(op->targetSolidIndex, c.index);
        int solids = 0;
        // Counts solids inside the target, whether it is one solid or a compound. A sheet is a
        // bare face and would add nothing to this count.
        for (TopExp_Explorer it(op->targetShape, TopAbs_SOLID); it.More(); it.Next())
            ++solids;
        EXPECT_EQ(solids, c.targetSolids);
        // A fresh operation takes the solid's exact extent.
        EXPECT_NEAR(op->topOfStock, 0.0, 1e-6);
        // The block and the boss plate both reach from Z -20 to 0, so one pair of heights holds
        // for all three cases.
        EXPECT_NEAR(op->depth, -20.0, 1e-6);
    }
}

// One pick sets the heights, the boundary chain and the face reference together. The bottom is the
// floor's Z -10 and the top is Z 0, the top of the block, not the floor's own height.
TEST_F(CavityMillToolTest, TheFloorGivesItsHeightsAndOneChainAndASecondClickDropsIt)
{
    useBlock();
    CavityMillTool* tool = start();
    ASSERT_NE(tool, nullptr);
    ASSERT_NE(tool->guidanceDialog(), nullptr);
    EXPECT_TRUE(tool->guidanceDialog()->isVisible());
    const auto op = tool->operation();
    ASSERT_TRUE(tool->addOrToggleFace(floor));
    EXPECT_EQ(tool->guidanceLabel()->text(), "✅ 1 Face(s) Selected | Bottom Z: -10.00 mm | Top Z: 0.00 mm");
    EXPECT_NEAR(op->topOfStock, 0.0, 1e-6);
    EXPECT_NEAR(op->depth, -10.0, 1e-6);
    ASSERT_EQ(op->chains.size(), 1u);
    EXPECT_EQ(op->chains[0].elements.size(), 16u);
    EXPECT_TRUE(op->chains[0].isClosed);
    EXPECT_EQ(op->geometry.size(), 16u);
    // A face reference is a pair of body index and face index. Only the body is checked here, as
    // the face's place depends on how the cut solid was built.
    ASSERT_EQ(op->selectedFaceIndices.size(), 1u);
    EXPECT_EQ(op->selectedFaceIndices[0].first, 0);
    EXPECT_EQ(op->targetSolidIndex, 0);
    EXPECT_FALSE(tool->addOrToggleFace(TopoDS_Face()));

    // The same call with a held face takes it away and still returns true; false was the answer to
    // the null face above. Chains and geometry go with the face.
    ASSERT_TRUE(tool->addOrToggleFace(floor));
    EXPECT_TRUE(tool->selectedFaces().empty());
    EXPECT_TRUE(op->chains.empty());
    EXPECT_TRUE(op->geometry.empty());
    EXPECT_NEAR(op->depth, -10.0, 1e-6) << "heights stay";
}

// The cap closes the pocket at Z 0 as a second body. Picking it adds a protected sheet, reference
// (1, 0), while the target stays on the solid at index 0.
TEST_F(CavityMillToolTest, ASheetBodyFaceBecomesAProtectedCapAndLeavesTheTarget)
{
    useBlock();
    canvas.getImportedSolids().push_back(body(pocketCap(), "cap"));
    CavityMillTool* tool = start();
    ASSERT_NE(tool, nullptr);
    const auto op = tool->operation();
    ASSERT_EQ(op->targetSolidIndex, 0);
    // Taken from the stored body, because a second call of pocketCap() would build a new face that
    // is not the same as the one on the canvas.
    const TopoDS_Face cap = TopoDS::Face(canvas.getImportedSolids()[1].shape);
    ASSERT_TRUE(tool->addOrToggleFace(cap));
    ASSERT_EQ(op->selectedFaceIndices.size(), 1u);
    EXPECT_EQ(op->selectedFaceIndices[0], cam::FaceReference(1, 0));
    EXPECT_EQ(op->targetSolidIndex, 0);
    ASSERT_EQ(op->protectionSheetIndices.size(), 1u);
    EXPECT_EQ(op->protectionSheetIndices[0], cam::FaceReference(1, 0));

    // A cap that no longer exists stops the generation.
    canvas.getImportedSolids().pop_back();
    // With a cutter set, the missing cap is what stops the generation, and the one prompt below
    // can be put down to it.
    op->toolId = endMill->id;
    tool->onGenerateToolpath();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Sheet Surface Protection");
    EXPECT_TRUE(op->toolpath.empty());
    EXPECT_TRUE(op->isDirty);
}

// Runs a whole generation through the worker, then checks the cut extent, that the operation was
// added once and that the tool ended.
TEST_F(CavityMillToolTest, TheFloorIsRoughedAndTheNewOperationAddedOnce)
{
    CavityMillTool* tool = readyOnFloor();
    ASSERT_NE(tool, nullptr);
    const QPointer<CavityMillTool> alive(tool);
    // The shared pointer keeps the operation for the checks below after the tool itself has been
    // deleted.
    const auto op = tool->operation();
    tool->onGenerateToolpath();
    // Any prompt counts as a failure, and its text is printed so that the reason for a stopped
    // generation shows in the test log.
    for (const auto& r : requests)
        ADD_FAILURE() << r.title.toStdString() << ": " << r.text.toStdString();
    ASSERT_EQ(canvas.getCamOperations().size(), 1u);
    EXPECT_EQ(canvas.getCamOperations()[0], op);
    EXPECT_FALSE(op->isDirty);
    const Range r = feedRange(*op);
    ASSERT_GT(r.feeds, 0);
    // The lowest feed stays 0.2 mm above the floor at Z -10.
    EXPECT_NEAR(r.zMin, -9.8, 1e-6);
    EXPECT_NEAR(r.zMax, 0.0, 1e-6);
    // The wall at X 15 plus the 5 mm cutter radius puts the centre at X 20, and 0.56 mm more is
    // left beside the wall. The other side mirrors it: 45 - 5 - 0.56 = 39.44.
    EXPECT_NEAR(r.xMin, 20.56, 0.01);
    EXPECT_NEAR(r.xMax, 39.44, 0.01);
    EXPECT_FALSE(canvas.getWorkpiece().hasInitializedIPW()) << "the run cuts its own in-process stock";
    QCoreApplication::processEvents();
    EXPECT_TRUE(alive.isNull());
}

TEST_F(CavityMillToolTest, StockACheckSolidKeepsTheCutterFromIsSaid)
{
    // A clamp on the plate 2 mm from the boss: no room there for the 6 mm
    // cutter and its 3 mm clearance. The roughing is kept and says where.
    setPart(addBody(cam3dparts::boss()));
    // The boss wall is at X 45 and the clamp begins at X 47. To rough along the wall the 3 mm
    // radius cutter needs its centre near X 48, but the clamp with its clearance allows at most 47
    // - 3 - 3 = X 41.
    const int clamp = addBody(cam3dparts::box(47, 10, -10, 55, 30, 0));
    // The workpiece is read back after setPart and extended, so the boss stays the part and the
    // clamp is added as a check solid.
    cam::WorkpieceManager workpiece = canvas.getWorkpiece();
    workpiece.addCheckShape(canvas.getImportedSolids()[static_cast<std::size_t>(clamp)].shape, clamp);
    canvas.setWorkpiece(workpiece);
    CavityMillTool* tool = start();
    ASSERT_NE(tool, nullptr);
    // Roughs the whole part without a picked face, so the region beside the clamp belongs to the
    // work.
    tool->onRoughFullSolid();
    tool->operation()->toolId = endMill6->id;
    tool->onGenerateToolpath();
    // The prompt is a notice, not a refusal: the operation is added with its toolpath all the
    // same.
    ASSERT_EQ(canvas.getCamOperations().size(), 1u);
    EXPECT_FALSE(canvas.getCamOperations()[0]->toolpath.empty());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Cavity Mill - Stock Left");
    // Only the first digit of the X position is fixed, so any reported spot in the forties passes.
    EXPECT_TRUE(requests[0].text.startsWith("A check solid leaves no room for the cutter beside the part at X 4"))
        << requests[0].text.toStdString();
    EXPECT_TRUE(requests[0].text.contains(" Z -2.000 (the cutter keeps 3.000 mm from check solids)"))
        << requests[0].text.toStdString();
}

// Both cases end the same way: one prompt, a dirty operation without moves, nothing added to the
// canvas, and the tool still active with its parameters shown again.
TEST_F(CavityMillToolTest, RefusalsAndCancelMarkTheOperationAndBringTheParametersBack)
{
    struct Case {
        const char* name;
        std::function<void(CavityMillToolTest&, CavityMillTool&)> arrange;
        const char* text;
    };
    const Case cases[] = {
        {"no cutter: no stand-in", [](CavityMillToolTest&, CavityMillTool& t) { t.operation()->toolId.clear(); },
         "Select a cutter before generating."},
        {"cancelled",
         [this](CavityMillToolTest&, CavityMillTool& t) {
             // arrange runs before onGenerateToolpath, so the hold and the timer are in place when
             // that call starts to block.
             holdRuns();
             whenProgressShows([this, &t](QProgressDialog& dialog) {
                 EXPECT_EQ(dialog.windowTitle(), "VORTAK CAM - 3D Volume Roughing");
                 EXPECT_EQ(dialog.maximum(), 100);
                 EXPECT_EQ(dialog.value(), 5);
                 // A second Generate through the nested loop starts nothing.
                 t.onGenerateToolpath();
                 // The count stays at 1, which shows that the nested call did not start a second
                 // run beside the held one.
                 EXPECT_EQ(cam::ToolpathWorker::activeRunCount(), 1);
                 // Cancel comes before release, so the run cannot finish with a toolpath before it
                 // learns of the cancellation.
                 pressCancel(dialog);
                 release();
             });
         },
         "Generation cancelled; no partial toolpath was retained."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        requests.clear();
        // readyOnFloor adds the block again for each case. Without this the bodies would pile up
        // on the canvas.
        canvas.getImportedSolids().clear();
        CavityMillTool* tool = readyOnFloor();
        ASSERT_NE(tool, nullptr);
        const auto op = tool->operation();
        // Set clean on purpose, so the dirty flag checked below can only come from the stopped
        // generation.
        op->isDirty = false;
        c.arrange(*this, *tool);
        // Hidden first, so finding the dialog visible afterwards proves that the tool brought it
        // back.
        tool->operationDialog()->hide();
        tool->onGenerateToolpath();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].title, "Cavity Mill - Generation Stopped");
        EXPECT_EQ(requests[0].text, c.text);
        EXPECT_TRUE(op->isDirty);
        EXPECT_TRUE(op->toolpath.empty());
        EXPECT_TRUE(tool->operationDialog()->isVisible());
        EXPECT_TRUE(canvas.getCamOperations().empty());
        EXPECT_FALSE(canvas.getWorkpiece().hasInitializedIPW());
        EXPECT_EQ(canvas.getActiveTool(), tool);
        // Clears the hook, puts the tool away and runs pending events, so the next case starts
        // with a new tool.
        cam::setBackgroundGenerationHook({});
        canvas.setTool(Tool_Select);
        QCoreApplication::processEvents();
    }
}

// A refusal because of a panel run is milder than the refusals above: the title is the same, but
// the operation keeps its clean flag.
TEST_F(CavityMillToolTest, APanelRunKeepsItFromGenerating)
{
    CavityMillTool* tool = readyOnFloor();
    ASSERT_NE(tool, nullptr);
    const auto op = tool->operation();
    // A Toolpaths panel run held before its operation.
    auto other = std::make_shared<cam::CavityMillOperation>(*op);
    op->isDirty = false;
    {
        // The panel run works on its own copy of the operation, so it cannot change the one
        // checked below. It lasts as long as this block, and Generate has to be pressed inside it.
        const cam3dtest::HeldPanelRun panel(std::make_shared<cam::CavityMillOperation>(*op), canvas.getStock());
        ASSERT_GT(cam::ToolpathWorker::activeRunCount(), 0);
        tool->onGenerateToolpath();
    }
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Cavity Mill - Generation Stopped");
    EXPECT_EQ(requests[0].text, "Toolpaths are being generated in the Toolpaths panel. Wait for that run to end "
                                "or stop it, then generate again.");
    EXPECT_TRUE(op->toolpath.empty());
    EXPECT_FALSE(op->isDirty) << "nothing changes";
    EXPECT_TRUE(canvas.getCamOperations().empty());
}

// Each change that makes an existing toolpath stale has to set the dirty flag but must not delete
// the moves, which stay on display until the next generation.
TEST_F(CavityMillToolTest, FaceChangesMarkAnEditedToolpathOutOfDate)
{
    useBlock();
    auto stored = std::make_shared<cam::CavityMillOperation>();
    stored->toolpath.push_back(cam::ToolpathMove{});
    // The tool is opened on an operation that already holds a face, so the toggle case removes the
    // floor rather than adding it.
    stored->selectedFaces = {floor};
    struct Case {
        const char* name;
        std::function<void(CavityMillTool&)> change;
    };
    const Case cases[] = {
        {"toggle", [this](CavityMillTool& t) { t.addOrToggleFace(floor); }},
        {"clear", [](CavityMillTool& t) { t.onClearSelection(); }},
        {"rough full solid", [](CavityMillTool& t) { t.onRoughFullSolid(); }},
        {"entry point",
         [](CavityMillTool& t) {
             // The click counts as an entry point only after the pick mode has been entered. The
             // tool takes the world point (30, 20, 0) from its first argument, and the event
             // brings the left button.
             t.onPickEntryPointRequested();
             QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton,
                               Qt::LeftButton, Qt::NoModifier);
             t.mousePressEvent(geom::Point(30, 20, 0), &press);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stored->isDirty = false;
        // Built directly instead of through setTool, because the stored operation has to be passed
        // in for editing.
        auto* tool = new CavityMillTool(&canvas, stored);
        canvas.setActiveTool(tool);
        EXPECT_EQ(tool->selectedFaces().size(), 1u);
        c.change(*tool);
        EXPECT_TRUE(stored->isDirty);
        EXPECT_EQ(stored->toolpath.size(), 1u) << "kept for display";
        canvas.setActiveTool(nullptr);
        // A change may have emptied the stored selection, so the floor is put back; the next case
        // again expects to find one face.
        stored->selectedFaces = {floor};
    }
}

// Escape has two levels: in a pick mode it leaves just that mode, and outside one it ends the
// tool. handlesEscape tells which applies and is false again once the mode has been left.
TEST_F(CavityMillToolTest, EscapeInAPickModeReturnsToTheParameters)
{
    CavityMillTool* tool = readyOnFloor();
    ASSERT_NE(tool, nullptr);
    struct Case {
        const char* name;
        std::function<void(CavityMillTool&)> enter;
    };
    const Case cases[] = {
        {"entry point", [](CavityMillTool& t) { t.onPickEntryPointRequested(); }},
        {"boundary", [](CavityMillTool& t) { t.onPickMachiningBoundaryRequested(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tool->operationDialog()->hide();
        c.enter(*tool);
        EXPECT_TRUE(tool->handlesEscape());
        // The key goes to the canvas, not to the tool, so the test also covers the canvas asking
        // the tool before it ends it.
        QTest::keyClick(&canvas, Qt::Key_Escape);
        QCoreApplication::processEvents();
        ASSERT_EQ(canvas.getActiveTool(), tool) << "the tool stays";
        EXPECT_FALSE(tool->handlesEscape());
        EXPECT_TRUE(tool->operationDialog()->isVisible());
        // Leaving the mode without a click must not switch on a manual entry point.
        EXPECT_EQ(tool->operation()->useManualEntryPoint, false);
    }
    // Outside a pick mode Escape ends the tool.
    QPointer<CavityMillTool> alive(tool);
    // The same key once more, now with no pick mode active, and the tool is gone after the events
    // have run.
    QTest::keyClick(&canvas, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_TRUE(alive.isNull());
}

// The table entry makes a tool in editing state from a stored operation and also offers a rechain
// function.
TEST_F(CavityMillToolTest, TheOperationTableEditsCavityMills)
{
    const cam::OperationToolEntry entry = cam::operationTool(cam::OperationType::CavityMill);
    ASSERT_TRUE(entry.make);
    ASSERT_TRUE(entry.rechain);
    std::unique_ptr<ToolBase> edit = entry.make(&canvas, std::make_shared<cam::CavityMillOperation>());
    auto* tool = dynamic_cast<CavityMillTool*>(edit.get());
    ASSERT_NE(tool, nullptr);
    EXPECT_TRUE(tool->isEditing());
    EXPECT_EQ(tool->solidSelectionModes(), std::vector<int>{4});
    // The maker checks the operation's actual type: a rest mill handed to the cavity mill entry
    // gives null instead of a tool on the wrong data.
    EXPECT_EQ(entry.make(&canvas, std::make_shared<cam::RestMillOperation>()), nullptr);
}

} // namespace
