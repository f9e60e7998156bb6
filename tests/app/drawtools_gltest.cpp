// The spline, bolt circle, text and ellipse tools in the real main window:
// started from their ribbon buttons, drawn with pointer clicks on a fixed
// view, checked on the screen.
#include "app/mainwindow.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "canvas/canvaswidget.h"
#include "tests/support/glcanvas.h"
#include "tests/support/ribbon.h"
#include "tools/sketch/boltcircletool.h"
#include "tools/sketch/ellipsetool.h"
#include "tools/sketch/sketchtools.h"
#include "tools/sketch/splinetool.h"
#include "tools/sketch/texttool.h"

namespace {

// Works on one maximized main window per test and turns model points into clicks and pixel
// lookups. The helpers read the view as it stands, so fixView has to run before coordinates are
// used and again after a change of plane.
class DrawToolsTest : public gltest::GlCanvasTest {
protected:
    void SetUp() override
    {
        GlCanvasTest::SetUp();
        registerSketchTools();
        window.showMaximized();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        canvas = window.canvas();
        // The view may still be missing when the window is exposed; if the wait runs out, the
        // assert below stops the test before the view is used.
        waitFor([this] { return !canvas->getAISView().IsNull(); });
        ASSERT_FALSE(canvas->getAISView().IsNull());
        QTest::qWait(100);
    }

    // A fixed view at 4 pixels per millimetre around the origin.
    void fixView(V3d_TypeOfOrientation orientation)
    {
        const Handle(V3d_View) view = canvas->getAISView();
        Standard_Integer w = 0, h = 0;
        view->Window()->Size(w, h);
        view->SetProj(orientation, false);
        view->SetAt(0, 0, 0);
        // The scale follows the shorter side, so the size of the window does not matter: 800
        // pixels give a scale of 5, which shows 200 mm, or 0.25 mm per pixel as asserted below.
        view->SetScale(4000.0 / std::min(w, h));
        canvas->triggerUpdate();
        ASSERT_NEAR(canvas->getWorldUnitsPerPixel(), 0.25, 1e-6);
    }
    // A move, then a click, where the view shows the model point.
    void clickAt(double x, double y, double z = 0)
    {
        // project() answers in device pixels while QTest takes logical ones, hence the division:
        // at a ratio of 2, device pixel 301 becomes 150. The cast drops the fraction, so a click
        // can land slightly beside the model point.
        const QPoint device = project(*canvas, x, y, z);
        const double ratio = canvas->devicePixelRatioF();
        const QPoint at(static_cast<int>(device.x() / ratio), static_cast<int>(device.y() / ratio));
        QTest::mouseMove(canvas, at);
        QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, at);
    }
    void moveTo(double x, double y, double z = 0)
    {
        const QPoint device = project(*canvas, x, y, z);
        const double ratio = canvas->devicePixelRatioF();
        QTest::mouseMove(canvas, QPoint(static_cast<int>(device.x() / ratio), static_cast<int>(device.y() / ratio)));
    }
    template <typename T>
    T* shown(const QString& text)
    {
        // findChildren also returns hidden widgets, so visibility is checked too. The text must
        // match exactly, symbols included; without a match the caller gets null and has to assert
        // on it.
        for (T* candidate : window.findChildren<T*>())
            if (candidate->text() == text && candidate->isVisible())
                return candidate;
        return nullptr;
    }
    bool greenAt(const QImage& image, double x, double y, double z = 0)
    {
        // No division by the pixel ratio here, unlike in clickAt: the dumped image is addressed in
        // device pixels.
        return nearAround(image, project(*canvas, x, y, z), 0, 255, 0, 2);
    }
    template <typename T>
    int count()
    {
        const std::vector<geom::Entity>& list = canvas->getEntities();
        return static_cast<int>(
            std::count_if(list.begin(), list.end(), [](const geom::Entity& e) { return std::holds_alternative<T>(e); }));
    }

    MainWindow window;
    CanvasWidget* canvas = nullptr;
};

