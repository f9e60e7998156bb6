// Every road that moves, copies or makes a body, started from the ribbon or
// the menus, on an imported elbow: a piece of a torus that the view's own
// sampling (a degree a step) would mesh again for seconds on the window's
// thread. Each body keeps or gets one display meshing and is drawn where it
// went.
#include "tests/app/solidtools.h"
#include "tests/tools/sketch/heldrun.h"

#include <QComboBox>
#include <QDialog>
#include <QMenuBar>
#include <QPointer>
#include <QTemporaryDir>

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <Bnd_Box.hxx>
#include <Prs3d_Drawer.hxx>

#include "canvas/displaymesh.h"
#include "tests/app/contourroad.h"
#include "tests/canvas/stepfixtures.h"
#include "tests/support/facemeshes.h"
#include "tools/edit/edittools.h"
#include "tools/edit/mirrortool.h"
#include "tools/edit/rotatetool.h"
#include "tools/edit/translatetool.h"

namespace {

using Meshes = std::vector<opencascade::handle<Poly_Triangulation>>;

class BodyMeshRoads : public solidroad::SolidToolsTest {
protected:
    void SetUp() override
    {
        SolidToolsTest::SetUp();
        registerEditTools();
        ASSERT_TRUE(folder.isValid());
        QObject::connect(canvas, &CanvasWidget::propertiesPanelRequested, canvas,
                         [this](QWidget* panel) { lastPanel = panel; });
    }

    // File > Import STEP/IGES... of a 20 degree piece of a torus about Z:
    // ring radius 40, tube radius 8, its tube's top at (39.39, 6.95, 8).
    void importElbow()
    {
        const QString file = folder.filePath("elbow.step");
        ASSERT_TRUE(stepfixtures::writeStep(file, BRepPrimAPI_MakeTorus(gp_Ax2(), 40, 8, M_PI / 9).Shape()));
        QAction* import = road::menuAction(window->menuBar(), {"File", "Import STEP/IGES..."});
        ASSERT_NE(import, nullptr);
        PromptLog prompts;
        prompts.choosePath(file);
        import->trigger();
        ASSERT_EQ(canvas->getImportedSolids().size(), 1u);
        ASSERT_NO_FATAL_FAILURE(topView());
        elbow = body(0).shape;
        elbowMeshes = facemeshes::meshes(elbow);
        ASSERT_EQ(facemeshes::nodeCounts(elbow), displayMeshing(elbow)) << "the import meshes once";
    }

    const ImportedSolidBody& body(std::size_t i) const { return canvas->getImportedSolids().at(i); }

    // The node counts of one display meshing of a bare copy of the shape.
    static std::vector<int> displayMeshing(const TopoDS_Shape& shape)
    {
        const TopoDS_Shape copy = BRepBuilderAPI_Copy(shape, true, false).Shape();
        canvas::meshForDisplay(copy);
        return facemeshes::nodeCounts(copy);
    }

    // Drawn from its shape's mesh as it is, with the presentation's own
    // meshing off.
    void expectShownFromItsMesh(std::size_t i)
    {
        const ImportedSolidBody& shown = body(i);
        ASSERT_FALSE(shown.aisShape.IsNull());
        EXPECT_TRUE(canvas->getAISContext()->IsDisplayed(shown.aisShape)) << i;
        EXPECT_FALSE(shown.aisShape->Attributes()->IsAutoTriangulation()) << i;
        EXPECT_TRUE(shown.aisShape->Shape().IsEqual(shown.shape)) << i;
    }
    // A rigid move or copy carries the elbow's own triangulations.
    void expectElbowMeshCarried(std::size_t i)
    {
        EXPECT_TRUE(facemeshes::meshes(body(i).shape) == elbowMeshes) << "body " << i << " was meshed again";
        EXPECT_EQ(facemeshes::nodeCounts(body(i).shape), displayMeshing(elbow)) << i;
        expectShownFromItsMesh(i);
    }

    QImage seen(const QString& name)
    {
        QTest::qWait(50);
        return dump(*canvas, "body_mesh_" + name);
    }
    // Whether a body's shading shows at the model point seen from above.
    bool shaded(const QImage& image, double x, double y, double z = 8)
    {
        return offBackground(image.pixel(project(*canvas, x, y, z))) > 40;
    }
    static void expectBox(const TopoDS_Shape& shape, double x0, double y0, double x1, double y1)
    {
        Bnd_Box box;
        BRepBndLib::AddOptimal(shape, box, false, false);
        double a, b, c, d, e, f;
        box.Get(a, b, c, d, e, f);
        EXPECT_NEAR(a, x0, 0.05);
        EXPECT_NEAR(b, y0, 0.05);
        EXPECT_NEAR(d, x1, 0.05);
        EXPECT_NEAR(e, y1, 0.05);
    }

