// The face-picking base through the Z-level tool, and the Z-level tool's
// own flow, on a canvas without a 3D view: faces come from the body shapes.
#include "cam/tools/zleveltool.h"

#include <cmath>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>

#include "cam/dialogs/camoperationdialog.h"
#include "cam/model/faceboundarychains.h"
#include "cam/panels/toolpathworker.h"
#include "tests/cam/tools/cam3dtoolfixture.h"
#include "tools/sketch/selecttool.h"

namespace {

using namespace cam3dtest;

// An 80 x 60 x 20 block with a boss of radius 15 and height 25 at its
// centre, the boss's foot filleted 3 mm and its top edge 2 mm.
struct FilletedBoss {
    // Stays null when the fillets cannot be built, so a test has to check it before using the
    // faces.
    TopoDS_Shape shape;
    // What is left of the boss's side between the two fillets, from Z 23 to 43.
    TopoDS_Face wall;
    // The rounding where the boss meets the block.
    TopoDS_Face foot;
    FilletedBoss()
    {
        // The block's top is at Z 20 and the boss stands on it, so the boss ends at Z 45. The fuse
        // turns the two into one solid with a circular edge at each of these heights.
        const TopoDS_Shape fused =
            BRepAlgoAPI_Fuse(BRepPrimAPI_MakeBox(80, 60, 20).Shape(),
                             BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(40, 30, 20), gp::DZ()), 15, 25).Shape())
                .Shape();
        BRepFilletAPI_MakeFillet fillet(fused);
        // The explorer meets an edge once for each face that shares it, so a circle can be added
        // twice. The radius depends only on the edge's height, so a repeat brings the same value.
        for (TopExp_Explorer ex(fused, TopAbs_EDGE); ex.More(); ex.Next()) {
            BRepAdaptor_Curve curve(TopoDS::Edge(ex.Current()));
            // Only the two circles of the boss pass: the block's edges and the cylinder's seam are
            // straight. The circle at Z 20 gets 3 mm, the one at Z 45 gets 2 mm.
            if (curve.GetType() == GeomAbs_Circle && std::abs(curve.Circle().Radius() - 15) < 1e-6)
                fillet.Add(std::abs(curve.Circle().Location().Z() - 20) < 1e-6 ? 3.0 : 2.0,
                           TopoDS::Edge(ex.Current()));
        }
        fillet.Build();
        if (!fillet.IsDone())
            return;
        shape = fillet.Shape();
        // The faces are searched in the finished shape, because the fillets trim the old ones and
        // those no longer belong to the body.
        for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next()) {
            const TopoDS_Face face = TopoDS::Face(ex.Current());
            BRepAdaptor_Surface surface(face);
            if (surface.GetType() == GeomAbs_Cylinder && std::abs(surface.Cylinder().Radius() - 15) < 1e-6)
                wall = face;
            // A fillet along a circle is a torus whose centre lies one fillet radius from the
            // edge's plane: 20 + 3 = 23 at the foot, 45 - 2 = 43 at the top. The height therefore
            // tells the two apart.
            if (surface.GetType() == GeomAbs_Torus && std::abs(surface.Torus().Location().Z() - 23) < 1e-6)
                foot = face;
        }
    }
};

// The field a form of the dialog labels `label`.
template <typename Field>
Field* labelledField(QWidget& dialog, const QString& label)
{
    // The label's text has to match exactly. A buddy of another type is passed over, so the result
    // is null both for an unknown label and for a field of the wrong kind.
    for (QLabel* candidate : dialog.findChildren<QLabel*>())
        if (candidate->text() == label)
            if (auto* field = qobject_cast<Field*>(candidate->buddy()))
                return field;
    return nullptr;
}

// Adds ways to start the Z-level tool, to open its parameters on a picked face and to hand it a
// key. Bodies have to be added before the tool starts, because it takes its target solid then.
class ZLevelToolTest : public Cam3DToolTest {
protected:
    ZLevelTool* start()
    {
        canvas.setTool(Tool_ZLevel);
        ZLevelTool* tool = active<ZLevelTool>();
        EXPECT_NE(tool, nullptr);
        return tool;
    }

