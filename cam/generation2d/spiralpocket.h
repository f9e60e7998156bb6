#pragma once

#include <vector>

#include "cam/generation2d/pocketgeometry.h"
#include "cam/generation2d/pocketwalls.h"
#include "cam/model/chainoperations.h"
#include "cam/model/tool.h"

namespace cam {

// Rings from the inside out; without islands each ring is replaced by one
// turn that morphs from the ring inside it, so the cutter spirals outward
// without stepping sideways. Ends with a loop round every first-ring contour.
void generateTrueSpiralRoughing(const PocketOperation& op, const Tool& tool, Toolpath& moves,
                                const std::vector<clip::Paths>& rings, const PocketWalls& walls,
                                double toolRadius, double stepover, double targetZ, double startZ,
                                Vec2& currentPos);

} // namespace cam
