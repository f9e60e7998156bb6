// Picking on the canvas in the real main window, every tool started from its
// ribbon button: a corner snapped on top of a plate, an edge copied once
// however often it is clicked, a contour refused on a chain that runs over
// a line twice, and a 3D chamfer pick that leaves nothing when cancelled.
#include <QPointer>
#include <QStatusBar>
#include <QUndoStack>

#include <gtest/gtest.h>

#include "app/mainwindow.h"
#include "cam/tools/contour3dtool.h"
#include "cam/tools/contourtool.h"
#include "tests/app/camtools3d.h"
#include "tests/cam/tools/cam3dparts.h"
#include "tests/support/ribbon.h"

namespace {

using road::childWithText;

class PickingRoadTest : public road3d::FaceToolsRoadTest {
protected:
    static void view(CanvasWidget* canvas, int which)
    {
        canvas->setCameraView(which);
        canvas->zoomToFit();
        QTest::qWait(100);
    }
    static void moveOnto(CanvasWidget* canvas, double x, double y, double z)
    {
        const QPoint device = project(*canvas, x, y, z);
        const double ratio = canvas->devicePixelRatioF();
        QTest::mouseMove(canvas, QPoint(static_cast<int>(device.x() / ratio), static_cast<int>(device.y() / ratio)));
        QTest::qWait(20);
    }
    static int linesOn3D(CanvasWidget* canvas)
    {
        int n = 0;
        for (const geom::Entity& entity : canvas->getEntities())
            if (const auto* line = std::get_if<geom::Line>(&entity); line && line->plane == "3D")
                ++n;
        return n;
    }
    static int steps(CanvasWidget* canvas) { return canvas->getDocument()->getUndoStack()->count(); }
    // The plate (0,0,-20)-(80,60,0) imported, the view set and the tool
    // started from its ribbon button.
    void plateAndTool(MainWindow& window, int which, const QString& category, const QString& button, ToolType type)
    {
        ASSERT_NO_FATAL_FAILURE(showWindow(window));
        ASSERT_NO_FATAL_FAILURE(importPart(window, cam3dparts::box(0, 0, -20, 80, 60, 0), "plate"));
        view(window.canvas(), which);
        ASSERT_TRUE(ribbon::clickButton(window, category, button));
        ASSERT_EQ(window.canvas()->getActiveToolType(), type);
    }
    // Drawing green (new entities) in the rectangle of the view.
    static int greenPixels(const QImage& image, const QRect& area)
    {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (image.rect().contains(x, y) && near(image.pixel(x, y), 0, 255, 0, 40))
                    ++n;
        return n;
    }
};

// A plate, top Z 0, bottom Z -20: seen from above its top and bottom
// corners share a pixel, and the rectangle must start on the top one.
TEST_F(PickingRoadTest, ARectangleFromThePlatesCornerLiesOnItsTop)
{
    MainWindow window;
    ASSERT_NO_FATAL_FAILURE(plateAndTool(window, 0, "Draw", "Rectangle", Tool_Rect));
    CanvasWidget* canvas = window.canvas();

    moveOnto(canvas, 80, 0, 0);
    const geom::SnapResult corner = canvas->getCurrentSnap();
    ASSERT_TRUE(corner.snapped);
    EXPECT_NEAR(corner.point.distanceTo3D(geom::Point(80, 0, 0)), 0.0, 1e-9)
        << corner.point.x << ", " << corner.point.y << ", " << corner.point.z;
    clickModel(canvas, 80, 0, 0);
    clickModel(canvas, 50, 25, 0);
    QPushButton* finish = childWithText<QPushButton>(&window, QStringLiteral("\u2714 Finish"));
    ASSERT_NE(finish, nullptr);
    finish->click();
    QTest::qWait(50);

    ASSERT_EQ(canvas->getEntities().size(), 4u);
    bool startsAtTheCorner = false;
    for (const geom::Entity& entity : canvas->getEntities()) {
        const auto& side = std::get<geom::Line>(entity);
        EXPECT_NEAR(side.start.z, 0.0, 1e-9);
        EXPECT_NEAR(side.end.z, 0.0, 1e-9);
        startsAtTheCorner = startsAtTheCorner || side.start.distanceTo3D(geom::Point(80, 0, 0)) < 1e-9;
    }
    EXPECT_TRUE(startsAtTheCorner);

    // Seen from the side above, its sides show green on the top face; under
    // the body nothing of them would.
    view(canvas, 2);
    const QImage iso = dump(*canvas, "picking_rectangle_on_top");
    ASSERT_FALSE(iso.isNull());
    EXPECT_TRUE(nearAround(iso, project(*canvas, 65, 25, 0), 0, 255, 0, 2));
    EXPECT_TRUE(nearAround(iso, project(*canvas, 50, 12.5, 0), 0, 255, 0, 2));
}

// Seven clicks on the four outer top edges: four entities, and the clicks on
// an edge copied before say so in the status bar.
TEST_F(PickingRoadTest, CurveOnEdgeCopiesAnEdgeOnceAndSaysSo)
{
    MainWindow window;
    ASSERT_NO_FATAL_FAILURE(plateAndTool(window, 2, "Modify", "Curve on Edge", Tool_CurveOnEdge));
    CanvasWidget* canvas = window.canvas();
    const int before = steps(canvas);
    const double edges[4][2] = {{40, 0}, {80, 30}, {40, 60}, {0, 30}};
    for (const auto& at : edges)
        clickModel(canvas, at[0], at[1], 0);
    ASSERT_EQ(canvas->getEntities().size(), 4u);
    for (int i = 0; i < 3; ++i) {
        window.statusBar()->clearMessage();
        clickModel(canvas, edges[i][0], edges[i][1], 0);
        EXPECT_EQ(canvas->getEntities().size(), 4u) << i;
        EXPECT_EQ(window.statusBar()->currentMessage().toStdString(),
                  "This edge is already in the drawing: nothing copied.")
            << i;
    }
    EXPECT_EQ(steps(canvas), before + 4);
}

// The rectangle drawn twice over itself: the contour's chain runs round it
// twice and is refused by name, and no operation is made.
TEST_F(PickingRoadTest, AContourOverADoubledChainIsRefused)
{
    MainWindow window;
    ASSERT_NO_FATAL_FAILURE(showWindow(window));
    CanvasWidget* canvas = window.canvas();
    for (int copy = 0; copy < 2; ++copy) {
        ASSERT_TRUE(ribbon::clickButton(window, "Draw", "Line"));
        ASSERT_NO_FATAL_FAILURE(drawRectangle(window));
    }
    ASSERT_EQ(canvas->getEntities().size(), 8u);
    ASSERT_TRUE(startFromRibbon(window, "Contour", false));
    QPointer<ContourTool> tool = dynamic_cast<ContourTool*>(canvas->getActiveTool());
    ASSERT_TRUE(tool);
    const double px = std::max(canvas->getWorldUnitsPerPixel(), 1e-3);
    clickAt(canvas, 10, 0.3 * px);
    ASSERT_EQ(tool->operation()->chains.size(), 1u);
    tool->chainingDialog()->okButton()->click();
    ASSERT_TRUE(tool->operationDialog()->isVisible());
    ASSERT_NO_FATAL_FAILURE(chooseLibraryCutter(tool->operationDialog(), libraryMill->id));
    requests.clear();
    childWithText<QPushButton>(tool->operationDialog(), "Generate Toolpath")->click();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title.toStdString(), "Toolpath generation stopped");
    EXPECT_EQ(requests[0].text.toStdString(),
              "Chain 1 runs over the same curve twice, the line from (0.000, 0.000, 0.000) to (50.000, 0.000, "
              "0.000) (elements 1 and 5). Delete the copy from the drawing and pick the chain again.");
    EXPECT_TRUE(canvas->getCamOperations().empty());
    EXPECT_TRUE(managerRows(window).isEmpty());
    EXPECT_TRUE(tool->operation()->toolpath.empty());
}

