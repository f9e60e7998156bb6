// The automatic dimensioning dialog over the real main window: its preview
// shows cyan on the first length row, Apply turns it into committed
// dimensions, and Cancel leaves no preview behind.
#include <QApplication>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QPushButton>
#include <QTimer>

#include <cmath>
#include <functional>

#include "tests/tools/dimension/dimensionwindow.h"
#include "tools/dimension/autodimensiondialog.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Each run goes through the ribbon of a shown main window, so the checks read rendered pixels
// instead of the canvas's entity list.
class AutoDimensionWindowTest : public dimtest::DimensionWindowTest {
protected:
    // Seven lines and one arc close an L-shaped outline, 60 wide and 40 high, with a 2 x 2 chamfer
    // from (60, 18) to (58, 20).
    static void addProfile(CanvasWidget* canvas)
    {
        const auto line = [canvas](double x1, double y1, double x2, double y2) {
            geom::Line l(geom::Point(x1, y1, 0), geom::Point(x2, y2, 0));
            l.plane = "";
            canvas->addEntity(l);
        };
        line(0, 0, 60, 0);
        line(60, 0, 60, 18);
        line(60, 18, 58, 20);
        line(58, 20, 35, 20);
        // Centre (35, 25) and radius 5 put the start angle pi at (30, 25) and the end angle 3 pi /
        // 2 at (35, 20), exactly where the neighbouring lines end.
        geom::Arc fillet(geom::Point(35, 25, 0), 5, kPi, 3 * kPi / 2, true, geom::Point(0, 0, 1),
                         geom::Point(1, 0, 0));
        fillet.plane = "";
        canvas->addEntity(fillet);
        line(30, 25, 30, 40);
        line(30, 40, 0, 40);
        line(0, 40, 0, 0);
        // Points frame the stacked rows for zoomToFit and change nothing else.
        for (const auto& p : {geom::Point(-20, -10, 0), geom::Point(100, 100, 0)}) {
            geom::Point point = p;
            point.plane = "";
            canvas->addEntity(point);
        }
    }

    static QPushButton* button(QWidget* dialog, const QString& text)
    {
        for (auto* b : dialog->findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }

    // Starts the command from its ribbon button and drives the modal dialog.
    void run(MainWindow& window, const std::function<void(QDialog*)>& drive)
    {
        bool driven = false;
        // On xcb the dialog becomes the active modal widget once it is shown.
        QTimer poll;
        poll.setInterval(20);
        // The ribbon click returns only after the modal dialog has closed, so the dialog has to be
        // driven from a timer that keeps ticking meanwhile. Ticks that come before the dialog is
        // up find no match and wait for the next one.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<AutoDimensionDialog*>(QApplication::activeModalWidget());
            if (!dialog || driven)
                return;
            // Set and stopped before the drive, which may process events itself; a further tick
            // must not start it a second time.
            driven = true;
            poll.stop();
            drive(dialog);
            // A drive that leaves the dialog open would otherwise keep the ribbon click from
            // returning.
            if (dialog->isVisible())
                dialog->reject();
        });
        poll.start();
        EXPECT_TRUE(ribbon::clickButton(window, "Drafting", "Auto Dimension"));
        EXPECT_TRUE(driven);
        EXPECT_EQ(window.canvas()->getActiveToolType(), Tool_Select);
    }

    int cyanPixels(const QImage& image)
    {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                // Committed dimensions are looked for at (96, 198, 255): their red of 96 is above
                // the limit of 80, so they do not count as preview cyan.
                count += qRed(p) < 80 && qGreen(p) > 180 && qBlue(p) > 180 ? 1 : 0;
            }
        return count;
    }
    bool cyanAround(const QImage& image, const QPoint& at)
    {
        // Searches a 3 x 3 block, which absorbs a pixel of rounding between the projected point
        // and the drawn line.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const QPoint p = at + QPoint(dx, dy);
                if (!image.rect().contains(p))
                    continue;
                const QRgb c = image.pixel(p);
                if (qRed(c) < 80 && qGreen(c) > 180 && qBlue(c) > 180)
                    return true;
            }
        return false;
    }
};

TEST_F(AutoDimensionWindowTest, PreviewApplyAndCancelOnScreen)
{
    MainWindow window;
    ASSERT_NO_FATAL_FAILURE(showWindow(window));
    window.resize(1280, 1000);
    QTest::qWait(100);
    CanvasWidget* canvas = window.canvas();
    addProfile(canvas);
    canvas->zoomToFit();
    QTest::qWait(50);

    QImage previewShot;
    run(window, [&](QDialog* dialog) {
        button(dialog, "Preview")->click();
        // The shot has to be taken between the two clicks, while the preview is still on the
        // canvas.
        previewShot = dump(*canvas, "autodim-preview");
        button(dialog, "Apply & Generate")->click();
    });
    ASSERT_FALSE(previewShot.isNull());
    // The first length row spans x 0 to 30 at y 55, the profile's top of 40 plus the default
    // offset of 15. Its text is centred at x 15, so 3 and 27 hit the line on either side of it.
    for (const double x : {3.0, 27.0})
        EXPECT_TRUE(cyanAround(previewShot, project(*canvas, x, 55, 0))) << x;
    QTest::qWait(50);
    const QImage applied = dump(*canvas, "autodim-applied");
    for (const double x : {3.0, 27.0})
        EXPECT_TRUE(nearAround(applied, project(*canvas, x, 55, 0), 96, 198, 255)) << x;
    EXPECT_EQ(cyanPixels(applied), 0);

    // Sizes already dimensioned are not offered again, so this run changes the first-row value of
    // the forms to 10 before it previews.
    run(window, [&](QDialog* dialog) {
        for (auto* form : dialog->findChildren<QFormLayout*>())
            if (auto* field = qobject_cast<QDoubleSpinBox*>(form->itemAt(0, QFormLayout::FieldRole)->widget()))
                field->setValue(10);
        button(dialog, "Preview")->click();
        button(dialog, "Cancel")->click();
    });
    QTest::qWait(50);
    // The dimensions applied earlier are still drawn here, but only leftover preview would count
    // as cyan.
    EXPECT_EQ(cyanPixels(dump(*canvas, "autodim-cancelled")), 0);
}

} // namespace
