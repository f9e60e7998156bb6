#pragma once

// The straight zig-zag ramp a cavity mill loop is entered by where no helix
// fits.

#include "cam/generation3d/cavitymilltoolbox.h"
#include "geometry/clipper.h"

namespace cam {

// A run a-b inside the zone, starting at or just beside a vertex of the loop
// that both ends link to inside the zone, of a length D x (1, 1/2, 1/4,
// 1/10 or 1/20) and no shorter than max(0.1, D / 20): the longest that fits
// anywhere along the loop, along an edge or across it into the room beside
// it. The loop is turned to start at that vertex. False when none fits.
bool findRampEntry(clip::Path& loop, const CutZone& zone, double diameter, Pt2& a, Pt2& b);

} // namespace cam