    // The tool on the boss with one face picked and its parameters open.
    ZLevelTool* parametersOnTheBoss(TopoDS_Face (*face)(const TopoDS_Shape&))
    {
        const TopoDS_Shape boss = cam3dparts::boss();
        addBody(boss);
        ZLevelTool* tool = start();
        if (!tool)
            return nullptr;
        // `face` finds its face on the same shape that became the body, which is why the caller
        // passes the finder and not a finished face.
        tool->addOrToggleFace(face(boss));
        tool->onOpenParameters();
        EXPECT_NE(tool->operationDialog(), nullptr);
        // Null stands for a missing tool and for a missing dialog alike, so one assertion in the
        // test covers both.
        return tool->operationDialog() ? tool : nullptr;
    }

    static void key(ToolBase& tool, int code)
    {
        QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier);
        // Calls the handler directly, past the canvas and its keyboard focus. The tool therefore
        // gets the key even while a dialog is open.
        tool.keyPressEvent(&event);
    }
};

TEST_F(ZLevelToolTest, PickedFacesGiveChainsHeightsAndToggleOff)
{
    const TopoDS_Shape boss = cam3dparts::boss();
    addBody(boss);
    ZLevelTool* tool = start();
    ASSERT_TRUE(tool);
    EXPECT_TRUE(tool->targetSolid().IsSame(boss));
    EXPECT_EQ(tool->targetSolidIndex(), 0);
    // The mode asked for while faces are picked. The last test finds it set to 0 once the tool has
    // ended.
    EXPECT_EQ(tool->solidSelectionModes(), std::vector<int>{4});

    const TopoDS_Face plateTop = cam3dparts::bossPlateTop(boss);
    ASSERT_TRUE(tool->addOrToggleFace(plateTop));
    std::vector<geom::GeometryChain> chains;
    std::vector<geom::Entity> entities;
    tool->extractChainsFromSelectedFaces(chains, entities);
    ASSERT_EQ(chains.size(), 2u);
    EXPECT_EQ(chains[0].elements.size(), 16u);
    EXPECT_TRUE(chains[0].isClosed);
    // The plate's outer outline comes first and the one around the boss second. Both areas are
    // positive, so the inner outline is known by its place in the list and not by its sign.
    EXPECT_NEAR(cam::chainAreaXY(chains[0]), 2400, 1e-6);
    EXPECT_NEAR(cam::chainAreaXY(chains[1]), 600, 1e-6);
    EXPECT_EQ(entities.size(), 32u);

    // Both start at a value that is not expected, so an output left untouched would show.
    double depth = 5, top = 5;
    tool->calculateDepthAndStockTop(depth, top);
    EXPECT_NEAR(depth, -10.0, 1e-6);
    EXPECT_NEAR(top, 0.0, 1e-6);
    EXPECT_NEAR(tool->operation()->depth, -10.0, 1e-6) << "the operation follows the pick";

    // A face of a second body joins the list; the tool's target stays, the
    // operation's follows the last reference.
    const TopoDS_Shape plate = cam3dparts::holedPlate();
    addBody(plate);
    tool->addOrToggleFace(cam3dparts::holedPlateTop(plate));
    EXPECT_EQ(tool->selectedFaces().size(), 2u);
    EXPECT_TRUE(tool->targetSolid().IsSame(boss));
    ASSERT_EQ(tool->operation()->selectedFaceIndices.size(), 2u);
    // A reference is a body index followed by a face position. The second body has index 1, and
    // the operation's target moves there while the tool's stays on the boss.
    EXPECT_EQ(tool->operation()->selectedFaceIndices[1].first, 1);
    EXPECT_EQ(tool->operation()->targetSolidIndex, 1);
    // Picked a second time, the plate's face leaves the list again, so that only the boss's face
    // is left for the checks below.
    tool->addOrToggleFace(cam3dparts::holedPlateTop(plate));

    EXPECT_FALSE(tool->addOrToggleFace(TopoDS_Face()));
    // True means that the face was accepted, not that it is now selected: this call takes it off
    // the list.
    EXPECT_TRUE(tool->addOrToggleFace(plateTop));
    EXPECT_TRUE(tool->selectedFaces().empty()) << "the same face twice leaves none";
    EXPECT_TRUE(tool->operation()->selectedFaces.empty());
    EXPECT_TRUE(tool->operation()->selectedFaceIndices.empty());
    EXPECT_TRUE(tool->faceHighlight().IsNull());
}

