// The main road walked from the window alone: the ribbon's Line button and
// clicks on the canvas draw the rectangle, the ribbon's Contour button picks
// it, and the toolpath shows.
#include "app/mainwindow.h"

#include <QPointer>
#include <QTabWidget>

#include <gtest/gtest.h>

#include "tests/app/contourroad.h"
#include "tests/support/ribbon.h"
#include "tools/sketch/selecttool.h"

namespace {

using RibbonRoadTest = road::RoadTest;

} // namespace

TEST_F(RibbonRoadTest, DrawAndMachineFromRibbonClicks)
{
    MainWindow window;
    ASSERT_NO_FATAL_FAILURE(showWindow(window));
    CanvasWidget* canvas = window.canvas();

    ASSERT_TRUE(ribbon::clickButton(window, "Draw", "Line"));
    ASSERT_NO_FATAL_FAILURE(drawRectangle(window));
    EXPECT_NE(dynamic_cast<SelectTool*>(canvas->getActiveTool()), nullptr) << "Escape ends the line tool";
    EXPECT_EQ(cyanInsideRectangle(canvas, "ribbon_road_a"), 0);

    ASSERT_TRUE(ribbon::clickButton(window, "Machining", "Contour"));
    QPointer<ContourTool> tool = dynamic_cast<ContourTool*>(canvas->getActiveTool());
    ASSERT_TRUE(tool);
    EXPECT_EQ(window.managerTabs()->currentIndex(), 1);
    ASSERT_NO_FATAL_FAILURE(pickAndGenerate(window, tool));

    QTest::qWait(100);
    EXPECT_TRUE(tool.isNull());
    EXPECT_GE(cyanInsideRectangle(canvas, "ribbon_road_b"), 200);
}
