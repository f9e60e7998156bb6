/*
 * Works out the geometry and statistics of toolpath moves and derives a stock box from them. A
 * move stores only its end, so each function takes the start from the caller, and calculateStats
 * carries it from move to move. Arc lengths build on arcSweep, while arcPoint expects the caller
 * to pass that sweep in. The stock box reads the moves directly and needs no statistics.
 */
#include "services/verification_model.h"

#include <algorithm>
#include <cmath>

namespace vortak::toolpath {
namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;
constexpr double kDefaultFeed = 500.0;

double xyDistance(const core::Vec3& a, const core::Vec3& b)
{
    return std::hypot(b.x - a.x, b.y - a.y);
}

// The feed of one non-rapid move: its own, else the operation's plunge or
// cutting feed, else the default.
double feedOf(const Move& move, const Toolpath& path)
{
    // Rates of 1 mm/min or less, and NaN, count as not given, so calculateStats never divides by a
    // zero feed.
    if (move.feedRate > 1.0)
        return move.feedRate;
    if (move.motionKind == 1 && path.plungeRate > 1.0)
        return path.plungeRate;
    if (path.feedRate > 1.0)
        return path.feedRate;
    return kDefaultFeed;
}

} // namespace

double arcSweep(const core::Vec3& from, const Move& arc)
{
    const double a0 = std::atan2(from.y - arc.center.y, from.x - arc.center.x);
    const double a1 = std::atan2(arc.position.y - arc.center.y, arc.position.x - arc.center.x);
    // Swapping the operands for clockwise arcs makes the turn positive in the arc's own direction.
    double sweep = arc.type == 2 ? a0 - a1 : a1 - a0;
    sweep = std::fmod(sweep, kTwoPi);
    // atan2 jumps at 180 degrees: counter-clockwise from 170 to -170 gives -340, and adding a turn
    // makes it the real 20.
    if (sweep < 0.0)
        sweep += kTwoPi;
    // An arc that ends where it began is a full circle.
    if (sweep < 1e-9 || xyDistance(from, arc.position) < 1e-9)
        sweep = kTwoPi;
    return sweep;
}

core::Vec3 arcPoint(const core::Vec3& from, const Move& arc, double sweep, double t)
{
    const double a0 = std::atan2(from.y - arc.center.y, from.x - arc.center.x);
    const double r0 = xyDistance(arc.center, from);
    const double r1 = xyDistance(arc.center, arc.position);
    const double angle = arc.type == 2 ? a0 - sweep * t : a0 + sweep * t;
    // Blending the radii lands t = 1 on the programmed end even when the two differ: 10 and 10.02
    // give 10.01 halfway.
    const double r = r0 + (r1 - r0) * t;
    return {arc.center.x + r * std::cos(angle), arc.center.y + r * std::sin(angle),
            from.z + (arc.position.z - from.z) * t};
}

double moveLength(const core::Vec3& from, const Move& move)
{
    if (!move.isArc())
        return (move.position - from).length();
    const double r = xyDistance(from, move.center);
    const double dz = std::fabs(move.position.z - from.z);
    // A helix unrolls into a right triangle: radius 10, half a turn and 5 mm of Z give
    // hypot(31.42, 5) = 31.81. The start radius stands for the whole arc.
    return std::hypot(r * arcSweep(from, move), dz);
}

void Toolpath::calculateStats(double rapidFeedRate)
{
    // Fresh bounds start at opposite infinities, so the first position replaces them; a path
    // without moves keeps them that way.
    stats = ToolpathStats();
    if (moves.empty())
        return;

    core::Vec3 previous = moves.front().position;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const Move& move = moves[i];
        // The first move has no known start and adds no length.
        const double length = i == 0 ? 0.0 : moveLength(previous, move);
        if (move.isRapid()) {
            stats.rapidLength += length;
            // Feeds are per minute and times in seconds: 600 mm at 1200 mm/min is 600 / 20 = 30 s.
            // rapidFeedRate must be above zero.
            stats.estimatedTime += length / (rapidFeedRate / 60.0);
        } else {
            stats.cuttingLength += length;
            stats.estimatedTime += length / (feedOf(move, *this) / 60.0);
        }
        stats.boundsMin = {std::min(stats.boundsMin.x, move.position.x),
                           std::min(stats.boundsMin.y, move.position.y),
                           std::min(stats.boundsMin.z, move.position.z)};
        stats.boundsMax = {std::max(stats.boundsMax.x, move.position.x),
                           std::max(stats.boundsMax.y, move.position.y),
                           std::max(stats.boundsMax.z, move.position.z)};
        previous = move.position;
    }
}

model::Stock stockAroundToolpaths(const std::vector<Toolpath>& toolpaths, std::optional<double> knownTop)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    double minX = inf, minY = inf, minZ = inf;
    double maxX = -inf, maxY = -inf, maxZ = -inf;
    std::optional<double> operationTop;
    bool anyMove = false;

    for (const Toolpath& path : toolpaths) {
        for (const Move& move : path.moves) {
            anyMove = true;
            minX = std::min(minX, move.position.x);
            minY = std::min(minY, move.position.y);
            minZ = std::min(minZ, move.position.z);
            maxX = std::max(maxX, move.position.x);
            maxY = std::max(maxY, move.position.y);
            maxZ = std::max(maxZ, move.position.z);
        }
        // Starting from -inf lets a first height below zero count.
        if (path.topOfStock)
            operationTop = std::max(operationTop.value_or(-inf), *path.topOfStock);
        if (path.depth)
            minZ = std::min(minZ, *path.depth);
    }

    model::Stock stock;
    // Without moves the extents are still infinite, so the default box is returned.
    if (!anyMove)
        return stock;
    const double top = knownTop ? *knownTop : operationTop ? *operationTop : maxZ;
    // Moves that all lie above the top would otherwise give a negative height.
    minZ = std::min(minZ, top);
    stock.origin = {minX - 5.0, minY - 5.0, top};
    // The 5 mm margins add 10, and the minimum size grows away from the origin: X from 0 to 20
    // gives a box from -5 to 45.
    stock.sizeX = std::max(50.0, maxX - minX + 10.0);
    stock.sizeY = std::max(50.0, maxY - minY + 10.0);
    stock.sizeZ = std::max(10.0, top - minZ + 5.0);
    return stock;
}

} // namespace vortak::toolpath
