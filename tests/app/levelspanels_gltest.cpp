// The levels and planes panels in the shown main window, with the 3D view.
#include "app/levelsdockwidget.h"
#include "app/mainwindow.h"
#include "app/planesdockwidget.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <variant>

#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <V3d_View.hxx>

#include "canvas/canvaswidget.h"
#include "document/levelsmanager.h"
#include "promptlog.h"
#include "shownwindow.h"
#include "tools/sketch/sketchtools.h"

namespace {

// Window id 0 means the whole screen, so the grab holds what is really displayed, including the 3D
// view. Anything covering the window would be in the picture too.
QImage grabScreen(QWidget& window)
{
    return window.screen()->grabWindow(0).toImage();
}

// Pixels of the colour (within tolerance per channel) inside a widget's
// area of a screen grab.
int countColour(const QImage& image, const QWidget& widget, QColor colour, int tolerance)
{
    // Global coordinates serve directly as image pixels, which requires a screen that starts at
    // (0, 0) and has a scale factor of 1. Clipping to the image keeps pixelColor() within range
    // when the widget extends past the screen edge.
    const QRect area = QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size()).intersected(image.rect());
    int count = 0;
    // QRect's bottom() and right() are the last row and column inside the area, hence the <=. An
    // empty area gives a count of 0.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) <= tolerance
                && std::abs(pixel.green() - colour.green()) <= tolerance
                && std::abs(pixel.blue() - colour.blue()) <= tolerance)
                ++count;
        }
    return count;
}

// Clicks a table cell's check box where the table's style draws it.
void clickCheckBox(QTableWidget& table, QTableWidgetItem* item)
{
    QStyleOptionViewItem option;
    option.initFrom(table.viewport());
    option.rect = table.visualItemRect(item);
    // The style reports a rectangle for the check box only when this feature is set.
    option.features = QStyleOptionViewItem::HasCheckIndicator;
    option.checkState = item->checkState();
    const QRect box = table.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &table);
    // visualItemRect() works in viewport coordinates, so the click goes to the viewport and not to
    // the table. A click toggles the box, so a second call brings back the earlier state.
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, box.center());
}

// Compares the cell's text, so one helper serves both the level numbers and the plane names.
// Returns -1 when no row matches.
int rowOf(const QTableWidget& table, int column, const QString& text)
{
    for (int row = 0; row < table.rowCount(); ++row)
        if (table.item(row, column) && table.item(row, column)->text() == text)
            return row;
    return -1;
}

// The shown main window with a fresh levels list.
class LevelsPanelsOnScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerSketchTools();
        levels->reset();
        // An ASSERT inside a helper only leaves the helper. This wrapper ends SetUp as well, and
        // gtest then skips the body, so no test runs with a null `canvas`.
        ASSERT_NO_FATAL_FAILURE(apptest::showWithView(window));
        canvas = window.canvas();
    }
    void TearDown() override { levels->reset(); }

    geom::LevelsManager* levels = geom::LevelsManager::instance();
    // Declared before the window, so the log exists while the window is built and is destroyed
    // after it.
    PromptLog prompts;
    MainWindow window;
    CanvasWidget* canvas = nullptr;
};

} // namespace

TEST_F(LevelsPanelsOnScreen, VisibleBoxHidesTheLevelInTheViewAndSetViewTurnsIt)
{

    levels->addLevel(2, "Level 2");
    // New entities go to the active level, so Level 2 is made active just long enough to receive
    // the line. Level 1 then takes over again, because an active level cannot be hidden.
    levels->setLevelActive(2);
    canvas->pushUndoState();
    canvas->addEntity(geom::Line(geom::Point(-200.0, -150.0, 0.0), geom::Point(200.0, 150.0, 0.0)));
    levels->setLevelActive(1);
    canvas->setCameraView(0);
    canvas->triggerUpdate();

    window.managerTabs()->setCurrentIndex(3);
    auto* panel = qobject_cast<LevelsDockWidget*>(window.managerTabs()->currentWidget());
    ASSERT_NE(panel, nullptr);
    auto* table = panel->findChild<QTableWidget*>();
    ASSERT_NE(table, nullptr);
    // Keeps the event loop running so that the tab and the 3D view are painted before the screen
    // is grabbed.
    QTest::qWait(400);

    const QColor green(0, 255, 0);
    QImage shown = grabScreen(window);
    const int visibleLine = countColour(shown, *canvas, green, 2);
    // A baseline for the comparison below, which would prove nothing if the line had not been
    // drawn in the first place.
    EXPECT_GE(visibleLine, 20);
    // The panel is painted in its dark table colour.
    const int viewportPixels = table->viewport()->width() * table->viewport()->height();
    EXPECT_GT(countColour(shown, *table->viewport(), QColor(0x0f, 0x11, 0x17), 2), viewportPixels / 2);

    const int row = rowOf(*table, 1, "2");
    ASSERT_GE(row, 0);
    EXPECT_EQ(table->item(row, 4)->text(), "1");
    clickCheckBox(*table, table->item(row, 3));
    ASSERT_FALSE(levels->isLevelVisible(2));
    QTest::qWait(400);
    const int hiddenLine = countColour(grabScreen(window), *canvas, green, 2);
    // Relative to the baseline, so a few stray green pixels are tolerated: with 200 pixels before,
    // fewer than 20 may remain. The minimum of 20 above keeps this limit at 2 or more, so a count
    // of 0 can pass.
    EXPECT_LT(hiddenLine, visibleLine / 10) << visibleLine;

    // The row and item are looked up again because the table may have been refilled after the
    // first click.
    clickCheckBox(*table, table->item(rowOf(*table, 1, "2"), 3));
    ASSERT_TRUE(levels->isLevelVisible(2));
    QTest::qWait(400);
    EXPECT_GE(countColour(grabScreen(window), *canvas, green, 2), 20);
    EXPECT_TRUE(prompts.requests.empty());

    // "Set View" of Right looks along -X from the +X side; the plane stays.
    window.managerTabs()->setCurrentIndex(4);
    auto* planes = qobject_cast<PlanesDockWidget*>(window.managerTabs()->currentWidget());
    ASSERT_NE(planes, nullptr);
    auto* planesTable = planes->findChild<QTableWidget*>();
    QTest::qWait(200);
    // Column 2 of the planes table holds the "Set View" cell; the row is found by the plane's name
    // in column 1.
    const QRect cell = planesTable->visualItemRect(planesTable->item(rowOf(*planesTable, 1, "Right"), 2));
    QTest::mouseClick(planesTable->viewport(), Qt::LeftButton, {}, cell.center());
    double x = 0.0, y = 0.0, z = 0.0;
    // Proj() gives the direction from the view's target towards the eye, so an eye on the +X side
    // reads as (1, 0, 0).
    canvas->getAISView()->Proj(x, y, z);
    EXPECT_NEAR(x, 1.0, 1e-6);
    EXPECT_NEAR(y, 0.0, 1e-6);
    EXPECT_NEAR(z, 0.0, 1e-6);
    EXPECT_EQ(canvas->currentDrawingPlane(), "Top");
}