TEST_F(ZLevelToolTest, SafeHeightsRiseOverTheTargetTopOnlyWhenReached)
{
    struct Case {
        double top, retract, clearance;
    };
    // A top of 12 lies above the retract height of 10, so the heights rise to 12 + 5 = 17 and 12 +
    // 25 = 37. A top of 5 stays below it and both heights are kept.
    for (const Case& c : {Case{12, 17, 37}, Case{5, 10, 15}}) {
        // The tool of the previous round is ended before its body is taken away, and the next one
        // then finds only the new block.
        canvas.setTool(Tool_Select);
        canvas.clearImportedSolids();
        const TopoDS_Shape block = cam3dparts::box(0, 0, c.top - 10, 20, 20, c.top);
        addBody(block);
        ZLevelTool* tool = start();
        ASSERT_TRUE(tool);
        // Set before the pick, because picking the face is what compares the heights with the
        // target's top.
        tool->operation()->retractHeight = 10;
        tool->operation()->clearanceHeight = 15;
        tool->addOrToggleFace(cam3dparts::faceThrough(block, 10, 10, c.top));
        EXPECT_NEAR(tool->operation()->retractHeight, c.retract, 1e-6) << "top " << c.top;
        EXPECT_NEAR(tool->operation()->clearanceHeight, c.clearance, 1e-6) << "top " << c.top;
    }
}

TEST_F(ZLevelToolTest, TheWorkpiecePartWinsAndWithoutBodiesTheImportedShapeIsTheTarget)
{
    const TopoDS_Shape plate = cam3dparts::holedPlate();
    const TopoDS_Shape boss = cam3dparts::boss();
    addBody(plate);
    addBody(boss);
    // Names the second body as the part. The boss is then the target although the plate comes
    // first in the list.
    setPart(1);
    {
        ZLevelTool* tool = start();
        ASSERT_TRUE(tool);
        EXPECT_TRUE(tool->targetSolid().IsSame(boss));
        EXPECT_EQ(tool->targetSolidIndex(), 1);
        EXPECT_TRUE(tool->operation()->targetShape.IsSame(boss));
    }
    canvas.setTool(Tool_Select);
    // The part named above is one of the bodies removed next, so the workpiece is reset along with
    // them.
    canvas.setWorkpiece(cam::WorkpieceManager());
    canvas.clearImportedSolids();
    canvas.setNativeImportedShape(plate);
    ZLevelTool* tool = start();
    ASSERT_TRUE(tool);
    EXPECT_TRUE(tool->targetSolid().IsSame(plate));
    // The imported shape is not in the list of bodies, and -1 says that it has no index there.
    EXPECT_EQ(tool->targetSolidIndex(), -1);
}