    // A click on the shown panel's button with that text.
    void pressButton(const QString& text)
    {
        QAbstractButton* button = lastPanel ? road::childWithText<QAbstractButton>(lastPanel, text) : nullptr;
        ASSERT_NE(button, nullptr) << text.toStdString();
        button->click();
        QCoreApplication::processEvents();
    }
    void typeInto(ui::CalculatorDoubleSpinBox* field, const QString& text)
    {
        ASSERT_NE(field, nullptr);
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    void drag(double x0, double y0, double x1, double y1)
    {
        const QPoint from = widgetPoint(x0, y0, 0);
        const QPoint to = widgetPoint(x1, y1, 0);
        moveAt(x0, y0);
        QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, from);
        for (const QPoint& p : {(from + to) / 2, to}) {
            QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(canvas->mapToGlobal(p)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(canvas, &move);
        }
        QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, to);
    }
    // Modify > Mirror of the body under (x, y) across the vertical line x = 0.
    void mirrorAcrossYAxis(double x, double y, bool copy)
    {
        ASSERT_NO_FATAL_FAILURE(start("Modify", "Mirror", Tool_Mirror));
        clickAt(x, y, 8);
        ASSERT_NO_FATAL_FAILURE(pressButton("✔ Accept Selection"));
        clickAt(0, -20);
        ASSERT_NO_FATAL_FAILURE(pressButton("Vertical Axis (Lock X)"));
        clickAt(0.4, 30);
        auto* tool = dynamic_cast<MirrorTool*>(canvas->getActiveTool());
        ASSERT_NE(tool, nullptr);
        ASSERT_EQ(tool->step(), 4);
        if (copy) {
            ASSERT_NO_FATAL_FAILURE(pressButton("Mirror Copy"));
        }
        ASSERT_NO_FATAL_FAILURE(pressButton("✔ Finish"));
    }

