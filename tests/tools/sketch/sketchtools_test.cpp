/*
 * Runs the same checks over a table of drawing tools, so that a new tool is covered by adding a
 * row to kTools. One test checks the type each registry value installs and the finish button in
 * its panel. The other starts a shape on a point above the plane and checks that Escape discards
 * the shape, releases the depth and returns to the select tool.
 */
#include "tools/sketch/sketchtools.h"

#include <QPointer>
#include <QPushButton>

#include <functional>
#include <typeinfo>

#include "tests/tools/sketch/sketchcanvas.h"
#include "tools/sketch/arctool.h"
#include "tools/sketch/circletool.h"
#include "tools/sketch/pointtool.h"
#include "tools/sketch/polygontool.h"
#include "tools/sketch/recttool.h"
#include "tools/sketch/selecttool.h"

namespace {

struct ToolRow {
    ToolType type;
    std::function<bool(ToolBase*)> isExpected;
    // Null marks a tool whose panel must have no finish button.
    const char* finishTip;
    int clicks; // clicks that leave the tool in the middle of a shape
};

template <class T>
bool is(ToolBase* tool)
{
    // Also false for a null tool, since the cast then yields null.
    return dynamic_cast<T*>(tool) != nullptr;
}

const ToolRow kTools[] = {
    {Tool_Circle, is<CircleTool>, "Commit the current circle and exit the tool", 2},
    {Tool_Rect, is<RectTool>, "Commit the current rectangle and exit the tool", 2},
    {Tool_Arc, is<ArcTool>, "Commit the current arc and exit the tool", 3},
    {Tool_Polygon, is<PolygonTool>, "Commit the current polygon and exit the tool", 2},
    {Tool_Point, is<PointTool>, nullptr, 0},
};

class SketchToolsTest : public sketchtest::SketchCanvasTest {};

TEST_F(SketchToolsTest, EachValueInstallsItsToolWithItsPanel)
{
    for (const ToolRow& row : kTools) {
        ToolBase* tool = install<ToolBase>(row.type);
        EXPECT_TRUE(row.isExpected(tool)) << row.type;
        ASSERT_TRUE(panel) << row.type;
        auto* finish = panel->findChild<QPushButton*>("finishButton");
        if (!row.finishTip) {
            EXPECT_EQ(finish, nullptr) << row.type;
            continue;
        }
        ASSERT_NE(finish, nullptr) << row.type;
        EXPECT_EQ(finish->text(), QString::fromUtf8("\u2714 Finish"));
        EXPECT_EQ(finish->toolTip(), row.finishTip);
    }
}

TEST_F(SketchToolsTest, EscapeDropsTheShapeAndTheLatchedDepth)
{
    // A point above the plane: a shape started on it is drawn at its depth.
    geom::Point high(1, 1, 12);
    // Pushed straight into the vector below, the point adds no undo step and keeps its model z of
    // 12.
    high.plane = "3D";
    entities().push_back(high);
    for (const ToolRow& row : kTools) {
        // QPointer turns null when the tool is destroyed, which is how the test sees that Escape
        // replaced it.
        QPointer<ToolBase> tool = install<ToolBase>(row.type);
        click(1, 1);
        const double pts[][2] = {{6, 3}, {6, 8}};
        // The click at (1, 1) is always made, so a row with 3 clicks adds (6, 3) and (6, 8), while
        // one with 0 adds none.
        for (int i = 1; i < row.clicks; ++i)
            click(pts[i - 1][0], pts[i - 1][1]);
        // The point tool commits on that first click. Its point is removed again so that the count
        // of one below holds for each row.
        if (row.type == Tool_Point) {
            ASSERT_EQ(entities().size(), 2u);
            entities().pop_back();
        } else {
            ASSERT_TRUE(tool->isDrawing()) << row.type;
            EXPECT_DOUBLE_EQ(canvas.drawingDepth(), 12.0) << row.type;
        }
        // Counted after the clicks, so the step check covers Escape alone.
        const int before = steps();
        QTest::keyClick(&canvas, Qt::Key_Escape);
        EXPECT_TRUE(tool.isNull()) << row.type << ": replaced at once";
        EXPECT_TRUE(is<SelectTool>(canvas.getActiveTool())) << row.type;
        EXPECT_EQ(entities().size(), 1u) << row.type;
        EXPECT_EQ(steps(), before) << row.type;
        EXPECT_DOUBLE_EQ(canvas.drawingDepth(), canvas.constructionDepth()) << row.type;
    }
}

} // namespace
