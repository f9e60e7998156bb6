/*
 * Runs one table of tool types through the same canvas and checks that starting each type gives
 * the right tool object and panel. Every row starts its tool while the one from the row before is
 * still active, so replacing a tool is exercised as well. For each row the checks go from the tool
 * pointer to the active type, the class, the selection modes and last the panel title.
 */
#include "tools/dimension/dimensiontools.h"

#include <QLabel>

#include "tests/tools/dimension/dimensionfixture.h"
#include "tools/dimension/callouttools.h"
#include "tools/dimension/ordinatedimensiontool.h"
#include "tools/dimension/smartdimensiontool.h"
#include "tools/dimension/symmetricdimensiontool.h"

namespace {

class DimensionToolsTest : public dimtest::DimensionToolTest {};

TEST_F(DimensionToolsTest, EveryValueInstallsItsToolAndPanel)
{
    const struct {
        ToolType type;
        const char* title;
        int baseKind; // -1: not a smart dimension tool
        // Compared as a whole vector, so order counts: {2, 4} is not {4, 2}. In AIS_Shape's
        // numbering 1 is vertices, 2 edges, 4 faces and 0 the whole shape.
        std::vector<int> modes;
    } cases[] = {
        {Tool_SmartDimension, "<b>Smart Dimension Settings</b>", geom::Smart, {1, 2}},
        {Tool_HorizontalDimension, "<b>Horizontal Dimension Settings</b>", geom::Horizontal, {1, 2}},
        {Tool_VerticalDimension, "<b>Vertical Dimension Settings</b>", geom::Vertical, {1, 2}},
        {Tool_ParallelDimension, "<b>Parallel Dimension Settings</b>", geom::Parallel, {1, 2}},
        {Tool_CircularDimension, "<b>Circular Dimension Settings</b>", geom::Circular, {2}},
        {Tool_AngularDimension, "<b>Angular Dimension Settings</b>", geom::Angular, {2, 4}},
        {Tool_PointDimension, "<b>Point Coordinates Settings</b>", geom::PointCoordinates, {1}},
        {Tool_OrdinateDimension, "Ordinate Dimension Settings", -1, {0}},
        {Tool_SymmetricDimension, "Symmetric / Diameter Dimension", -1, {0}},
        {Tool_ChamferCallout, "Chamfer Callout Tool", -1, {0}},
        {Tool_RadiusCallout, "Radius Callout Tool", -1, {0}},
    };
    for (const auto& c : cases) {
        ToolBase* tool = start<ToolBase>(c.type);
        ASSERT_NE(tool, nullptr) << c.type;
        EXPECT_EQ(canvas.getActiveToolType(), c.type);
        if (c.baseKind >= 0) {
            auto* smart = dynamic_cast<SmartDimensionTool*>(tool);
            ASSERT_NE(smart, nullptr) << c.type;
            EXPECT_EQ(smart->baseType(), c.baseKind);
        }
        // Each cast must succeed for its own type and fail for the others, so a smart dimension
        // row also proves that it got none of these four classes.
        EXPECT_EQ(dynamic_cast<OrdinateDimensionTool*>(tool) != nullptr, c.type == Tool_OrdinateDimension);
        EXPECT_EQ(dynamic_cast<SymmetricDimensionTool*>(tool) != nullptr, c.type == Tool_SymmetricDimension);
        EXPECT_EQ(dynamic_cast<ChamferCalloutTool*>(tool) != nullptr, c.type == Tool_ChamferCallout);
        EXPECT_EQ(dynamic_cast<RadiusCalloutTool*>(tool) != nullptr, c.type == Tool_RadiusCallout);
        EXPECT_EQ(tool->solidSelectionModes(), c.modes) << c.type;
        ASSERT_TRUE(panel) << c.type;
        // text() returns the raw string, so the <b> tags in the table are part of the match.
        bool titled = false;
        for (QLabel* label : panel->findChildren<QLabel*>())
            titled = titled || label->text() == QString::fromUtf8(c.title);
        EXPECT_TRUE(titled) << c.title;
    }
}

} // namespace
