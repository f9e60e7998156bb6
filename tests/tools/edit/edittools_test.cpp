/*
 * Checks what the edit tools have in common, without a main window. One test sets each of the
 * seven tool types on the canvas and looks at the object that becomes active. The other runs trim,
 * offset, chamfer and fillet in turn on one canvas whose construction depth is not zero, and looks
 * at the depth of what they leave behind. Each of those runs replaces the entity list before
 * starting its tool, so no case builds on the result of the one before.
 */
#include "tools/edit/chamfertool.h"
#include "tools/edit/closearctool.h"
#include "tools/edit/deletetool.h"
#include "tools/edit/extendtool.h"
#include "tools/edit/fillettool.h"
#include "tools/edit/offsettool.h"
#include "tools/edit/trimtool.h"

#include "tests/tools/edit/edittoolfixture.h"

namespace {

using namespace edittest;

class EditToolsTest : public EditToolTest {};

TEST_F(EditToolsTest, EachValueMakesItsToolWhosePreviewIsModelGeometry)
{
    const std::vector<std::pair<ToolType, const char*>> values = {
        {Tool_Offset, "OffsetTool"}, {Tool_Trim, "TrimTool"},     {Tool_Extend, "ExtendTool"},
        {Tool_Delete, "DeleteTool"}, {Tool_Chamfer, "ChamferTool"}, {Tool_Fillet, "FilletTool"},
        {Tool_CloseArc, "CloseArcTool"}};
    for (const auto& [type, name] : values) {
        canvas.setTool(type);
        ToolBase* tool = canvas.getActiveTool();
        ASSERT_NE(tool, nullptr);
        // The meta-object names the actual class, not ToolBase. A tool class without Q_OBJECT
        // would report the name of its base here and fail.
        EXPECT_STREQ(tool->metaObject()->className(), name);
        EXPECT_TRUE(tool->previewInModelCoordinates()) << name;
        EXPECT_FALSE(isDrawingTool(type)) << name;
        EXPECT_NE(panel, nullptr) << name;
    }
}

// Results are model geometry: nothing lifts them to the drawing depth.
TEST_F(EditToolsTest, ResultsOfZeroDepthGeometryStayAtZeroDepth)
{
    canvas.setActiveDrawingPlane("Top");
    // Any depth other than zero would do: a tool that lifts its result to the drawing depth would
    // leave z = 5 on the Top plane.
    canvas.setConstructionDepth(5.0);
    // Looks at both ends of lines and the centre of arcs, and lets other types pass. The
    // comparison with zero is exact because untouched depths carry no rounding.
    const auto allAtZero = [this](std::size_t from) {
        for (std::size_t i = from; i < entities().size(); ++i) {
            const geom::Entity& e = entities()[i];
            if (const auto* l = std::get_if<geom::Line>(&e)) {
                if (l->start.z != 0.0 || l->end.z != 0.0)
                    return false;
            } else if (const auto* a = std::get_if<geom::Arc>(&e)) {
                if (a->center.z != 0.0)
                    return false;
            }
        }
        return true;
    };

    entities() = {line(0, 0, 100, 0), line(50, -10, 50, 10)};
    start<TrimTool>(Tool_Trim);
    click(geom::Point(75, 0, 0));
    // The line is cut only at x = 50, so clicking at 75 removes everything to its right. One piece
    // and the cutter remain.
    ASSERT_EQ(entities().size(), 2u);
    EXPECT_TRUE(allAtZero(0)) << "trim";

    entities() = {line(0, 0, 100, 0)};
    // The line is selected before the tool starts, so Offset has its selection from the beginning
    // and the click can go straight to choosing the side.
    std::get<geom::Line>(entities()[0]).selected = true;
    auto* offset = start<OffsetTool>(Tool_Offset);
    click(geom::Point(50, 20, 0));
    offset->applyOffset();
    ASSERT_EQ(entities().size(), 2u);
    // The click at y = 20 gives the side, and the copy lies at the tool's distance of 10.
    EXPECT_DOUBLE_EQ(at<geom::Line>(1).start.y, 10);
    EXPECT_TRUE(allAtZero(0)) << "offset copy";

    entities() = {line(20, 20, 80, 20), line(20, 20, 20, 80)};
    auto* chamfer = start<ChamferTool>(Tool_Chamfer);
    click(geom::Point(50, 21, 0));
    click(geom::Point(21, 50, 0));
    chamfer->applyChamfer();
    // Two shortened lines and the new bevel between them; the fillet case below ends with an arc
    // in its place.
    ASSERT_EQ(entities().size(), 3u);
    EXPECT_TRUE(allAtZero(0)) << "chamfer";

    entities() = {line(20, 20, 80, 20), line(20, 20, 20, 80)};
    auto* fillet = start<FilletTool>(Tool_Fillet);
    click(geom::Point(50, 21, 0));
    click(geom::Point(21, 50, 0));
    fillet->applyFillet();
    ASSERT_EQ(entities().size(), 3u);
    EXPECT_TRUE(allAtZero(0)) << "fillet";
}

} // namespace
