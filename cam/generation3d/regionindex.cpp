/*
 * Answers point and segment queries on an integer region from two tables built once by the
 * constructor: slabs of edges per outline, and one grid of cells shared by the outlines.
 * pointInPath reads a single slab, while edgesInBox and edgesNearSegment collect candidates
 * through visitCell that the caller still has to test exactly. Part numbers draw on both tables
 * and are worked out on the first partOf call, then kept. The tables hold indices into the
 * referenced paths, so the paths must not change after construction.
 */
#include "cam/generation3d/regionindex.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace cam {

namespace {

constexpr long long kMaxSlabs = 1 << 16;
// Bounds the grid at 4097 cells a side: a cell is at least the side divided by this number, and
// one more cell takes the far border.
constexpr double kMaxGridSide = 4096.0;

} // namespace

RegionIndex::RegionIndex(const clip::Paths& paths) : m_paths(paths)
{
    std::size_t total = 0;
    m_pathBase.reserve(paths.size());
    // The extents start inverted so that the first vertex sets them. With no vertices they stay
    // so, and the return before the grid keeps them from being subtracted.
    long long x0 = std::numeric_limits<long long>::max(), y0 = x0;
    long long x1 = std::numeric_limits<long long>::min(), y1 = x1;
    for (const clip::Path& path : paths) {
        // Base plus vertex index is a global edge number: outlines of 4 and 3 vertices get bases 0
        // and 4, so edge 2 of the second is number 6.
        m_pathBase.push_back(static_cast<std::uint32_t>(total));
        total += path.size();
        // An empty outline keeps this inverted box. It still needs an entry, since the tables are
        // indexed by outline number.
        PathBox box{0, 0, -1, -1};
        if (!path.empty())
            box = {path.front().X, path.front().Y, path.front().X, path.front().Y};
        for (const clip::IntPoint& v : path) {
            box.x0 = std::min(box.x0, v.X);
            box.y0 = std::min(box.y0, v.Y);
            box.x1 = std::max(box.x1, v.X);
            box.y1 = std::max(box.y1, v.Y);
        }
        m_boxes.push_back(box);
        m_areas.push_back(clip::Clipper::Area(path));
        if (!path.empty()) {
            x0 = std::min(x0, box.x0);
            y0 = std::min(y0, box.y0);
            x1 = std::max(x1, box.x1);
            y1 = std::max(y1, box.y1);
        }
    }
    m_mark.assign(total, 0);
    for (std::size_t k = 0; k < paths.size(); ++k) {
        // Holes have negative area and stay out, as do outlines without area.
        if (m_areas[k] > 0.0)
            m_outers.push_back(static_cast<std::uint32_t>(k));
    }
    std::stable_sort(m_outers.begin(), m_outers.end(),
                     [this](std::uint32_t a, std::uint32_t b) { return m_areas[a] < m_areas[b]; });

    // Slabs: each edge is listed in every slab its Y range meets.
    m_slabs.resize(paths.size());
    for (std::size_t k = 0; k < paths.size(); ++k) {
        const clip::Path& path = paths[k];
        const std::size_t n = path.size();
        // Outlines under 3 vertices get no slabs, and pointInPath returns before it would read
        // them. Their edges still go into the grid.
        if (n < 3)
            continue;
        Slabs& s = m_slabs[k];
        long long lo = path.front().Y, hi = lo;
        for (const clip::IntPoint& v : path) {
            lo = std::min(lo, v.Y);
            hi = std::max(hi, v.Y);
        }
        // About two edges a slab, fewer slabs where long edges would fill too many.
        long long wanted = std::clamp(static_cast<long long>(n / 2), 1LL, kMaxSlabs);
        s.y0 = lo;
        // First and last slab that edge i meets. It reads s.height at each call, so it follows the
        // retries below.
        auto span = [&](std::size_t i, long long& a, long long& b) {
            const clip::IntPoint& p = path[i];
            const clip::IntPoint& q = path[i + 1 == n ? 0 : i + 1];
            a = (std::min(p.Y, q.Y) - lo) / s.height;
            b = (std::max(p.Y, q.Y) - lo) / s.height;
        };
        for (;;) {
            // The + 1 keeps the height above zero for a flat outline. With Y from 0 to 10 and 4
            // slabs wanted, the height is 10 / 4 + 1 = 3 and the count below is 10 / 3 + 1 = 4.
            s.height = (hi - lo) / wanted + 1;
            std::size_t entries = 0;
            for (std::size_t i = 0; i < n; ++i) {
                long long a, b;
                span(i, a, b);
                entries += static_cast<std::size_t>(b - a + 1);
            }
            // A tall edge is listed once per slab it meets, so the slabs are made fewer and taller
            // until the list averages at most 16 entries an edge. A single slab holds each edge
            // once, which ends the loop.
            if (entries <= 16 * n || wanted == 1)
                break;
            wanted = std::max(1LL, wanted / 4);
        }
        const long long count = (hi - lo) / s.height + 1;
        // Counts go one place ahead, so that after the running sum slab j owns items start[j] up
        // to start[j + 1]. Counts 2, 0, 3 become 0, 2, 2, 5.
        s.start.assign(static_cast<std::size_t>(count) + 1, 0);
        for (std::size_t i = 0; i < n; ++i) {
            long long a, b;
            span(i, a, b);
            for (long long j = a; j <= b; ++j)
                ++s.start[static_cast<std::size_t>(j) + 1];
        }
        for (std::size_t j = 1; j < s.start.size(); ++j)
            s.start[j] += s.start[j - 1];
        s.items.resize(s.start.back());
        std::vector<std::uint32_t> fill(s.start.begin(), s.start.end() - 1);
        for (std::size_t i = 0; i < n; ++i) {
            long long a, b;
            span(i, a, b);
            for (long long j = a; j <= b; ++j)
                s.items[fill[static_cast<std::size_t>(j)]++] = static_cast<std::uint32_t>(i);
        }
    }

    // Grid: about one cell per edge, each edge listed in the cells it passes.
    if (total == 0)
        return;
    const double w = static_cast<double>(x1 - x0), h = static_cast<double>(y1 - y0);
    // For 100 edges over 1000000 x 1000000 units the cell side is 100000, giving 11 x 11 cells.
    // The minimum of 1.0 keeps the divisions valid when the region has no width or height.
    m_cell = std::max({std::sqrt(w * h / static_cast<double>(total)), w / kMaxGridSide, h / kMaxGridSide, 1.0});
    m_gx0 = static_cast<double>(x0);
    m_gy0 = static_cast<double>(y0);
    m_nx = static_cast<long long>(w / m_cell) + 1;
    m_ny = static_cast<long long>(h / m_cell) + 1;
    m_cellStart.assign(static_cast<std::size_t>(m_nx * m_ny) + 1, 0);
    std::vector<std::uint32_t> fill;
    // The first pass counts the entries of each cell, the second writes them. Both must visit the
    // same cells, or the writes would run past a cell's share.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            for (std::size_t j = 1; j < m_cellStart.size(); ++j)
                m_cellStart[j] += m_cellStart[j - 1];
            m_cellItems.resize(m_cellStart.back());
            fill.assign(m_cellStart.begin(), m_cellStart.end() - 1);
        }
        for (std::size_t k = 0; k < paths.size(); ++k) {
            const clip::Path& path = paths[k];
            const std::size_t n = path.size();
            for (std::size_t i = 0; i < n; ++i) {
                const clip::IntPoint& p = path[i];
                const clip::IntPoint& q = path[i + 1 == n ? 0 : i + 1];
                // The margin of one unit also lists an edge in cells it barely misses, which
                // absorbs rounding. edgesInBox can therefore look up a single vertex without a
                // margin of its own.
                forCellsAlong(static_cast<double>(p.X), static_cast<double>(p.Y), static_cast<double>(q.X),
                              static_cast<double>(q.Y), 1.0, [&](long long cx, long long cy) {
                                  const std::size_t cell = static_cast<std::size_t>(cy * m_nx + cx);
                                  if (pass == 0)
                                      ++m_cellStart[cell + 1];
                                  else
                                      m_cellItems[fill[cell]++] = {static_cast<std::uint32_t>(k),
                                                                   static_cast<std::uint32_t>(i)};
                              });
            }
        }
    }
}