    QTemporaryDir folder;
    QPointer<QWidget> lastPanel;
    TopoDS_Shape elbow;
    Meshes elbowMeshes;
};

// Modify > Translate: the body moved by typed deltas, then copied; both are
// drawn from the elbow's own mesh, and the copy preview meshes nothing.
TEST_F(BodyMeshRoads, TranslateMovesAndCopiesCarryTheMesh)
{
    ASSERT_NO_FATAL_FAILURE(importElbow());
    ASSERT_NO_FATAL_FAILURE(start("Modify", "Translate", Tool_Translate));
    auto* tool = dynamic_cast<TranslateTool*>(canvas->getActiveTool());
    ASSERT_NE(tool, nullptr);
    clickAt(39.39, 6.95, 8);
    ASSERT_EQ(tool->selectedSolidIndices(), std::vector<int>{0});
    ASSERT_NO_FATAL_FAILURE(typeInto(lastPanel->findChildren<ui::CalculatorDoubleSpinBox*>().value(0), "30"));
    ASSERT_EQ(tool->step(), 4);
    ASSERT_NO_FATAL_FAILURE(pressButton("✔ Finish"));
    ASSERT_EQ(canvas->getActiveToolType(), Tool_Select);
    expectBox(body(0).shape, 60.07, 0, 78, 16.42);
    expectElbowMeshCarried(0);
    const QImage moved = seen("translated");
    EXPECT_TRUE(shaded(moved, 69.39, 6.95));
    EXPECT_FALSE(shaded(moved, 39.39, 6.95));

    ASSERT_NO_FATAL_FAILURE(start("Modify", "Translate", Tool_Translate));
    tool = dynamic_cast<TranslateTool*>(canvas->getActiveTool());
    clickAt(69.39, 6.95, 8);
    ASSERT_EQ(tool->selectedSolidIndices(), std::vector<int>{0});
    ASSERT_NO_FATAL_FAILURE(typeInto(lastPanel->findChildren<ui::CalculatorDoubleSpinBox*>().value(1), "-40"));
    ASSERT_NO_FATAL_FAILURE(pressButton("Copy"));
    ASSERT_EQ(tool->solidCopyPreviews().size(), 1u);
    QCoreApplication::processEvents();
    EXPECT_TRUE(facemeshes::meshes(body(0).shape) == elbowMeshes) << "the preview meshed the body again";
    ASSERT_NO_FATAL_FAILURE(pressButton("✔ Finish"));
    ASSERT_EQ(canvas->getImportedSolids().size(), 2u);
    EXPECT_EQ(body(1).name, body(0).name + "_Copy1");
    expectBox(body(1).shape, 60.07, -40, 78, -23.58);
    expectElbowMeshCarried(0);
    expectElbowMeshCarried(1);
    const QImage copied = seen("translate_copy");
    EXPECT_TRUE(shaded(copied, 69.39, 6.95));
    EXPECT_TRUE(shaded(copied, 69.39, -33.05));
}

// Modify > Rotate by a drag of the handle: turned in place, then a turned
// copy; both carry the elbow's mesh.
TEST_F(BodyMeshRoads, RotateByDragCarriesTheMesh)
{
    ASSERT_NO_FATAL_FAILURE(importElbow());
    for (const bool copy : {false, true}) {
        SCOPED_TRACE(copy ? "copy" : "in place");
        ASSERT_NO_FATAL_FAILURE(start("Modify", "Rotate", Tool_Rotate));
        auto* tool = dynamic_cast<RotateTool*>(canvas->getActiveTool());
        ASSERT_NE(tool, nullptr);
        // In place the tube's top lies at 10 degrees, afterwards at 100.
        if (copy)
            clickAt(-6.95, 39.39, 8);
        else
            clickAt(39.39, 6.95, 8);
        ASSERT_NE(road::childWithText<QLabel>(lastPanel, "Selected: <b>0</b> 2D, <b>1</b> Solids"), nullptr);
        ASSERT_NO_FATAL_FAILURE(pressButton("✔ Accept Selection"));
        ASSERT_DOUBLE_EQ(tool->gizmoRadius(), 50);
        ASSERT_NO_FATAL_FAILURE(pressButton("Snap 15°"));
        drag(50, 0, 0, 50);
        ASSERT_EQ(tool->step(), 4);
        if (copy) {
            ASSERT_NO_FATAL_FAILURE(pressButton("Rotate Copy"));
        }
        ASSERT_NO_FATAL_FAILURE(pressButton("✔ Finish"));
        ASSERT_EQ(canvas->getActiveToolType(), Tool_Select);
    }
    ASSERT_EQ(canvas->getImportedSolids().size(), 2u);
    expectBox(body(0).shape, -16.42, 30.07, 0, 48);
    expectBox(body(1).shape, -48, -16.42, -30.07, 0);
    expectElbowMeshCarried(0);
    expectElbowMeshCarried(1);
    const QImage turned = seen("rotated");
    EXPECT_TRUE(shaded(turned, -6.95, 39.39));
    EXPECT_TRUE(shaded(turned, -39.39, -6.95));
    EXPECT_FALSE(shaded(turned, 39.39, 6.95));
}

// Modify > Mirror: the kernel drops the mesh of a mirrored face, so the
// mirrored body and its copy are meshed once, at the display values, aside.
TEST_F(BodyMeshRoads, MirrorMeshesTheMirroredBodyOnce)
{
    ASSERT_NO_FATAL_FAILURE(importElbow());
    ASSERT_NO_FATAL_FAILURE(mirrorAcrossYAxis(39.39, 6.95, false));
    expectBox(body(0).shape, -48, 0, -30.07, 16.42);
    ASSERT_NO_FATAL_FAILURE(mirrorAcrossYAxis(-39.39, 6.95, true));
    ASSERT_EQ(canvas->getImportedSolids().size(), 2u);
    expectBox(body(1).shape, 30.07, 0, 48, 16.42);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(facemeshes::nodeCounts(body(i).shape), displayMeshing(body(i).shape)) << i;
        expectShownFromItsMesh(i);
    }
    const QImage mirrored = seen("mirrored");
    EXPECT_TRUE(shaded(mirrored, -39.39, 6.95));
    EXPECT_TRUE(shaded(mirrored, 39.39, 6.95));
}

// Cancel on the meshing's progress dialog leaves the model, the undo
// history and the tool as they were.
TEST_F(BodyMeshRoads, ACancelledMirrorChangesNothing)
{
    ASSERT_NO_FATAL_FAILURE(importElbow());
    const int stepsBefore = steps();
    sketchtest::HeldRun held(true);
    ASSERT_NO_FATAL_FAILURE(mirrorAcrossYAxis(39.39, 6.95, false));
    EXPECT_TRUE(held.dialogSeen);
    EXPECT_GT(held.ticks, 0) << "the window stood still while the body was meshed";
    ASSERT_EQ(canvas->getImportedSolids().size(), 1u);
    EXPECT_TRUE(body(0).shape.IsSame(elbow));
    EXPECT_EQ(steps(), stepsBefore);
    auto* tool = dynamic_cast<MirrorTool*>(canvas->getActiveTool());
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->step(), 4);
    expectElbowMeshCarried(0);
}

