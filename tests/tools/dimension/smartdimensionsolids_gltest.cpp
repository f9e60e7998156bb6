// The smart tool's picks on bodies in the real main window: edges commit at
// once, vertices snap, picks that do not fit the kind add nothing, and the
// bodies keep the tool's selection modes through undo and level switches.
#include "canvas/dimensionlabels.h"
#include "tests/tools/dimension/dimensionwindow.h"
#include "tools/dimension/smartdimensiontool.h"

namespace {

class SmartDimensionSolidsTest : public dimtest::DimensionWindowTest {};

TEST_F(SmartDimensionSolidsTest, EdgesAndVerticesOfABody)
{
    MainWindow window;
    ASSERT_NO_FATAL_FAILURE(showWindow(window));
    CanvasWidget* canvas = window.canvas();
    const ImportedSolidBody& body = addBox(canvas, 40, 20, 10);
    canvas->setCameraView(2);
    canvas->zoomToFit();
    QTest::qWait(50);

    ASSERT_NO_FATAL_FAILURE(startFromRibbon(window, "Horizontal", "<b>Horizontal Dimension Settings</b>"));
    EXPECT_EQ(activeModes(canvas, body), (std::vector<int>{1, 2}));
    // On the front top edge, away from its snap points; (10, 0, 10) would
    // share its pixel with the midpoint (0, 10, 0) in this view.
    const auto pickEdge = [&] {
        const std::size_t before = canvas->getEntities().size();
        clickAt(canvas, 13, 0, 10);
        ASSERT_FALSE(canvas->getCurrentSnap().snapped)
            << "no snap point near the click";
        ASSERT_EQ(canvas->getEntities().size(), before + 1) << "committed at once";
        const geom::Dimension* d = lastDimension(canvas);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->dimType, geom::Horizontal);
        EXPECT_NEAR(d->value, 40.0, 1e-9);
        const QPoint device = project(*canvas, 13, 0, 10);
        const gp_Pnt plane = canvas->intersectRayWithActivePlane(device.x(), device.y());
        EXPECT_NEAR(d->textPosition.x, plane.X(), 1e-6);
        EXPECT_NEAR(d->textPosition.y, plane.Y(), 1e-6);
        EXPECT_NEAR(d->textPosition.z, 0.0, 1e-9);
    };
    ASSERT_NO_FATAL_FAILURE(pickEdge());

    // Undo and a level switch rebuild the body's presentation.
    canvas->undo();
    EXPECT_TRUE(canvas->getEntities().empty());
    EXPECT_EQ(activeModes(canvas, body), (std::vector<int>{1, 2}));
    ASSERT_NO_FATAL_FAILURE(pickEdge());
    geom::LevelsManager::instance()->setLevelVisible(1, false);
    canvas->triggerUpdate();
    geom::LevelsManager::instance()->setLevelVisible(1, true);
    canvas->triggerUpdate();
    EXPECT_EQ(activeModes(canvas, body), (std::vector<int>{1, 2}));
    ASSERT_NO_FATAL_FAILURE(pickEdge());

    // A straight edge is no circle: nothing from an earlier dimension is reused.
    ASSERT_NO_FATAL_FAILURE(startFromRibbon(window, "Circular", "<b>Circular Dimension Settings</b>"));
    EXPECT_EQ(activeModes(canvas, body), (std::vector<int>{2}));
    const std::size_t count = canvas->getEntities().size();
    const int steps = canvas->getDocument()->getUndoStack()->count();
    clickAt(canvas, 13, 0, 10);
    EXPECT_EQ(canvas->getEntities().size(), count);
    EXPECT_EQ(canvas->getDocument()->getUndoStack()->count(), steps);
    EXPECT_EQ(dynamic_cast<SmartDimensionTool*>(canvas->getActiveTool())->step(), 0);

    ASSERT_NO_FATAL_FAILURE(startFromRibbon(window, "Point", "<b>Point Coordinates Settings</b>"));
    EXPECT_EQ(activeModes(canvas, body), (std::vector<int>{1}));
    clickAt(canvas, 40, 20, 10);
    ASSERT_TRUE(canvas->getCurrentSnap().snapped);
    clickAt(canvas, 70, -20, 0);
    ASSERT_EQ(canvas->getEntities().size(), count + 1);
    const geom::Dimension* d = lastDimension(canvas);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->dimType, geom::PointCoordinates);
    EXPECT_DOUBLE_EQ(d->value, 0.0);
    EXPECT_NEAR(d->p1.x, 40, 1e-9);
    EXPECT_NEAR(d->p1.y, 20, 1e-9);
    EXPECT_NEAR(d->p1.z, 10, 1e-9);
    EXPECT_EQ(canvas::dimensionLabelText(*d), "X:40.00\nY:20.00\nZ:10.00");

    QTest::keyClick(canvas, Qt::Key_Escape);
    EXPECT_EQ(canvas->getActiveToolType(), Tool_Select);
    EXPECT_EQ(activeModes(canvas, body), (std::vector<int>{0}));
}

} // namespace
