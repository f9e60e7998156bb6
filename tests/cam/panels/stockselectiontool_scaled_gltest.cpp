// The stock pick tool on a screen with two device pixels per widget pixel:
// the view works in device pixels, the mouse events come in widget pixels.
#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <vector>

#include "cam/panels/stockselectiontool.h"
#include "canvas/canvaswidget.h"
#include "tests/app/stockbodies.h"
#include "tests/support/glcanvas.h"

namespace {

// Read by QApplication, so set before main builds it.
const bool scaled = qputenv("QT_SCALE_FACTOR", "2");

// Shows a 400 by 300 canvas at scale two and turns model points into mouse positions. A failed
// assertion in SetUp keeps the test body from running at the wrong scale.
class ScaledStockPick : public gltest::GlCanvasTest {
protected:
    void SetUp() override
    {
        GlCanvasTest::SetUp();
        ASSERT_TRUE(scaled);
        showWithView(canvas, 400, 300);
        ASSERT_DOUBLE_EQ(canvas.devicePixelRatioF(), 2.0) << "QT_SCALE_FACTOR=2 was not taken";
    }
    // Takes the tool off while the canvas still exists; fixture members are destroyed only after
    // TearDown.
    void TearDown() override { canvas.setActiveTool(nullptr); }

    // Halves a projected device position: device (301, 200) becomes widget (150, 100). The cut to
    // int can shift a point by up to a pixel, so targets need some margin.
    QPoint widgetPoint(double x, double y, double z)
    {
        const QPoint device = project(canvas, x, y, z);
        return QPoint(int(device.x() / 2.0), int(device.y() / 2.0));
    }
    void moveTo(const QPoint& at)
    {
        // No button is held, so this is a plain hover, and sendEvent has delivered it by the time
        // it returns.
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(canvas.mapToGlobal(at)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &move);
    }

    CanvasWidget canvas;
};

TEST_F(ScaledStockPick, DrawingWindowFindsTheDrawingBounds)
{
    canvas.addModelEntities(stocktest::rectangle80x50());
    canvas.setCameraView(0);
    QTest::qWait(100);

    auto* tool = new cam::StockSelectionTool(&canvas, cam::StockSelectionTool::DrawingBounds);
    std::vector<double> found;
    QObject::connect(tool, &cam::StockSelectionTool::drawingBoundsSelected,
                     [&found](double dx, double dy, double x, double y) { found = {dx, dy, x, y}; });
    canvas.setActiveTool(tool);
    // A window just around the rectangle: undivided device pixels would
    // put most of it outside.
    const QPoint from = widgetPoint(-3, 53, 0);
    const QPoint to = widgetPoint(83, -3, 0);
    QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(&canvas, (from + to) / 2);
    QTest::mouseMove(&canvas, to);
    QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, to);
    // The list stays empty until the signal fires, so this must stop the test before the elements
    // are read.
    ASSERT_EQ(found.size(), 4u);
    // The window runs from -3 to 83 and from -3 to 53, three units clear of the 80 by 50 rectangle
    // on each side.
    EXPECT_NEAR(found[0], 80, 1e-6);
    EXPECT_NEAR(found[1], 50, 1e-6);
    EXPECT_NEAR(found[2], 0, 1e-6);
    EXPECT_NEAR(found[3], 0, 1e-6);
}

TEST_F(ScaledStockPick, BoundingBoxClickSelectsTheBody)
{
    canvas.getImportedSolids() = stocktest::twoBoxes();
    canvas.syncVisualsFromDocument();
    canvas.setCameraView(2);
    QTest::qWait(100);

    auto* tool = new cam::StockSelectionTool(&canvas, cam::StockSelectionTool::BoundingBox);
    std::vector<double> box;
    QObject::connect(tool, &cam::StockSelectionTool::boundingBoxSelected,
                     [&box](double dx, double dy, double dz, double x, double y, double z) {
                         box = {dx, dy, dz, x, y, z};
                     });
    canvas.setActiveTool(tool);
    // B's top face, in widget pixels: half its device position.
    const QPoint onB = widgetPoint(60, 5, 25);
    moveTo(onB);
    QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, onB);
    ASSERT_EQ(box.size(), 6u) << "the click selected nothing";
    // Three sizes, then the low corner: B spans 50 to 70, -10 to 20 and 0 to 25, so the click at
    // (60, 5, 25) hit the middle of its top.
    EXPECT_NEAR(box[0], 20, 1e-6);
    EXPECT_NEAR(box[1], 30, 1e-6);
    EXPECT_NEAR(box[2], 25, 1e-6);
    EXPECT_NEAR(box[3], 50, 1e-6);
    EXPECT_NEAR(box[4], -10, 1e-6);
    EXPECT_NEAR(box[5], 0, 1e-6);
}

} // namespace
