/*
 * Shared fixtures and plane geometry for checking pocket toolpaths. The builders supply a
 * rectangular chain, a cutter and a ready pocket operation, which a test hands to the generator.
 * The resulting moves are then measured against walls held as plain segments: the wall distances
 * all rest on pointSegment, with segmentSegment adding a crossing test for whole moves. SweptMoves
 * answers the opposite question, whether a point was reached by the cutter at one level; it is
 * filled once in its constructor and only queried afterwards.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "cam/model/operations.h"
#include "cam/model/tool.h"
#include "tests/cam/generation2d/generationtesting.h"

namespace pockettest {

// The corners run counter-clockwise as long as x0 < x1 and y0 < y1; swapping one pair turns the
// loop round.
inline geom::GeometryChain rectangle(double x0, double y0, double x1, double y1)
{
    return gentest::polygon({geom::Point(x0, y0, 0), geom::Point(x1, y0, 0), geom::Point(x1, y1, 0),
                             geom::Point(x0, y1, 0)});
}

// Only the diameter is set here, so all other cutter values are the model's defaults.
inline std::shared_ptr<cam::EndMill> cutter(double d = 10.0)
{
    auto t = std::make_shared<cam::EndMill>();
    t->diameter = d;
    return t;
}

// The rectangle (0,0)-(100,60) cut from 0.5 to -10 in steps of at most 2 mm.
inline std::shared_ptr<cam::PocketOperation> rectanglePocket(int style = 0)
{
    auto op = std::make_shared<cam::PocketOperation>();
    op->chains.push_back(rectangle(0, 0, 100, 60));
    op->style = style;
    op->topOfStock = 0.5;
    op->depth = -10.0;
    op->useDepthCuts = true;
    // From 0.5 to -10 is 10.5 mm, and 10.5 / 2 = 5.25, so at least six levels are needed; the wall
    // finish tests count six.
    op->maxRoughingStepDown = 2.0;
    return op;
}

struct Seg {
    double ax, ay, bx, by;
};

// Projects the point on the segment's line and clamps the parameter to 0..1, so beyond either end
// the distance is to that end. A zero-length segment would divide by zero; it takes t = 0 and
// counts as a point.
inline double pointSegment(double px, double py, const Seg& s)
{
    const double dx = s.bx - s.ax, dy = s.by - s.ay;
    const double len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(((px - s.ax) * dx + (py - s.ay) * dy) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(px - (s.ax + t * dx), py - (s.ay + t * dy));
}

// True when the ends of each segment lie on different sides of the other. A zero cross product
// counts as not positive, so touching or collinear segments may report false; segmentSegment still
// gets 0 for those from its end distances.
inline bool crosses(const Seg& a, const Seg& b)
{
    auto side = [](double ax, double ay, double bx, double by, double px, double py) {
        return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
    };
    const double d1 = side(b.ax, b.ay, b.bx, b.by, a.ax, a.ay);
    const double d2 = side(b.ax, b.ay, b.bx, b.by, a.bx, a.by);
    const double d3 = side(a.ax, a.ay, a.bx, a.by, b.ax, b.ay);
    const double d4 = side(a.ax, a.ay, a.bx, a.by, b.bx, b.by);
    return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0));
}

inline double segmentSegment(const Seg& a, const Seg& b)
{
    if (crosses(a, b))
        return 0.0;
    // Two segments that do not cross are closest at an end of one of them, so four point distances
    // are enough.
    return std::min({pointSegment(a.ax, a.ay, b), pointSegment(a.bx, a.by, b),
                     pointSegment(b.ax, b.ay, a), pointSegment(b.bx, b.by, a)});
}

// Edges of an axis-aligned rectangle.
inline std::vector<Seg> box(double x0, double y0, double x1, double y1)
{
    return {{x0, y0, x1, y0}, {x1, y0, x1, y1}, {x1, y1, x0, y1}, {x0, y1, x0, y0}};
}

// Closest approach of a whole straight move to the walls, not just of its ends. With no walls the
// result stays 1e300, which passes any minimum clearance check.
inline double distanceToWalls(const Seg& s, const std::vector<Seg>& walls)
{
    double best = 1e300;
    for (const Seg& w : walls)
        best = std::min(best, segmentSegment(s, w));
    return best;
}

inline double pointToWalls(double x, double y, const std::vector<Seg>& walls)
{
    double best = 1e300;
    for (const Seg& w : walls)
        best = std::min(best, pointSegment(x, y, w));
    return best;
}

constexpr double kTestPi = 3.14159265358979323846;

// The angle an arc move b turns through from the end of a; a whole turn when
// it ends where it began.
inline double arcSweep(const cam::ToolpathMove& a, const cam::ToolpathMove& b)
{
    const double cx = b.center.x, cy = b.center.y;
    const double a0 = std::atan2(a.position.y - cy, a.position.x - cx);
    const double a1 = std::atan2(b.position.y - cy, b.position.x - cx);
    // The angle difference lies between -2 pi and 2 pi, so adding 4 pi keeps the fmod argument
    // positive. Clockwise from 0 to 90 degrees gives -90 + 720 = 630, and 630 mod 360 = 270
    // degrees.
    const double sweep = std::fmod((b.isCW ? -1.0 : 1.0) * (a1 - a0) + 4 * kTestPi, 2 * kTestPi);
    return sweep < 1e-12 ? 2 * kTestPi : sweep;
}

// The feed moves of one level, bucketed in a grid whose cells are as wide as
// the cutter radius: every move within the radius of a point is listed in
// the point's own cell.
class SweptMoves {
public:
    SweptMoves(const cam::Toolpath& path, double z, double radius, double x0, double y0, double x1,
               double y1)
        : m_r(radius), m_x0(x0), m_y0(y0), m_nx(static_cast<int>((x1 - x0) / radius) + 1),
          m_ny(static_cast<int>((y1 - y0) / radius) + 1),
          m_cells(static_cast<std::size_t>(m_nx) * m_ny)
    {
        for (std::size_t k = 1; k < path.size(); ++k) {
            const cam::ToolpathMove& a = path[k - 1];
            const cam::ToolpathMove& b = path[k];
            // A move counts only if it feeds and both its ends lie at z, so plunges and ramps that
            // merely pass through the level are left out.
            if (b.rapid || std::abs(a.position.z - z) > 1e-6 || std::abs(b.position.z - z) > 1e-6)
                continue;
            Move m{b.isArc, a.position.x, a.position.y, b.position.x, b.position.y};
            double lx = std::min(m.ax, m.bx), hx = std::max(m.ax, m.bx);
            double ly = std::min(m.ay, m.by), hy = std::max(m.ay, m.by);
            if (m.arc) {
                m.cx = b.center.x;
                m.cy = b.center.y;
                m.rho = std::hypot(m.ax - m.cx, m.ay - m.cy);
                m.sign = b.isCW ? -1.0 : 1.0;
                const double a0 = std::atan2(m.ay - m.cy, m.ax - m.cx);
                const double a1 = std::atan2(m.by - m.cy, m.bx - m.cx);
                const double sweep = std::fmod(m.sign * (a1 - a0) + 4 * kTestPi, 2 * kTestPi);
                m.full = sweep < 1e-12; // back to its start
                m.wide = sweep > kTestPi;
                // The box of the full circle is used even for a short arc. That lists the move in
                // more cells than needed but never in too few; within() makes the exact decision.
                lx = m.cx - m.rho;
                hx = m.cx + m.rho;
                ly = m.cy - m.rho;
                hy = m.cy + m.rho;
            }
            const int i0 = std::max(0, column(lx - m_r)), i1 = std::min(m_nx - 1, column(hx + m_r));
            const int j0 = std::max(0, row(ly - m_r)), j1 = std::min(m_ny - 1, row(hy + m_r));
            // The index is stored before the move is appended, so m_moves.size() is the index the
            // move is about to get. Swapping the two steps would shift every entry by one.
            for (int j = j0; j <= j1; ++j)
                for (int i = i0; i <= i1; ++i)
                    m_cells[static_cast<std::size_t>(j) * m_nx + i].push_back(m_moves.size());
            m_moves.push_back(m);
        }
    }

    // True if some stored move brings the cutter's centre within the radius of the point. Points
    // outside the grid are reported as not covered. Trying m_last first only saves time and does
    // not change the answer.
    bool covers(double x, double y) const
    {
        const int i = column(x), j = row(y);
        if (i < 0 || j < 0 || i >= m_nx || j >= m_ny)
            return false;
        // Neighbouring raster points are mostly cut by the same move.
        if (m_last < m_moves.size() && within(m_moves[m_last], x, y))
            return true;
        for (std::size_t k : m_cells[static_cast<std::size_t>(j) * m_nx + i]) {
            if (within(m_moves[k], x, y)) {
                m_last = k;
                return true;
            }
        }
        return false;
    }

    std::size_t size() const { return m_moves.size(); }

private:
    struct Move {
        bool arc;
        double ax, ay, bx, by;
        // Used by arcs only; line moves keep these defaults. The sign is 1 for counter-clockwise
        // and -1 for clockwise, which lets within() use one formula for both directions.
        double cx = 0, cy = 0, rho = 0, sign = 1;
        bool full = false, wide = false; // a full turn; more than half a turn
    };

    // The swept area is a disc at each end plus the band between them. The discs are tested first,
    // so the arc branch need only decide whether the point's direction lies in the sector.
    bool within(const Move& m, double x, double y) const
    {
        const double r2 = m_r * m_r;
        const double da = (x - m.ax) * (x - m.ax) + (y - m.ay) * (y - m.ay);
        const double db = (x - m.bx) * (x - m.bx) + (y - m.by) * (y - m.by);
        if (da <= r2 || db <= r2)
            return true;
        if (!m.arc) {
            const double dx = m.bx - m.ax, dy = m.by - m.ay, px = x - m.ax, py = y - m.ay;
            const double len2 = dx * dx + dy * dy;
            const double t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0, 1.0) : 0.0;
            return (px - t * dx) * (px - t * dx) + (py - t * dy) * (py - t * dy) <= r2;
        }
        const double vx = x - m.cx, vy = y - m.cy;
        const double d = std::sqrt(vx * vx + vy * vy);
        if (std::abs(d - m.rho) > m_r)
            return false;
        if (m.full)
            return true;
        // Inside the swept sector: turned from the start and short of the end.
        const double fromStart = m.sign * ((m.ax - m.cx) * vy - (m.ay - m.cy) * vx);
        const double toEnd = m.sign * (vx * (m.by - m.cy) - vy * (m.bx - m.cx));
        // Up to half a turn, a point must be past the start and before the end. Beyond half a turn
        // one of these may fail inside the sector, so only failing both excludes it: for 0 to 270
        // degrees, 225 fails the first alone and is inside, 315 fails both.
        return m.wide ? !(fromStart < 0 && toEnd < 0) : (fromStart >= 0 && toEnd >= 0);
    }

    // floor instead of a plain cast, since a cast would round -0.2 to column 0 and pull points
    // left of the grid into it.
    int column(double x) const { return static_cast<int>(std::floor((x - m_x0) / m_r)); }
    int row(double y) const { return static_cast<int>(std::floor((y - m_y0) / m_r)); }

    double m_r, m_x0, m_y0;
    // Must stay declared before m_cells: members are initialised in declaration order and the cell
    // count is computed from these two.
    int m_nx, m_ny;
    std::vector<Move> m_moves;
    std::vector<std::vector<std::size_t>> m_cells;
    mutable std::size_t m_last = 0;
};

} // namespace pockettest
