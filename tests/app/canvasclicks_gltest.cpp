// Clicks on the canvas of the real main window under Xvfb, tools started
// from the ribbon: each click lands where it is made, and the screen shows
// its result before the pointer moves again.
#include "app/mainwindow.h"

#include <QApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "canvas/canvaswidget.h"
#include "tests/support/glcanvas.h"
#include "tests/support/pixels.h"
#include "tests/support/ribbon.h"
#include "tools/sketch/linetool.h"
#include "tools/sketch/selecttool.h"
#include "tools/sketch/sketchtools.h"

namespace {

class CanvasClicksTest : public gltest::GlCanvasTest {
protected:
    void SetUp() override
    {
        GlCanvasTest::SetUp();
        window.showMaximized();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        canvas = window.canvas();
        waitFor([this] { return !canvas->getAISView().IsNull(); });
        ASSERT_FALSE(canvas->getAISView().IsNull());
        QTest::qWait(100);
        // A fixed top view at 4 pixels per millimetre around the origin.
        const Handle(V3d_View) view = canvas->getAISView();
        Standard_Integer w = 0, h = 0;
        view->Window()->Size(w, h);
        view->SetProj(V3d_Zpos, false);
        view->SetAt(0, 0, 0);
        view->SetScale(4000.0 / std::min(w, h));
        canvas->triggerUpdate();
        QTest::qWait(50);
    }

    // The widget point where the view shows a model point.
    QPoint widgetPoint(double x, double y) const
    {
        const QPoint device = project(*canvas, x, y, 0);
        const double ratio = canvas->devicePixelRatioF();
        return QPoint(int(device.x() / ratio), int(device.y() / ratio));
    }
    void moveTo(double x, double y) { QTest::mouseMove(canvas, widgetPoint(x, y)); }
    // A press and a release there, with no move before them.
    void clickAt(double x, double y) { QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, widgetPoint(x, y)); }
    // The screen as the X server holds it: no redraw of the view first.
    QImage screen()
    {
        QTest::qWait(50);
        return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    }
    // Pixels of the colour within 3 pixels of where a model point is shown.
    int around(const QImage& image, double x, double y, int r, int g, int b)
    {
        const QPoint at = canvas->mapToGlobal(widgetPoint(x, y));
        return pixels::count(image, QRect(at - QPoint(3, 3), QSize(7, 7)), r, g, b, 40);
    }

    // The texts shown on the Manager's Properties page.
    QStringList propertiesTexts()
    {
        QTest::qWait(20); // replaced panels go on the next turn
        QWidget* page = nullptr;
        for (QTabWidget* tabs : window.findChildren<QTabWidget*>())
            if (tabs->count() > 0 && tabs->tabText(0) == "Properties")
                page = tabs->widget(0);
        QStringList texts;
        if (!page)
            return texts;
        for (QLabel* label : page->findChildren<QLabel*>())
            if (label->isVisibleTo(page))
                texts << label->text();
        for (QGroupBox* group : page->findChildren<QGroupBox*>())
            if (group->isVisibleTo(page))
                texts << group->title();
        return texts;
    }

    // The tools are registered before the window is built, as the program
    // does, so the window starts with the selection tool.
    const bool toolsRegistered = (registerSketchTools(), true);
    MainWindow window;
    CanvasWidget* canvas = nullptr;
};

