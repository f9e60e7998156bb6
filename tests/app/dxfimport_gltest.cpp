// File > "Import DXF drawing..." in a real main window with its 3D view: the
// review is filled in and accepted, and the drawing shows on screen.
#include "app/mainwindow.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <BRepPrimAPI_MakeBox.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <STEPControl_Writer.hxx>

#include "canvas/canvaswidget.h"
#include "canvas/entitypresentation.h"
#include "document/levelsmanager.h"
#include "tests/app/promptlog.h"
#include "tests/app/shownwindow.h"
#include "tests/app/testfiles.h"
#include "tests/exchange/dxf/dxffixtures.h"
#include "tools/sketch/sketchtools.h"

namespace {

using apptest::PromptLog;

QAction* fileAction(MainWindow& window, const QString& text)
{
    // Compares the raw texts, mnemonic included, and looks at the direct entries of the File menu
    // without going into submenus. Null when nothing matches.
    for (QAction* bar : window.menuBar()->actions())
        if (bar->menu() && bar->text() == "&File")
            for (QAction* action : bar->menu()->actions())
                if (action->text() == text)
                    return action;
    return nullptr;
}

class DxfImportRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerSketchTools();
        // Removes the printers that write Open CASCADE's messages to a stream, so that file
        // transfers do not clutter the test output. The messenger is shared by the whole process.
        Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
        // The levels live in a singleton that outlasts a window. Without the reset, levels from an
        // earlier test would upset the exact level counts checked below.
        geom::LevelsManager::instance()->reset();
        ASSERT_TRUE(folder.isValid());
        ASSERT_NO_FATAL_FAILURE(apptest::showWithView(window));
    }
    // Runs while the window still exists, because the fixture's members are destroyed after
    // TearDown.
    void TearDown() override { geom::LevelsManager::instance()->reset(); }

    QImage canvasOnScreen(const QString& name)
    {
        // Gives the window time to repaint, since the picture is taken from the screen and not
        // from the view's own buffer. The crop starts at the canvas corner, so points from
        // project() are looked up in it without an offset.
        QTest::qWait(300);
        CanvasWidget* canvas = window.canvas();
        const QImage screen =
            QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage shown = screen.copy(QRect(canvas->mapToGlobal(QPoint(0, 0)), canvas->size()));
#ifdef LUMORA_GL_SCREENSHOT_DIR
        QDir().mkpath(LUMORA_GL_SCREENSHOT_DIR);
        shown.save(QStringLiteral(LUMORA_GL_SCREENSHOT_DIR) + "/dxf_import_" + name + ".png");
#endif
        return shown;
    }

    // Pixels of one colour within `radius` of `at`.
    static int around(const QImage& image, QPoint at, int radius, const std::function<bool(QRgb)>& is)
    {
        int count = 0;
        // Covers a square of side 2 * radius + 1, so radius 6 looks at 169 pixels. The bounds test
        // comes first in the condition, so pixel() is not called for a position outside the image.
        for (int y = at.y() - radius; y <= at.y() + radius; ++y)
            for (int x = at.x() - radius; x <= at.x() + radius; ++x)
                count += image.rect().contains(x, y) && is(image.pixel(x, y));
        return count;
    }
    // Each channel may be off by 10 at most, which leaves out pixels that antialiasing has blended
    // noticeably with the background.
    static bool blue(QRgb p) { return qRed(p) <= 10 && qGreen(p) <= 10 && qBlue(p) >= 245; }
    static bool green(QRgb p) { return qRed(p) <= 10 && qGreen(p) >= 245 && qBlue(p) <= 10; }

    // Logical canvas pixel of a model point.
    QPoint project(double x, double y)
    {
        Standard_Integer px = 0, py = 0;
        // Z is fixed at 0, the plane of the drawings imported here. The result depends on the
        // current camera, so a point has to be projected again after the view moves.
        window.canvas()->getAISView()->Convert(x, y, 0, px, py);
        const double ratio = window.canvas()->devicePixelRatioF();
        return QPoint(int(px / ratio), int(py / ratio));
    }

    // Declared before the window and therefore destroyed after it, so the files are still there
    // while the window shuts down.
    QTemporaryDir folder;
    MainWindow window;
};

