// The drawing tools in the real main window: every shape drawn with moves
// and clicks on the 3D view after a click on its ribbon button, finished
// from its panel, and seen on screen.
#include "app/mainwindow.h"

#include <QAction>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QUndoStack>

#include <V3d_View.hxx>

#include <gtest/gtest.h>

#include <algorithm>

#include "canvas/canvaswidget.h"
#include "tests/support/glcanvas.h"
#include "tests/support/ribbon.h"
#include "tools/sketch/sketchtools.h"

namespace {

// Tests give positions in millimetres, which are projected through the current view into pixels.
// The view must therefore be fixed before the first click, and fixed again after each change of
// camera.
class SketchShapesTest : public gltest::GlCanvasTest {
protected:
    void SetUp() override
    {
        GlCanvasTest::SetUp();
        registerSketchTools();
        window = std::make_unique<MainWindow>();
        window->showMaximized();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        canvas = window->canvas();
        // The view handle stays null until the canvas has set up its viewer, which happens some
        // time after the window is shown. Every later helper projects through this view.
        waitFor([this] { return !canvas->getAISView().IsNull(); });
        ASSERT_FALSE(canvas->getAISView().IsNull());
        QTest::qWait(200);
    }
    // A fixed view at 4 pixels per millimetre around the origin.
    void fixView(V3d_TypeOfOrientation orientation)
    {
        const opencascade::handle<V3d_View> view = canvas->getAISView();
        view->SetProj(orientation, false);
        view->SetAt(0, 0, 0);
        // With a shorter side of 800 pixels the factor is 5 and those pixels cover 200 mm, which
        // gives the 0.25 mm per pixel checked below. Dividing by the side keeps this the same for
        // any window size.
        view->SetScale(4000.0 / std::min(canvas->width(), canvas->height()));
        canvas->triggerUpdate();
        ASSERT_NEAR(canvas->getWorldUnitsPerPixel(), 0.25, 0.01);
    }
    QPoint widgetPoint(double x, double y, double z) const
    {
        // The projection is in device pixels, as the dumped images are, while Qt mouse events use
        // logical ones. At a ratio of 2, device pixel 300 becomes 150.
        const QPoint device = project(*canvas, x, y, z);
        const double ratio = canvas->devicePixelRatioF();
        return QPoint(static_cast<int>(device.x() / ratio), static_cast<int>(device.y() / ratio));
    }
    // Sent straight to the canvas: a move through the window system may
    // arrive after the click, which then lands where the cursor was before.
    void moveAt(double x, double y, double z = 0)
    {
        const QPoint at = widgetPoint(x, y, z);
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(canvas->mapToGlobal(at)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        // sendEvent delivers before it returns, so the canvas has handled the move by the time a
        // click follows.
        QCoreApplication::sendEvent(canvas, &move);
    }
    void clickAt(double x, double y, double z = 0)
    {
        moveAt(x, y, z);
        QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, widgetPoint(x, y, z));
    }
    // A click on the "Draw" button, then the tool it installed.
    void start(const QString& button, ToolType type)
    {
        ASSERT_TRUE(ribbon::clickButton(*window, "Draw", button)) << button.toStdString();
        QCoreApplication::processEvents();
        // Checked before any click, as clicks that went to another tool would show up later as
        // puzzling entity counts.
        ASSERT_EQ(canvas->getActiveToolType(), type) << button.toStdString();
    }
    // The Finish button of the panel on show.
    void finish()
    {
        QCoreApplication::processEvents();
        QPushButton* button = nullptr;
        // More than one panel may own a button of this name, so visibility decides which one is
        // meant.
        for (QPushButton* candidate : window->findChildren<QPushButton*>("finishButton"))
            if (candidate->isVisible())
                button = candidate;
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    QAction* editAction(const QString& text) const
    {
        // The menu shortcut marker is removed before comparing, so "&Undo" matches "Undo". The
        // rest must match exactly, and null comes back when nothing does.
        for (QAction* action : window->findChildren<QAction*>())
            if (action->text().remove('&') == text)
                return action;
        return nullptr;
    }
    // The stack's count includes commands that have been undone, so it tells how many steps were
    // made only as long as nothing was undone.
    int steps() const { return canvas->getDocument()->getUndoStack()->count(); }

    std::unique_ptr<MainWindow> window;
    // Borrowed from the window, which owns it, so it is valid only while the window lives.
    CanvasWidget* canvas = nullptr;
};

template <class T>
int count(const std::vector<geom::Entity>& entities, std::size_t from, std::size_t to)
{
    // The range runs from the first index up to but not including the second, and stops at the end
    // of the list if that is shorter.
    int n = 0;
    for (std::size_t i = from; i < to && i < entities.size(); ++i)
        n += std::holds_alternative<T>(entities[i]) ? 1 : 0;
    return n;
}

TEST_F(SketchShapesTest, ShapesDrawnWithTheMouseShowOnTopAndFront)
{
    fixView(V3d_Zpos);

    start("Circle", Tool_Circle);
    clickAt(0, 0);
    // A point on the circle, not a corner: (6, 8) lies 10 from the centre, so the radius is 10.
    clickAt(6, 8);
    finish();
    start("Rectangle", Tool_Rect);
    clickAt(20, -20);
    clickAt(40, -10);
    finish();
    // The two ends come first, then a point the arc passes through. That third point is looked up
    // in the image below.
    start("Arc", Tool_Arc);
    clickAt(-30, 0);
    clickAt(-20, 0);
    clickAt(-25, -2);
    finish();
    start("Polygon", Tool_Polygon);
    clickAt(0, -30);
    clickAt(8, -30);
    finish();
    start("Point", Tool_Point);
    clickAt(-20, 20);
    // The point tool has no Finish step here; Escape leaves it.
    QTest::keyClick(canvas, Qt::Key_Escape);
    // Off the point, or the selection tool would show it hovered.
    moveAt(-45, 45);

    const std::vector<geom::Entity>& entities = canvas->getEntities();
    // In drawing order: 1 circle, 4 rectangle lines, 1 arc, 6 polygon lines and 1 point. Each
    // shape is a single undo step however many entities it has, hence 5 steps for 13 entities.
    ASSERT_EQ(entities.size(), 13u);
    EXPECT_EQ(steps(), 5);
    EXPECT_EQ(count<geom::Circle>(entities, 0, 1), 1);
    EXPECT_EQ(count<geom::Line>(entities, 1, 5), 4);
    EXPECT_EQ(count<geom::Arc>(entities, 5, 6), 1);
    EXPECT_EQ(count<geom::Line>(entities, 6, 12), 6);
    EXPECT_EQ(count<geom::Point>(entities, 12, 13), 1);

    QTest::qWait(100);
    const QImage top = dump(*canvas, "sketch_shapes_top");
    ASSERT_FALSE(top.isNull());
    // Places on the outlines: the circle at 45 degrees, where 10 x 0.7071 = 7.071, the middle of
    // each rectangle side, then one place each on the arc, the polygon and the point.
    const double green[][2] = {{7.071, 7.071}, {-7.071, 7.071}, {-7.071, -7.071}, {7.071, -7.071},
                               {30, -20},      {40, -15},      {30, -10},       {20, -15},
                               {-25, -2},      {8, -30},       {-20, 20}};
    for (const auto& p : green)
        EXPECT_TRUE(nearAround(top, project(*canvas, p[0], p[1], 0), 0, 255, 0, 2)) << p[0] << ", " << p[1];
    // Nothing is drawn this far out, so the pixel must show the background. This catches an image
    // that is green all over.
    const QRgb far = top.pixel(project(*canvas, 50, 50, 0));
    EXPECT_TRUE(near(far, 80, 89, 97, 12)) << qRed(far) << "," << qGreen(far) << "," << qBlue(far);

    // The front plane at depth 5, seen from the front.
    canvas->setActiveDrawingPlane("Front");
    canvas->setConstructionDepth(5);
    canvas->setCameraView(1);
    // This comes after the camera change so that its projection and scale are the ones in force
    // for the clicks.
    fixView(V3d_Yneg);
    start("Circle", Tool_Circle);
    // From the front a click can't tell how deep it is. The Y given here only helps to find the
    // pixel, and the entity's Y comes from the construction depth, so it is checked for equality
    // while the centre gets a tolerance.
    clickAt(10, 5, 20);
    clickAt(15, 5, 20);
    finish();
    start("Rectangle", Tool_Rect);
    clickAt(30, 5, 20);
    clickAt(50, 5, 30);
    finish();
    // One circle and four lines on top of the 13 from before, so the circle is at index 13 and the
    // lines at 14 to 17.
    ASSERT_EQ(entities.size(), 18u);
    const auto* circle = std::get_if<geom::Circle>(&entities[13]);
    ASSERT_NE(circle, nullptr);
    // Clicked, not typed: within a pixel.
    EXPECT_LT(circle->center.distanceTo3D(geom::Point(10, 5, 20)), 0.3)
        << circle->center.x << "," << circle->center.y << "," << circle->center.z;
    EXPECT_DOUBLE_EQ(circle->center.y, 5.0);
    EXPECT_EQ(circle->plane, "Front");
    for (std::size_t i = 14; i < 18; ++i) {
        const auto* line = std::get_if<geom::Line>(&entities[i]);
        ASSERT_NE(line, nullptr) << i;
        EXPECT_DOUBLE_EQ(line->start.y, 5.0) << i;
        EXPECT_DOUBLE_EQ(line->end.y, 5.0) << i;
    }
    QTest::qWait(100);
    const QImage front = dump(*canvas, "sketch_shapes_front");
    ASSERT_FALSE(front.isNull());
    // The circle of radius 5 at its right and top, then the middle of the rectangle's lower and
    // right sides.
    const double frontGreen[][3] = {{15, 5, 20}, {10, 5, 25}, {40, 5, 20}, {50, 5, 25}};
    for (const auto& p : frontGreen)
        EXPECT_TRUE(nearAround(front, project(*canvas, p[0], p[1], p[2]), 0, 255, 0, 2))
            << p[0] << ", " << p[1] << ", " << p[2];

    // One undo takes the whole rectangle away; redo brings it back.
    QAction* undo = editAction("Undo");
    QAction* redo = editAction("Redo");
    ASSERT_NE(undo, nullptr);
    ASSERT_NE(redo, nullptr);
    // The four lines go together, 18 to 14. The pointers into the entity list taken above must not
    // be used after this, since the list changes.
    undo->trigger();
    EXPECT_EQ(canvas->getEntities().size(), 14u);
    redo->trigger();
    EXPECT_EQ(canvas->getEntities().size(), 18u);
}

} // namespace
