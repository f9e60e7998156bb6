/*
 * Roughs one level of a pocket at targetZ by clipping scan lines against the first ring and
 * feeding along what is left of each. The ring is turned so that rows run along X, rows are found
 * there in integer clipper units, and their ends are turned back before any move is written. Rows
 * and closing wall loops share one linking step, which either feeds straight across or makes a new
 * entry. currentPos carries the tool position through all of it and back to the caller, so moves
 * must be appended in cutting order.
 */
#include "cam/generation2d/zigzagpocket.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "cam/generation2d/concentricpocket.h"
#include "cam/generation2d/generationlimits.h"
#include "cam/generation2d/pocketentry.h"

namespace cam {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Segment {
    double x0;
    double x1;
    double y;
};

// Takes the cosine and sine ready made: (ct, st) turns points into the row frame, (cp, sp) turns
// them back.
Vec2 rotate(const Vec2& p, double c, double s)
{
    return Vec2(p.x * c - p.y * s, p.x * s + p.y * c);
}

} // namespace

double roughingWallAllowance(const PocketOperation& op)
{
    return op.stockToLeaveWalls + (op.finishWalls ? op.finishWallAllowance : 0.0);
}

// The result points into ring0, which must outlive it. Orientation tells the kinds apart: negative
// area is a hole.
std::vector<const clip::Path*> wallLoopOrder(const clip::Paths& ring0)
{
    std::vector<const clip::Path*> holes, outers;
    for (const clip::Path& path : ring0) {
        const double area = clip::Clipper::Area(path);
        if (std::abs(area) < 1e8)
            continue;
        (area < 0.0 ? holes : outers).push_back(&path);
    }
    holes.insert(holes.end(), outers.begin(), outers.end());
    return holes;
}

