// The category ribbon as the screen shows it: the tab strip, the selected
// tab, the painted button icons and the machining mode switch.
#include "app/mainwindow.h"
#include "app/startup.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolBar>
#include <QColor>
#include <QImage>

#include <cstdlib>

#include "canvas/canvaswidget.h"
#include "tests/support/glcanvas.h"
#include "tests/support/ribbon.h"
#include "tools/sketch/sketchtools.h"

namespace {

QImage grabScreen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

// Screen pixels of the colour within a widget's rectangle (widget coordinates).
int pixelsOf(const QImage& screen, QWidget* widget, const QRect& area, int r, int g, int b, int tolerance)
{
    const QRect global(widget->mapToGlobal(area.topLeft()), area.size());
    int found = 0;
    for (int y = global.top(); y <= global.bottom(); ++y)
        for (int x = global.left(); x <= global.right(); ++x) {
            if (!screen.rect().contains(x, y))
                continue;
            const QRgb p = screen.pixel(x, y);
            found += std::abs(qRed(p) - r) <= tolerance && std::abs(qGreen(p) - g) <= tolerance &&
                     std::abs(qBlue(p) - b) <= tolerance;
        }
    return found;
}

class RibbonOnScreen : public gltest::GlCanvasTest {
protected:
    void SetUp() override
    {
        GlCanvasTest::SetUp();
        registerSketchTools();
    }
};

} // namespace

TEST_F(RibbonOnScreen, TabsButtonsAndModeSwitchShowTheirColours)
{
    MainWindow window;
    window.showMaximized();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(300);
    QTabBar* tabs = ribbon::tabs(window);
    QToolBar* categories = ribbon::toolBar(window, "Categories");
    ASSERT_TRUE(tabs && categories);

    QImage screen = grabScreen();
    // The bar's own colour right of the last tab.
    const QRect lastTab = tabs->tabRect(tabs->count() - 1);
    const QPoint beside = tabs->mapTo(categories, QPoint(lastTab.right() + 30, lastTab.center().y()));
    ASSERT_LT(beside.x(), categories->width());
    EXPECT_EQ(pixelsOf(screen, categories, QRect(beside, QSize(1, 1)), 21, 25, 30, 2), 1);

    // The selected tab is primary blue, the others their muted fill.
    const auto tabArea = [tabs](int index) { return tabs->tabRect(index).adjusted(3, 3, -3, -3); };
    EXPECT_GT(pixelsOf(screen, tabs, tabArea(0), 37, 99, 235, 3), 100);
    EXPECT_EQ(pixelsOf(screen, tabs, tabArea(4), 37, 99, 235, 3), 0);
    ASSERT_TRUE(ribbon::clickTab(window, "Machining"));
    QTest::qWait(200);
    screen = grabScreen();
    EXPECT_GT(pixelsOf(screen, tabs, tabArea(4), 37, 99, 235, 3), 100);
    EXPECT_EQ(pixelsOf(screen, tabs, tabArea(0), 37, 99, 235, 3), 0);
    EXPECT_GT(pixelsOf(screen, tabs, tabArea(0), 30, 34, 43, 3), 100);

    // The checked planar button is primary blue, the contour button is not.
    QPushButton* planar = nullptr;
    QPushButton* contour = nullptr;
    for (QPushButton* button : ribbon::buttons(window)->findChildren<QPushButton*>()) {
        if (button->text() == "📐 Mill Planar (2D)")
            planar = button;
        if (button->text() == "🧊 Mill Contour (3D)")
            contour = button;
    }
    ASSERT_TRUE(planar && contour && planar->isVisible());
    EXPECT_GT(pixelsOf(screen, planar, planar->rect(), 37, 99, 235, 3), 50);
    EXPECT_EQ(pixelsOf(screen, contour, contour->rect(), 37, 99, 235, 3), 0);

    // The Line button's painted icon.
    ASSERT_TRUE(ribbon::clickTab(window, "Draw"));
    QTest::qWait(200);
    screen = grabScreen();
    QAction* line = ribbon::button(window, "Line");
    ASSERT_NE(line, nullptr);
    QWidget* lineButton = ribbon::buttons(window)->widgetForAction(line);
    ASSERT_TRUE(lineButton && lineButton->isVisible());
    EXPECT_GT(pixelsOf(screen, lineButton, lineButton->rect(), 56, 189, 248, 4), 10);
}

// Under the program's own style the gap between "3D Chamfer" and "Tool
// Manager" is the bar's colour, not the hover fill of a button that does
// nothing.
TEST_F(RibbonOnScreen, TheGapBeforeToolManagerShowsTheBar)
{
    qApp->setStyleSheet(startup::globalStyleSheet(QStringLiteral("Sans")));
    {
        // Wider than this display: the gap only opens on a wide screen, so
        // the bar paints itself into an image.
        MainWindow window;
        window.resize(2400, 900);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(ribbon::clickTab(window, "Machining"));
        QTest::qWait(300);
        QToolBar* bar = ribbon::buttons(window);
        auto* spacer = bar->findChild<QWidget*>("ribbonSpacer");
        ASSERT_NE(spacer, nullptr);
        ASSERT_TRUE(spacer->isVisible());
        ASSERT_GT(spacer->width(), 20);
        const QImage image = bar->grab().toImage();
        const QPoint middle = spacer->mapTo(bar, spacer->rect().center());
        EXPECT_EQ(QColor(image.pixel(middle)).name(), "#15191e");
    }
    qApp->setStyleSheet(QString());
}
