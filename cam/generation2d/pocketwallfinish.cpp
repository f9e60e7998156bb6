/*
 * Cuts the finishing contours of a pocket level. For each pass the outer wall is shrunk and the
 * islands are grown by the same distance, and every loop left over is cut as one closed contour. A
 * loop is first turned to suit the milling direction, then a search looks for an edge with room
 * for tangent leads, and at last the travel, descent, lead-in, contour, overlap and lead-out are
 * appended in that order. The current position is carried from loop to loop, because the next
 * travel starts from it.
 */
#include "cam/generation2d/pocketwallfinish.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace cam {

namespace {

constexpr double kPi = 3.14159265358979323846;

// One attempt at a pair of leads. The points may be filled in although the attempt failed, so
// nothing here may be used before valid is checked.
struct ValidatedLeadConfig {
    bool valid = false;
    std::size_t startIndex = 0;
    Vec2 edgeMidpoint;
    Vec2 edgeDirection;
    Vec2 leadNormal;
    Vec2 leadInCentre;
    Vec2 leadInArcStart;
    Vec2 leadInLineStart;
    Vec2 exitPoint;
    Vec2 leadOutCentre;
    Vec2 leadOutArcEnd;
    Vec2 leadOutLineEnd;
    std::vector<Vec2> loopPath;
};

// Half the sum of the cross products of neighbouring points: positive for a counter-clockwise
// loop, negative for a clockwise one, zero for no points.
double signedArea(const std::vector<Vec2>& pts)
{
    double area = 0.0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const Vec2& a = pts[i];
        const Vec2& b = pts[(i + 1) % pts.size()];
        area += a.x * b.y - b.x * a.y;
    }
    return area * 0.5;
}

// m, the points after the start edge all the way round, then m again.
std::vector<Vec2> loopFrom(const std::vector<Vec2>& pts, std::size_t i, const Vec2& m)
{
    const std::size_t n = pts.size();
    std::vector<Vec2> path{m};
    // Ends with the start edge's first point, so the closing m completes that edge. With four
    // points and i = 1 the path is m, p2, p3, p0, p1, m.
    for (std::size_t k = 1; k <= n; ++k)
        path.push_back(pts[(i + k) % n]);
    path.push_back(m);
    return path;
}

// The direction flag from the arc's own turn about its centre.
bool turnsClockwise(const Vec2& from, const Vec2& to, const Vec2& centre)
{
    // The sign of the cross product is enough because the lead arcs are quarter turns; it would
    // mislead for arcs over half a turn.
    const Vec2 a = from - centre, b = to - centre;
    return a.x * b.y - a.y * b.x < 0.0;
}

// Tests lead shapes against the walls by sampling points. It keeps a reference, so the walls must
// outlive it.
class LeadSearch {
public:
    LeadSearch(const PocketWalls& walls, double clearance) : m_walls(walls), m_clearance(clearance) {}

    bool inside(const Vec2& p) const { return m_walls.inPocket(toIntPoint(p)); }
    bool full(const Vec2& p) const
    {
        const clip::IntPoint ip = toIntPoint(p);
        return m_walls.inPocket(ip) && !m_walls.nearerThan(ip, m_clearance);
    }

