/*
 * Answers geometric questions about a pocket's outer wall and islands: whether a point is inside,
 * how far it is from a wall, and whether a straight travel is free. The constructor puts all edges
 * into one grid, and the queries visit only the cells that matter to them. An edge can sit in
 * several cells, so each query takes a new number and stamps the edges it has handled. The stamps
 * and the point results are shared scratch space, so one object must not serve two threads at
 * once.
 */
#include "cam/generation2d/pocketwalls.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace cam {

namespace {

// Margin (integer units) around edges and query segments when they are
// bucketed, far above the rounding of the crossing arithmetic.
constexpr double kPad = 16.0;
constexpr int kMaxCellsPerAxis = 512;

} // namespace

// Polygon 0 is the outer wall and the islands follow from 1; the point tests rely on this order.
PocketWalls::PocketWalls(clip::Path boundary, clip::Paths islands)
    : m_boundary(std::move(boundary)), m_islands(std::move(islands))
{
    std::vector<const clip::Path*> polygons{&m_boundary};
    for (const clip::Path& island : m_islands)
        polygons.push_back(&island);
    m_pip.assign(polygons.size(), 0);

    bool any = false;
    for (std::size_t k = 0; k < polygons.size(); ++k) {
        const clip::Path& poly = *polygons[k];
        // A polygon with fewer than three points encloses nothing and is ignored by the point
        // tests, but its edges still count for crossings and distances.
        m_polygonUsable.push_back(poly.size() >= 3);
        const std::size_t n = poly.size();
        for (std::size_t i = 0; i < n; ++i) {
            const clip::IntPoint& a = poly[i];
            const clip::IntPoint& b = poly[(i + 1) % n];
            // Edges are kept in both units: integers for the point and distance tests, millimetres
            // for the segment crossing test.
            m_edges.push_back({a, b, a.X / kPocketUnits, a.Y / kPocketUnits, b.X / kPocketUnits,
                               b.Y / kPocketUnits, static_cast<int>(k)});
            if (!any) {
                m_minX = m_maxX = a.X;
                m_minY = m_maxY = a.Y;
                any = true;
            }
            m_minX = std::min(m_minX, a.X);
            m_maxX = std::max(m_maxX, a.X);
            m_minY = std::min(m_minY, a.Y);
            m_maxY = std::max(m_maxY, a.Y);
        }
    }
    m_stamp.assign(m_edges.size(), 0);
    if (m_edges.empty())
        return;

    const double w = static_cast<double>(m_maxX - m_minX);
    const double h = static_cast<double>(m_maxY - m_minY);
    // The side of a square that holds one edge on average. A box of 1000 by 1000 units with 100
    // edges gives 100, so cells of 150 and seven columns.
    const double perEdge = std::sqrt(std::max(w * h, 1.0) / static_cast<double>(m_edges.size()));
    m_cell = std::max({1.0, std::max(w, h) / kMaxCellsPerAxis, perEdge * 1.5});
    m_nx = static_cast<int>(std::floor(w / m_cell)) + 1;
    m_ny = static_cast<int>(std::floor(h / m_cell)) + 1;
    m_cells.assign(static_cast<std::size_t>(m_nx) * m_ny, {});

    for (std::size_t e = 0; e < m_edges.size(); ++e) {
        const Edge& edge = m_edges[e];
        const int idx = static_cast<int>(e);
        // The callback returns false so that the walk enters the edge in every cell it may touch.
        forCellsAlong(static_cast<double>(edge.a.X), static_cast<double>(edge.a.Y),
                      static_cast<double>(edge.b.X), static_cast<double>(edge.b.Y), kPad,
                      [&](int cell) {
                          m_cells[static_cast<std::size_t>(cell)].push_back(idx);
                          return false;
                      });
    }
}

// Positions outside the grid go to the nearest border column. Clamping happens before the cast,
// since a far value might not fit an int.
int PocketWalls::column(double x) const
{
    const double c = std::floor((x - static_cast<double>(m_minX)) / m_cell);
    return static_cast<int>(std::clamp(c, 0.0, static_cast<double>(m_nx - 1)));
}

int PocketWalls::row(double y) const
{
    const double r = std::floor((y - static_cast<double>(m_minY)) / m_cell);
    return static_cast<int>(std::clamp(r, 0.0, static_cast<double>(m_ny - 1)));
}