TEST_F(CanvasClicksTest, LineClicksLandWhereTheyAreAndShowBeforeTheNextMove)
{
    ASSERT_TRUE(ribbon::clickButton(window, "Draw", "Line"));
    ASSERT_NE(dynamic_cast<LineTool*>(canvas->getActiveTool()), nullptr);
    moveTo(-40, -30);
    clickAt(10, 10);
    clickAt(50, 30);
    clickAt(50, -20);
    ASSERT_EQ(canvas->getEntities().size(), 1u);
    const auto* line = std::get_if<geom::Line>(&canvas->getEntities().front());
    ASSERT_NE(line, nullptr);
    // A click lands on a whole pixel: within a quarter millimetre.
    EXPECT_LT(line->start.distanceTo(geom::Point(10, 10, 0)), 0.36);
    EXPECT_LT(line->end.distanceTo(geom::Point(50, 30, 0)), 0.36);

    // The committed line is on screen before the pointer moves on.
    EXPECT_GT(around(screen(), 30, 20, 0, 255, 0), 0) << "the line";

    // Escape: the selection tool, and the next line's preview goes at once.
    moveTo(20, -20);
    EXPECT_GT(around(screen(), 35, -20, 0, 255, 0), 0) << "the next line's preview";
    canvas->setFocus();
    QTest::keyClick(canvas, Qt::Key_Escape);
    ASSERT_NE(dynamic_cast<SelectTool*>(canvas->getActiveTool()), nullptr);
    const QImage switched = screen();
    EXPECT_EQ(around(switched, 35, -20, 0, 255, 0), 0) << "the preview went with its tool";
    EXPECT_GT(around(switched, 30, 20, 0, 255, 0), 0) << "the line";

    // A click selects it: blue, not green, before any move.
    clickAt(30, 20);
    ASSERT_TRUE(std::visit([](const auto& e) { return e.selected; }, canvas->getEntities().front()));
    const QImage selected = screen();
    int blue = 0, green = 0;
    for (double t = 0.3; t <= 0.71; t += 0.05) {
        blue += around(selected, 10 + 40 * t, 10 + 20 * t, 0, 0, 255);
        green += around(selected, 10 + 40 * t, 10 + 20 * t, 0, 255, 0);
    }
    EXPECT_GT(blue, 0);
    EXPECT_EQ(green, 0);
}

TEST_F(CanvasClicksTest, PropertiesShowTheEntitySelectedByAnyWay)
{
    geom::Circle circle(geom::Point(20, 10, 0), 7.5, geom::Point(0, 0, 1), geom::Point(1, 0, 0));
    circle.plane = "Top";
    canvas->addModelEntity(circle);
    canvas->addModelEntity(geom::Line(geom::Point(-30, -20, 0), geom::Point(-10, -20, 0)));
    ASSERT_NE(dynamic_cast<SelectTool*>(canvas->getActiveTool()), nullptr);
    EXPECT_EQ(propertiesTexts(), QStringList{"No entity selected"});

    // A click on the circle.
    moveTo(27.5, 10);
    clickAt(27.5, 10);
    QStringList texts = propertiesTexts();
    EXPECT_TRUE(texts.contains("Circle")) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains("7.500")) << "the radius";
    EXPECT_TRUE(texts.contains("15.000")) << "the diameter";
    EXPECT_TRUE(texts.contains("20.000, 10.000, 0.000")) << "the centre";
    EXPECT_FALSE(texts.contains("No entity selected"));

    // Escape clears the selection and the page with it.
    canvas->setFocus();
    QTest::keyClick(canvas, Qt::Key_Escape);
    EXPECT_EQ(propertiesTexts(), QStringList{"No entity selected"});

    // A window round both.
    const QPoint from = widgetPoint(-40, 25), to = widgetPoint(35, -30);
    QTest::mouseMove(canvas, from);
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(canvas, (from + to) / 2);
    QTest::mouseMove(canvas, to);
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, to);
    EXPECT_EQ(canvas->getSelectedEntities().size(), 2u);
    EXPECT_EQ(propertiesTexts(), QStringList{"2 entities selected"});

    // A tool with a panel of its own keeps it; back to the selection tool,
    // the page follows the selection again.
    ASSERT_TRUE(ribbon::clickButton(window, "Draw", "Line"));
    EXPECT_FALSE(propertiesTexts().contains("2 entities selected"));
    canvas->setFocus();
    QTest::keyClick(canvas, Qt::Key_Escape);
    EXPECT_EQ(propertiesTexts(), QStringList{"2 entities selected"});
}

} // namespace
