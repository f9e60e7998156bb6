#include "cam/generation2d/pocketremainder.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cam/generation2d/concentricpocket.h"
#include "cam/generation2d/pocketcleared.h"
#include "cam/generation2d/pocketentry.h"
#include "cam/generation2d/pocketsweep.h"

namespace cam {

namespace {

// Loops of the remainder are spaced this much under the radius, for their
// simplification.
constexpr double kReach = 0.005;
// The remainder is only what lies farther than the radius and this from the
// sweep (measured by the chords of its arcs): as much as the default arc
// filter tolerance.
constexpr double kTolerance = 0.008;
// Parts of the remainder thinner than twice this are not worth a pass.
constexpr double kThin = 0.01;
constexpr double kArcTolerance = 1000.0; // 0.001 mm
constexpr double kSliverArea = 1e8;      // 0.0001 mm²
constexpr int kMaxPasses = 1000;
constexpr double kMaxSamples = 4e6; // raster cells per level
constexpr double kFinest = 0.002;    // mm, half diagonal of the smallest square tested

bool atLevel(const ToolpathMove& m, double z)
{
    return std::abs(m.position.z - z) <= 1e-6;
}

clip::Paths offsetPaths(const clip::Paths& paths, double mm, clip::EndType end)
{
    clip::ClipperOffset offsetter(2.0, kArcTolerance);
    offsetter.AddPaths(paths, clip::jtRound, end);
    clip::Paths out;
    offsetter.Execute(out, mm * kPocketUnits);
    return out;
}

// Drops the parts thinner than twice kThin and the slivers.
clip::Paths withoutThinParts(const clip::Paths& region)
{
    clip::Paths out;
    for (clip::Path& path : offsetPaths(offsetPaths(region, -kThin, clip::etClosedPolygon), kThin,
                                        clip::etClosedPolygon)) {
        if (std::abs(clip::Clipper::Area(path)) > kSliverArea)
            out.push_back(std::move(path));
    }
    return out;
}

// The square of that half side about the centre lies within the distance of
// the sweep. Undecided squares are split down to a few microns.
bool reachedAllOver(const PocketSweep& sweep, const Vec2& centre, double half, double distance)
{
    const double halfDiagonal = half * std::sqrt(2.0);
    if (sweep.within(centre, distance - halfDiagonal))
        return true;
    if (halfDiagonal < kFinest)
        return sweep.within(centre, distance);
    if (!sweep.within(centre, distance))
        return false;
    const double q = half / 2.0;
    for (const Vec2& d : {Vec2(-q, -q), Vec2(q, -q), Vec2(-q, q), Vec2(q, q)})
        if (!reachedAllOver(sweep, centre + d, q, distance))
            return false;
    return true;
}

// The point of the level's straight cuts nearest to p; false when there is none.
bool nearestCutPoint(const Toolpath& moves, std::size_t firstMove, double z, const Vec2& p,
                     Vec2& out)
{
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t k = std::max<std::size_t>(firstMove, 1); k < moves.size(); ++k) {
        const ToolpathMove& a = moves[k - 1];
        const ToolpathMove& b = moves[k];
        if (a.rapid || b.rapid || b.isPlunge || b.isArc || !atLevel(a, z) || !atLevel(b, z))
            continue;
        const Vec2 s(a.position.x, a.position.y), e(b.position.x, b.position.y);
        const Vec2 d = e - s;
        const double len2 = d.x * d.x + d.y * d.y;
        const double t = len2 <= 1e-12
            ? 0.0
            : std::clamp(((p.x - s.x) * d.x + (p.y - s.y) * d.y) / len2, 0.0, 1.0);
        const Vec2 q = s + d * t;
        const double dist = q.distanceTo(p);
        if (dist < best) {
            best = dist;
            out = q;
        }
    }
    return best < std::numeric_limits<double>::infinity();
}

} // namespace

