// The flowline tool on a canvas without a 3D view: faces are handed to
// addOrToggleFace as a pick would find them; generation runs on the worker
// behind the modal progress dialog.
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QUuid>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRep_Tool.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Vertex.hxx>

#include "cam/model/toollibrary.h"
#include "cam/tools/camtools.h"
#include "cam/tools/facepicking.h"
#include "cam/tools/flowlinetool.h"
#include "cam/tools/operationtools.h"
#include "canvas/canvaswidget.h"
#include "document/levelsmanager.h"
#include "tests/cam/tools/cam3dparts.h"
#include "tests/cam/tools/cam3dtoolfixture.h"
#include "tests/cam/tools/heldpanelrun.h"
#include "tools/sketch/sketchtools.h"
#include "ui/prompter.h"

namespace {

// Box (0,0,0)-(40,30,20) with its four vertical edges rounded r 5.
TopoDS_Shape filletedBox()
{
    const TopoDS_Shape box = cam3dparts::box(0, 0, 0, 40, 30, 20);
    BRepFilletAPI_MakeFillet fillet(box);
    for (TopExp_Explorer it(box, TopAbs_EDGE); it.More(); it.Next()) {
        const TopoDS_Edge edge = TopoDS::Edge(it.Current());
        TopoDS_Vertex a, b;
        TopExp::Vertices(edge, a, b);
        const gp_Pnt pa = BRep_Tool::Pnt(a), pb = BRep_Tool::Pnt(b);
        // An edge is vertical when both ends share X and Y, as from (0,0,0) to (0,0,20); four of
        // the box's twelve edges pass. The explorer reaches an edge once through each face that
        // holds it, so an edge comes by twice, the second time with its radius already set.
        if (std::abs(pa.X() - pb.X()) < 1e-9 && std::abs(pa.Y() - pb.Y()) < 1e-9)
            fillet.Add(5.0, edge);
    }
    return fillet.Shape();
}

// Runs a flowline tool from face selection to a committed toolpath. start() puts one body on the
// canvas and activates the tool, faces passed to addOrToggleFace fill the operation's surface,
// heights, chains and references, and onGenerateToolpath adds the operation to the canvas once a
// cutter is set. Tests that edit a stored operation build the tool directly on the canvas instead.
class FlowlineToolTest : public cam3dtest::Cam3DToolTest {
public:
    void SetUp() override
    {
        Cam3DToolTest::SetUp();
        // Adding the cutter does not select it: a new flowline operation still has none, so a test
        // that wants a run must put ball->id into toolId itself.
        ball = addCutter(cam::ToolType::BallMill, "Ball Mill D6 R3 2F", 6);
    }

    // Leaves the canvas with this body alone, then activates the tool. The result is null when the
    // active tool is not a FlowlineTool, so callers check it before use.
    FlowlineTool* start(const TopoDS_Shape& shape)
    {
        canvas.getImportedSolids().clear();
        addBody(shape);
        canvas.setTool(Tool_Flowline);
        return active<FlowlineTool>();
    }

