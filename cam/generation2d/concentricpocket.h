#pragma once

#include <vector>

#include "cam/generation2d/pocketgeometry.h"
#include "cam/generation2d/pocketwalls.h"
#include "cam/model/chainoperations.h"
#include "cam/model/tool.h"

namespace cam {

// The cutting direction of every roughing loop. Offset loops come with the
// region on their left (outer loops counter-clockwise, loops round islands
// clockwise), so the wall stays on the cutter's right, which is climb milling
// with a clockwise spindle; conventional milling reverses them.
std::vector<Vec2> orientForCutting(const clip::Path& path, bool climbMilling);

// The closed loop (first point repeated at the end) starting at the vertex
// nearest to p, the first of equally near ones.
std::vector<Vec2> closedFromNearest(const std::vector<Vec2>& points, const Vec2& p);

// Cuts every loop of the tree once per level, the loops nested in a loop
// before the loop itself, so the pocket is cleared from the inside out.
void generateConcentricRoughing(const PocketOperation& op, const Tool& tool, Toolpath& moves,
                                std::vector<LoopNode>& nodes, const PocketWalls& walls,
                                double toolRadius, double stepover, double targetZ, double startZ,
                                Vec2& currentPos);

} // namespace cam