    // Builds both leads on the middle of edge i, then walks them in cutting order and gives up at
    // the first sample without room. The result is marked valid only after the last sample.
    ValidatedLeadConfig validate(const std::vector<Vec2>& pts, std::size_t i, bool interiorLeft,
                                 double r, double L) const
    {
        ValidatedLeadConfig cfg;
        const std::size_t n = pts.size();
        const Vec2 p0 = pts[i], p1 = pts[(i + 1) % n];
        const double edge = p0.distanceTo(p1);
        // Also keeps edges of no length away from the division into a direction.
        if (edge < 0.05)
            return cfg;
        const Vec2 m = (p0 + p1) * 0.5;
        const Vec2 t = (p1 - p0).normalized();
        // The pocket side of the loop: left when it runs with the region on its left.
        const Vec2 N = interiorLeft ? Vec2(-t.y, t.x) : Vec2(t.y, -t.x);
        cfg.edgeMidpoint = m;
        cfg.edgeDirection = t;
        cfg.leadNormal = N;
        // With m = (0,0), t = (1,0), N = (0,1), r = 1 and L = 1 the centre is (0,1), the arc
        // starts at (-1,1) and the line at (-1,2). The cutter comes down the line and turns a
        // quarter circle into the direction of the edge.
        cfg.leadInCentre = m + N * r;
        cfg.leadInArcStart = cfg.leadInCentre - t * r;
        cfg.leadInLineStart = cfg.leadInArcStart + N * L;
        // The exit lies past the start so that the contour overlaps itself, yet stays on the same
        // edge: a fifth of its length is less than the half that remains. An edge of 10 gives 1,
        // an edge of 2 gives 0.4.
        cfg.exitPoint = m + t * std::min(1.0, 0.2 * edge);
        cfg.leadOutCentre = cfg.exitPoint + N * r;
        cfg.leadOutArcEnd = cfg.leadOutCentre + t * r;
        cfg.leadOutLineEnd = cfg.leadOutArcEnd + N * L;

        // Samples lie at most 0.5 apart, with four steps as the minimum for short lines.
        const int k = std::max(4, static_cast<int>(std::ceil(L / 0.5)));
        for (int s = 0; s <= k; ++s) {
            if (!full(cfg.leadInLineStart + (cfg.leadInArcStart - cfg.leadInLineStart) * (double(s) / k)))
                return cfg;
        }
        for (int s = 0; s <= 12; ++s) {
            const double f = s / 12.0, a = f * kPi / 2.0;
            const Vec2 p = cfg.leadInCentre - t * (r * std::cos(a)) - N * (r * std::sin(a));
            // The end of the arc approaches the loop, so from sample 8 of 12 on the centre need
            // only be in the pocket; samples 0 to 7 need the full clearance.
            if (!(f <= 0.6 ? full(p) : inside(p)))
                return cfg;
        }
        if (!inside(cfg.exitPoint))
            return cfg;
        for (int s = 0; s <= 12; ++s) {
            const double f = s / 12.0, a = f * kPi / 2.0;
            const Vec2 p = cfg.leadOutCentre - N * (r * std::cos(a)) + t * (r * std::sin(a));
            // The same rule in reverse: samples 0 to 4 leave the loop and need only be in the
            // pocket, the rest need the full clearance.
            if (!(f < 0.4 ? inside(p) : full(p)))
                return cfg;
        }
        for (int s = 0; s <= k; ++s) {
            if (!full(cfg.leadOutArcEnd + (cfg.leadOutLineEnd - cfg.leadOutArcEnd) * (double(s) / k)))
                return cfg;
        }
        cfg.valid = true;
        cfg.startIndex = i;
        cfg.loopPath = loopFrom(pts, i, m);
        return cfg;
    }

private:
    const PocketWalls& m_walls;
    double m_clearance;
};