// Calls f(cell index) for every cell the padded segment may touch, column by
// column; stops when f returns true.
template <class F>
void PocketWalls::forCellsAlong(double x0, double y0, double x1, double y1, double pad, F&& f) const
{
    const double xmin = std::min(x0, x1) - pad, xmax = std::max(x0, x1) + pad;
    const int c0 = column(xmin), c1 = column(xmax);
    const double dx = x1 - x0;
    for (int c = c0; c <= c1; ++c) {
        // The strip of this column, cut to the padded segment. The border columns are widened
        // first because column() also sends everything beyond the grid to them.
        double ix0 = static_cast<double>(m_minX) + c * m_cell;
        double ix1 = ix0 + m_cell;
        if (c == c0)
            ix0 = std::min(ix0, xmin);
        if (c == c1)
            ix1 = std::max(ix1, xmax);
        ix0 = std::max(ix0, xmin);
        ix1 = std::min(ix1, xmax);
        double ylo = std::min(y0, y1), yhi = std::max(y0, y1);
        // Narrows the rows to the height the segment has within the strip; a nearly vertical one
        // keeps its full height. From (0,0) to (300,100) with cells of 100 and the grid starting
        // at 0, column 1 sees heights 33 to 67, so with padding only row 0.
        if (std::abs(dx) > 1e-9) {
            const double t0 = std::clamp((ix0 - x0) / dx, 0.0, 1.0);
            const double t1 = std::clamp((ix1 - x0) / dx, 0.0, 1.0);
            const double ya = y0 + t0 * (y1 - y0), yb = y0 + t1 * (y1 - y0);
            ylo = std::min(ya, yb);
            yhi = std::max(ya, yb);
        }
        const int r0 = row(ylo - pad), r1 = row(yhi + pad);
        for (int r = r0; r <= r1; ++r) {
            if (f(r * m_nx + c))
                return;
        }
    }
}

bool PocketWalls::crossesWall(const Vec2& a, const Vec2& b) const
{
    if (m_edges.empty())
        return false;
    // When the counter wraps to zero, old stamps could match new query numbers, so they are
    // cleared and counting restarts at 1.
    if (++m_query == 0) {
        std::fill(m_stamp.begin(), m_stamp.end(), 0u);
        m_query = 1;
    }
    bool crossed = false;
    forCellsAlong(a.x * kPocketUnits, a.y * kPocketUnits, b.x * kPocketUnits, b.y * kPocketUnits,
                  kPad, [&](int cell) {
                      for (int e : m_cells[static_cast<std::size_t>(cell)]) {
                          if (m_stamp[e] == m_query)
                              continue;
                          m_stamp[e] = m_query;
                          const Edge& edge = m_edges[e];
                          // Cells only preselect edges; the decision is made here on the real
                          // segments, and the first hit ends the walk.
                          if (intersectsSegment(a, b, Vec2(edge.ax, edge.ay), Vec2(edge.bx, edge.by))) {
                              crossed = true;
                              return true;
                          }
                      }
                      return false;
                  });
    return crossed;
}

// The library's point-in-polygon rule edge by edge. Only edges that meet the
// horizontal line through the point at or right of it can change the answer,
// and those lie in the point's row of cells, from its column on.
void PocketWalls::pointInPolygons(const clip::IntPoint& pt) const
{
    // Leaves one result per polygon in m_pip: 0 outside, 1 inside, -1 on the outline. The next
    // point test overwrites them, so callers read them at once.
    std::fill(m_pip.begin(), m_pip.end(), 0);
    if (m_edges.empty() || pt.Y < m_minY || pt.Y > m_maxY)
        return;
    if (++m_query == 0) {
        std::fill(m_stamp.begin(), m_stamp.end(), 0u);
        m_query = 1;
    }
    const int r = row(static_cast<double>(pt.Y));
    for (int c = column(static_cast<double>(pt.X) - kPad); c < m_nx; ++c) {
        for (int e : m_cells[static_cast<std::size_t>(r * m_nx + c)]) {
            if (m_stamp[e] == m_query)
                continue;
            m_stamp[e] = m_query;
            const Edge& edge = m_edges[e];
            int& result = m_pip[static_cast<std::size_t>(edge.polygon)];
            // An outline hit is final; later edges must not toggle it.
            if (result < 0 || !m_polygonUsable[static_cast<std::size_t>(edge.polygon)])
                continue;
            const clip::IntPoint& ip = edge.a;
            const clip::IntPoint& ipNext = edge.b;
            if (ipNext.Y == pt.Y) {
                // The point is the edge's end, or lies on a horizontal edge between its ends.
                if (ipNext.X == pt.X || (ip.Y == pt.Y && ((ipNext.X > pt.X) == (ip.X < pt.X)))) {
                    result = -1;
                    continue;
                }
            }
            // An edge counts only if exactly one end is below the point. Where edges from Y 0 to
            // 10 and 10 to 20 meet at the point's height 10, the first counts and the second does
            // not, so the shared corner is counted once.
            if ((ip.Y < pt.Y) == (ipNext.Y < pt.Y))
                continue;
            // Both ends lie to the right, so the crossing does too and no product is needed.
            if (ip.X >= pt.X && ipNext.X > pt.X) {
                result = 1 - result;
            } else if (ip.X >= pt.X || ipNext.X > pt.X) {
                // The ends lie on different sides, so the sign of the cross product tells whether
                // the edge passes right of the point; zero means the point is on it.
                const double d = static_cast<double>(ip.X - pt.X) * static_cast<double>(ipNext.Y - pt.Y)
                    - static_cast<double>(ipNext.X - pt.X) * static_cast<double>(ip.Y - pt.Y);
                if (d == 0.0)
                    result = -1;
                else if ((d > 0) == (ipNext.Y > ip.Y))
                    result = 1 - result;
            }
        }
    }
}

