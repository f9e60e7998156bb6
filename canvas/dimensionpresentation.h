#pragma once

#include <vector>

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

// A compound of one edge per segment; null for non-finite input. Imported
// text gives its glyph outlines, or null when they cannot be built. May
// throw Standard_Failure.
TopoDS_Shape buildDimensionShape(const geom::Dimension& dimension, double viewScale);

} // namespace canvas
