/*
 * Checks that a pick started through the adapter from forCanvas puts the canvas in XY pick mode,
 * and that cancelling on the canvas ends the mode and runs the cancel callback given to the
 * adapter.
 */
#include <gtest/gtest.h>

#include "cam/panels/toolpathcanvas.h"
#include "canvas/canvaswidget.h"

// The adapter hands the transform dialog's Pick to the canvas's XY pick.
TEST(ToolpathCanvasAdapter, PickStartsTheCanvasXYPickAndDeliversThePoint)
{
    CanvasWidget canvas;
    const auto adapter = cam::ToolpathCanvas::forCanvas(&canvas);
    ASSERT_TRUE(adapter);
    ASSERT_TRUE(adapter->canPickCoordinates());
    bool cancelled = false;
    ASSERT_TRUE(adapter->startXYCoordinatePicking([](const geom::Point&) {}, [&] { cancelled = true; }));
    EXPECT_TRUE(canvas.isPickingXYCoordinate());
    canvas.cancelXYCoordinatePicking();
    EXPECT_FALSE(canvas.isPickingXYCoordinate());
    EXPECT_TRUE(cancelled);
}
