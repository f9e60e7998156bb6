#pragma once

#include <cstddef>

#include "cam/generation2d/pocketgeometry.h"
#include "cam/generation2d/pocketwalls.h"
#include "cam/model/chainoperations.h"
#include "cam/model/tool.h"

namespace cam {

// The part of the centre region (the first ring) that the cutter's disc,
// swept along this level's feed moves from firstMove on, did not reach: where
// the last rings of a pocket fall short of its middle, or rings leave fins
// between them. Found on a raster of a quarter of the radius, so the result
// is the uncut part rounded out to whole cells and kept inside the region;
// points within 8 microns of the sweep count as reached (the default arc
// filter tolerance).
clip::Paths pocketRemainder(const Toolpath& moves, std::size_t firstMove, double targetZ,
                            const clip::Paths& centreRegion, double toolRadius);

// Cuts the remainder of the level: loops round every piece, then round what
// lies more than a cutter radius inside them, and so on. Appends nothing
// when the roughing reached the whole region.
void clearPocketRemainder(const PocketOperation& op, const Tool& tool, Toolpath& moves,
                          std::size_t firstMove, const clip::Paths& centreRegion,
                          const PocketWalls& walls, double toolRadius, double stepover,
                          double targetZ, double startZ, Vec2& currentPos);

} // namespace cam
