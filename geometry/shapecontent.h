#pragma once

#include <string>

#include <TopoDS_Shape.hxx>

namespace geom {

// How the numbers of curves, surfaces and placements are written. Exact:
// every bit a BRep file keeps. Settled: what reloading a saved body cannot
// change; reading rebuilds and normalises axis directions and placement
// matrices, which moves them by a bit or so on each reload, so settled text
// writes 9 significant digits and anything within 1e-9 of zero as 0.
enum class GeometryDigits { Exact, Settled };

// The shape's geometry and topology as text that any copy of it writes
// alike, and so does the shape read back from its saved BRep text: the
// sub-shapes in the order the shape holds them (shared ones named by their
// first appearance) with their orientations, placements, tolerances, points,
// curves, curves on faces and surfaces. Left out is what only tells how the
// kernel keeps the shape: its flags, the order of an edge's curve records,
// the numbering of the BRep tables, which location objects are shared, and
// meshes. Points, tolerances and ranges are written to the digits a saved
// BRep file keeps; the rest as `digits` says. Only reads the shape.
std::string shapeContentText(const TopoDS_Shape& shape, GeometryDigits digits = GeometryDigits::Settled);

} // namespace geom
