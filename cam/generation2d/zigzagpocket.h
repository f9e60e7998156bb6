#pragma once

#include <vector>

#include "cam/generation2d/pocketgeometry.h"
#include "cam/generation2d/pocketwalls.h"
#include "cam/model/chainoperations.h"
#include "cam/model/tool.h"

namespace cam {

// Parallel rows at the pass angle, cut alternately in opposite directions,
// then one loop round every contour of the first ring.
void generateZigZagRoughing(const PocketOperation& op, const Tool& tool, Toolpath& moves,
                            const std::vector<clip::Paths>& rings, const PocketWalls& walls,
                            double toolRadius, double stepover, double targetZ, double startZ,
                            Vec2& currentPos);

// The first ring's loops for the closing wall passes: loops round islands
// first, then the outer ones, each above the sliver area.
std::vector<const clip::Path*> wallLoopOrder(const clip::Paths& ring0);

// Roughing leaves the wall stock plus, when the walls are finished, the
// finish allowance.
double roughingWallAllowance(const PocketOperation& op);

} // namespace cam