TEST_F(ZLevelToolTest, GuidanceOpensCentredBelowTheTopThenWhereItWasDragged)
{
    addBody(cam3dparts::boss());
    // The dialog is placed in screen coordinates taken from the canvas and is checked for being
    // visible, so here the canvas has to be on screen.
    canvas.show();
    ZLevelTool* tool = start();
    ASSERT_TRUE(tool);
    QDialog* dialog = tool->guidanceDialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->windowFlags() & Qt::FramelessWindowHint);
    const QPoint corner = canvas.mapToGlobal(QPoint(0, 0));
    const QPoint centred(corner.x() + (canvas.width() - dialog->width()) / 2, corner.y() + 25);
    EXPECT_EQ(dialog->pos(), centred);
    EXPECT_EQ(tool->guidanceLabel()->text(),
              "<b>Z-Level Profile</b>: Click Steep Wall Face(s) or 'Full Solid' (30°-90° default range)");

    // A drag on the label moves the dialog; the next tool opens there.
    const auto send = [](QWidget* target, QEvent::Type type, const QPoint& global, Qt::MouseButtons buttons) {
        // Only the global position changes between events; the local one stays at (2, 2), so the
        // drag has to be worked out from global coordinates. As in Qt's own events, a move names
        // no button that caused it and reports the held one in `buttons`.
        QMouseEvent event(type, QPointF(2, 2), QPointF(global),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    };
    // Taken 5 px inside the dialog. The grabbed point keeps its place under the pointer, so a
    // pointer shift of (-40, 60) moves the dialog by exactly that much.
    const QPoint grab = dialog->pos() + QPoint(5, 5);
    // The press goes to the label because the label covers much of the dialog: a drag begun there
    // has to move the whole window.
    send(tool->guidanceLabel(), QEvent::MouseButtonPress, grab, Qt::LeftButton);
    send(dialog, QEvent::MouseMove, grab + QPoint(-40, 60), Qt::LeftButton);
    send(dialog, QEvent::MouseButtonRelease, grab + QPoint(-40, 60), Qt::NoButton);
    const QPoint dragged = centred + QPoint(-40, 60);
    EXPECT_EQ(dialog->pos(), dragged);

    canvas.setTool(Tool_Select);
    tool = start();
    ASSERT_TRUE(tool && tool->guidanceDialog());
    EXPECT_EQ(tool->guidanceDialog()->pos(), dragged);

    // Dragged onto the screen origin it counts as never placed.
    dialog = tool->guidanceDialog();
    // Pressed exactly at the dialog's corner, so the offset is zero and a move to (0, 0) puts the
    // corner there.
    send(dialog, QEvent::MouseButtonPress, dragged, Qt::LeftButton);
    send(dialog, QEvent::MouseMove, QPoint(0, 0), Qt::LeftButton);
    send(dialog, QEvent::MouseButtonRelease, QPoint(0, 0), Qt::NoButton);
    EXPECT_EQ(dialog->pos(), QPoint(0, 0));
    canvas.setTool(Tool_Select);
    tool = start();
    ASSERT_TRUE(tool && tool->guidanceDialog());
    // (0, 0) doubles as the mark for no stored position, so the next tool is centred again. The
    // width is read from the new dialog, because the centring depends on its own size.
    EXPECT_EQ(tool->guidanceDialog()->pos(),
              QPoint(corner.x() + (canvas.width() - tool->guidanceDialog()->width()) / 2, corner.y() + 25));
}

TEST_F(ZLevelToolTest, AFlatFaceIsRefusedByTheGeneratorAndTheOperationStaysEmptyAndDirty)
{
    const TopoDS_Shape boss = cam3dparts::boss();
    addBody(boss);
    ZLevelTool* tool = start();
    ASSERT_TRUE(tool);
    const std::shared_ptr<cam::ZLevelProfileOperation> op = tool->operation();
    op->toolpath.resize(2);
    op->isDirty = false;
    // Stands for a toolpath made by an engine of some version. The face change has to reset it to
    // 0 together with the moves, or the empty operation would still claim a result.
    op->zLevelEngineVersion = 3;
    tool->addOrToggleFace(cam3dparts::bossTop(boss));
    EXPECT_TRUE(op->toolpath.empty()) << "a face change clears the toolpath at once";
    EXPECT_TRUE(op->isDirty);
    EXPECT_EQ(op->zLevelEngineVersion, 0);
    EXPECT_EQ(tool->guidanceLabel()->text(),
              "<b>Z-Level Profile</b> | Steep Walls: <b style='color:#38bdf8;'>1 Face(s)</b> (Cutter: Select a tool)");

    // No cutter first.
    tool->onGenerateToolpath();
    // The picked face is flat and would be refused as well, but the missing cutter is reported
    // first.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Z-Level Profile");
    EXPECT_EQ(requests[0].text, "Select a flat, ball or bull-nose end mill from the tool library.");

    op->toolId = endMill6->id;
    tool->onGenerateToolpath();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].title, "Z-Level Profile");
    // A horizontal face has a slope of 0 degrees and the default range starts at 30. The whole
    // text is compared because it tells the user which setting to change.
    EXPECT_EQ(requests[1].text.toStdString(),
              "Selected Z-Level face slope is 0.000000 degrees, below the 30.000000 degree limit. Lower the Steep "
              "Wall Angle Limit for this face.");
    EXPECT_EQ(tool->operation(), op);
    EXPECT_TRUE(op->toolpath.empty());
    EXPECT_TRUE(op->isDirty);
    EXPECT_EQ(op->zLevelEngineVersion, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(canvas.getActiveTool(), tool) << "a failure keeps the tool";
    EXPECT_TRUE(canvas.getCamOperations().empty());
}