// The whole-model moves: Modify > Move to Origin and Edit > Translate to
// Plane... keep the elbow's mesh through the move.
TEST_F(BodyMeshRoads, WholeModelMovesCarryTheMesh)
{
    ASSERT_NO_FATAL_FAILURE(importElbow());
    ASSERT_NO_FATAL_FAILURE(start("Modify", "Move to Origin", Tool_MoveToOrigin));
    clickAt(-20, -10);
    QCoreApplication::processEvents();
    expectBox(body(0).shape, 50.07, 10, 68, 26.42);
    expectElbowMeshCarried(0);
    const QImage moved = seen("moved_to_origin");
    EXPECT_TRUE(shaded(moved, 59.39, 16.95));
    EXPECT_FALSE(shaded(moved, 39.39, 6.95));

    // Right onto Top turns X into Z: the tube stands over x = 0.
    const CanvasWidget::PlaneDialogRunner previous = CanvasWidget::setPlaneDialogRunner([](QDialog& dialog) {
        dialog.findChild<QComboBox*>("sourcePlane")->setCurrentText("Right");
        dialog.findChild<QComboBox*>("destinationPlane")->setCurrentText("Top");
        return int(QDialog::Accepted);
    });
    QAction* turn = road::menuAction(window->menuBar(), {"Edit", "Translate to Plane..."});
    ASSERT_NE(turn, nullptr);
    turn->trigger();
    CanvasWidget::setPlaneDialogRunner(previous);
    QCoreApplication::processEvents();
    expectBox(body(0).shape, -8, 10, 8, 26.42);
    expectElbowMeshCarried(0);
    ASSERT_NO_FATAL_FAILURE(topView());
    const QImage turned = seen("turned_to_top");
    EXPECT_TRUE(shaded(turned, 0, 16.95, 60));
    EXPECT_FALSE(shaded(turned, 59.39, 16.95, 60));
}

// Solid > Extrude, Revolve and Sheet Surface on circles: each new body is
// meshed once, at the display values, while it is built.
TEST_F(BodyMeshRoads, NewSolidsAreShownFromOneDisplayMeshing)
{
    PromptLog prompts;
    ASSERT_NO_FATAL_FAILURE(topView());
    canvas->pushUndoState();
    for (const geom::Point& centre : {geom::Point(-40, -40, 0), geom::Point(60, 0, 0), geom::Point(-40, 40, 0)})
        canvas->addEntity(geom::Circle(centre, 8, geom::Point(0, 0, 1), geom::Point(1, 0, 0)));
    canvas->addEntity(geom::Line(geom::Point(0, -20, 0), geom::Point(0, 20, 0)));
    canvas->triggerUpdate();

    ASSERT_NO_FATAL_FAILURE(start("Solid", "Extrude", Tool_Extrude));
    clickAt(-32, -40);
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("\u2714 Apply Extrude")));

    // A 20 degree turn of the circle about the Y axis: a piece of a torus.
    ASSERT_NO_FATAL_FAILURE(start("Solid", "Revolve", Tool_Revolve));
    clickAt(68, 0);
    QTest::keyClick(canvas, Qt::Key_Return);
    clickAt(0, 10);
    ui::CalculatorDoubleSpinBox* angle = nullptr;
    for (auto* field : window->findChildren<ui::CalculatorDoubleSpinBox*>())
        if (field->isVisible() && field->minimum() <= -360.0 && field->maximum() >= 360.0)
            angle = field;
    ASSERT_NE(angle, nullptr);
    angle->setValue(20);
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("\u2714 Apply Revolve")));

    ASSERT_NO_FATAL_FAILURE(start("Solid", "Sheet Surface", Tool_SheetSurface));
    clickAt(-32, 40);
    ASSERT_NO_FATAL_FAILURE(press("Complete"));

    ASSERT_EQ(canvas->getImportedSolids().size(), 3u);
    const char* names[] = {"Extrusion", "Revolve", "Sheet Surface"};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(body(i).name, names[i]);
        EXPECT_EQ(facemeshes::nodeCounts(body(i).shape), displayMeshing(body(i).shape));
        expectShownFromItsMesh(i);
    }
    const QImage made = seen("new_solids");
    EXPECT_TRUE(shaded(made, -40, -40, 10));
    EXPECT_TRUE(shaded(made, 60, 0, 0));
    EXPECT_TRUE(shaded(made, -40, 40, 0));
    EXPECT_TRUE(prompts.requests.empty()) << prompts.requests.front().text.toStdString();
}

} // namespace
