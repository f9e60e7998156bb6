#pragma once

#include <string>

#include <TopoDS_Shape.hxx>

namespace geom {

// The shape's geometry and topology as text that any copy of it writes
// alike, and so does the shape read back from its saved BRep text: the
// sub-shapes in the order the shape holds them (shared ones named by their
// first appearance) with their orientations, placements, tolerances, points,
// curves, curves on faces and surfaces. Left out is what only tells how the
// kernel keeps the shape: its flags, the order of an edge's curve records,
// the numbering of the BRep tables, which location objects are shared, and
// meshes. Numbers are written to the digits a saved BRep file keeps. Only
// reads the shape.
std::string shapeContentText(const TopoDS_Shape& shape);

} // namespace geom