// Without a cutter, or with a face the generator refuses, the warning is
// followed by the parameters as they were left.
TEST_F(ZLevelToolTest, ARefusedRunBringsBackTheParameters)
{
    ZLevelTool* tool = parametersOnTheBoss(cam3dparts::bossTop);
    ASSERT_TRUE(tool);
    const std::shared_ptr<cam::ZLevelProfileOperation> op = tool->operation();
    cam::CamOperationDialog* dialog = tool->operationDialog();
    const struct {
        const char* name;
        // An empty id takes the run to the cutter's refusal. With a cutter set, the same flat face
        // takes it on to the generator's.
        QString toolId;
    } runs[] = {{"no cutter", QString()}, {"a flat face", endMill6->id}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        op->toolId = run.toolId;
        // Hidden by the test, since the bare signal may leave it open. Being visible afterwards
        // then shows that the tool reopened it.
        dialog->hide();
        const std::size_t before = requests.size();
        emit dialog->generateToolpathRequested();
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.back().title, "Z-Level Profile");
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_FALSE(tool->guidanceDialog()->isVisible());
        EXPECT_EQ(op->toolId, run.toolId);
        QCoreApplication::processEvents();
        EXPECT_EQ(canvas.getActiveTool(), tool);
    }
}

// A Top to Bottom range that misses the part is refused before any run,
// naming both ranges; a range that reaches the part, or one the generator
// refuses, keeps the generator's word. Each refusal leaves the parameters
// on screen as typed, and the picks.
TEST_F(ZLevelToolTest, HeightsOutsideThePartAreRefusedBeforeGeneratingAndKeepTheParameters)
{
    ZLevelTool* tool = parametersOnTheBoss(cam3dparts::bossWallX15);
    ASSERT_TRUE(tool);
    const std::shared_ptr<cam::ZLevelProfileOperation> op = tool->operation();
    op->toolId = endMill6->id;
    cam::CamOperationDialog* dialog = tool->operationDialog();
    auto* top = labelledField<QDoubleSpinBox>(*dialog, "Top tool-tip Z:");
    auto* bottom = labelledField<QDoubleSpinBox>(*dialog, "Bottom tool-tip Z:");
    ASSERT_TRUE(top && bottom);

    const std::string advice = " Set the Top and Bottom tool-tip Z within the part.";
    // The part spans Z -20 to 0. A range lies above it when its bottom is over 0, as 0.125 is, and
    // below it when its top is under -20, as -20.001 is. A range from 5 to 0 touches the part's
    // top and so counts as reaching it.
    const struct {
        double top, bottom;
        std::string text; // empty: not the range refusal
    } cases[] = {
        {200, 190, "Z-Level: Top 200 / Bottom 190 lies above the part (Z -20 to 0)." + advice},
        {0.25, 0.125, "Z-Level: Top 0.25 / Bottom 0.125 lies above the part (Z -20 to 0)." + advice},
        {-25.5, -40, "Z-Level: Top -25.5 / Bottom -40 lies below the part (Z -20 to 0)." + advice},
        {-20.001, -21, "Z-Level: Top -20.001 / Bottom -21 lies below the part (Z -20 to 0)." + advice},
        // Inverted: the generator's own word.
        {2, 8, "Z-Level depths, allowances or steep-angle parameters are invalid."},
        // Only the boss top is reached: a run, which finds no wall to cut.
        {5, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "Top " << c.top << " / Bottom " << c.bottom);
        // The fields are set, not the operation, so the case also covers the way of a typed value
        // into the operation. A value the field rounded or clamped would fail the comparison
        // below.
        top->setValue(c.top);
        bottom->setValue(c.bottom);
        const std::size_t before = requests.size();
        // Called in place of emitting the signal, because the typed heights have to be taken over
        // into the operation before the run starts.
        dialog->onGenerate();
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.back().title, "Z-Level Profile");
        const std::string text = requests.back().text.toStdString();
        // Without a fixed text the case only demands that some other refusal came, so the range
        // check must have let the heights through.
        if (c.text.empty())
            EXPECT_EQ(text.find("Z-Level: Top"), std::string::npos) << text;
        else
            EXPECT_EQ(text, c.text);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_FALSE(tool->guidanceDialog()->isVisible());
        EXPECT_DOUBLE_EQ(top->value(), c.top);
        EXPECT_DOUBLE_EQ(bottom->value(), c.bottom);
        // The heights are kept as typed even when refused, and are not pulled back into the part's
        // range.
        EXPECT_DOUBLE_EQ(op->topOfStock, c.top);
        EXPECT_DOUBLE_EQ(op->depth, c.bottom);
        EXPECT_EQ(op->toolId, endMill6->id);
        ASSERT_EQ(tool->selectedFaces().size(), 1u);
        EXPECT_EQ(op->selectedFaces.size(), 1u);
        EXPECT_TRUE(op->toolpath.empty());
        EXPECT_TRUE(op->isDirty);
        QCoreApplication::processEvents();
        EXPECT_EQ(canvas.getActiveTool(), tool);
        EXPECT_TRUE(canvas.getCamOperations().empty());
    }
}