template <class F>
void RegionIndex::forCellsAlong(double ax, double ay, double bx, double by, double margin, F&& f) const
{
    // Row by row, the cells under the part of the segment within the row
    // (both grown by the margin).
    const double dy = by - ay;
    // floor sends coordinates below the grid origin to negative rows, where a plain cast would
    // give 0. A segment wholly below the grid thus ends with r1 negative and visits nothing.
    const long long r0 = std::max(0LL, static_cast<long long>(std::floor((std::min(ay, by) - margin - m_gy0) / m_cell)));
    const long long r1 =
        std::min(m_ny - 1, static_cast<long long>(std::floor((std::max(ay, by) + margin - m_gy0) / m_cell)));
    for (long long row = r0; row <= r1; ++row) {
        double xa = std::min(ax, bx), xb = std::max(ax, bx);
        // A level segment would divide by zero, so it keeps its full X range. Otherwise, with
        // cells of 5, origin 0 and margin 1, the segment (0,0)-(10,10) meets row 0 from Y -1 to 6:
        // t runs from 0 to 0.6, X from 0 to 6, and columns 0 and 1 are visited.
        if (std::abs(dy) > 1e-9) {
            const double ya = m_gy0 + static_cast<double>(row) * m_cell - margin;
            const double yb = m_gy0 + static_cast<double>(row + 1) * m_cell + margin;
            const double ta = std::clamp((ya - ay) / dy, 0.0, 1.0);
            const double tb = std::clamp((yb - ay) / dy, 0.0, 1.0);
            const double pa = ax + (bx - ax) * ta, pb = ax + (bx - ax) * tb;
            xa = std::min(pa, pb);
            xb = std::max(pa, pb);
        }
        const long long c0 = std::max(0LL, static_cast<long long>(std::floor((xa - margin - m_gx0) / m_cell)));
        const long long c1 = std::min(m_nx - 1, static_cast<long long>(std::floor((xb + margin - m_gx0) / m_cell)));
        for (long long col = c0; col <= c1; ++col)
            f(col, row);
    }
}

