#pragma once

#include "cam/generation2d/pocketcleared.h"
#include "cam/generation2d/pocketgeometry.h"
#include "cam/generation2d/pocketwalls.h"
#include "cam/model/chainoperations.h"
#include "cam/model/tool.h"

namespace cam {

// How the pocket cutter gets down into material and from one cut to the
// next. Every descent into uncut material is a helix or a zig-zag ramp; the
// pocket is refused when neither fits. Moves go to the generator's own list,
// never straight into the operation.

extern const char* const kPocketNoEntry;

// Half turns down from (centre + (radius, 0), startZ) to endZ, then one flat
// turn at endZ. Climb milling turns counter-clockwise.
Toolpath generateHelix(const Vec2& centre, double startZ, double endZ, double radius, double pitch,
                       bool climb);

// Legs alternating between B and A, from (A, startZ) down to endZ, then one
// flat leg at endZ.
Toolpath generateLinearRamp(const Vec2& a, const Vec2& b, double startZ, double endZ,
                            double angleDegrees);

// A straight corridor through the centre, kept toolRadius + 0.2 mm off the
// walls; writes a and b only on success.
bool findRampCorridor(const Vec2& centre, double minLength, double maxLength,
                      const PocketWalls& walls, double toolRadius, Vec2& a, Vec2& b);

// The largest helix radius of the tried sizes that keeps toolRadius + 0.2 mm
// off the walls at this clearance; 0 when none fits or helices are off.
double fitHelixRadius(const PocketOperation& op, const Tool& tool, double toolRadius,
                      double clearance);

void executeInitialEntryMove(const PocketOperation& op, const Tool& tool, Toolpath& moves,
                             const Vec2& entry, const PocketWalls& walls, double toolRadius,
                             double targetZ, double startZ, Vec2& currentPos);

// Links within the level when the target or the point with the most room
// near it is already cut; else enters at that point and feeds to the
// target, throwing kPocketNoEntry when no helix or ramp fits there.
void executePocketEntry(const PocketOperation& op, const Tool& tool, Toolpath& moves,
                        const Vec2& target, const PocketWalls& walls, double toolRadius,
                        double targetZ, double startZ, Vec2& currentPos);

// A straight cut at that Z already passed within 0.05 mm of the point.
bool isClearedAtDepth(const Toolpath& moves, const Vec2& point, double z);

// Keep-down feed, a link within the level or a full entry into uncut
// material.
void executeTransitionMove(const PocketOperation& op, const Tool& tool, Toolpath& moves,
                           const Vec2& target, const PocketWalls& walls, double stepover,
                           double targetZ, double startZ, Vec2& currentPos, double toolRadius);

// A link at targetZ that needs no entry: a feed that stays down where the
// way lies in what the level has cut (nothing cut beyond the target's disc,
// the walls kept off), else up, across, a rapid down to startZ over the
// target and a plunge feed, when the target's disc is cut already. False,
// with nothing appended, when neither fits.
bool linkWithinLevel(const PocketOperation& op, Toolpath& moves, const Vec2& target,
                     const PocketWalls& walls, const PocketClearedArea& cleared,
                     double toolRadius, double targetZ, double startZ, Vec2& currentPos);

} // namespace cam
