// The main window on a real display, with the 3D view created.
#include "app/mainwindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QStatusBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "canvas/canvaswidget.h"
#include "tests/app/shownwindow.h"
#include "tools/sketch/sketchtools.h"
#include "ui/prompter.h"

// Drives a main window on a real display and judges it by what the screen grab, the 3D view and
// the status bar report. The fixture shows the window with its view before each of its tests, so
// the canvas has a native window that can take mouse input. Menu tests arm whenMenuShown before
// they release the button, since its timer reads and closes the menu from whichever event loop
// runs next. Positions are compared with values asked from the same view, so no zoom level is
// assumed.
TEST(MainWindowOnScreen, FreshShownWindowClosesWithoutAQuestion)
{
    registerSketchTools();
    QElapsedTimer clock;
    clock.start();
    MainWindow window;
    std::printf("main window built in %lld ms\n", static_cast<long long>(clock.elapsed()));
    window.showMaximized();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Half a second of event processing lets late start-up work run, so a change it flags as a
    // modification is still caught by the next check.
    QTest::qWait(500);
    EXPECT_FALSE(window.isProjectModified()) << window.windowTitle().toStdString();
    int prompts = 0;
    // Cancel would keep the window open, so an unexpected question shows both as a count and as a
    // failed close. The handler refers to a local counter and has to be replaced before the test
    // returns.
    ui::Prompter::Handler previous = ui::Prompter::setHandler([&](const ui::Prompter::Request&) {
        ++prompts;
        return ui::Prompter::Answer{QMessageBox::Cancel, {}, false};
    });
    EXPECT_TRUE(window.close());
    ui::Prompter::setHandler(previous);
    EXPECT_EQ(prompts, 0);
}

namespace {

// Reads the next popup menu once it is on screen, then closes it.
void whenMenuShown(std::function<void(QMenu*)> read)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, read]() {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // Without a popup the first 299 ticks just return; the 300th, after about three seconds,
        // falls through and ends the polling without calling read. The caller's variables then
        // keep their initial values and its checks fail.
        if (!menu && ++*tries < 300)
            return;
        // Stopped before the waits below, because they run the event loop and another tick would
        // read the same menu twice.
        timer->stop();
        timer->deleteLater();
        if (!menu)
            return;
        if (!QTest::qWaitForWindowExposed(menu->windowHandle()))
            ADD_FAILURE() << "the menu was never exposed";
        // Exposure only says that the menu may paint; the extra time lets its pixels reach the
        // screen before read grabs them.
        QTest::qWait(200);
        read(menu);
        menu->close();
    });
    timer->start();
}

QImage grabScreen()
{
    // Grabbing the whole screen includes the menu, which is a top-level window of its own and
    // would be absent from a grab of the main window.
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

// Pixels of the canvas menu's background (30, 41, 59) in the 80 x 40 area
// right below and beside a screen point.
int menuBackgroundBeside(const QImage& screen, const QPoint& at)
{
    // Starting 4 pixels in skips the menu's edge. For a point (300, 250) the scan covers x 304 to
    // 383 and y 254 to 293, which must lie on the screen. Each match adds 1, so the result is at
    // most 3200.
    int n = 0;
    for (int y = at.y() + 4; y < at.y() + 44; ++y)
        for (int x = at.x() + 4; x < at.x() + 84; ++x) {
            const QRgb p = screen.pixel(x, y);
            n += std::abs(qRed(p) - 30) <= 2 && std::abs(qGreen(p) - 41) <= 2 && std::abs(qBlue(p) - 59) <= 2;
        }
    return n;
}

gp_Pnt viewCentre(CanvasWidget* canvas)
{
    double x = 0, y = 0, z = 0;
    canvas->getAISView()->At(x, y, z);
    return gp_Pnt(x, y, z);
}

class MainWindowCanvasOnScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerSketchTools();
        // A fatal failure in the helper only leaves the helper; this wrapper makes SetUp stop too,
        // and the test body is then skipped.
        ASSERT_NO_FATAL_FAILURE(apptest::showWithView(window));
        QTest::qWait(200);
    }
    CanvasWidget* canvas() { return window.canvas(); }
    // Texts are compared exactly, mnemonic mark included. A missing entry gives null, which
    // callers check before triggering.
    QAction* cameraEntry(const QString& text)
    {
        for (QAction* bar : window.menuBar()->actions())
            if (bar->text() == "&View")
                for (QAction* entry : bar->menu()->actions())
                    if (entry->text() == "Camera Views")
                        for (QAction* camera : entry->menu()->actions())
                            if (camera->text() == text)
                                return camera;
        return nullptr;
    }
    // A move has no button of its own, so the right button is passed as held. The event is sent
    // synchronously: the pan can be checked as soon as this returns.
    void moveWithRightButton(const QPoint& p)
    {
        QMouseEvent event(QEvent::MouseMove, QPointF(p), QPointF(canvas()->mapToGlobal(p)), Qt::NoButton,
                          Qt::RightButton, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas(), &event);
    }

    MainWindow window;
};

} // namespace

