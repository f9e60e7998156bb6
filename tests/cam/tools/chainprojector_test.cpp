/*
 * Checks picking through the canvas's real view projection on a screen with two device pixels per
 * logical pixel. The view answers in device pixels while mouse events arrive in logical ones, so
 * CanvasChainProjector has to divide before anything is compared. One test installs a fixed view
 * and picks through it; the other installs none and expects nothing to be picked.
 */
#include "cam/tools/chainpicking.h"

#include <QMouseEvent>

#include <gtest/gtest.h>

#include <memory>

#include "cam/dialogs/wireframechainingdialog.h"
#include "cam/model/operations.h"
#include "canvas/canvaswidget.h"
#include "canvas/viewprojection.h"
#include "document/levelsmanager.h"

namespace {

// Every test here runs on a screen of device pixel ratio 2; the variable
// must be set before the application object exists.
const bool scaledScreen = qputenv("QT_SCALE_FACTOR", "2");

geom::Line line(double x1, double y1, double x2, double y2)
{
    return geom::Line(geom::Point(x1, y1, 0), geom::Point(x2, y2, 0));
}

class CanvasProjector : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Fails the test before its body runs if the variable could not be set, since the pixel
        // values below hold for ratio 2 alone.
        ASSERT_TRUE(scaledScreen);
        geom::LevelsManager::instance()->reset();
        // 400 logical pixels are 800 device pixels at ratio 2, the size that installView() gives
        // the projection.
        canvas.resize(400, 400);
        // No projector is set on the picker, so it works with the one it has by itself, over the
        // canvas.
        picker.setOperation(op);
        picker.setDialogs(&chaining, nullptr);
        QObject::connect(&chaining, &cam::WireframeChainingDialog::modeChanged, &picker,
                         &cam::ChainPicker::onChainingModeChanged);
        chaining.show();
    }
    // Two device pixels per millimetre, the origin at device (400, 400):
    // one logical pixel per millimetre around logical (200, 200).
    void installView() { canvas.setViewProjection(std::make_unique<FixedProjection>(2.0, 800, 800)); }

    // Takes pixel and model point separately, because the tests aim at logical pixels that they
    // state themselves.
    void press(const QPoint& at, const geom::Point& model)
    {
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(at), QPointF(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        picker.mousePress(model, &event);
    }
    // No move is sent between press and release, so the window's second corner has to come from
    // this event.
    void release(const QPoint& at)
    {
        QMouseEvent event(QEvent::MouseButtonRelease, QPointF(at), QPointF(at), Qt::LeftButton, Qt::NoButton,
                          Qt::NoModifier);
        picker.mouseRelease(geom::Point(0, 0, 0), &event);
    }

    CanvasWidget canvas;
    cam::WireframeChainingDialog chaining{&canvas};
    cam::ChainPicker picker{&canvas};
    std::shared_ptr<cam::ContourOperation> op = std::make_shared<cam::ContourOperation>();
};

TEST_F(CanvasProjector, DividesTheViewsPixelsByTheDeviceRatio)
{
    // Setting the variable is not enough; this confirms that the canvas really runs at ratio 2.
    ASSERT_DOUBLE_EQ(canvas.devicePixelRatioF(), 2.0);
    installView();
    const cam::CanvasChainProjector projector(&canvas);
    // In device pixels (10, 5) lies at (400 + 20, 400 - 10) = (420, 390); halved, that is (210,
    // 195).
    const std::optional<QPoint> pixel = projector.projectToWidget(geom::Point(10, 5, 0));
    ASSERT_TRUE(pixel.has_value());
    EXPECT_EQ(*pixel, QPoint(210, 195));
    // The line runs along logical y = 200, three pixels below the point. Measured in device pixels
    // the distance would be twice that.
    EXPECT_NEAR(projector.entityScreenDistance(line(0, 0, 50, 0), QPoint(220, 197)), 3.0, 1e-9);

    // A window drawn in logical pixels around the rectangle selects it;
    // undivided device pixels would all lie outside.
    canvas.getEntities() = {line(0, 0, 50, 0), line(50, 0, 50, 30), line(50, 30, 0, 30), line(0, 30, 0, 0)};
    chaining.setMode(cam::ChainingMode::Window);
    // In logical pixels the rectangle reaches from (200, 170) to (250, 200), so this window leaves
    // 5 pixels around it. Its first corner in device pixels is (400, 400), far outside.
    press(QPoint(195, 165), geom::Point(0, 0, 0));
    release(QPoint(255, 205));
    ASSERT_EQ(op->chains.size(), 1u);
    EXPECT_TRUE(op->chains[0].isClosed);
    EXPECT_EQ(op->chains[0].elements.size(), 4u);
    EXPECT_EQ(chaining.windowTitle(), "1 chains - Window adds, Ctrl+Window removes");
}

// Leaves out installView(), so there is no projection to ask and each lookup has to report that
// instead of a made-up pixel.
TEST_F(CanvasProjector, WithoutAViewNothingIsPickedOrWindowed)
{
    const cam::CanvasChainProjector projector(&canvas);
    EXPECT_FALSE(projector.projectToWidget(geom::Point(0, 0, 0)).has_value());
    canvas.getEntities() = {line(0, 0, 50, 0), line(50, 0, 50, 30)};
    // Distances are compared with a limit of a few pixels, so a huge value keeps the entity out of
    // reach without a separate error path.
    EXPECT_GE(projector.entityScreenDistance(canvas.getEntities()[0], QPoint(200, 200)), 1e8);

    press(QPoint(200, 200), geom::Point(0, 0, 0));
    EXPECT_TRUE(op->chains.empty());
    chaining.setMode(cam::ChainingMode::Window);
    press(QPoint(0, 0), geom::Point(0, 0, 0));
    // The window spans the whole widget, so an entity with any usable pixel inside it would have
    // been taken.
    release(QPoint(399, 399));
    EXPECT_TRUE(op->chains.empty());
    // The title still has its initial text, as no chain count was written.
    EXPECT_EQ(chaining.windowTitle(), "Wireframe Chaining");
}

} // namespace
