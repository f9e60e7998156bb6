#pragma once

#include <vector>

#include "geometry/geometry.h"

namespace cam {

// One move of a generated toolpath. A move stores only where it ends and how
// it gets there; it starts at the end of the move before it. Arcs lie in the
// XY plane (clockwise seen from +Z when isCW) about the absolute centre.
// Kept a plain aggregate so generators can brace-initialise it in field order.
struct ToolpathMove {
    geom::Point position = geom::Point(0.0, 0.0, 0.0);
    bool rapid = false;
    bool isArc = false;
    bool isCW = false;
    geom::Point center = geom::Point(0.0, 0.0, 0.0);
    bool compStart = false;
    bool compEnd = false;
    bool isPlunge = false;
    bool isHelix = false;
};

using Toolpath = std::vector<ToolpathMove>;

} // namespace cam
