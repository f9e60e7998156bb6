/*
 * Flattens the toolpaths of several operations into one list of moves and computes positions along
 * a single move. The interpolation takes the signed angle of an arc from the sweep function, so
 * direction and full circles are decided in one place.
 */
#include "canvas/backplotmoves.h"

#include <cmath>

namespace canvas {

namespace {

constexpr double kTwoPi = 2.0 * M_PI;
constexpr double kSamePoint = 0.0001;

} // namespace

BackplotMoves buildBackplotMoves(const std::vector<std::shared_ptr<cam::Operation>>& operations)
{
    BackplotMoves result;
    bool first = true;
    for (std::size_t i = 0; i < operations.size(); ++i) {
        const std::shared_ptr<cam::Operation>& op = operations[i];
        if (!op || op->toolpath.empty())
            continue;
        const std::size_t start = result.moves.size();
        result.moves.insert(result.moves.end(), op->toolpath.begin(), op->toolpath.end());
        result.operations.insert(result.operations.end(), op->toolpath.size(), i);
        // Only the copy in the result is marked, so the operation's own toolpath keeps its flag.
        if (!first)
            result.moves[start].rapid = true;
        first = false;
    }
    return result;
}

double arcSweep(const cam::MovePoint& from, const cam::ToolpathMove& arc)
{
    const cam::MovePoint& c = arc.center;
    const double a0 = std::atan2(from.y - c.y, from.x - c.x);
    const double a1 = std::atan2(arc.position.y - c.y, arc.position.x - c.x);
    // Coincident ends give equal angles, which would read as a sweep of 0, so the full circle is
    // settled before the angles are compared.
    if (from.distanceTo(arc.position) < kSamePoint)
        return arc.isCW ? -kTwoPi : kTwoPi;
    double sweep = a1 - a0;
    // The raw difference can have the wrong sign for the direction. From 170 to -170 degrees it is
    // -340: clockwise keeps -340, counter-clockwise adds 360 and gets 20.
    if (arc.isCW) {
        while (sweep > 0.0)
            sweep -= kTwoPi;
        while (sweep <= -kTwoPi)
            sweep += kTwoPi;
    } else {
        while (sweep < 0.0)
            sweep += kTwoPi;
        while (sweep >= kTwoPi)
            sweep -= kTwoPi;
    }
    return sweep;
}

cam::MovePoint pointAlongMove(const cam::MovePoint& from, const cam::ToolpathMove& move, double t)
{
    const cam::MovePoint& to = move.position;
    const double z = from.z + t * (to.z - from.z);
    if (!move.isArc)
        return {from.x + t * (to.x - from.x), from.y + t * (to.y - from.y), z};
    const cam::MovePoint& c = move.center;
    const double a0 = std::atan2(from.y - c.y, from.x - c.x);
    const double radius = std::hypot(from.x - c.x, from.y - c.y);
    const double angle = a0 + t * arcSweep(from, move);
    return {c.x + radius * std::cos(angle), c.y + radius * std::sin(angle), z};
}

} // namespace canvas