TEST_F(DrawToolsTest, SplineBoltCircleTextAndEllipse)
{
    fixView(V3d_Zpos);
    QUndoStack* undo = canvas->getDocument()->getUndoStack();
    // Baseline for the check further down that spline, bolt circle and text add one undo step
    // each, however many entities they create.
    const int before = undo->count();

    ASSERT_TRUE(ribbon::clickButton(window, "Draw", "Spline"));
    ASSERT_NE(dynamic_cast<SplineTool*>(canvas->getActiveTool()), nullptr);
    clickAt(-40, 0);
    clickAt(-30, 10);
    clickAt(-20, 0);
    QTest::keyClick(canvas, Qt::Key_Return);
    ASSERT_EQ(count<geom::Spline>(), 1);

    ASSERT_TRUE(ribbon::clickButton(window, "Draw", "Bolt Circle"));
    ASSERT_NE(dynamic_cast<BoltCircleTool*>(canvas->getActiveTool()), nullptr);
    // Centre and then a point on the circle, which gives a radius of 20. The number and size of
    // the holes are left as the tool offers them; the first hole ends at 40 + 20 + 5 = 65, where
    // the screen is checked later.
    clickAt(40, 40);
    moveTo(60, 40);
    clickAt(60, 40);
    QPushButton* finish = shown<QPushButton>("\u2714 Finish");
    ASSERT_NE(finish, nullptr);
    finish->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(count<geom::Circle>(), 6);

    ASSERT_TRUE(ribbon::clickButton(window, "Draw", "Text"));
    ASSERT_NE(dynamic_cast<TextTool*>(canvas->getActiveTool()), nullptr);
    QCoreApplication::processEvents();
    QComboBox* font = nullptr;
    // The box is recognised by an entry it offers, and must be visible because other combo boxes
    // live in the same window.
    for (QComboBox* box : window.findChildren<QComboBox*>())
        if (box->isVisible() && box->findText("Single-line / Classic") >= 0)
            font = box;
    ASSERT_NE(font, nullptr);
    font->setCurrentIndex(font->findText("Single-line / Classic"));
    clickAt(10, -30);
    QPushButton* create = shown<QPushButton>("Create text geometry");
    ASSERT_NE(create, nullptr);
    create->click();

    // The earlier counts are repeated to show that the text added nothing but lines.
    EXPECT_EQ(count<geom::Spline>(), 1);
    EXPECT_EQ(count<geom::Circle>(), 6);
    EXPECT_EQ(count<geom::Line>(), 42);
    EXPECT_EQ(undo->count() - before, 3);
    QTest::qWait(50);
    const QImage top = dump(*canvas, "draw_tools_top");
    ASSERT_FALSE(top.isNull());
    EXPECT_TRUE(greenAt(top, -30, 10)) << "the middle fit point";
    EXPECT_TRUE(greenAt(top, 65, 40)) << "the right end of the first hole";
    EXPECT_TRUE(greenAt(top, 10, -27.5)) << "the stem of the P";
    EXPECT_FALSE(greenAt(top, 40, 40)) << "no centre mark";

    // An ellipse on "Front" at depth 2.
    canvas->setActiveDrawingPlane("Front");
    // Depth on "Front" runs along Y, which is why the clicks below carry y = 2 and the centre must
    // have exactly that y.
    canvas->setConstructionDepth(2);
    fixView(V3d_Yneg);
    ASSERT_TRUE(ribbon::clickButton(window, "Draw", "Ellipse"));
    ASSERT_NE(dynamic_cast<EllipseTool*>(canvas->getActiveTool()), nullptr);
    // From the centre to the second click is (6, 8) in X and Z: length 10, direction (0.6, 0.8).
    // The third click lies 3 from the centre, and that plain distance is the minor radius;
    // measured square to the major axis it would be 1.8.
    clickAt(10, 2, 10);
    clickAt(16, 2, 18);
    clickAt(10, 2, 13);
    QTest::keyClick(canvas, Qt::Key_Enter);
    ASSERT_EQ(count<geom::Ellipse>(), 1);
    const auto& ellipse = std::get<geom::Ellipse>(canvas->getEntities().back());
    // Clicks land on whole pixels: the centre within one, the differences exact.
    EXPECT_LT(ellipse.center.distanceTo3D(geom::Point(10, 2, 10)), 0.26);
    EXPECT_DOUBLE_EQ(ellipse.center.y, 2);
    EXPECT_NEAR(ellipse.majorRadius, 10, 1e-6);
    EXPECT_NEAR(ellipse.minorRadius, 3, 1e-6);
    // The directions are given in the plane's own axes, so Z of the model appears as the second
    // component, whereas the centre above is in model coordinates.
    EXPECT_LT(ellipse.xDir.distanceTo3D(geom::Point(0.6, 0.8, 0)), 1e-6);
    EXPECT_LT(ellipse.normal.distanceTo3D(geom::Point(0, 0, 1)), 1e-9);
    EXPECT_EQ(ellipse.plane, "Front");
    QTest::qWait(50);
    const QImage front = dump(*canvas, "draw_tools_front");
    ASSERT_FALSE(front.isNull());
    EXPECT_TRUE(greenAt(front, 16, 2, 18));
    // An end of the minor axis: the centre plus 3 * (-0.8, 0.6) = (-2.4, 1.8), so (7.6, 11.8) in X
    // and Z.
    EXPECT_TRUE(greenAt(front, 7.6, 2, 11.8));
}

} // namespace