// The kernel cannot grow this filleted boss by the ball's radius: the
// refusal keeps the parameters, the cutter and the picked wall.
TEST_F(ZLevelToolTest, AnOffsetTheKernelCannotBuildKeepsTheParametersAndThePicks)
{
    const FilletedBoss part;
    // Fatal, because a failed fillet leaves null faces, and the test would then fail at the picks
    // for another reason.
    ASSERT_FALSE(part.shape.IsNull());
    addBody(part.shape);
    // The ball's radius is 3 mm, as large as the foot's rounding. Growing the part by 3 mm shrinks
    // that hollow rounding to nothing.
    const auto ball = addCutter(cam::ToolType::BallMill, "Ball Mill D6", 6);
    ball->fluteLength = 25;
    ball->overallLength = 50;
    ball->shankDiameter = 6;
    ZLevelTool* tool = start();
    ASSERT_TRUE(tool);
    const std::shared_ptr<cam::ZLevelProfileOperation> op = tool->operation();
    ASSERT_TRUE(tool->addOrToggleFace(part.wall));
    // Both faces are needed on the list: the wall is what is to be cut, and the foot continues it
    // into the rounding.
    ASSERT_TRUE(tool->addOrToggleFace(part.foot));
    op->toolId = ball->id;
    tool->onOpenParameters();
    cam::CamOperationDialog* dialog = tool->operationDialog();
    ASSERT_TRUE(dialog);
    dialog->onGenerate();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].text, "Z-Level 3D cutter offset failed; no toolpath was generated.");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(op->toolId, ball->id);
    // The failure comes late, inside the generator, and still leaves both picks on the tool and
    // both references on the operation.
    EXPECT_EQ(tool->selectedFaces().size(), 2u);
    EXPECT_EQ(op->selectedFaceIndices.size(), 2u);
    // The bar, should the user go back to it, names the cutter chosen.
    EXPECT_EQ(tool->guidanceLabel()->text(),
              "<b>Z-Level Profile</b> | Steep Walls: <b style='color:#38bdf8;'>2 Face(s)</b> (Cutter: Ball Mill D6)");
    QCoreApplication::processEvents();
    EXPECT_EQ(canvas.getActiveTool(), tool);
}