TEST_F(DxfImportRoad, ImportFromTheFileMenuShowsTheSelectedDrawing)
{
    using namespace dxftest;
    const QString path = folder.filePath("plan.dxf");
    // units(1) declares inches, so every coordinate grows by 25.4 on import: the line ends at
    // (2540, 1270) and the circle sits at x = 5080 with radius 254.
    apptest::writeFile(path, dxfFile(line(0, 0, 100, 50, "B") + circle(200, 0, 10, "A"), units(1)));
    // The runner takes the place of the user in the review dialog and hands back its result. It is
    // a static setting that outlives this window, so the previous one is kept and put back after
    // the import.
    const CanvasWidget::DxfReviewRunner previous = CanvasWidget::setDxfReviewRunner([](QDialog& dialog) {
        EXPECT_EQ(dialog.findChild<QComboBox*>("sourceUnits")->currentText(),
                  "DXF declared units (25.4 mm per unit)");
        dialog.findChild<QCheckBox*>("acceptLimitations")->setChecked(true);
        dialog.findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok)->click();
        return dialog.result();
    });
    QAction* import = fileAction(window, "Import DXF drawing...");
    ASSERT_NE(import, nullptr);
    {
        PromptLog prompts;
        // The answer has to be in place before the trigger, because the chooser opens inside that
        // call.
        prompts.choosePath(path);
        import->trigger();
        EXPECT_EQ(prompts.titles(), QStringList{"Import DXF drawing"}) << "the chooser, then no box";
    }
    CanvasWidget::setDxfReviewRunner(previous);
    CanvasWidget* canvas = window.canvas();
    ASSERT_EQ(canvas->getEntities().size(), 2u);
    EXPECT_TRUE(window.windowTitle().endsWith("*")) << window.windowTitle().toStdString();

    // Fitted and selected: the line and the circle in the selection blue.
    const QImage selected = canvasOnScreen("selected");
    // Half of the converted line: 50 * 25.4 = 1270 and 25 * 25.4 = 635.
    const QPoint lineMiddle = project(1270, 635);
    const QPoint circleRight = project(5080 + 254, 0);
    EXPECT_GE(around(selected, lineMiddle, 6, blue), 1) << "line at " << lineMiddle.x() << "," << lineMiddle.y();
    EXPECT_GE(around(selected, circleRight, 3, blue), 1) << "circle at " << circleRight.x();
    // This spot is 1000 mm to the right of the line's end and well short of the circle, whose left
    // edge is at 5080 - 254 = 4826, so blue here would belong to neither shape.
    EXPECT_EQ(around(selected, project(2540 + 1000, 1270), 4, blue), 0) << "nothing beyond the line's end";

    // The selection colour hides the entity's own colour; the camera stays put, so the points
    // projected above remain valid.
    canvas->clearSelectedEntities();
    const QImage plain = canvasOnScreen("plain");
    EXPECT_GE(around(plain, lineMiddle, 6, green), 3) << "deselected: plain green";
    EXPECT_EQ(around(plain, lineMiddle, 6, blue), 0);
}

} // namespace

