// Print / PDF and the setup sheet from their ribbon buttons in the real main
// window under Xvfb: the dialogs come up over the window and the screen
// shows the drawing on its paper and the sheet with the captured view.
#include "app/mainwindow.h"

#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "canvas/canvaswidget.h"
#include "exchange/drawingoutputdialog.h"
#include "exchange/drawingpreviewwidget.h"
#include "exchange/setupsheetdialog.h"
#include "tests/app/promptlog.h"
#include "tests/app/shownwindow.h"
#include "tests/exchange/pdftools.h"
#include "tests/support/pixels.h"
#include "tests/support/ribbon.h"

namespace {

// The screen as shown; a copy stays in build/gl-screenshots for review.
QImage grabScreen(const QString& name)
{
    QCoreApplication::processEvents();
    QTest::qWait(150);
    const QImage image =
        QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
#ifdef LUMORA_GL_SCREENSHOT_DIR
    QDir().mkpath(QStringLiteral(LUMORA_GL_SCREENSHOT_DIR));
    image.save(QStringLiteral(LUMORA_GL_SCREENSHOT_DIR) + "/" + name + ".png");
#endif
    return image;
}

using pixels::count;
using pixels::near;

// Antialiased thin lines on screen read as grey.
bool darkNear(const QImage& image, const QPoint& at, int radius)
{
    return pixels::darkNear(image, at, radius, 200);
}

QRect onScreen(QWidget* widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

QPushButton* button(QWidget* parent, const QString& text)
{
    for (QPushButton* candidate : parent->findChildren<QPushButton*>())
        if (candidate->text() == text)
            return candidate;
    return nullptr;
}

class DrawingOutputOnScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        apptest::showWithView(window);
        // The whole screen, so the last ribbon buttons fit on the bar.
        window.setGeometry(window.screen()->geometry());
        QTest::qWait(200);
    }

    // Runs `look` on the dialog a real click on the ribbon button brings up,
    // then closes it with its own "Close".
    template <typename Dialog>
    void throughRibbon(const QString& category, const QString& label, const std::function<void(Dialog&)>& look)
    {
        // The tab click turns the event loop first: wait for the dialog.
        bool seen = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            poll.stop();
            seen = true;
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
            look(*dialog);
            if (QPushButton* close = button(dialog, "Close"))
                close->click();
            if (dialog->isVisible())
                dialog->reject();
        });
        poll.start();
        ASSERT_TRUE(ribbon::clickButton(window, category, label)) << label.toStdString();
        EXPECT_TRUE(seen) << label.toStdString();
    }

    MainWindow window;
    QTemporaryDir folder;
};

TEST_F(DrawingOutputOnScreen, PrintButtonShowsTheDrawingOnPaperAndSavesIt)
{
    window.canvas()->addEntity(geom::Line(geom::Point(0, 0, 0), geom::Point(100, 50, 0)));
    const QString pdf = folder.filePath("ribbon.pdf");
    throughRibbon<DrawingOutputDialog>("Drafting", "Print / PDF", [&](DrawingOutputDialog& dialog) {
        EXPECT_EQ(dialog.parentWidget(), &window);
        EXPECT_TRUE(dialog.isLandscape());
        DrawingPreviewWidget* preview = dialog.previewWidget();
        const QImage screen = grabScreen("drawingoutput_preview");
        const QRect area = onScreen(preview);
        const QRectF page = preview->pageRect().translated(area.topLeft());
        EXPECT_TRUE(near(screen.pixel(area.topLeft() + QPoint(3, 3)), 39, 45, 54, 2)) << "dark background";
        EXPECT_TRUE(near(screen.pixel((page.topLeft() + QPointF(8, 8)).toPoint()), 255, 255, 255, 0)) << "paper";
        EXPECT_GT(count(screen, page.toRect(), 255, 255, 255, 0), int(page.width() * page.height() * 0.9));

        // The line's ends and middle at full scale: one drawing millimetre
        // is one paper millimetre, the extent's centre (50, 25) in the page's.
        const double s = page.width() / 297.0;
        const QPointF centre = page.center();
        const auto at = [&](double x, double y) {
            return QPointF(centre.x() + s * (x - 50), centre.y() - s * (y - 25)).toPoint();
        };
        EXPECT_TRUE(darkNear(screen, at(50, 25), 1));
        EXPECT_TRUE(darkNear(screen, at(2, 1), 1));
        EXPECT_TRUE(darkNear(screen, at(98, 49), 1));
        EXPECT_FALSE(darkNear(screen, at(50, 40), 2)) << "white beside the line";

        PromptLog prompts;
        prompts.choosePath(pdf);
        button(&dialog, "Save PDF...")->click();
        EXPECT_EQ(prompts.titles(), (QStringList{"Save drawing as PDF", "PDF export"}));
    });
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(pdftest::info(pdf).contains("842 x 595 pts (A4)"));
    const QImage page = pdftest::firstPage(pdf);
    EXPECT_TRUE(darkNear(page, QPoint(421, 297), 2));
    // 72 points to the inch: the line's start lies 50 and 25 mm from the centre.
    EXPECT_TRUE(darkNear(page, QPoint(421 - 142, 297 + 71), 2)) << "full scale in the PDF";
    EXPECT_TRUE(pdftest::text(pdf).contains("Scale 1:1"));
}

TEST_F(DrawingOutputOnScreen, SetupSheetButtonShowsTheSheetWithTheView)
{
    throughRibbon<SetupSheetDialog>("Machining", "Setup Sheet", [&](SetupSheetDialog& dialog) {
        EXPECT_EQ(dialog.parentWidget(), &window);
        QTextBrowser* preview = dialog.previewBrowser();
        const QRect area = onScreen(preview->viewport());
        QImage screen = grabScreen("setupsheet_top");
        EXPECT_EQ(preview->verticalScrollBar()->value(), 0);
        // The sheet opens at its top: the heading's blue, then the draft
        // banner's orange, on white.
        EXPECT_GT(count(screen, area, 255, 255, 255, 0), area.width() * area.height() / 2);
        const QRect heading(area.left(), area.top(), area.width(), 40);
        const QRect banner(area.left(), area.top() + 40, area.width(), 45);
        EXPECT_GT(count(screen, heading, 0x12, 0x4b, 0x83, 40), 200) << "heading";
        EXPECT_GT(count(screen, banner, 0xa6, 0x4b, 0x00, 40), 200) << "draft banner";

        // Further down, the 3D view as it was captured when the sheet opened.
        preview->verticalScrollBar()->setValue(preview->verticalScrollBar()->maximum());
        screen = grabScreen("setupsheet_view");
        EXPECT_GT(count(screen, area, 80, 89, 97, 4), 440 * 100) << "the captured view's background";
    });
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
