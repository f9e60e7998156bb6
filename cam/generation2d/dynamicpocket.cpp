/*
 * Roughs a pocket level with a chain of forward half-circles strung along closed tracks, then
 * follows the loops of the first ring once. Each ring is shrunk by half the loop width to make the
 * tracks, which are visited nearest first. Along a track, evenly spaced centres each get a
 * half-circle if its whole sweep clears the walls. A shared link step enters the pocket once and
 * afterwards joins the positions, with the current position carried from one step to the next.
 */
#include "cam/generation2d/dynamicpocket.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "cam/generation2d/concentricpocket.h"
#include "cam/generation2d/generationlimits.h"
#include "cam/generation2d/pocketentry.h"
#include "cam/generation2d/zigzagpocket.h"

namespace cam {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct TrackInfo {
    std::vector<Vec2> points; // closed, first point not repeated
    bool used = false;
};

} // namespace

void generateDynamicMotionRoughing(const PocketOperation& op, const Tool& tool, Toolpath& moves,
                                   const std::vector<clip::Paths>& rings, const PocketWalls& walls,
                                   double toolRadius, double stepover, double targetZ,
                                   double startZ, Vec2& currentPos)
{
    if (rings.empty())
        return;
    // Too small a step, or NaN, is replaced by a share of the radius: diameter 10 at 1 percent
    // gives 0.1, so a radius of 5 yields 1.5 instead.
    double advance = tool.diameter * op.trochoidalStepPercent / 100.0;
    if (!(advance >= 0.2))
        advance = 0.3 * toolRadius;
    double halfWidth = stepover * op.trochoidalWidthPercent / 100.0 * 0.5;
    if (!(halfWidth >= 0.2))
        halfWidth = 0.25 * stepover;
    // The 0.05 of slack keeps positions lying exactly at the wall allowance from being rejected
    // through rounding.
    const double margin = std::max(0.0, toolRadius + roughingWallAllowance(op) - 0.05);
    const double side = op.climbMilling ? -1.0 : 1.0;

    auto safe = [&](const Vec2& p) {
        const clip::IntPoint ip = toIntPoint(p);
        return walls.inPocket(ip) && !walls.nearerThan(ip, margin);
    };

    std::vector<TrackInfo> tracks;
    for (const clip::Paths& ring : rings) {
        // Shrinking by the half width lets the half-circles swing out to about the ring and not
        // past it. A ring too narrow to shrink is walked as it is, and the wall test sorts out
        // what fits.
        clip::ClipperOffset offsetter(2.0, 1000.0);
        offsetter.AddPaths(ring, clip::jtRound, clip::etClosedPolygon);
        clip::Paths inset;
        offsetter.Execute(inset, -halfWidth * kPocketUnits, 0.0);
        const clip::Paths& source = inset.empty() ? ring : inset;
        for (const clip::Path& path : source) {
            if (std::abs(clip::Clipper::Area(path)) < 1e8 || path.size() <= 2)
                continue;
            tracks.push_back({orientForCutting(path, op.climbMilling), false});
        }
    }
    if (tracks.empty())
        return;

    bool first = true;
    // The entry is spent on the first position that proves safe, not on the first track, since a
    // track may offer none.
    auto linkTo = [&](const Vec2& p) {
        if (first) {
            executePocketEntry(op, tool, moves, p, walls, toolRadius, targetZ, startZ, currentPos);
            first = false;
        } else {
            // The real cutter radius keeps the links clear of the walls.
            executeTransitionMove(op, tool, moves, p, walls, stepover, targetZ, startZ, currentPos,
                                  toolRadius);
        }
    };

    // Enough samples to keep the arc within about 0.005 of the chords between them: a half width
    // of 9 needs 48, while small loops use the minimum of 32.
    const int arcChecks = static_cast<int>(
        std::max(32.0, std::ceil(kPi * std::sqrt(std::max(halfWidth, 0.01) / 0.04))));
    for (;;) {
        TrackInfo* track = nullptr;
        double best = 1e18;
        for (TrackInfo& t : tracks) {
            if (t.used)
                continue;
            // Until the pocket is entered all distances count as 0, so tracks are taken in ring
            // order.
            const double d = first ? 0.0 : currentPos.distanceTo(t.points.front());
            if (d < best) {
                best = d;
                track = &t;
            }
        }
        if (!track)
            break;
        track->used = true;

        std::vector<Vec2> loop = first ? track->points : closedFromNearest(track->points, currentPos);
        if (first)
            loop.push_back(loop.front());
        std::vector<double> cum(loop.size(), 0.0);
        for (std::size_t i = 1; i < loop.size(); ++i)
            cum[i] = cum[i - 1] + loop[i - 1].distanceTo(loop[i]);
        const double length = cum.back();
        if (length < 1.0)
            continue;
        // Rounding up keeps the spacing no larger than the advance: length 10 with advance 3 gives
        // 4 loops, 2.5 apart.
        const double count = std::max(4.0, std::ceil(length / advance));
        if (!(count <= static_cast<double>(kMaxGenerationMoves)))
            throw std::runtime_error(kPocketTooManyMoves);
        const int n = static_cast<int>(count);
        const double spacing = length / n;

        std::size_t seg = 0; // segment from loop[seg] to loop[seg + 1]
        for (int j = 0; j < n; ++j) {
            const double target = j * spacing;
            // Targets only grow, so the segment index never has to go back. With running lengths
            // 0, 4 and 10, target 7 falls halfway along the second segment.
            while (target > cum[seg + 1] && seg + 2 < loop.size())
                ++seg;
            const double segLen = cum[seg + 1] - cum[seg];
            const double t = segLen <= 1e-6 ? 0.0 : std::clamp((target - cum[seg]) / segLen, 0.0, 1.0);
            const Vec2 c = loop[seg] + (loop[seg + 1] - loop[seg]) * t;
            const Vec2 dir = (loop[seg + 1] - loop[seg]).normalized();
            const Vec2 perp(-dir.y, dir.x);
            // The arc runs from a, through the point ahead of the centre, to b. Travelling along
            // +X with climb milling, a is on the right and b on the left, so the arc turns
            // counterclockwise; conventional milling mirrors this.
            const Vec2 a = c + perp * (halfWidth * side);
            const Vec2 b = c - perp * (halfWidth * side);

            bool ok = true;
            for (int m = 0; m <= arcChecks && ok; ++m) {
                const double th = m * kPi / arcChecks;
                ok = safe(c + dir * (std::sin(th) * halfWidth) + perp * (std::cos(th) * halfWidth * side));
            }
            // If the half-circle does not fit, the tool still goes to the centre when that is
            // clear; otherwise this step is skipped.
            const Vec2 start = ok ? a : c;
            if (!safe(start))
                continue;
            linkTo(start);
            if (ok) {
                ToolpathMove arc;
                arc.position = geom::Point(b.x, b.y, targetZ);
                arc.isArc = true;
                arc.isCW = !op.climbMilling;
                arc.center = geom::Point(c.x, c.y, targetZ);
                appendPocketMove(moves, arc);
                currentPos = b;
            }
        }
    }

    for (const clip::Path* path : wallLoopOrder(rings[0])) {
        if (path->size() <= 2)
            continue;
        const std::vector<Vec2> loop =
            closedFromNearest(orientForCutting(*path, op.climbMilling), currentPos);
        // Uses the same link step, so the entry still happens here if no half-circle position was
        // safe.
        linkTo(loop.front());
        appendPolygonLoop(moves, loop, targetZ);
        currentPos = loop.back();
    }
}

} // namespace cam
