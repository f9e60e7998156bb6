#pragma once

#include <vector>

#include <Graphic3d_HorizontalTextAlignment.hxx>
#include <Graphic3d_VerticalTextAlignment.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Pnt.hxx>

#include "geometry/geometry.h"

// The line work of dimensions: extension and dimension lines, arrowheads,
// leaders, ticks and marks, all straight segments. The number is a separate
// label.
namespace canvas {

struct DimensionSegment {
    gp_Pnt start;
    gp_Pnt end;
};

// Arrowhead length in model units: arrowSize x 5 / viewScale when the scale
// is above 1e-6, so heads keep their size on screen, else arrowSize.
double effectiveArrowSize(const geom::Dimension& dimension, double viewScale);

// Every segment longer than 1e-6, in model space. Empty for non-finite input
// and for imported text, whose outline is not drawn here.
std::vector<DimensionSegment> dimensionSegments(const geom::Dimension& dimension, double viewScale);

// Where a dimension's number is drawn. The line of a linear dimension runs
// through its text position, so the number stands `gap` model units off
// it: centred above a flat line, or ending at the anchor left of a steep
// one.
// Other kinds keep the text position with the label's own justification
// (`justified` false).
struct DimensionLabelPlacement {
    gp_Pnt position;
    bool justified = false;
    Graphic3d_HorizontalTextAlignment horizontal = Graphic3d_HTA_LEFT;
    Graphic3d_VerticalTextAlignment vertical = Graphic3d_VTA_BOTTOM;
};

DimensionLabelPlacement dimensionLabelPlacement(const geom::Dimension& dimension, double gap);

// A compound of one edge per segment; null for non-finite input. Imported
// text gives its glyph outlines, or null when they cannot be built. May
// throw Standard_Failure.
TopoDS_Shape buildDimensionShape(const geom::Dimension& dimension, double viewScale);

} // namespace canvas
