#pragma once

#include "geometry/clipper.h"

namespace cam {

// Triangulates a polygon set (outers and holes, any nesting, as the polygon
// Booleans return it) by ear clipping on the integer points: holes are
// bridged into their outer, no points are added, so a polygon of n vertices
// with h holes gives n + 2h - 2 triangles (fewer where collinear or repeated
// vertices drop out). Triangles are counter-clockwise three-point paths.
// True when every polygon was clipped and the triangles cover exactly its
// area; otherwise false with an empty output.
bool earClipTriangulation(const clip::Paths& polygons, clip::Paths& triangles);

} // namespace cam