    std::shared_ptr<cam::Tool> ball;
};

TEST_F(FlowlineToolTest, TheFirstFaceGivesTheSurfaceAndTheFacesTheHeights)
{
    const TopoDS_Shape boss = cam3dparts::boss();
    const TopoDS_Shape plate = cam3dparts::holedPlate();
    struct Case {
        const char* name;
        TopoDS_Shape shape;
        TopoDS_Face face;
        double angle;
        bool curved;
        double radius;
        double top, depth, clearance, retract, feed;
    };
    const cam::FlowlineOperation defaults;
    // A wall carries its own Z range into the operation: 0 to -10 for the boss wall, 0 to -20 for
    // the hole wall. A flat top has no height to give, so that case expects the values of a newly
    // built operation, read from it rather than typed in, and keeps matching if those defaults
    // change.
    const Case cases[] = {
        {"boss top: flat, heights stay", boss, cam3dparts::bossTop(boss), 0, false, 0, defaults.topOfStock,
         defaults.depth, defaults.clearanceHeight, defaults.retractHeight, defaults.feedHeight},
        {"wall at X 15", boss, cam3dparts::bossWallX15(boss), 90, false, 0, 0, -10, 15, 2, 1},
        {"hole wall", plate, cam3dparts::holeWall(plate), 90, true, 5, 0, -20, 15, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlowlineTool* tool = start(c.shape);
        ASSERT_NE(tool, nullptr);
        ASSERT_FALSE(c.face.IsNull());
        // The parameters stay locked until a face is selected; the same button is checked again
        // after the pick.
        EXPECT_FALSE(tool->parametersButton()->isEnabled());
        ASSERT_TRUE(tool->addOrToggleFace(c.face));
        const auto op = tool->operation();
        EXPECT_NEAR(op->faceAngle, c.angle, 1e-6);
        EXPECT_EQ(op->isCurvedSurface, c.curved);
        EXPECT_NEAR(op->filletRadius, c.radius, 1e-6);
        EXPECT_NEAR(op->topOfStock, c.top, 1e-6);
        EXPECT_NEAR(op->depth, c.depth, 1e-6);
        EXPECT_NEAR(op->clearanceHeight, c.clearance, 1e-6);
        EXPECT_NEAR(op->retractHeight, c.retract, 1e-6);
        EXPECT_NEAR(op->feedHeight, c.feed, 1e-6);
        EXPECT_TRUE(op->hasSelectedFace);
        EXPECT_TRUE(op->selectedFace.IsSame(c.face));
        ASSERT_EQ(op->selectedFaceIndices.size(), 1u);
        EXPECT_FALSE(op->chains.empty());
        EXPECT_TRUE(tool->parametersButton()->isEnabled());
        // Leaves the flowline tool before the next case, so that start() activates it anew instead
        // of on top of the running one with its selection.
        canvas.setTool(Tool_Select);
    }

    FlowlineTool* tool = start(boss);
    ASSERT_TRUE(tool->addOrToggleFace(cam3dparts::bossTop(boss)));
    // A flat face leaves the heights alone, so the 0.50 and 0.00 shown here are the operation's
    // defaults and not measurements of the boss.
    EXPECT_EQ(tool->guidanceLabel()->text(),
              "✅ 1 Surface(s) Selected | Incline: 0.0° | Top Z: 0.50 mm, Depth: 0.00 mm");
    // The top is a 30 x 20 rectangle: four straight edges, four lines each.
    ASSERT_EQ(tool->operation()->chains.size(), 1u);
    EXPECT_EQ(tool->operation()->chains[0].elements.size(), 16u);

    // Dropping the last face keeps the description and empties the rest.
    ASSERT_TRUE(tool->addOrToggleFace(cam3dparts::bossTop(boss)));
    const auto op = tool->operation();
    // hasSelectedFace and the face list tell whether anything is selected. selectedFace still
    // holds the last face after the selection is emptied, so a null test on it would give the
    // wrong answer.
    EXPECT_FALSE(op->hasSelectedFace);
    EXPECT_TRUE(op->selectedFaces.empty());
    EXPECT_FALSE(op->selectedFace.IsNull());
    EXPECT_TRUE(op->chains.empty());
    EXPECT_TRUE(op->geometry.empty());
    EXPECT_TRUE(op->selectedFaceIndices.empty());
    EXPECT_EQ(tool->guidanceLabel()->text(), "Click one or more surfaces to machine (Hold Shift for Tangent faces).");
}

TEST_F(FlowlineToolTest, TangentFacesGrowOneRingPerPressAndNeverCrossASharpEdge)
{
    const TopoDS_Shape box = filletedBox();
    FlowlineTool* tool = start(box);
    ASSERT_NE(tool, nullptr);
    // The point (0, 15, 10) lies in the middle of the X 0 wall, well clear of the rounded corners
    // at Y 0 to 5 and 25 to 30.
    const TopoDS_Face side = cam3dparts::faceThrough(box, 0, 15, 10);
    ASSERT_FALSE(side.IsNull());
    ASSERT_TRUE(tool->addOrToggleFace(side));
    tool->onSelectTangentFaces(); // what Shift adds to the click
    // The body has eight upright faces, four walls and four fillets, joined smoothly in a ring.
    // From one wall the first step adds its two fillets (3), the next the two walls beyond them
    // (5), the third the remaining two fillets (7). The opposite wall would need a fourth step.
    EXPECT_EQ(tool->selectedFaces().size(), 3u);
    tool->tangentFacesButton()->click();
    EXPECT_EQ(tool->selectedFaces().size(), 5u);
    tool->tangentFacesButton()->click();
    EXPECT_EQ(tool->selectedFaces().size(), 7u);
    for (const TopoDS_Face& face : tool->selectedFaces()) {
        double zMin = 0, zMax = 0;
        ASSERT_TRUE(cam::exactZRange(face, zMin, zMax));
        // The top and the bottom are flat, so their zMin equals zMax and this comparison fails if
        // either has joined across its sharp edge.
        EXPECT_LT(zMin, zMax) << "the top and the bottom never join";
    }
    // The operation has to follow the tool's selection, with one reference for each face, or a
    // later edit could not find all of them again.
    EXPECT_EQ(tool->operation()->selectedFaces.size(), 7u);
    EXPECT_EQ(tool->operation()->selectedFaceIndices.size(), 7u);
}

TEST_F(FlowlineToolTest, AnEditedOperationWithReferencesGetsItsFacesBack)
{
    const TopoDS_Shape boss = cam3dparts::boss();
    addBody(boss);
    const TopoDS_Face top = cam3dparts::bossTop(boss);
    const TopoDS_Face wall = cam3dparts::bossWallX15(boss);
    const std::vector<cam::FaceReference> references =
        cam::faceReferences({top, wall}, canvas.getImportedSolids(), true);
    ASSERT_EQ(references.size(), 2u);
    auto stored = std::make_shared<cam::FlowlineOperation>();
    stored->selectedFaceIndices = references;
    // Only body 0 exists here, so index 7 cannot be resolved. The entry is dropped without harm to
    // the two before it, which is why two faces are expected and not three.
    stored->selectedFaceIndices.push_back({7, 0}); // a body that is gone
    // The constructor alone turns the stored references back into faces and writes them into the
    // operation; no activation on the canvas is needed. The first reference also becomes
    // selectedFace.
    FlowlineTool tool(&canvas, stored);
    ASSERT_EQ(tool.selectedFaces().size(), 2u);
    EXPECT_TRUE(tool.selectedFaces()[0].IsSame(top));
    EXPECT_TRUE(stored->selectedFace.IsSame(top));
    EXPECT_TRUE(stored->hasSelectedFace);
    EXPECT_EQ(stored->selectedFaces.size(), 2u);
    EXPECT_TRUE(tool.isEditing());

    const cam::OperationToolEntry entry = cam::operationTool(cam::OperationType::Flowline);
    ASSERT_TRUE(entry.make);
    ASSERT_TRUE(entry.rechain);
    // The tool made here lives only until the end of this statement, long enough for the cast to
    // look at its type.
    EXPECT_NE(dynamic_cast<FlowlineTool*>(entry.make(&canvas, stored).get()), nullptr);
    // An operation of another type yields a null pointer instead of a tool, so a caller has to
    // test the result of make.
    EXPECT_EQ(entry.make(&canvas, std::make_shared<cam::CavityMillOperation>()), nullptr);
}

TEST_F(FlowlineToolTest, TheBossTopIsFinishedWithTheBallMillAndAddedOnce)
{
    const TopoDS_Shape boss = cam3dparts::boss();
    FlowlineTool* tool = start(boss);
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(tool->addOrToggleFace(cam3dparts::bossTop(boss)));
    const auto op = tool->operation();

    // Without a cutter nothing runs.
    tool->onGenerateToolpath();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "No Tool Selected");
    EXPECT_EQ(requests[0].text, "Please select a tool before generating toolpath.");
    requests.clear();

    op->toolId = ball->id;
    tool->onOpenParameters();
    // The tool is deleted through the event loop after a successful run. The QPointer turns null
    // when that happens, which makes the end of its life visible without touching the dead object.
    const QPointer<FlowlineTool> alive(tool);
    tool->onGenerateToolpath();
    // Any box that came up is reported with its title and text, so a refused run explains itself
    // in the log before the count below fails.
    for (const auto& r : requests)
        ADD_FAILURE() << r.title.toStdString() << ": " << r.text.toStdString();
    ASSERT_EQ(canvas.getCamOperations().size(), 1u);
    // The canvas receives the very operation the tool was editing, not a copy, so op can be
    // examined below for the result.
    EXPECT_EQ(canvas.getCamOperations()[0], op);
    EXPECT_FALSE(op->isDirty);
    int feeds = 0;
    // The limits start inside out so that the first counted move replaces them. With no counted
    // move they would pass the bounds below unchanged; the exact feed count rules that out.
    double xMin = 1e9, xMax = -1e9, yMin = 1e9, yMax = -1e9;
    for (const cam::ToolpathMove& move : op->toolpath) {
        // Keeps only the feed moves at Z 0, the height of the boss top; rapids and feeds above or
        // below the face drop out.
        if (move.rapid || std::abs(move.position.z) > 1e-6)
            continue;
        ++feeds;
        xMin = std::min(xMin, move.position.x);
        xMax = std::max(xMax, move.position.x);
        yMin = std::min(yMin, move.position.y);
        yMax = std::max(yMax, move.position.y);
    }
    EXPECT_EQ(feeds, 82);
    // The boss top covers X 15 to 45 and Y 10 to 30. The cutter position has to stay on that
    // rectangle, without an overrun by the ball's 3 mm radius.
    EXPECT_GE(xMin, 15 - 1e-6);
    EXPECT_LE(xMax, 45 + 1e-6);
    EXPECT_GE(yMin, 10 - 1e-6);
    EXPECT_LE(yMax, 30 + 1e-6);
    QCoreApplication::processEvents();
    EXPECT_TRUE(alive.isNull());
}

TEST_F(FlowlineToolTest, CancelKeepsNothingAndAPanelRunRefusesTheRun)
{
    const TopoDS_Shape boss = cam3dparts::boss();
    FlowlineTool* tool = start(boss);
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(tool->addOrToggleFace(cam3dparts::bossTop(boss)));
    const auto op = tool->operation();
    op->toolId = ball->id;
    tool->onOpenParameters();
    // Hidden beforehand, so that finding it visible after the cancel proves the tool brought it
    // back.
    tool->operationDialog()->hide();

    // Cancel in the progress dialog: no box, nothing committed, the
    // parameters again.
    holdRuns();
    // The handler has to be in place before onGenerateToolpath, since that call stays in the modal
    // dialog until the run is over. Cancel is pressed while the run is still held and only then is
    // it released; in the other order the run could finish before the cancel reached it.
    whenProgressShows([this](QProgressDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Flowline - Generating Toolpath");
        EXPECT_EQ(dialog.labelText(), "Sampling trimmed CAD surfaces and building cutter paths...");
        pressCancel(dialog);
        release();
    });
    tool->onGenerateToolpath();
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(op->toolpath.empty());
    EXPECT_TRUE(op->isDirty);
    EXPECT_TRUE(canvas.getCamOperations().empty());
    EXPECT_TRUE(tool->operationDialog()->isVisible());
    EXPECT_EQ(canvas.getActiveTool(), tool);

    // A Toolpaths panel run held before its operation: the tool refuses.
    cam::setBackgroundGenerationHook({});
    {
        // The panel works on a clone, so nothing it computes can land in op and blur the
        // empty-toolpath check below. The constructor waits for the worker to count as active, and
        // the end of this block releases the run and waits for its thread.
        const cam3dtest::HeldPanelRun panel(op->clone(), canvas.getStock());
        ASSERT_GT(cam::ToolpathWorker::activeRunCount(), 0);
        tool->onGenerateToolpath();
    }
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Flowline");
    EXPECT_EQ(requests[0].text, "Toolpaths are being generated in the Toolpaths panel. Wait for that run to end "
                                "or stop it, then generate again.");
    EXPECT_TRUE(op->toolpath.empty());
    EXPECT_TRUE(canvas.getCamOperations().empty());
}

TEST_F(FlowlineToolTest, FaceChangesMarkAnEditedToolpathOutOfDate)
{
    const TopoDS_Shape box = filletedBox();
    addBody(box);
    const TopoDS_Face side = cam3dparts::faceThrough(box, 0, 15, 10);
    const TopoDS_Face top = cam3dparts::faceThrough(box, 20, 15, 20);
    struct Case {
        const char* name;
        std::function<void(FlowlineTool&)> change;
    };
    const Case cases[] = {
        {"toggle", [&top](FlowlineTool& t) { t.addOrToggleFace(top); }},
        {"tangent faces", [](FlowlineTool& t) { t.onSelectTangentFaces(); }},
        {"clear", [](FlowlineTool& t) { t.onClearSelection(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own operation, so a dirty mark left by one change cannot make the
        // next one pass.
        auto stored = std::make_shared<cam::FlowlineOperation>();
        stored->selectedFaces = {side};
        // A single move is enough to tell a toolpath that was marked out of date from one that was
        // thrown away.
        stored->toolpath.push_back(cam::ToolpathMove{});
        stored->isDirty = false;
        FlowlineTool tool(&canvas, stored);
        c.change(tool);
        EXPECT_TRUE(stored->isDirty);
        EXPECT_EQ(stored->toolpath.size(), 1u) << "kept for display";
    }
}

} // namespace