void generateZigZagRoughing(const PocketOperation& op, const Tool& tool, Toolpath& moves,
                            const std::vector<clip::Paths>& rings, const PocketWalls& walls,
                            double toolRadius, double stepover, double targetZ, double startZ,
                            Vec2& currentPos)
{
    if (rings.empty())
        return;
    bool first = true;
    // The 0.05 of slack keeps a path lying right at the wall distance from counting as blocked.
    // Radius 5 with allowance 0.5 tests at 5.45.
    const double margin = std::max(0.0, toolRadius + roughingWallAllowance(op) - 0.05);

    // Rows run along X in a frame turned by minus the pass angle.
    const double theta = -op.passAngle * kPi / 180.0;
    const double ct = std::cos(theta), st = std::sin(theta);
    const double phi = op.passAngle * kPi / 180.0;
    const double cp = std::cos(phi), sp = std::sin(phi);
    if (!std::isfinite(theta))
        throw std::runtime_error("Pocket pass angle must be finite.");

    clip::Paths rotated;
    bool any = false;
    long long minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (const clip::Path& path : rings[0]) {
        clip::Path out;
        out.reserve(path.size());
        for (const clip::IntPoint& p : path) {
            const Vec2 r = rotate(Vec2(p.X / kPocketUnits, p.Y / kPocketUnits), ct, st);
            const clip::IntPoint q = toIntPoint(r);
            // Seeded from the first point, not from zero, so a pocket far from the origin does not
            // stretch the range.
            if (!any) {
                minX = maxX = q.X;
                minY = maxY = q.Y;
                any = true;
            }
            minX = std::min(minX, q.X);
            maxX = std::max(maxX, q.X);
            minY = std::min(minY, q.Y);
            maxY = std::max(maxY, q.Y);
            out.push_back(q);
        }
        rotated.push_back(std::move(out));
    }

    // A stepover that rounds to nothing falls back to the tool radius. At least one unit must
    // remain, or the row loop would never advance.
    long long spacing = std::llround(stepover * kPocketUnits);
    if (spacing < 1)
        spacing = std::llround(toolRadius * kPocketUnits);
    spacing = std::max(spacing, 1LL);
    if (any && static_cast<double>(maxY - minY) / static_cast<double>(spacing)
                   > static_cast<double>(kMaxGenerationMoves))
        throw std::runtime_error(kPocketTooManyMoves);

    // The first link must be an entry, as the tool is not yet down in the material. Later ones
    // stay down only for a short hop with a clear way.
    auto linkTo = [&](const Vec2& p) {
        if (!first && currentPos.distanceTo(p) < 2.0 * stepover
            && !walls.isSegmentBlocked(currentPos, p, margin)) {
            appendPocketMove(moves, pocketFeed(p.x, p.y, targetZ));
            currentPos = p;
        } else {
            executePocketEntry(op, tool, moves, p, walls, toolRadius, targetZ, startZ, currentPos);
            first = false;
        }
    };

    int rowIndex = 0;
    // Rows start half a spacing in: a height of 10 with stepover 4 gives rows at 2, 6 and 10.
    for (long long y = minY + spacing / 2; any && y <= maxY; y += spacing, ++rowIndex) {
        // The clipper intersects areas, so a row is a thin strip, and the X extent of each piece
        // gives its ends.
        const clip::Path band{{minX - 10000000, y - 5000}, {maxX + 10000000, y - 5000},
                              {maxX + 10000000, y + 5000}, {minX - 10000000, y + 5000}};
        std::vector<Segment> segments;
        for (const clip::Path& piece : clip::Clipper::Intersection(rotated, {band})) {
            if (piece.size() <= 2)
                continue;
            long long lo = piece[0].X, hi = piece[0].X;
            for (const clip::IntPoint& p : piece) {
                lo = std::min(lo, p.X);
                hi = std::max(hi, p.X);
            }
            const Segment seg{lo / kPocketUnits, hi / kPocketUnits, y / kPocketUnits};
            if (seg.x1 - seg.x0 > 0.05)
                segments.push_back(seg);
        }
        std::sort(segments.begin(), segments.end(),
                  [](const Segment& a, const Segment& b) { return a.x0 < b.x0; });
        // Empty rows count too, so direction follows a row's place, not the number of rows cut.
        const bool odd = rowIndex % 2 == 1;
        if (odd)
            std::reverse(segments.begin(), segments.end());

        for (const Segment& seg : segments) {
            const Vec2 a = rotate(Vec2(odd ? seg.x1 : seg.x0, seg.y), cp, sp);
            const Vec2 b = rotate(Vec2(odd ? seg.x0 : seg.x1, seg.y), cp, sp);
            const Vec2 d = (b - a).normalized();
            bool cut = false;
            Vec2 a2, b2;
            // Both ends are pulled in step by step until the walls allow the row. The second test
            // catches ends that have crossed: on a row 1 long, t = 0.8 puts them at 0.8 and 0.2,
            // still 0.6 apart.
            for (double t : {0.0, 0.02, 0.05, 0.1, 0.2, 0.4, 0.8}) {
                a2 = a + d * t;
                b2 = b - d * t;
                if ((b2 - a2).length() < 0.05 || (b2 - a).length() < (a2 - a).length())
                    break;
                if (!walls.isSegmentBlocked(a2, b2, margin)) {
                    cut = true;
                    break;
                }
            }
            if (!cut)
                continue;
            linkTo(a2);
            appendPocketMove(moves, pocketFeed(b2.x, b2.y, targetZ));
            currentPos = b2;
        }
    }

    for (const clip::Path* path : wallLoopOrder(rings[0])) {
        if (path->size() <= 2)
            continue;
        // Starting at the vertex nearest the tool keeps the link short, which makes staying down
        // more likely.
        const std::vector<Vec2> loop =
            closedFromNearest(orientForCutting(*path, op.climbMilling), currentPos);
        linkTo(loop.front());
        appendPolygonLoop(moves, loop, targetZ);
        currentPos = loop.back();
    }
}

} // namespace cam
