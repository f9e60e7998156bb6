// The facing, pocket and taper contour tools in the real main window, each
// started from its ribbon button: draw the rectangle, pick it, cut it with
// the library mill and see the toolpath in the view.
#include <QPointer>

#include <gtest/gtest.h>

#include <functional>

#include "app/mainwindow.h"
#include "cam/tools/facingtool.h"
#include "cam/tools/pockettool.h"
#include "cam/tools/tapercontourtool.h"
#include "canvas/canvaswidget.h"
#include "tests/app/contourroad.h"
#include "tests/support/ribbon.h"
#include "tools/sketch/selecttool.h"

namespace {

class CamTools2dTest : public road::RoadTest {
protected:
    template <typename Tool>
    void machineFromRibbon(const QString& button, const QString& name, const QString& row, const QString& shot)
    {
        MainWindow window;
        ASSERT_NO_FATAL_FAILURE(showWindow(window));
        CanvasWidget* canvas = window.canvas();
        ASSERT_TRUE(ribbon::clickButton(window, "Draw", "Line"));
        ASSERT_NO_FATAL_FAILURE(drawRectangle(window));

        ASSERT_TRUE(ribbon::clickButton(window, "Machining", button));
        QPointer<Tool> tool = dynamic_cast<Tool*>(canvas->getActiveTool());
        ASSERT_TRUE(tool);
        ASSERT_NO_FATAL_FAILURE(
            pickAndGenerateWith(window, tool->chainingDialog(), tool->operationDialog(), tool->operation(), name, row));
        if (tool)
            EXPECT_EQ(tool->operation()->chains[0].elements.size(), 4u);
        QTest::qWait(100);
        EXPECT_TRUE(tool.isNull());
        EXPECT_NE(dynamic_cast<SelectTool*>(canvas->getActiveTool()), nullptr);
        EXPECT_TRUE(window.windowTitle().contains('*'));
        EXPECT_GE(cyanInsideRectangle(canvas, shot), 200);
    }
};

TEST_F(CamTools2dTest, FacingFromItsRibbonButton)
{
    machineFromRibbon<FacingTool>("Facing", "Facing", "[1] 📐 [2D Facing] Facing", "camtools2d_facing");
}

TEST_F(CamTools2dTest, PocketFromItsRibbonButton)
{
    machineFromRibbon<PocketTool>("Pocket", "Pocket", "[1] 📐 [2D Pocket] Pocket", "camtools2d_pocket");
}

TEST_F(CamTools2dTest, TaperContourFromItsRibbonButton)
{
    machineFromRibbon<TaperContourTool>("Taper Contour", "Taper Contour", "[1] 📐 [2D Taper] Taper Contour",
                                        "camtools2d_taper");
}

} // namespace