TEST_F(ZLevelToolTest, TheWallGeneratesBehindTheProgressDialogAndIsAddedOnce)
{
    const TopoDS_Shape boss = cam3dparts::boss();
    addBody(boss);
    ZLevelTool* tool = start();
    ASSERT_TRUE(tool);
    const std::shared_ptr<cam::ZLevelProfileOperation> op = tool->operation();
    tool->addOrToggleFace(cam3dparts::bossWallX15(boss));
    EXPECT_NEAR(op->depth, -10.0, 1e-6);
    EXPECT_NEAR(op->topOfStock, 0.0, 1e-6);
    ASSERT_EQ(op->selectedFaceIndices.size(), 1u);
    EXPECT_EQ(op->selectedFaceIndices[0].first, 0);
    op->toolId = endMill6->id;

    QString title, label;
    // Set before the key is sent, because the run is over when the key handler returns and the
    // progress dialog is gone by then.
    whenProgressShows([&](QProgressDialog& dialog) {
        title = dialog.windowTitle();
        label = dialog.labelText();
    });
    tool->onOpenParameters();
    ASSERT_TRUE(tool->operationDialog());
    EXPECT_TRUE(tool->operationDialog()->isVisible());
    EXPECT_FALSE(tool->guidanceDialog()->isVisible());
    QPointer<ZLevelTool> guard(tool);
    // Return starts the generation without the dialog's button, and the parameters being open does
    // not stand in its way.
    key(*tool, Qt::Key_Return);
    // The conditional keeps the message from reading the first box of an empty list, which is the
    // case when the check passes.
    EXPECT_TRUE(requests.empty()) << (requests.empty() ? "" : requests[0].text.toStdString());
    EXPECT_EQ(title, "Z-Level Profile");
    EXPECT_EQ(label, "Calculating Z-Level cutter paths and checking clearance...");
    ASSERT_EQ(canvas.getCamOperations().size(), 1u);
    EXPECT_EQ(canvas.getCamOperations()[0], op);
    EXPECT_FALSE(op->isDirty);
    const Range feeds = feedRange(*op);
    // The lowest feed reaches the depth of -10 and the highest runs half a millimetre under the
    // top at 0. The smallest x is the wall's 15 less the cutter's radius of 3.
    EXPECT_NEAR(feeds.zMin, -10.0, 1e-3);
    EXPECT_NEAR(feeds.zMax, -0.5, 1e-3);
    EXPECT_NEAR(feeds.xMin, 12.0, 1e-3);
    EXPECT_NEAR(feeds.xMax, 16.95, 1e-2);
    // Read before events are run. The tool still exists here, but it ends with the events below,
    // and `tool` must not be used after that.
    EXPECT_FALSE(tool->operationDialog()->isVisible());
    QCoreApplication::processEvents();
    EXPECT_TRUE(guard.isNull());
    EXPECT_NE(active<SelectTool>(), nullptr);

    // Edited and generated again: changed in place, not added again.
    auto edit = std::make_unique<ZLevelTool>(&canvas, op);
    // Kept because release() empties `edit`, while the tool is still needed after the canvas has
    // it.
    ZLevelTool* editing = edit.get();
    canvas.setActiveTool(edit.release());
    // The new tool gets its face from the operation, without a pick, so the generation can be
    // repeated at once.
    EXPECT_EQ(editing->selectedFaces().size(), 1u);
    // A changed step makes the second run a real recalculation of the same operation.
    op->stepDown = 5.0;
    editing->onGenerateToolpath();
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(canvas.getCamOperations().size(), 1u);
    EXPECT_FALSE(op->isDirty);
}

TEST_F(ZLevelToolTest, ACancelledRunCommitsNothingAndReopensTheParameters)
{
    const TopoDS_Shape boss = cam3dparts::boss();
    addBody(boss);
    ZLevelTool* tool = start();
    ASSERT_TRUE(tool);
    tool->addOrToggleFace(cam3dparts::bossWallX15(boss));
    const std::shared_ptr<cam::ZLevelProfileOperation> op = tool->operation();
    op->toolId = endMill6->id;
    tool->onOpenParameters();
    holdRuns();
    whenProgressShows([this](QProgressDialog& dialog) {
        // The run is held until Cancel has been pressed, so it cannot finish and commit first.
        pressCancel(dialog);
        release();
    });
    emit tool->operationDialog()->generateToolpathRequested();
    EXPECT_TRUE(requests.empty()) << "a cancel shows no box";
    EXPECT_TRUE(op->toolpath.empty());
    EXPECT_TRUE(op->isDirty);
    EXPECT_TRUE(canvas.getCamOperations().empty());
    EXPECT_TRUE(tool->operationDialog()->isVisible());
    QCoreApplication::processEvents();
    // Checked after the queued events, as a successful run ends the tool through them and a
    // cancelled one must not.
    EXPECT_EQ(canvas.getActiveTool(), tool);
}

TEST_F(ZLevelToolTest, EscapeHidesTheDialogsAndEndsTheTool)
{
    const TopoDS_Shape boss = cam3dparts::boss();
    addBody(boss);
    ZLevelTool* tool = start();
    ASSERT_TRUE(tool);
    tool->addOrToggleFace(cam3dparts::bossWallX15(boss));
    QPointer<ZLevelTool> guard(tool);
    key(*tool, Qt::Key_Escape);
    // The dialogs vanish within the key handler, while the tool itself lives on until events are
    // run. That gap lets the selection mode be read from it below.
    EXPECT_FALSE(tool->guidanceDialog()->isVisible());
    EXPECT_EQ(tool->solidSelectionModes(), std::vector<int>{0});
    QCoreApplication::processEvents();
    EXPECT_TRUE(guard.isNull());
    EXPECT_NE(active<SelectTool>(), nullptr);
    // Escape drops the new operation together with the tool, even though a face had been picked.
    EXPECT_TRUE(canvas.getCamOperations().empty());
}

} // namespace