// Expects currentPos to be where the last move ended, and leaves it at the end of this loop.
void finishLoop(const PocketOperation& op, const Tool& tool, Toolpath& moves,
                const PocketWalls& walls, const clip::Path& path, double z, double startZ,
                Vec2& currentPos)
{
    const double D = tool.diameter;
    const double R = D * 0.5;
    std::vector<Vec2> pts = fromClipperPath(path);
    // The offset and difference results carry outer loops and holes in opposite orientations,
    // which tells the loop round an island from the outer one. This must be read from the path
    // before the points are reversed.
    const bool hole = !clip::Clipper::Orientation(path);
    // Climb milling runs an outer loop counter-clockwise and a hole clockwise; conventional
    // milling swaps both.
    const bool wantCcw = hole ? !op.climbMilling : op.climbMilling;
    if ((signedArea(pts) >= 0.0) != wantCcw)
        std::reverse(pts.begin(), pts.end());
    // The finish region lies left of an outer loop run counter-clockwise and
    // left of a hole loop run clockwise.
    const bool interiorLeft = (signedArea(pts) >= 0.0) != hole;
    // The compensation flags go on the straight lead lines when there are leads, otherwise on the
    // plunge and the overlap move.
    const bool wear = op.finishCompensation == 1;
    const std::size_t n = pts.size();

    ValidatedLeadConfig lead;
    if (op.finishUseLeadInOut) {
        std::vector<std::size_t> order(n);
        std::iota(order.begin(), order.end(), std::size_t(0));
        // Longest first; equal edges in a fixed order (lowest middle, then
        // leftmost) so that the start does not depend on the offsetter's
        // choice of first vertex.
        std::vector<double> len(n);
        std::vector<Vec2> mid(n);
        for (std::size_t i = 0; i < n; ++i) {
            len[i] = pts[i].distanceTo(pts[(i + 1) % n]);
            mid[i] = (pts[i] + pts[(i + 1) % n]) * 0.5;
        }
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            if (len[a] != len[b])
                return len[a] > len[b];
            if (mid[a].y != mid[b].y)
                return mid[a].y < mid[b].y;
            return mid[a].x < mid[b].x;
        });
        double radius = D * op.finishLeadInRadiusPercent / 100.0;
        // The first percentage sets the radius of both arcs, this one the length of both straight
        // lines. At diameter 10, 30 percent gives 3.
        double length = D * op.finishLeadOutRadiusPercent / 100.0;
        // Written as a negated comparison so that NaN also falls back to a quarter of the
        // diameter.
        if (!(radius >= 0.2))
            radius = R * 0.5;
        if (!(length >= 0.2))
            length = R * 0.5;
        // The last pass runs at wall stock plus R; asking for 0.05 less keeps rounded coordinates
        // from failing the test.
        const LeadSearch search(walls, op.stockToLeaveWalls + R - 0.05);
        const double steps[3][2] = {{1.0, 1.0}, {0.5, 0.5}, {0.25, 0.0}};
        // All edges are tried at one size before the leads shrink, so a short edge with full leads
        // wins over the longest edge with smaller ones. The last size has no straight line.
        for (const auto& step : steps) {
            const double r = std::max(0.2, radius * step[0]);
            const double L = length * step[1];
            for (std::size_t i : order) {
                lead = search.validate(pts, i, interiorLeft, r, L);
                if (lead.valid)
                    break;
            }
            if (lead.valid)
                break;
        }
    }

    Vec2 m, exitPoint;
    std::vector<Vec2> loopPath;
    if (lead.valid) {
        m = lead.edgeMidpoint;
        exitPoint = lead.exitPoint;
        loopPath = lead.loopPath;
    } else {
        // No lead fits or none is wanted: start in the middle of the longest edge, the first one
        // among equals.
        std::size_t longest = 0;
        double longestLen = -1.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double len = pts[i].distanceTo(pts[(i + 1) % n]);
            if (len > longestLen) {
                longestLen = len;
                longest = i;
            }
        }
        const Vec2 p0 = pts[longest], p1 = pts[(longest + 1) % n];
        m = (p0 + p1) * 0.5;
        exitPoint = m + (p1 - p0).normalized() * std::min(1.0, 0.2 * longestLen);
        loopPath = loopFrom(pts, longest, m);
    }
    const Vec2 start = lead.valid ? lead.leadInLineStart : m;

    if (moves.empty()) {
        appendPocketMove(moves, pocketRapid(start.x, start.y, op.retractHeight));
    } else {
        // Rises on the spot before moving sideways. The direct way at retract height is taken only
        // when the cutter's width clears the walls; otherwise the move goes over them at clearance
        // height.
        appendPocketMove(moves, pocketRapid(currentPos.x, currentPos.y, op.retractHeight));
        if (!walls.isSegmentBlocked(currentPos, start, R + 0.1)) {
            appendPocketMove(moves, pocketRapid(start.x, start.y, op.retractHeight));
        } else {
            appendPocketMove(moves, pocketRapid(currentPos.x, currentPos.y, op.clearanceHeight));
            appendPocketMove(moves, pocketRapid(start.x, start.y, op.clearanceHeight));
            appendPocketMove(moves, pocketRapid(start.x, start.y, op.retractHeight));
        }
    }
    // Rapids stop at least 0.5 above the stock. With the top at 0, a feed height of 2 and startZ
    // -3, the cutter drops fast to 2 and feeds from there.
    const double approachZ = std::max(op.topOfStock + 0.5, op.feedHeight);
    if (startZ < approachZ) {
        appendPocketMove(moves, pocketRapid(start.x, start.y, approachZ));
        appendPocketMove(moves, pocketPlunge(start.x, start.y, startZ));
    } else {
        appendPocketMove(moves, pocketRapid(start.x, start.y, startZ));
    }
    ToolpathMove plunge = pocketPlunge(start.x, start.y, z);
    plunge.compStart = wear && !lead.valid;
    appendPocketMove(moves, plunge);

    if (lead.valid) {
        ToolpathMove line = pocketFeed(lead.leadInArcStart.x, lead.leadInArcStart.y, z);
        line.compStart = wear;
        appendPocketMove(moves, line);
        ToolpathMove arc = pocketFeed(m.x, m.y, z);
        arc.isArc = true;
        arc.isCW = turnsClockwise(lead.leadInArcStart, m, lead.leadInCentre);
        arc.center = geom::Point(lead.leadInCentre.x, lead.leadInCentre.y, z);
        appendPocketMove(moves, arc);
    }
    appendPolygonLoop(moves, loopPath, z);
    // Runs on past the start point, so the seam is cut over once more.
    ToolpathMove overlap = pocketFeed(exitPoint.x, exitPoint.y, z);
    overlap.compEnd = wear && !lead.valid;
    appendPocketMove(moves, overlap);
    if (lead.valid) {
        ToolpathMove arc = pocketFeed(lead.leadOutArcEnd.x, lead.leadOutArcEnd.y, z);
        arc.isArc = true;
        arc.isCW = turnsClockwise(lead.exitPoint, lead.leadOutArcEnd, lead.leadOutCentre);
        arc.center = geom::Point(lead.leadOutCentre.x, lead.leadOutCentre.y, z);
        appendPocketMove(moves, arc);
        ToolpathMove line = pocketFeed(lead.leadOutLineEnd.x, lead.leadOutLineEnd.y, z);
        line.compEnd = wear;
        appendPocketMove(moves, line);
        currentPos = lead.leadOutLineEnd;
    } else {
        currentPos = exitPoint;
    }
}

} // namespace