int PocketWalls::boundaryContains(const clip::IntPoint& p) const
{
    pointInPolygons(p);
    return m_pip[0];
}

// A point on an island's outline counts as in the island.
bool PocketWalls::onOrInIsland(const clip::IntPoint& p) const
{
    pointInPolygons(p);
    for (std::size_t k = 1; k < m_pip.size(); ++k) {
        if (m_pip[k] != 0)
            return true;
    }
    return false;
}

// The outer wall's own line counts as pocket, an island's outline does not.
bool PocketWalls::inPocket(const clip::IntPoint& p) const
{
    pointInPolygons(p);
    if (m_pip[0] == 0)
        return false;
    for (std::size_t k = 1; k < m_pip.size(); ++k) {
        if (m_pip[k] != 0)
            return false;
    }
    return true;
}

// The comparison is strict, so a point exactly at the distance is not nearer. Zero, negative and
// NaN distances give false.
bool PocketWalls::nearerThan(const clip::IntPoint& p, double distanceMm) const
{
    if (m_edges.empty() || !(distanceMm > 0.0))
        return false;
    const double reach = distanceMm * kPocketUnits + kPad;
    const double px = static_cast<double>(p.X), py = static_cast<double>(p.Y);
    if (px + reach < m_minX || px - reach > m_maxX || py + reach < m_minY || py - reach > m_maxY)
        return false;
    if (++m_query == 0) {
        std::fill(m_stamp.begin(), m_stamp.end(), 0u);
        m_query = 1;
    }
    const int c0 = column(px - reach), c1 = column(px + reach);
    const int r0 = row(py - reach), r1 = row(py + reach);
    for (int r = r0; r <= r1; ++r) {
        for (int c = c0; c <= c1; ++c) {
            for (int e : m_cells[static_cast<std::size_t>(r * m_nx + c)]) {
                if (m_stamp[e] == m_query)
                    continue;
                m_stamp[e] = m_query;
                const Edge& edge = m_edges[e];
                if (pointToSegmentDistance(p, edge.a, edge.b) / kPocketUnits < distanceMm)
                    return true;
            }
        }
    }
    return false;
}

// Searches square rings of cells outwards from the point's cell until no farther ring can hold a
// nearer edge. Without edges it returns a huge distance.
double PocketWalls::distanceMm(const clip::IntPoint& p) const
{
    if (m_edges.empty())
        return 1e18 / kPocketUnits;
    if (++m_query == 0) {
        std::fill(m_stamp.begin(), m_stamp.end(), 0u);
        m_query = 1;
    }
    const int cx = column(static_cast<double>(p.X)), cy = row(static_cast<double>(p.Y));
    double best = 1e18;
    // Enough rings to cover the whole grid from any cell, even a corner.
    const int rings = std::max(m_nx, m_ny);
    auto visit = [&](int c, int r) {
        if (c < 0 || r < 0 || c >= m_nx || r >= m_ny)
            return;
        for (int e : m_cells[static_cast<std::size_t>(r * m_nx + c)]) {
            if (m_stamp[e] == m_query)
                continue;
            m_stamp[e] = m_query;
            best = std::min(best, pointToSegmentDistance(p, m_edges[e].a, m_edges[e].b));
        }
    };
    for (int k = 0; k <= rings; ++k) {
        if (k == 0) {
            visit(cx, cy);
        } else {
            for (int c = cx - k; c <= cx + k; ++c) {
                visit(c, cy - k);
                visit(c, cy + k);
            }
            // The corners were visited with the top and bottom rows, so the sides leave them out.
            for (int r = cy - k + 1; r <= cy + k - 1; ++r) {
                visit(cx - k, r);
                visit(cx + k, r);
            }
        }
        // Cells beyond ring k lie at least k cells from the point.
        if (best <= k * m_cell)
            break;
    }
    return best / kPocketUnits;
}

bool PocketWalls::isSegmentBlocked(const Vec2& a, const Vec2& b, double clearance) const
{
    const double len = (b - a).length();
    // Lengths that are not finite cannot be sampled, so such a travel is reported as blocked.
    if (!std::isfinite(len) || !std::isfinite(a.x) || !std::isfinite(a.y))
        return true;
    // Tested on the whole segment first, because a thin wall could fall between two samples.
    if (crossesWall(a, b))
        return true;
    // Samples are at most 0.5 mm apart, with ten steps as the minimum: 12 mm takes 24 steps, so 25
    // points with both ends included.
    const int n = std::max(10, static_cast<int>(std::ceil(len / 0.5)));
    // A clearance of a micron or less skips the distance test, but the points must still lie in
    // the pocket.
    const bool measure = clearance > 0.001;
    for (int i = 0; i <= n; ++i) {
        const Vec2 p = a + (b - a) * (static_cast<double>(i) / n);
        const clip::IntPoint ip = toIntPoint(p);
        if (!inPocket(ip))
            return true;
        if (measure && nearerThan(ip, clearance))
            return true;
    }
    return false;
}

} // namespace cam