// Move Selected goes to the active level, not the highlighted row: with
// "Holes" highlighted the lines stay on level 1 and the message says so;
// hiding "Holes" leaves them on screen. Made active, "Holes" takes them.
TEST_F(LevelsPanelsOnScreen, MoveSelectedSaysWhereTheEntitiesAre)
{

    // Adding "Holes" leaves Level 1 active, so the three lines below are created on Level 1.
    levels->addLevel(2, "Holes");
    for (double y : {-60.0, 0.0, 60.0})
        canvas->addEntity(geom::Line(geom::Point(-200.0, y, 0.0), geom::Point(200.0, y, 0.0)));
    canvas->updateLevelCounts();
    canvas->setCameraView(0);
    window.managerTabs()->setCurrentIndex(3);
    auto* panel = qobject_cast<LevelsDockWidget*>(window.managerTabs()->currentWidget());
    ASSERT_NE(panel, nullptr);
    auto* table = panel->findChild<QTableWidget*>();
    QPushButton* move = nullptr;
    for (QPushButton* button : panel->findChildren<QPushButton*>())
        if (button->text() == "\U0001F3AF Move Selected")
            move = button;
    ASSERT_NE(move, nullptr);
    // Sets the flags directly on the entities, without picking in the view. It has to be called
    // before each move, since a move clears the selection.
    const auto selectAll = [this] {
        for (geom::Entity& entity : canvas->getEntities())
            std::visit([](auto& e) { e.selected = true; }, entity);
        canvas->triggerUpdate();
    };
    // Clicks the Name cell, so the row becomes current without touching a check box.
    const auto highlight = [table](int level) {
        const QRect cell = table->visualItemRect(table->item(rowOf(*table, 1, QString::number(level)), 2));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    };
    // Toggles the box instead of setting a given state, so calling it twice with the same
    // arguments restores the first state. The wait lets the view repaint before the next grab.
    const auto setBox = [table](int level, int column) {
        clickCheckBox(*table, table->item(rowOf(*table, 1, QString::number(level)), column));
        QTest::qWait(300);
    };
    const QColor green(0, 255, 0);
    QTest::qWait(400);
    // Green pixels with all three lines visible. Later checks compare against this number: at
    // least nine tenths means the lines are still shown, less than one tenth means they are
    // hidden.
    const int drawn = countColour(grabScreen(window), *canvas, green, 2);
    ASSERT_GE(drawn, 60);

    selectAll();
    highlight(2);
    QTest::mouseClick(move, Qt::LeftButton);
    ASSERT_EQ(prompts.requests.size(), 1u);
    EXPECT_EQ(prompts.requests[0].title, "Move Selected");
    EXPECT_EQ(prompts.requests[0].text,
              "The 3 selected entities are already on Level 1, the active level.\n"
              "Move Selected moves to the active level: tick Active on Level 2 to move them there.");
    EXPECT_EQ(table->item(rowOf(*table, 1, "1"), 4)->text(), "3");
    EXPECT_EQ(table->item(rowOf(*table, 1, "2"), 4)->text(), "0");
    setBox(2, 3);
    ASSERT_FALSE(levels->isLevelVisible(2));
    EXPECT_GE(countColour(grabScreen(window), *canvas, green, 2), drawn * 9 / 10) << "still on level 1";
    // Makes "Holes" visible again, so that the lines are on screen after they move there.
    setBox(2, 3);

    // "Holes" active: the lines go there, and hide with it.
    setBox(2, 0);
    ASSERT_EQ(levels->activeLevel(), 2);
    selectAll();
    QTest::mouseClick(move, Qt::LeftButton);
    // The log collects prompts over the whole test, so the second message is at index 1.
    ASSERT_EQ(prompts.requests.size(), 2u);
    EXPECT_EQ(prompts.requests[1].text, "Successfully moved 3 entities to Level 2.");
    // "Holes" is still active and could not be hidden, so Level 1 has to be activated first.
    setBox(1, 0);
    setBox(2, 3);
    ASSERT_FALSE(levels->isLevelVisible(2));
    EXPECT_LT(countColour(grabScreen(window), *canvas, green, 2), drawn / 10);
}