namespace {

// Menu entry of the main window's menu bar by its shown texts.
QAction* menuAction(MainWindow& window, const QString& menu, const QString& text)
{
    // Unlike fileAction, strips the mnemonic marks from both texts, so callers pass plain names
    // wherever the "&" stands.
    for (QAction* bar : window.menuBar()->actions())
        if (bar->menu() && QString(bar->text()).remove('&') == menu)
            for (QAction* action : bar->menu()->actions())
                if (QString(action->text()).remove('&') == text)
                    return action;
    return nullptr;
}

// Adds fit checks to the import fixture. Each check is preceded by panAway, so a view that merely
// stayed where it was cannot pass for a fitted one.
class ViewFitRoad : public DxfImportRoad {
protected:
    // Everything from `low` to `high` on screen, a margin of at least 2 % of
    // the view kept on every side, and the drawing filling at least 80 % of
    // the view in its tighter direction.
    void expectFitted(const geom::Point& low, const geom::Point& high, const char* what)
    {
        SCOPED_TRACE(what);
        QTest::qWait(50);
        CanvasWidget* canvas = window.canvas();
        const double w = canvas->width(), h = canvas->height();
        // Screen y runs downwards, so the model's high corner comes out with the smaller y; the
        // minima and maxima below put the edges in order.
        const QPoint a = project(low.x, low.y), b = project(high.x, high.y);
        const double left = std::min(a.x(), b.x()), right = std::max(a.x(), b.x());
        const double top = std::min(a.y(), b.y()), bottom = std::max(a.y(), b.y());
        EXPECT_GE(left, 0.02 * w);
        EXPECT_LE(right, 0.98 * w);
        EXPECT_GE(top, 0.02 * h);
        EXPECT_LE(bottom, 0.98 * h);
        // One direction is enough because the proportions of drawing and view differ. A 200 x 100
        // drawing at 4.5 pixels per mm in a 1000 x 800 view fills 0.9 across but about 0.56 down,
        // and passes on the 0.9.
        EXPECT_GE(std::max((right - left) / w, (bottom - top) / h), 0.8);
    }
    void panAway()
    {
        window.canvas()->getAISView()->Pan(400, 300);
        // Shrinks the picture to a fifth. A drawing that filled at most 0.96 of the view then
        // fills about 0.19, far below the 0.8 that expectFitted asks for.
        window.canvas()->getAISView()->SetZoom(0.2);
    }
};

TEST_F(ViewFitRoad, OpeningADrawingOrAProjectAndZoomToFitFrameEverything)
{
    using namespace dxftest;
    const QString drawing = folder.filePath("far.dxf");
    // A closed 200 x 100 rectangle well away from the origin, so a view centred on the origin
    // would not frame it. units(4) declares millimetres, which keeps the numbers as written.
    apptest::writeFile(drawing, dxfFile(line(500, 300, 700, 300) + line(700, 300, 700, 400) +
                                            line(700, 400, 500, 400) + line(500, 400, 500, 300),
                                        units(4)));
    // Opening a DXF by its path goes through the same review as the menu import, so the dialog
    // needs an answer here too.
    const CanvasWidget::DxfReviewRunner previous = CanvasWidget::setDxfReviewRunner([](QDialog& dialog) {
        dialog.findChild<QCheckBox*>("acceptLimitations")->setChecked(true);
        dialog.findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok)->click();
        return dialog.result();
    });
    panAway();
    ASSERT_TRUE(window.openFileByPath(drawing));
    CanvasWidget::setDxfReviewRunner(previous);
    CanvasWidget* canvas = window.canvas();
    ASSERT_EQ(canvas->getEntities().size(), 4u);
    expectFitted(geom::Point(500, 300, 0), geom::Point(700, 400, 0), "the opened drawing");

    // A point far beyond the lines counts as much as they do.
    canvas->addModelEntity(geom::Point(900, 500, 0));
    panAway();
    QAction* fit = menuAction(window, "View", "Zoom to Fit");
    ASSERT_NE(fit, nullptr);
    fit->trigger();
    expectFitted(geom::Point(500, 300, 0), geom::Point(900, 500, 0), "Zoom to Fit");

    // Saved, and opened again as a project from another view.
    const QString project = folder.filePath("far.zorpa");
    ASSERT_TRUE(canvas->saveProject(project));
    panAway();
    PromptLog prompts;
    prompts.press(QMessageBox::Discard);
    ASSERT_TRUE(window.openFileByPath(project));
    // The four lines and the added point, all restored from the saved file.
    ASSERT_EQ(canvas->getEntities().size(), 5u);
    expectFitted(geom::Point(500, 300, 0), geom::Point(900, 500, 0), "the opened project");

    // A STEP model opened in its place.
    const QString model = folder.filePath("far.step");
    STEPControl_Writer writer;
    // The box has the same footprint as the first drawing. Its height of 20 does not enter the
    // check, since project() works at Z = 0.
    writer.Transfer(BRepPrimAPI_MakeBox(gp_Pnt(500, 300, 0), gp_Pnt(700, 400, 20)).Shape(), STEPControl_AsIs);
    ASSERT_EQ(writer.Write(model.toUtf8().constData()), IFSelect_RetDone);
    panAway();
    prompts.press(QMessageBox::Discard);
    ASSERT_TRUE(window.openFileByPath(model));
    // A STEP body is kept among the imported solids, separate from the sketch entities counted
    // before.
    ASSERT_EQ(canvas->getImportedSolids().size(), 1u);
    expectFitted(geom::Point(500, 300, 0), geom::Point(700, 400, 0), "the opened model");
}

} // namespace

