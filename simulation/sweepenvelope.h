#pragma once

#include "geometry/clipper.h"

namespace cam {

// The union of convex outlines strung along one line, as one outline: the
// swept discs of a curved cutter's pieces along a straight move, or along a
// row of moves. Each slice of the union across the line is taken as one
// interval, from the lowest to the highest outline there, which holds
// while every outline crosses the line and each overlaps the next. Worked
// out on the outlines' own edges, so it is their union up to rounding, at
// a cost that grows with their points rather than with their crossings.
// `from` and `to` give the line and its direction; counter-clockwise
// outlines in, one counter-clockwise outline out, empty when `from` and
// `to` coincide or no outline has three points.
clip::Path stripUnion(const clip::Paths& outlines, const clip::IntPoint& from, const clip::IntPoint& to);

} // namespace cam
