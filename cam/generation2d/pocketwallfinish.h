#pragma once

#include "cam/generation2d/pocketgeometry.h"
#include "cam/generation2d/pocketwalls.h"
#include "cam/model/chainoperations.h"
#include "cam/model/tool.h"

namespace cam {

// Contour passes along the outer wall and round every island at one level,
// the last at the final wall allowance. Each loop starts and ends in the
// middle of a straight edge, entered and left along tangent leads on the
// pocket side of the loop; without room for a lead it plunges there.
void appendPocketWallFinish(const PocketOperation& op, const Tool& tool, Toolpath& moves,
                            const PocketWalls& walls, double z, double startZ, Vec2& currentPos);

} // namespace cam