namespace {

// Light pixels (text) of a table row's cells on screen.
int rowText(const QImage& screen, QTableWidget& table, int row)
{
    QRect rect;
    // Joins the cells of the row into one rectangle; united() with the initial null rectangle
    // simply yields the first cell. The rectangle is in viewport coordinates and has to be moved
    // to screen coordinates before pixels are read.
    for (int column = 0; column < table.columnCount(); ++column)
        rect = rect.united(table.visualItemRect(table.item(row, column)));
    rect.moveTopLeft(table.viewport()->mapToGlobal(rect.topLeft()));
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            count += screen.rect().contains(x, y) && qGray(screen.pixel(x, y)) > 180;
    return count;
}

TEST_F(DxfImportRoad, UndoOfAnImportTakesTheLevelItMadeAndRedoBringsItBack)
{
    using namespace dxftest;
    const QString path = folder.filePath("kin124.dxf");
    // The layer is named "0" and the file kin124, which together give the level name "kin124 / 0".
    // In millimetres the line's middle stays at (50, 25).
    apptest::writeFile(path, dxfFile(line(0, 0, 100, 50, "0"), units(4)));
    const CanvasWidget::DxfReviewRunner previous = CanvasWidget::setDxfReviewRunner([](QDialog& dialog) {
        dialog.findChild<QCheckBox*>("acceptLimitations")->setChecked(true);
        dialog.findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok)->click();
        return dialog.result();
    });
    {
        PromptLog prompts;
        prompts.choosePath(path);
        fileAction(window, "Import DXF drawing...")->trigger();
    }
    CanvasWidget::setDxfReviewRunner(previous);
    CanvasWidget* canvas = window.canvas();
    geom::LevelsManager* levels = geom::LevelsManager::instance();
    ASSERT_EQ(canvas->getEntities().size(), 1u);
    // The level present after the reset plus the one made by the import.
    ASSERT_EQ(levels->getLevels().size(), 2u);
    EXPECT_EQ(levels->getLevels().back().name, "kin124 / 0");
    canvas->clearSelectedEntities();

    // The levels page must be in front before the grab, because the row is judged by its pixels on
    // the screen.
    window.managerTabs()->setCurrentIndex(3);
    auto* table = window.managerTabs()->currentWidget()->findChild<QTableWidget*>();
    ASSERT_NE(table, nullptr);
    const QPoint lineMiddle = project(50, 25);
    QImage shown = canvasOnScreen("levels_imported");
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(1, 2)->text(), "kin124 / 0");
    // A separate grab of the whole screen, since canvasOnScreen cuts the table away. Finding text
    // here gives meaning to the later check that no light pixel is left.
    const int madeRowText = rowText(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), *table, 1);
    EXPECT_GE(madeRowText, 20);
    EXPECT_GE(around(shown, lineMiddle, 6, green), 3);
    // Taken before the undo, because the row and its item are gone afterwards.
    const QRect madeRow = table->visualItemRect(table->item(1, 2));

    menuAction(window, "Edit", "Undo")->trigger();
    EXPECT_TRUE(canvas->getEntities().empty());
    ASSERT_EQ(levels->getLevels().size(), 1u);
    shown = canvasOnScreen("levels_undone");
    EXPECT_EQ(around(shown, lineMiddle, 6, green), 0);
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 2)->text(), "Level 1");
    // Where the made level's row was, the table shows nothing.
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QRect gone(table->viewport()->mapToGlobal(madeRow.topLeft()), madeRow.size());
    int light = 0;
    for (int y = gone.top(); y <= gone.bottom(); ++y)
        for (int x = gone.left(); x <= gone.right(); ++x)
            light += qGray(screen.pixel(x, y)) > 180;
    EXPECT_EQ(light, 0);

    menuAction(window, "Edit", "Redo")->trigger();
    ASSERT_EQ(canvas->getEntities().size(), 1u);
    ASSERT_EQ(levels->getLevels().size(), 2u);
    EXPECT_EQ(levels->getLevels().back().name, "kin124 / 0");
    // Compares ids and not just names: a level brought back under the same name but another id
    // would leave the line on a level that does not exist.
    EXPECT_EQ(canvas::entityLevel(canvas->getEntities().front()), levels->getLevels().back().id);
    // The green check holds for an unselected line, so any selection left by the redo is cleared
    // first.
    canvas->clearSelectedEntities();
    shown = canvasOnScreen("levels_redone");
    EXPECT_GE(around(shown, lineMiddle, 6, green), 3);
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(1, 2)->text(), "kin124 / 0");
}

} // namespace