void appendPocketWallFinish(const PocketOperation& op, const Tool& tool, Toolpath& moves,
                            const PocketWalls& walls, double z, double startZ, Vec2& currentPos)
{
    const double R = tool.diameter * 0.5;
    const int passes = std::max(1, op.finishWallPasses);
    for (int j = 0; j < passes; ++j) {
        // Spreads the allowance evenly: 0.6 over three passes leaves 0.4, then 0.2, then 0, so the
        // last pass runs at the final wall distance.
        const double extra = (op.finishWallAllowance / passes) * (passes - 1 - j);
        const double dist = op.stockToLeaveWalls + R + extra;
        clip::ClipperOffset shrink(2.0, 1000.0);
        shrink.AddPath(walls.boundary(), clip::jtRound, clip::etClosedPolygon);
        clip::Paths region;
        // The region comes back empty when the pocket is too narrow for this distance, and the
        // pass then adds nothing.
        shrink.Execute(region, -dist * kPocketUnits, 0.0);
        if (!walls.islands().empty() && !region.empty()) {
            clip::ClipperOffset grow(2.0, 1000.0);
            grow.AddPaths(walls.islands(), clip::jtRound, clip::etClosedPolygon);
            clip::Paths grown;
            grow.Execute(grown, dist * kPocketUnits, 0.0);
            // Grown islands that lie inside become holes; those that reach the wall cut into the
            // outer loop or split it.
            region = clip::Clipper::Difference(region, grown);
        }
        for (const clip::Path& path : region) {
            // Skips slivers, measured in squared integer units. Holes have a negative area, hence
            // the absolute value.
            if (std::abs(clip::Clipper::Area(path)) < 1e8 || path.size() <= 2)
                continue;
            finishLoop(op, tool, moves, walls, path, z, startZ, currentPos);
        }
    }
}

} // namespace cam