TEST_F(MainWindowCanvasOnScreen, RightClickOpensTheCanvasMenuBesideTheCursor)
{
    QWindow* native = canvas()->windowHandle();
    ASSERT_NE(native, nullptr);
    const QPoint p(300, 250);
    QTest::mouseMove(native, p);
    QTest::mousePress(native, Qt::RightButton, Qt::NoModifier, p);
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the press opens no menu";

    int background = 0;
    QStringList entries;
    whenMenuShown([&](QMenu* menu) {
        const QImage screen = grabScreen();
#ifdef LUMORA_GL_SCREENSHOT_DIR
        QDir().mkpath(LUMORA_GL_SCREENSHOT_DIR);
        screen.save(QStringLiteral(LUMORA_GL_SCREENSHOT_DIR) + "/main_window_canvas_menu.png");
#endif
        background = menuBackgroundBeside(screen, canvas()->mapToGlobal(p));
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                entries << action->text();
    });
    QTest::mouseRelease(native, Qt::RightButton, Qt::NoModifier, p);
    // Long enough for a few 10 ms ticks. Once a tick finds the menu, its own waits finish inside
    // this one, so the results are filled in afterwards.
    QTest::qWait(50);
    EXPECT_TRUE(entries.contains("Orient View")) << entries.join(", ").toStdString();
    // Over half of the 3200 pixels must match; text and icons may take the rest.
    EXPECT_GT(background, 80 * 40 / 2);
}

TEST_F(MainWindowCanvasOnScreen, RightDragPansWhileDownAndOpensTheMenuAtTheRelease)
{
    QWindow* native = canvas()->windowHandle();
    ASSERT_NE(native, nullptr);
    QPoint p(300, 250);
    QTest::mouseMove(native, p);
    QTest::mousePress(native, Qt::RightButton, Qt::NoModifier, p);
    const gp_Pnt start = viewCentre(canvas());
    const double perPixel = canvas()->getWorldUnitsPerPixel();
    for (int step = 1; step <= 10; ++step) {
        p += QPoint(4, 0);
        moveWithRightButton(p);
        EXPECT_TRUE(canvas()->isPanning()) << "step " << step;
        // Distance is measured from the start, not from the previous step, so errors cannot add up
        // unnoticed. At step 3 the view must have moved 12 pixels' worth of world units, within 5
        // percent.
        EXPECT_NEAR(viewCentre(canvas()).Distance(start), 4 * step * perPixel, 0.05 * 4 * step * perPixel)
            << "step " << step;
    }
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "no menu while the button is down";

    QPoint menuAt;
    whenMenuShown([&](QMenu* menu) { menuAt = menu->pos(); });
    QTest::mouseRelease(native, Qt::RightButton, Qt::NoModifier, p);
    QTest::qWait(50);
    EXPECT_FALSE(canvas()->isPanning());
    EXPECT_LE((menuAt - canvas()->mapToGlobal(p)).manhattanLength(), 2) << "the menu opens where the drag ended";
}

TEST_F(MainWindowCanvasOnScreen, CameraViewsTopAnnouncesTheChangeRightDoesNot)
{
    QSignalSpy changed(canvas(), &CanvasWidget::viewChanged);
    QAction* top = cameraEntry("Top");
    QAction* right = cameraEntry("Right");
    ASSERT_TRUE(top && right);
    right->trigger();
    double x = 0, y = 0, z = 0;
    canvas()->getAISView()->Proj(x, y, z);
    EXPECT_NEAR(x, 1.0, 1e-9);
    EXPECT_NEAR(y, 0.0, 1e-9);
    EXPECT_NEAR(z, 0.0, 1e-9);
    // Right has turned the view by now, yet the spy is still empty, so the single signal counted
    // below belongs to Top alone.
    EXPECT_EQ(changed.count(), 0);
    top->trigger();
    EXPECT_EQ(changed.count(), 1);
    canvas()->getAISView()->Proj(x, y, z);
    EXPECT_NEAR(z, 1.0, 1e-9);
}

// The Front view sees the Top plane edge-on: the coordinate field gives the
// X and Z under the pointer, not the far eye point's Y.
TEST_F(MainWindowCanvasOnScreen, FrontViewCoordinatesAreTheOnesUnderThePointer)
{
    QAction* front = cameraEntry("Front");
    ASSERT_TRUE(front);
    front->trigger();
    QTest::qWait(100);
    ASSERT_EQ(canvas()->currentDrawingPlane(), "Top");
    QWindow* native = canvas()->windowHandle();
    ASSERT_NE(native, nullptr);
    const QRegularExpression format(QStringLiteral("^([XYZ]): (\\S+)   ([XYZ]): (\\S+)$"));
    QLabel* field = nullptr;
    // The field is recognised by its text, so the three spaces in the pattern must match what the
    // window prints.
    for (QLabel* label : window.statusBar()->findChildren<QLabel*>())
        if (format.match(label->text()).hasMatch())
            field = label;
    ASSERT_NE(field, nullptr);
    for (const QPoint& p : {QPoint(300, 250), QPoint(520, 140)}) {
        QTest::mouseMove(native, p);
        QCoreApplication::processEvents();
        const QRegularExpressionMatch shown = format.match(field->text());
        ASSERT_TRUE(shown.hasMatch()) << field->text().toStdString();
        EXPECT_EQ(shown.captured(1) + shown.captured(3), "XZ") << field->text().toStdString();
        // In this parallel view every point along the ray has the pixel's X and Z.
        double x = 0, y = 0, z = 0;
        canvas()->getAISView()->Convert(p.x(), p.y(), x, y, z);
        // The field rounds its numbers for display, so the comparison allows a thousandth.
        EXPECT_NEAR(shown.captured(2).toDouble(), x, 1e-3) << field->text().toStdString();
        EXPECT_NEAR(shown.captured(4).toDouble(), z, 1e-3) << field->text().toStdString();
    }
#ifdef LUMORA_GL_SCREENSHOT_DIR
    QDir().mkpath(LUMORA_GL_SCREENSHOT_DIR);
    grabScreen().save(QStringLiteral(LUMORA_GL_SCREENSHOT_DIR) + "/main_window_front_view_coordinates.png");
#endif
}