int RegionIndex::pointInPath(const clip::IntPoint& point, std::size_t k) const
{
    // The crossing test of clip::Clipper::PointInPolygon over the edges of
    // the point's slab: the others neither reach its height nor decide anything.
    const clip::Path& path = m_paths[k];
    const std::size_t n = path.size();
    if (n < 3)
        return 0;
    const Slabs& s = m_slabs[k];
    // Has to come before the division, which would round a small negative offset to slab 0.
    if (point.Y < s.y0)
        return 0;
    const std::size_t slab = static_cast<std::size_t>((point.Y - s.y0) / s.height);
    if (slab + 1 >= s.start.size())
        return 0;
    int result = 0;
    for (std::uint32_t j = s.start[slab]; j < s.start[slab + 1]; ++j) {
        const std::size_t i = s.items[j];
        // CrossEdge carries the in-or-out state along in result. It returns false when the point
        // lies on the edge, which settles the answer.
        if (!clip::Clipper::CrossEdge(point, path[i], path[i + 1 == n ? 0 : i + 1], result))
            return -1;
    }
    return result;
}

// Returns an outline number, and a point on the boundary counts as held. For a hole, findParts
// passes the hole's size as areaAbove, so that a smaller island touching the hole's first vertex
// is not taken for its owner.
int RegionIndex::innermostOuter(const clip::IntPoint& q, double areaAbove) const
{
    // Outer outlines do not cross: those holding q nest, the smallest innermost.
    for (std::uint32_t k : m_outers) {
        const PathBox& b = m_boxes[k];
        if (!(m_areas[k] > areaAbove) || q.X < b.x0 || q.X > b.x1 || q.Y < b.y0 || q.Y > b.y1)
            continue;
        if (pointInPath(q, k) != 0)
            return static_cast<int>(k);
    }
    return -1;
}

