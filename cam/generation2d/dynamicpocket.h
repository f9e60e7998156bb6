#pragma once

#include <vector>

#include "cam/generation2d/pocketgeometry.h"
#include "cam/generation2d/pocketwalls.h"
#include "cam/model/chainoperations.h"
#include "cam/model/tool.h"

namespace cam {

// Walks every ring with small forward half-loops that keep the engagement
// low, then runs one clean-up pass round the first ring.
void generateDynamicMotionRoughing(const PocketOperation& op, const Tool& tool, Toolpath& moves,
                                   const std::vector<clip::Paths>& rings, const PocketWalls& walls,
                                   double toolRadius, double stepover, double targetZ,
                                   double startZ, Vec2& currentPos);

} // namespace cam
