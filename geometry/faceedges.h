#pragma once

// Edge queries on imported or built solids for the curve-on-edge tool.

#include <vector>

#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>

namespace geom {

// The face's edges in exploration order, each once, without degenerated
// edges and without the face's own seams.
std::vector<TopoDS_Edge> faceBoundaryEdges(const TopoDS_Face& face);

// True when the edge is a seam (closed) on some face of the shape.
bool isSurfaceSeam(const TopoDS_Edge& edge, const TopoDS_Shape& shape);

} // namespace geom
