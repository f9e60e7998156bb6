/*
 * Sorts tool values into drawing tools and the rest; dimensions and callouts count as drawing
 * tools too. A value missing from the list falls to false, so a new drawing tool needs its own
 * case here.
 */
#include "tools/tooltype.h"

bool isDrawingTool(ToolType type)
{
    switch (type) {
    case Tool_Text:
    case Tool_Line:
    case Tool_Circle:
    case Tool_Rect:
    case Tool_Arc:
    case Tool_Polygon:
    case Tool_Point:
    case Tool_BoltCircle:
    case Tool_SmartDimension:
    case Tool_HorizontalDimension:
    case Tool_VerticalDimension:
    case Tool_ParallelDimension:
    case Tool_CircularDimension:
    case Tool_AngularDimension:
    case Tool_PointDimension:
    case Tool_OrdinateDimension:
    case Tool_SymmetricDimension:
    case Tool_ChamferCallout:
    case Tool_RadiusCallout:
        return true;
    default:
        return false;
    }
}