clip::Paths pocketRemainder(const Toolpath& moves, std::size_t firstMove, double targetZ,
                            const clip::Paths& centreRegion, double toolRadius)
{
    if (centreRegion.empty() || !(toolRadius > 2.0 * kReach))
        return {};
    const PocketSweep sweep(moves, firstMove, targetZ, toolRadius + kTolerance);

    // A coarse raster finds where the sweep may fall short: a cell whose
    // centre lies well within it is reached all over.
    long long minX = centreRegion.front().front().X, maxX = minX;
    long long minY = centreRegion.front().front().Y, maxY = minY;
    for (const clip::Path& path : centreRegion) {
        for (const clip::IntPoint& p : path) {
            minX = std::min(minX, p.X);
            maxX = std::max(maxX, p.X);
            minY = std::min(minY, p.Y);
            maxY = std::max(maxY, p.Y);
        }
    }
    const double x0 = minX / kPocketUnits, y0 = minY / kPocketUnits;
    const double width = (maxX - minX) / kPocketUnits, height = (maxY - minY) / kPocketUnits;
    double cell = toolRadius / 4.0;
    if (width * height / (cell * cell) > kMaxSamples)
        cell = std::sqrt(width * height / kMaxSamples);
    const double halfDiagonal = cell * std::sqrt(0.5);
    // Points this close to the sweep count as cut.
    const double reach = toolRadius + kTolerance;
    const int nx = static_cast<int>(std::ceil(width / cell)) + 2;
    const int ny = static_cast<int>(std::ceil(height / cell)) + 2;
    auto centre = [&](int i, int j) { return Vec2(x0 + (i - 0.5) * cell, y0 + (j - 0.5) * cell); };

    // Every cell that holds a point of the region has its centre in the
    // region grown by half a diagonal.
    const clip::Paths sampled = offsetPaths(centreRegion, halfDiagonal, clip::etClosedPolygon);
    std::vector<char> open(static_cast<std::size_t>(nx) * ny, 0);
    bool any = false;
    for (int j = 0; j < ny; ++j) {
        const double y = centre(0, j).y;
        std::vector<double> xs;
        for (const clip::Path& path : sampled) {
            for (std::size_t k = 0; k < path.size(); ++k) {
                const clip::IntPoint& a = path[k];
                const clip::IntPoint& b = path[(k + 1) % path.size()];
                const double ay = a.Y / kPocketUnits, by = b.Y / kPocketUnits;
                if ((ay <= y) == (by <= y))
                    continue;
                xs.push_back((a.X + (y - ay) / (by - ay) * (b.X - a.X)) / kPocketUnits);
            }
        }
        std::sort(xs.begin(), xs.end());
        for (std::size_t k = 0; k + 1 < xs.size(); k += 2) {
            const int i0 = std::max(0, static_cast<int>(std::ceil((xs[k] - x0) / cell + 0.5)));
            const int i1 =
                std::min(nx - 1, static_cast<int>(std::floor((xs[k + 1] - x0) / cell + 0.5)));
            for (int i = i0; i <= i1; ++i) {
                if (!reachedAllOver(sweep, centre(i, j), cell / 2.0, reach)) {
                    open[static_cast<std::size_t>(j) * nx + i] = 1;
                    any = true;
                }
            }
        }
    }
    if (!any)
        return {};

    // The open cells, rounded off and kept inside the region.
    clip::Paths cells;
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            if (!open[static_cast<std::size_t>(j) * nx + i])
                continue;
            const Vec2 lo = centre(i, j) - Vec2(cell / 2.0, cell / 2.0);
            const Vec2 hi = centre(i, j) + Vec2(cell / 2.0, cell / 2.0);
            cells.push_back({toIntPoint(lo), toIntPoint(Vec2(hi.x, lo.y)), toIntPoint(hi),
                             toIntPoint(Vec2(lo.x, hi.y))});
        }
    }
    const clip::Paths grown =
        offsetPaths(clip::Clipper::Union(cells), cell / 2.0, clip::etClosedPolygon);
    return withoutThinParts(clip::Clipper::Intersection(centreRegion, grown));
}

void clearPocketRemainder(const PocketOperation& op, const Tool& tool, Toolpath& moves,
                          std::size_t firstMove, const clip::Paths& centreRegion,
                          const PocketWalls& walls, double toolRadius, double stepover,
                          double targetZ, double startZ, Vec2& currentPos)
{
    clip::Paths pass = pocketRemainder(moves, firstMove, targetZ, centreRegion, toolRadius);
    if (pass.empty())
        return;
    const PocketClearedArea cleared(moves, firstMove, targetZ, toolRadius);

    // Straight to the piece when the way lies in cut material; else onto the
    // nearest cut, whose disc is cut, and a feed across.
    auto linkTo = [&](const Vec2& p) {
        if (linkWithinLevel(op, moves, p, walls, cleared, toolRadius, targetZ, startZ, currentPos))
            return;
        Vec2 anchor;
        if (nearestCutPoint(moves, firstMove, targetZ, p, anchor)
            && !walls.isSegmentBlocked(anchor, p, toolRadius + 0.1)
            && linkWithinLevel(op, moves, anchor, walls, cleared, toolRadius, targetZ, startZ,
                               currentPos)) {
            appendPocketMove(moves, pocketFeed(p.x, p.y, targetZ));
            currentPos = p;
            return;
        }
        executeTransitionMove(op, tool, moves, p, walls, stepover, targetZ, startZ, currentPos,
                              toolRadius);
    };

    for (int k = 0; k < kMaxPasses && !pass.empty(); ++k) {
        std::vector<bool> done(pass.size(), false);
        for (std::size_t n = 0; n < pass.size(); ++n) {
            // The nearest piece next.
            std::size_t pick = pass.size();
            double best = std::numeric_limits<double>::infinity();
            for (std::size_t i = 0; i < pass.size(); ++i) {
                if (done[i])
                    continue;
                for (const Vec2& v : fromClipperPath(pass[i])) {
                    if (v.distanceTo(currentPos) < best) {
                        best = v.distanceTo(currentPos);
                        pick = i;
                    }
                }
            }
            if (pick == pass.size())
                break;
            done[pick] = true;
            if (pass[pick].size() <= 2)
                continue;
            // The piece is uncut material: keep it on the cutter's right for climb milling.
            const std::vector<Vec2> loop =
                closedFromNearest(orientForCutting(pass[pick], !op.climbMilling), currentPos);
            linkTo(loop.front());
            appendPolygonLoop(moves, loop, targetZ);
            currentPos = loop.back();
        }
        // The loops reach a radius into each piece; what lies deeper gets the next loops.
        pass = withoutThinParts(offsetPaths(pass, -(toolRadius - kReach), clip::etClosedPolygon));
    }
}

} // namespace cam