void RegionIndex::findParts() const
{
    // Each outer outline with its holes is one part to begin with; outlines
    // that share a point join their parts. A shared point is a vertex of one
    // of them on the other, and the other has an edge in the vertex's cell.
    const std::size_t n = m_paths.size();
    std::vector<int> owner(n, -1), parent(n);
    for (std::size_t k = 0; k < n; ++k) {
        parent[k] = static_cast<int>(k);
        // The owner stays -1 for an empty outline or one with no outer around it; such outlines
        // join nothing.
        if (m_areas[k] > 0.0)
            owner[k] = static_cast<int>(k);
        else if (!m_paths[k].empty())
            owner[k] = innermostOuter(m_paths[k].front(), -m_areas[k]);
    }
    auto find = [&](int k) {
        while (parent[static_cast<std::size_t>(k)] != k) {
            // Hangs k on its grandparent while climbing, which shortens later lookups. A root is
            // its own parent.
            const int up = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(k)])];
            parent[static_cast<std::size_t>(k)] = up;
            k = up;
        }
        return k;
    };
    std::vector<EdgeRef> near;
    for (std::size_t a = 0; a < n; ++a) {
        if (owner[a] < 0)
            continue;
        for (const clip::IntPoint& v : m_paths[a]) {
            const double x = static_cast<double>(v.X), y = static_cast<double>(v.Y);
            edgesInBox(x, y, x, y, near);
            for (const EdgeRef& e : near) {
                const std::size_t b = e.path;
                if (b == a || owner[b] < 0)
                    continue;
                const int ra = find(owner[a]), rb = find(owner[b]);
                // Comparing the roots first spares the polygon test for parts that are already
                // joined.
                if (ra != rb && pointInPath(v, b) < 0)
                    parent[static_cast<std::size_t>(ra)] = rb;
            }
        }
    }
    // Owners are outer outlines, so roots are too, and joined outlines end up with the same
    // number. Holes keep -1, as partOf looks up outers only.
    m_part.assign(n, -1);
    for (std::size_t k = 0; k < n; ++k) {
        if (m_areas[k] > 0.0)
            m_part[k] = find(static_cast<int>(k));
    }
}

int RegionIndex::partOf(const clip::IntPoint& q) const
{
    // m_part is empty until the first query that needs it. The number returned is good only for
    // comparing points of the same index.
    if (m_part.size() != m_paths.size())
        findParts();
    const int outer = innermostOuter(q, 0.0);
    return outer < 0 ? -1 : m_part[static_cast<std::size_t>(outer)];
}

void RegionIndex::visitCell(long long cx, long long cy, std::vector<EdgeRef>& out) const
{
    if (cx < 0 || cy < 0 || cx >= m_nx || cy >= m_ny)
        return;
    const std::size_t cell = static_cast<std::size_t>(cy * m_nx + cx);
    for (std::uint32_t j = m_cellStart[cell]; j < m_cellStart[cell + 1]; ++j) {
        const EdgeRef& e = m_cellItems[j];
        // An edge can be listed in several cells; a mark equal to the stamp means this query has
        // already returned it.
        std::uint32_t& mark = m_mark[m_pathBase[e.path] + e.vertex];
        if (mark != m_stamp) {
            mark = m_stamp;
            out.push_back(e);
        }
    }
}

void RegionIndex::edgesInBox(double x0, double y0, double x1, double y1, std::vector<EdgeRef>& out) const
{
    out.clear();
    if (m_cellItems.empty())
        return;
    // A new stamp voids the marks of earlier queries without clearing them. When the counter wraps
    // to 0, old marks could match again, so they are reset and 0 stays reserved for edges not yet
    // seen.
    if (++m_stamp == 0) {
        std::fill(m_mark.begin(), m_mark.end(), 0);
        m_stamp = 1;
    }
    const long long cx0 = std::max(0LL, static_cast<long long>(std::floor((x0 - m_gx0) / m_cell)));
    const long long cy0 = std::max(0LL, static_cast<long long>(std::floor((y0 - m_gy0) / m_cell)));
    const long long cx1 = std::min(m_nx - 1, static_cast<long long>(std::floor((x1 - m_gx0) / m_cell)));
    const long long cy1 = std::min(m_ny - 1, static_cast<long long>(std::floor((y1 - m_gy0) / m_cell)));
    for (long long cy = cy0; cy <= cy1; ++cy) {
        for (long long cx = cx0; cx <= cx1; ++cx)
            visitCell(cx, cy, out);
    }
}

void RegionIndex::edgesNearSegment(double ax, double ay, double bx, double by, double margin,
                                   std::vector<EdgeRef>& out) const
{
    out.clear();
    if (m_cellItems.empty())
        return;
    if (++m_stamp == 0) {
        std::fill(m_mark.begin(), m_mark.end(), 0);
        m_stamp = 1;
    }
    forCellsAlong(ax, ay, bx, by, margin, [&](long long col, long long row) { visitCell(col, row, out); });
}

} // namespace cam
