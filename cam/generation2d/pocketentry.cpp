/*
 * Brings the cutter down to a pocket level and moves it between cuts on that level. A transition
 * first tries a short direct feed; failing that, the entry code tries a link through material
 * already cut, then a helix, then a ramp, and throws when none fits. All of them append to one
 * shared move list, and currentPos has to follow the XY of its last move, since lifts and wall
 * checks start from there. The move list also serves as the record of what has been cut, so the
 * order of its moves affects later entries.
 */
#include "cam/generation2d/pocketentry.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "cam/generation2d/generationlimits.h"

namespace cam {

const char* const kPocketNoEntry = "Pocket has no safe helix or ramp entry for an uncut region";

namespace {

constexpr double kPi = 3.14159265358979323846;

double approachHeight(const PocketOperation& op)
{
    return std::max(op.topOfStock + 0.5, op.feedHeight);
}

// The arc starts wherever the previous move ended; only its end is stored. Climb milling runs
// counterclockwise.
ToolpathMove helixArc(double x, double y, double z, const Vec2& centre, bool climb)
{
    ToolpathMove m;
    m.position = geom::Point(x, y, z);
    m.isArc = true;
    m.isCW = !climb;
    m.isHelix = true;
    m.center = geom::Point(centre.x, centre.y, z);
    return m;
}

// Up to the retract height and across to p, over the clearance height when
// the straight way is blocked.
void reposition(const PocketOperation& op, Toolpath& moves, const PocketWalls& walls,
                double toolRadius, const Vec2& p, const Vec2& currentPos)
{
    // With an empty list currentPos is not used, and the first move is a rapid to the retract
    // height over p.
    if (!moves.empty()) {
        appendPocketMove(moves, pocketRapid(currentPos.x, currentPos.y, op.retractHeight));
        if (walls.isSegmentBlocked(currentPos, p, toolRadius + 0.1)) {
            appendPocketMove(moves, pocketRapid(currentPos.x, currentPos.y, op.clearanceHeight));
            appendPocketMove(moves, pocketRapid(p.x, p.y, op.clearanceHeight));
            appendPocketMove(moves, pocketRapid(p.x, p.y, op.retractHeight));
            return;
        }
    }
    appendPocketMove(moves, pocketRapid(p.x, p.y, op.retractHeight));
}

// How far a rapid comes down over the pocket once the operation has begun:
// to startZ, but never below the top of stock, since the check before
// posting knows only the stock's block and takes a rapid below its top for
// one into the material.
double overMaterialZ(const PocketOperation& op, double startZ)
{
    return std::min(approachHeight(op), std::max(startZ, op.topOfStock));
}

// From the retract height down to startZ over p. The operation's first entry
// feeds below the approach height; a later one rapids on to overMaterialZ.
void descendTo(const PocketOperation& op, Toolpath& moves, const Vec2& p, double startZ, bool first)
{
    // With top 0, feed height 2 and startZ -3, the first entry rapids to 2 and a later one to 0;
    // both then feed to -3. A startZ at or above that height is reached by rapid alone.
    const double rapidZ = first ? approachHeight(op) : overMaterialZ(op, startZ);
    if (startZ < rapidZ) {
        appendPocketMove(moves, pocketRapid(p.x, p.y, rapidZ));
        appendPocketMove(moves, pocketPlunge(p.x, p.y, startZ));
    } else {
        appendPocketMove(moves, pocketRapid(p.x, p.y, startZ));
    }
}

} // namespace

// The cutter has to stand at centre + (radius, 0) at startZ, because the first half circle begins
// there. Each turn is two half circles, and the path ends where it began in XY. A depth under
// 0.001 gives an empty path.
Toolpath generateHelix(const Vec2& centre, double startZ, double endZ, double radius, double pitch,
                       bool climb)
{
    Toolpath out;
    const double depth = startZ - endZ;
    if (!(depth >= 0.001))
        return out;
    if (!(pitch > 0.0))
        pitch = 1.0;
    // Rounding up keeps each turn within the pitch: depth 5 at pitch 2 makes 3 turns of 1.667, and
    // 8 arcs with the closing circle.
    const double turns = std::max(1.0, std::ceil(depth / pitch));
    // Tested as a double, since converting a huge or NaN turn count to int is undefined.
    if (!(turns * 2.0 + 2.0 <= static_cast<double>(kMaxGenerationMoves)))
        throw std::runtime_error(kPocketTooManyMoves);
    const int n = static_cast<int>(turns);
    const double h = depth / n / 2.0;
    out.reserve(static_cast<std::size_t>(2 * n + 2));
    double z = startZ;
    for (int i = 0; i < n; ++i) {
        z -= h;
        out.push_back(helixArc(centre.x - radius, centre.y, z, centre, climb));
        // The last half turn takes endZ itself, so rounding from the repeated subtraction does not
        // reach the floor.
        z = (i == n - 1) ? endZ : z - h;
        out.push_back(helixArc(centre.x + radius, centre.y, z, centre, climb));
    }
    // A full circle at constant Z removes the slope that the last turn leaves.
    out.push_back(helixArc(centre.x - radius, centre.y, endZ, centre, climb));
    out.push_back(helixArc(centre.x + radius, centre.y, endZ, centre, climb));
    return out;
}

// Zigzags between a and b, starting from a, where the cutter has to stand at startZ. It may end at
// either point, so the caller has to feed on from there.
Toolpath generateLinearRamp(const Vec2& a, const Vec2& b, double startZ, double endZ,
                            double angleDegrees)
{
    Toolpath out;
    const double depth = startZ - endZ;
    const double length = a.distanceTo(b);
    if (!(depth >= 0.001) || !(length >= 0.1))
        return out;
    double angle = angleDegrees * kPi / 180.0;
    // Below 0.005 rad, about 0.29 degrees, or for NaN, the ramp uses 2 degrees.
    if (!(angle >= 0.005))
        angle = 0.03490658503988659;
    // Length 10 at 3 degrees drops 0.524 per leg, so a depth of 2 takes 4 legs of 0.5. The minimum
    // of 0.05 limits the number of legs where the line is short or the angle shallow.
    const double drop = std::max(0.05, std::tan(angle) * length);
    const double legs = std::max(1.0, std::ceil(depth / drop));
    if (!(legs + 1.0 <= static_cast<double>(kMaxGenerationMoves)))
        throw std::runtime_error(kPocketTooManyMoves);
    const int n = static_cast<int>(legs);
    const double step = depth / n;
    double z = startZ;
    bool atB = false;
    for (int k = 0; k < n; ++k) {
        z = (k == n - 1) ? endZ : z - step;
        atB = (k % 2 == 0);
        const Vec2& p = atB ? b : a;
        ToolpathMove m = pocketFeed(p.x, p.y, z);
        m.isHelix = true;
        out.push_back(m);
    }
    // One more leg at endZ, back over the last sloping one, levels the floor. After 4 legs the
    // cutter is at a, so this one runs to b.
    const Vec2& close = atB ? a : b;
    ToolpathMove m = pocketFeed(close.x, close.y, endZ);
    m.isHelix = true;
    out.push_back(m);
    return out;
}

// Looks for the longest free straight line through centre. Eight directions 22.5 degrees apart,
// each walked both ways, cover the full circle. The line may be longer on one side, and a and b
// are written only on success.
bool findRampCorridor(const Vec2& centre, double minLength, double maxLength,
                      const PocketWalls& walls, double toolRadius, Vec2& a, Vec2& b)
{
    const double clearance = toolRadius + 0.2;
    double best = 0.0;
    Vec2 bestA = centre, bestB = centre;
    auto reach = [&](const Vec2& d) {
        double t = 0.0;
        // Steps of 0.5 up to half of maxLength, so both sides together stay within it. The walk
        // stops at the first point too near a wall, even if there is room beyond.
        while (t + 0.5 <= maxLength / 2.0) {
            if (walls.nearerThan(toIntPoint(centre + d * (t + 0.5)), clearance))
                break;
            t += 0.5;
        }
        return t;
    };
    for (int k = 0; k < 8; ++k) {
        const double angle = k * 22.5 * kPi / 180.0;
        const Vec2 d(std::cos(angle), std::sin(angle));
        const double t = reach(d);
        const double s = reach(d * -1.0);
        if (t + s > best) {
            best = t + s;
            bestA = centre - d * s;
            bestB = centre + d * t;
        }
    }
    if (!(best >= minLength))
        return false;
    a = bestA;
    b = bestB;
    return true;
}

double fitHelixRadius(const PocketOperation& op, const Tool& tool, double toolRadius,
                      double clearance)
{
    if (!op.useHelixEntry)
        return 0.0;
    const double nominal = tool.diameter * op.helixRadiusPercent / 100.0;
    for (double factor : {1.0, 0.75, 0.5, 0.35, 0.2}) {
        const double radius = nominal * factor;
        // The factors fall, so once a radius is under 0.5 the remaining ones are too.
        if (!(radius >= 0.5))
            return 0.0;
        if (toolRadius + radius + 0.2 <= clearance)
            return radius;
    }
    return 0.0;
}

void executeInitialEntryMove(const PocketOperation& op, const Tool& tool, Toolpath& moves,
                             const Vec2& entry, const PocketWalls& walls, double toolRadius,
                             double targetZ, double startZ, Vec2& currentPos)
{
    const double clearance = walls.distanceMm(entry);
    const double radius = fitHelixRadius(op, tool, toolRadius, clearance);
    Vec2 a, b;
    const bool ramp = radius <= 0.0 && op.useRampFallback
        && findRampCorridor(entry, toolRadius, 6.0 * tool.diameter, walls, toolRadius, a, b);
    const bool descends = std::abs(startZ - targetZ) > 0.001;
    // Has to be read before reposition, which appends moves and so makes the list non-empty.
    const bool first = moves.empty();

    if (radius > 0.0 && descends) {
        // The start point that generateHelix expects.
        const Vec2 p = entry + Vec2(radius, 0.0);
        reposition(op, moves, walls, toolRadius, p, currentPos);
        descendTo(op, moves, p, startZ, first);
        appendPocketMoves(moves, generateHelix(entry, startZ, targetZ, radius, op.helixPitch, op.climbMilling));
        appendPocketMove(moves, pocketFeed(entry.x, entry.y, targetZ));
    } else if (ramp && descends) {
        reposition(op, moves, walls, toolRadius, a, currentPos);
        descendTo(op, moves, a, startZ, first);
        appendPocketMoves(moves, generateLinearRamp(a, b, startZ, targetZ, op.rampAngle));
        // The ramp's line passes through entry, so this feed runs back along the floor just cut.
        appendPocketMove(moves, pocketFeed(entry.x, entry.y, targetZ));
    } else if (descends) {
        // A straight plunge here would go into uncut material.
        throw std::runtime_error(kPocketNoEntry);
    } else {
        reposition(op, moves, walls, toolRadius, entry, currentPos);
        const double approach = approachHeight(op);
        // With no height to descend, the rapid still stops at or above the approach height and the
        // rest is fed.
        appendPocketMove(moves, pocketRapid(entry.x, entry.y, startZ < approach ? approach : startZ));
        appendPocketMove(moves, pocketPlunge(entry.x, entry.y, targetZ));
    }
    currentPos = entry;
}

// Reaches target without a helix or ramp, either by feeding across at depth or by lifting and
// dropping into cut material. When it returns false, moves and currentPos are unchanged, so the
// caller can try something else.
bool linkWithinLevel(const PocketOperation& op, Toolpath& moves, const Vec2& target,
                     const PocketWalls& walls, const PocketClearedArea& cleared,
                     double toolRadius, double targetZ, double startZ, Vec2& currentPos)
{
    // Staying down is possible only if the last move ended at this level.
    const bool down = !moves.empty() && std::abs(moves.back().position.z - targetZ) <= 1e-6;
    if (down && !walls.isSegmentBlocked(currentPos, target, toolRadius + 0.1)
        && cleared.holdsLink(currentPos, target)) {
        appendPocketMove(moves, pocketFeed(target.x, target.y, targetZ));
        currentPos = target;
        return true;
    }
    // A target on a straight cut at this depth is accepted at once; the disc test runs only when
    // that fails.
    if (!isClearedAtDepth(moves, target, targetZ) && !cleared.holdsDisc(target))
        return false;
    reposition(op, moves, walls, toolRadius, target, currentPos);
    // Only the level's own material lies below startZ, and none of it under the target.
    appendPocketMove(moves, pocketRapid(target.x, target.y, overMaterialZ(op, startZ)));
    appendPocketMove(moves, pocketPlunge(target.x, target.y, targetZ));
    currentPos = target;
    return true;
}

void executePocketEntry(const PocketOperation& op, const Tool& tool, Toolpath& moves,
                        const Vec2& target, const PocketWalls& walls, double toolRadius,
                        double targetZ, double startZ, Vec2& currentPos)
{
    // Only this level's moves run at its Z.
    const PocketClearedArea cleared(moves, 0, targetZ, toolRadius);
    if (linkWithinLevel(op, moves, target, walls, cleared, toolRadius, targetZ, startZ, currentPos))
        return;
    // Searches eight rings around the target for the spot farthest from the walls. A 10 mm tool
    // gives a reach of 40, so the rings are 5 apart.
    const double search = std::max(12.0, 4.0 * tool.diameter);
    Vec2 best = target;
    double bestClearance = -1.0;
    for (int i = 0; i <= 8; ++i) {
        const double radius = i * search / 8.0;
        // Ring 0 is the target itself, the same point at every angle.
        const int angles = i == 0 ? 1 : 24;
        for (int k = 0; k < angles; ++k) {
            const double a = k * 2.0 * kPi / 24.0;
            const Vec2 candidate = target + Vec2(std::cos(a), std::sin(a)) * radius;
            // The entry is followed by a straight feed to the target, so that line has to be free.
            if (walls.isSegmentBlocked(candidate, target, toolRadius + 0.1))
                continue;
            const double clearance = walls.distanceMm(candidate);
            // The strict comparison keeps the earlier, and so nearer, ring on a tie. If every
            // candidate is blocked, the clearance stays -1, which no helix fits.
            if (clearance > bestClearance) {
                bestClearance = clearance;
                best = candidate;
            }
        }
    }
    // Into cut material no helix or ramp is needed.
    if (best.distanceTo(target) > 1e-5
        && linkWithinLevel(op, moves, best, walls, cleared, toolRadius, targetZ, startZ,
                           currentPos)) {
        appendPocketMove(moves, pocketFeed(target.x, target.y, targetZ));
        currentPos = target;
        return;
    }
    // The same fit as the entry itself, so that a region that passes here
    // always gets its helix there.
    const bool helix = fitHelixRadius(op, tool, toolRadius, bestClearance) > 0.0;
    Vec2 a, b;
    const bool ramp = !helix && op.useRampFallback
        && findRampCorridor(best, toolRadius, 6.0 * tool.diameter, walls, toolRadius, a, b);
    // Thrown before this entry has appended a move.
    if (!helix && !ramp)
        throw std::runtime_error(kPocketNoEntry);

    executeInitialEntryMove(op, tool, moves, best, walls, toolRadius, targetZ, startZ, currentPos);
    if (best.distanceTo(target) > 1e-5) {
        appendPocketMove(moves, pocketFeed(target.x, target.y, targetZ));
        currentPos = target;
    }
}

// True when the point lies within 0.05 of the centre line of a straight feed at this Z. It
// measures to the path, not to the width the cutter sweeps.
bool isClearedAtDepth(const Toolpath& moves, const Vec2& point, double z)
{
    for (std::size_t i = 1; i < moves.size(); ++i) {
        const ToolpathMove& prev = moves[i - 1];
        const ToolpathMove& cur = moves[i];
        // An arc is skipped because the line between its ends is not the path it cuts.
        if (prev.rapid || cur.rapid || cur.isPlunge || cur.isArc)
            continue;
        if (std::abs(prev.position.z - z) > 0.001 || std::abs(cur.position.z - z) > 0.001)
            continue;
        const double ax = prev.position.x, ay = prev.position.y;
        const double dx = cur.position.x - ax, dy = cur.position.y - ay;
        const double len2 = dx * dx + dy * dy;
        // Nearest position along the segment, clamped to its ends: for (0,0) to (10,0) and point
        // (12,0), t is 1.2, clamped to 1, and the distance is 2. A segment of no length is treated
        // as a point to avoid dividing by zero.
        const double t = len2 <= 1e-12 ? 0.0
                                       : std::clamp(((point.x - ax) * dx + (point.y - ay) * dy) / len2,
                                                    0.0, 1.0);
        if (std::hypot(point.x - (ax + t * dx), point.y - (ay + t * dy)) < 0.05)
            return true;
    }
    return false;
}

void executeTransitionMove(const PocketOperation& op, const Tool& tool, Toolpath& moves,
                           const Vec2& target, const PocketWalls& walls, double stepover,
                           double targetZ, double startZ, Vec2& currentPos, double toolRadius)
{
    const double margin = toolRadius > 0.0 ? toolRadius + 0.1 : 0.0;
    const bool blocked = walls.isSegmentBlocked(currentPos, target, margin);
    // A gap under two stepovers is fed straight across: with stepover 4, anything below 8. The
    // last move's Z is not checked here, so the cutter has to be at targetZ already or the feed
    // would slope.
    if (!blocked && currentPos.distanceTo(target) < 2.0 * stepover) {
        appendPocketMove(moves, pocketFeed(target.x, target.y, targetZ));
        currentPos = target;
        return;
    }
    executePocketEntry(op, tool, moves, target, walls, toolRadius, targetZ, startZ, currentPos);
}

} // namespace cam
