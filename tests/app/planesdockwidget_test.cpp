/*
 * Shows a planes panel bound to a canvas and clicks its table cells with simulated mouse events,
 * comparing two states after the steps: the check marks in column 0 and the canvas's current
 * drawing plane. The steps build on each other, since the plane left by one click or call is what
 * the next expectation starts from.
 */
#include "app/planesdockwidget.h"

#include <gtest/gtest.h>

#include <QTableWidget>
#include <QTest>

#include "canvas/canvaswidget.h"
#include "promptlog.h"
#include "tools/sketch/sketchtools.h"

namespace {

// Names come back in row order, so comparing with a one-element list also proves that no second
// row is checked.
QStringList checkedPlanes(const QTableWidget& table)
{
    QStringList planes;
    for (int row = 0; row < table.rowCount(); ++row)
        if (table.item(row, 0)->checkState() == Qt::Checked)
            planes << table.item(row, 1)->text();
    return planes;
}

void clickCell(QTableWidget& table, int row, int column)
{
    // visualItemRect gives viewport coordinates, so the click goes to the viewport and not to the
    // table itself.
    const QRect rect = table.visualItemRect(table.item(row, column));
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, rect.center());
}

} // namespace

TEST(PlanesPanel, ListsTheSixPlanesAndSetsTheConstructionPlaneOnClick)
{
    registerSketchTools();
    CanvasWidget canvas;
    PlanesDockWidget panel(&canvas);
    panel.resize(320, 400);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    auto* table = panel.findChild<QTableWidget*>();
    ASSERT_NE(table, nullptr);

    ASSERT_EQ(table->columnCount(), 3);
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), "C-Plane (Active)");
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), "Plane Name");
    EXPECT_EQ(table->horizontalHeaderItem(2)->text(), "V-Plane (View)");
    const QStringList order{"Top", "Front", "Right", "Left", "Back", "Bottom"};
    ASSERT_EQ(table->rowCount(), 6);
    for (int row = 0; row < 6; ++row) {
        EXPECT_EQ(table->item(row, 1)->text(), order[row]);
        EXPECT_EQ(table->item(row, 2)->text(), QString::fromUtf8("\U0001F50D Set View"));
        EXPECT_EQ(table->item(row, 2)->foreground().color(), QColor("#3b82f6"));
    }
    EXPECT_EQ(checkedPlanes(*table), QStringList{"Top"});

    clickCell(*table, 1, 0);
    EXPECT_EQ(canvas.currentDrawingPlane(), "Front");
    EXPECT_EQ(checkedPlanes(*table), QStringList{"Front"});

    // A plane change made elsewhere is not followed until the next click.
    canvas.setActiveDrawingPlane("Left");
    EXPECT_EQ(checkedPlanes(*table), QStringList{"Front"});

    // Without a 3D view "Set View" changes nothing, and never the plane.
    PromptLog prompts;
    // Left is row 3 and the loop ends on row 5, so a click that also set the plane would leave
    // Bottom here.
    for (int row = 0; row < 6; ++row)
        clickCell(*table, row, 2);
    EXPECT_EQ(canvas.currentDrawingPlane(), "Left");
    EXPECT_TRUE(prompts.requests.empty());
    // Clicking a name does nothing.
    clickCell(*table, 5, 1);
    EXPECT_EQ(canvas.currentDrawingPlane(), "Left");
    EXPECT_EQ(checkedPlanes(*table), QStringList{"Front"});
}
