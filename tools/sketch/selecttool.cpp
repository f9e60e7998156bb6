#include "tools/sketch/selecttool.h"

SelectTool::SelectTool(CanvasWidget* canvas) : ToolBase(canvas) {}

QWidget* SelectTool::getPropertiesPanel()
{
    return nullptr;
}

std::vector<geom::Entity> SelectTool::getPreviewEntities() const
{
    return {};
}

Quantity_NameOfColor SelectTool::getPreviewColor() const
{
    return Quantity_NOC_BLUE1;
}

Aspect_TypeOfLine SelectTool::getPreviewLineType() const
{
    return Aspect_TOL_DASH;
}