// The pocket rim picked in Chain mode, then Cancel and Cancel: no line, no
// undo step and no green outline stay behind.
TEST_F(PickingRoadTest, ACancelledThreeDChamferPickLeavesNothing)
{
    MainWindow window;
    ASSERT_NO_FATAL_FAILURE(showWindow(window));
    ASSERT_NO_FATAL_FAILURE(importPart(window, cam3dparts::pocketBlock(), "pocket-block"));
    CanvasWidget* canvas = window.canvas();
    view(canvas, 0);
    const int before = steps(canvas);
    ASSERT_TRUE(startFromRibbon(window, "3D Chamfer", false));
    QPointer<Contour3DTool> tool = dynamic_cast<Contour3DTool*>(canvas->getActiveTool());
    ASSERT_TRUE(tool);
    clickModel(canvas, 30, 10, 0);
    ASSERT_EQ(tool->operation()->chains.size(), 1u);
    ASSERT_EQ(linesOn3D(canvas), 8);

    tool->chainingDialog()->cancelButton()->click();
    ASSERT_TRUE(tool->operationDialog()->isVisible()) << "a chain is there to review";
    childWithText<QPushButton>(tool->operationDialog(), "Cancel")->click();
    QTest::qWait(100);
    EXPECT_TRUE(tool.isNull());
    EXPECT_TRUE(canvas->getEntities().empty());
    EXPECT_EQ(steps(canvas), before);
    EXPECT_FALSE(canvas->canRedo());
    EXPECT_TRUE(canvas->getCamOperations().empty());

    const QImage top = dump(*canvas, "picking_chamfer_cancelled");
    ASSERT_FALSE(top.isNull());
    const QRect rim = QRect(project(*canvas, 15, 10, 0), project(*canvas, 45, 30, 0)).normalized().adjusted(-4, -4, 4, 4);
    EXPECT_EQ(greenPixels(top, rim), 0);
}

} // namespace
