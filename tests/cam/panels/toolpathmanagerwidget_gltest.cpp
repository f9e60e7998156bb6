// The Toolpaths panel in a real window beside the 3D view: generated rows on
// screen, the failed one in red.
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QToolBar>

#include "cam/panels/toolpathmanagerwidget.h"
#include "tests/cam/panels/panelstesting.h"
#include "tests/support/glcanvas.h"
#include "ui/prompter.h"

using namespace panels_test;

namespace {

class PanelWindowTest : public gltest::GlCanvasTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up before the tools and the prompt handler are added on top.
        GlCanvasTest::SetUp();
        installTestTools();
        // Answers prompts in code, so generation doesn't stop at a message box, and records each
        // title for the test to check. The lambda captures this fixture, so TearDown has to put
        // the old handler back.
        previous = ui::Prompter::setHandler([this](const ui::Prompter::Request& r) {
            asked.append(r.title);
            ui::Prompter::Answer answer;
            answer.button = QMessageBox::Ok;
            return answer;
        });
    }
    void TearDown() override
    {
        ui::Prompter::setHandler(previous);
        emptyLibrary();
    }

    // Pixels of the rectangle (window coordinates) close to the colour.
    static int countNear(const QImage& image, const QRect& rect, QColor colour, int tolerance)
    {
        // Both loops include the far edge because QRect's bottom() and right() are the last pixels
        // inside the rectangle.
        int count = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x) {
                // Parts of the rectangle outside the image are skipped rather than read.
                if (!image.rect().contains(x, y))
                    continue;
                const QRgb p = image.pixel(x, y);
                // Each channel must be within the tolerance by itself: for #ef4444, which is (239,
                // 68, 68), and 40, green and blue may run from 28 to 108 and red from 199 up.
                if (std::abs(qRed(p) - colour.red()) <= tolerance && std::abs(qGreen(p) - colour.green()) <= tolerance
                    && std::abs(qBlue(p) - colour.blue()) <= tolerance)
                    ++count;
            }
        }
        return count;
    }

    QStringList asked;
    ui::Prompter::Handler previous;
};

TEST_F(PanelWindowTest, GeneratedProjectOnScreen)
{
    QWidget window;
    // The window owns the layout and, through it, the tabs, panel and canvas, so none of them is
    // deleted by hand.
    auto* layout = new QHBoxLayout(&window);
    auto* tabs = new QTabWidget;
    auto* panel = new cam::ToolpathManagerWidget;
    tabs->addTab(panel, "Toolpaths");
    tabs->setMinimumWidth(520);
    layout->addWidget(tabs);
    auto* canvas = new CanvasWidget;
    layout->addWidget(canvas, 1);

    canvas->getEntities().push_back(geom::Line(geom::Point(0, 0, 0), geom::Point(50, 0, 0)));
    auto c1 = contour("C1");
    auto d1 = std::make_shared<cam::DrillOperation>();
    d1->name = "D1";
    d1->toolId = kDrillId;
    d1->holePoints = {geom::Point(10, 10, 0)};
    auto t1 = translation("T1", c1, 100, 0);
    auto x = std::make_shared<cam::FlowcutOperation>();
    x->name = "X";
    x->toolId = kEndMillId;
    x->chains.push_back(lineChain(0, 0, 50, 0));
    // This order is the row order checked below: C1, D1 and T1 are rows 0 to 2, X is row 3.
    canvas->getCamOperations() = {c1, d1, t1, x};
    panel->setCanvasWidget(canvas);
    panel->setOperations(canvas->getCamOperations());
    panel->updateStockStatus(cam::Stock());

    window.resize(1200, 700);
    window.show();
    // The view is still null until the shown window has been processed, so the test waits for it
    // before generating.
    waitFor([canvas] { return !canvas->getAISView().IsNull(); });
    ASSERT_FALSE(canvas->getAISView().IsNull());

    QPushButton* generate = nullptr;
    for (auto* b : panel->findChildren<QPushButton*>()) {
        if (b->text() == "Generate All Toolpaths")
            generate = b;
    }
    ASSERT_TRUE(generate);
    generate->click();
    // Generation goes on after click() returns; a null worker marks its end. The assertion that
    // follows catches a wait that gave up.
    waitFor([panel] { return !panel->currentWorker(); });
    ASSERT_FALSE(panel->currentWorker());
    EXPECT_EQ(asked, QStringList{"Toolpath Generation"});
    // The condition never holds, so this always waits out its limit, leaving time to repaint
    // before the screen is grabbed.
    waitFor([] { return false; }, 300);

    auto* list = panel->findChild<QListWidget*>();
    ASSERT_EQ(list->count(), 4);
    EXPECT_EQ(panel->findChildren<QToolBar*>().size(), 3);
    // Grabs what is really on screen; the fixed 32-bit format lets pixel values be compared
    // directly.
    const QImage shot = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(shot.isNull());
#ifdef LUMORA_GL_SCREENSHOT_DIR
    QDir().mkpath(LUMORA_GL_SCREENSHOT_DIR);
    shot.save(QStringLiteral(LUMORA_GL_SCREENSHOT_DIR) + "/toolpaths_panel.png");
#endif
    // Widget geometry is in logical pixels but the grab is in device pixels. At a ratio of 2, a
    // row at (10, 40) sized 300 x 20 is read at (20, 80) sized 600 x 40.
    const qreal ratio = window.devicePixelRatioF();
    auto rowRect = [&](int row) {
        const QRect r = list->visualItemRect(list->item(row));
        // Item rectangles are relative to the list's viewport, so they are mapped to the window
        // before scaling.
        const QPoint topLeft = list->viewport()->mapTo(&window, r.topLeft());
        return QRect(topLeft * ratio, r.size() * ratio);
    };
    const QColor red("#ef4444");
    EXPECT_GT(countNear(shot, rowRect(3), red, 40), 10) << "X's row is drawn in red";
    // The other rows must hold no red at all, so a colour spilling over from X's row fails too.
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(countNear(shot, rowRect(row), red, 40), 0) << "row " << row;
    // The rows and the tool bars drew something.
    const QRect listRect(list->viewport()->mapTo(&window, QPoint(0, 0)) * ratio, list->viewport()->size() * ratio);
    // A pixel just inside the bottom right corner serves as the background, which relies on no row
    // content reaching that corner.
    const QRgb background = shot.pixel(listRect.bottomRight() - QPoint(3, 3));
    int drawn = 0;
    for (int row = 0; row < 3; ++row) {
        const QRect r = rowRect(row);
        // Counts pixels that differ from the background at all, with no tolerance, so text and
        // icons both add to the total.
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x2 = r.left(); x2 <= r.right(); ++x2)
                drawn += shot.pixel(x2, y) != background ? 1 : 0;
    }
    EXPECT_GT(drawn, 100);
    // A 4 x 4 patch just inside the bar's corner; one pixel near the dark colour is enough.
    const QRect bar(panel->findChildren<QToolBar*>().front()->mapTo(&window, QPoint(2, 2)) * ratio, QSize(4, 4));
    EXPECT_GT(countNear(shot, bar, QColor("#1e293b"), 12), 0) << "first tool bar in its dark style";
}

} // namespace
