/*
 * Turns the engine's layered stock into a classed triangle surface. Each layer gives flat caps
 * where its polygons stick out past the neighbouring layers, and one upright wall per polygon
 * edge, each with a state found by comparison with the target and the blank. A layer's pieces are
 * packed into a run that the layer caches and frames share, so a new frame only builds layers
 * whose cache is gone. Runs hold corners and indices, and full triangles are worked out on access.
 * Caps go through an ear clipper first and a scanline sweep last, which checks its own area before
 * it reports success.
 */
#include "simulation/contourstockmesh.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "simulation/captriangulation.h"
#include "simulation/contourstockengine.h"

namespace cam {

namespace {

constexpr double kScale = 1000000.0;
constexpr std::size_t kMaxScanlineTriangles = 4000000;

// Queued connections find the frame by this name.
const int frameTypeId = qRegisterMetaType<ContourStockFrame>("cam::ContourStockFrame");

// The cap's triangles as integer paths: the ear clipper on the cap, then
// on its cleaned union, then the trapezoid scanline on the raw union.
clip::Paths triangulateCap(const clip::Paths& cap)
{
    clip::Paths triangles;
    if (earClipTriangulation(cap, triangles))
        return triangles;
    // Uniting removes overlaps between the paths. The scanline relies on this: its area check sums
    // signed path areas, which would count an overlap twice.
    const clip::Paths united = clip::Clipper::Union(cap);
    clip::Paths cleaned = united;
    clip::CleanPolygons(cleaned, 10);
    if (earClipTriangulation(cleaned, triangles))
        return triangles;
    if (scanlineCapTriangulation(united, triangles))
        return triangles;
    throw std::runtime_error(
        "Contour stock surface triangulation failed after topology cleanup; playback stopped at the last valid frame.");
}

void emitCap(const clip::Paths& cap, double z, bool up, StockSurfaceState state, StockTriangleRun& out)
{
    // Without this test an empty cap would still record a plane in the run.
    if (!cap.empty())
        out.addCap(triangulateCap(cap), z, up, state);
}

// Even-odd test: a point in an outer and in its hole is counted twice and so lies outside. Any
// non-zero answer counts, so a point on a path's edge is taken as inside that path.
bool insideSet(const clip::IntPoint& m, const clip::Paths& set)
{
    int count = 0;
    for (const clip::Path& p : set) {
        if (clip::Clipper::PointInPolygon(m, p) != 0)
            ++count;
    }
    return count % 2 == 1;
}

// Distance in mm from a point to the nearest edge of the closed paths. An empty set gives 1e100,
// which the caller's threshold reads as far from the blank.
double distanceToEdges(double mx, double my, const clip::Paths& set)
{
    double best = 1e100;
    for (const clip::Path& poly : set) {
        const std::size_t n = poly.size();
        for (std::size_t i = 0; i < n; ++i) {
            const double ax = poly[i].X / kScale, ay = poly[i].Y / kScale;
            const double bx = poly[(i + 1) % n].X / kScale, by = poly[(i + 1) % n].Y / kScale;
            const double dx = bx - ax, dy = by - ay;
            const double len2 = dx * dx + dy * dy;
            double t = 0.0;
            // Edges of about one polygon unit or less are measured from their first end, which
            // avoids dividing by a vanishing length.
            if (len2 > 1e-12)
                t = std::clamp(((mx - ax) * dx + (my - ay) * dy) / len2, 0.0, 1.0);
            best = std::min(best, std::hypot(ax + t * dx - mx, ay + t * dy - my));
        }
    }
    return best;
}

} // namespace

void StockTriangleRun::addCap(const clip::Paths& triangles, double z, bool up, StockSurfaceState state)
{
    // Triangles of a cap share most corners: each is kept once, found
    // through an open-addressed table of their indices.
    constexpr std::uint32_t kFree = std::numeric_limits<std::uint32_t>::max();
    // The size is a power of two so that masking can replace a modulo. At three corners per
    // triangle the table stays at most half full, so a probe always reaches a free slot: 100
    // triangles need 600, giving 1024 slots for at most 300 corners.
    std::size_t tableSize = 16;
    while (tableSize < 6 * triangles.size())
        tableSize *= 2;
    std::vector<std::uint32_t> table(tableSize, kFree);
    auto index = [&](const clip::IntPoint& p) {
        std::uint64_t h = std::uint64_t(p.X) * 0x9E3779B97F4A7C15ull ^ std::uint64_t(p.Y) * 0xC2B2AE3D27D4EB4Full;
        h ^= h >> 29;
        for (std::size_t k = h & (tableSize - 1);; k = (k + 1) & (tableSize - 1)) {
            if (table[k] == kFree) {
                // The largest index marks a free slot, so no corner may ever be given it.
                if (capCorners.size() >= kFree)
                    throw std::runtime_error("Contour stock surface has too many corners to display; playback "
                                             "stopped at the last valid frame.");
                table[k] = static_cast<std::uint32_t>(capCorners.size());
                capCorners.push_back(p);
                return table[k];
            }
            if (capCorners[table[k]] == p)
                return table[k];
        }
    };

    // Successive caps at the same height and facing extend one plane entry, whatever their states.
    // The exact comparison works because callers pass the same layer height each time.
    if (planes.empty() || planes.back().z != z || planes.back().up != up)
        planes.push_back({z, up, caps.size()});
    for (const clip::Path& t : triangles) {
        if (t.size() != 3)
            continue;
        const double ax = t[0].X / kScale, ay = t[0].Y / kScale;
        const double k = (t[1].X / kScale - ax) * (t[2].Y / kScale - ay)
            - (t[1].Y / kScale - ay) * (t[2].X / kScale - ax);
        // Corners are ordered counter-clockwise for an upward cap and clockwise for a downward
        // one, so the winding agrees with the normal. For (0,0), (1,0), (0,1) k is 1: kept when
        // up, last two swapped when down.
        const bool turn = up ? !(k > 0.0) : k > 0.0;
        caps.push_back({index(t[0]), index(turn ? t[2] : t[1]), index(turn ? t[1] : t[2])});
        capStates.push_back(static_cast<std::uint8_t>(state));
    }
    planes.back().end = caps.size();
}

// The heights are held once for the whole run, so all walls added to a run must belong to the same
// layer.
void StockTriangleRun::addWall(const clip::IntPoint& p, const clip::IntPoint& q, double zBottom, double zTop,
                               StockSurfaceState state)
{
    wallBottom = zBottom;
    wallTop = zTop;
    walls.push_back({p, q});
    wallStates.push_back(static_cast<std::uint8_t>(state));
}

void StockTriangleRun::reserveWalls(std::size_t edges)
{
    walls.reserve(edges);
    wallStates.reserve(edges);
}

void StockTriangleRun::shrinkToFit()
{
    loose.shrink_to_fit();
    capCorners.shrink_to_fit();
    caps.shrink_to_fit();
    capStates.shrink_to_fit();
    planes.shrink_to_fit();
    walls.shrink_to_fit();
    wallStates.shrink_to_fit();
}

// Indices run through the loose triangles, then the caps, then two per wall. With 2 loose and 10
// caps, index 15 becomes 13, then 3: the second half of wall 1. The index must be in range, as
// nothing checks it.
StockSurfaceTriangle StockTriangleRun::operator[](std::size_t i) const
{
    if (i < loose.size())
        return loose[i];
    i -= loose.size();
    StockSurfaceTriangle t;
    if (i < caps.size()) {
        // Finds the first plane whose end lies beyond the index. With ends 4 and 10, cap 4 belongs
        // to the second plane; a plane that received no triangles is passed over.
        const Plane& plane = *std::upper_bound(planes.begin(), planes.end(), i,
                                               [](std::size_t k, const Plane& p) { return k < p.end; });
        for (std::size_t k = 0; k < 3; ++k) {
            const clip::IntPoint& c = capCorners[caps[i][k]];
            t.vertices[k] = gp_Pnt(c.X / kScale, c.Y / kScale, plane.z);
        }
        t.normal = gp_Dir(0.0, 0.0, plane.up ? 1.0 : -1.0);
        t.state = static_cast<StockSurfaceState>(capStates[i]);
        return t;
    }
    i -= caps.size();
    const Wall& w = walls[i / 2];
    const double px = w.p.X / kScale, py = w.p.Y / kScale, qx = w.q.X / kScale, qy = w.q.Y / kScale;
    // Right of the travel direction: out of the material.
    t.normal = gp_Dir(qy - py, px - qx, 0.0);
    t.state = static_cast<StockSurfaceState>(wallStates[i / 2]);
    const gp_Pnt p0(px, py, wallBottom);
    if (i % 2 == 0)
        t.vertices = {p0, gp_Pnt(qx, qy, wallBottom), gp_Pnt(qx, qy, wallTop)};
    else
        t.vertices = {p0, gp_Pnt(qx, qy, wallTop), gp_Pnt(px, py, wallTop)};
    return t;
}

// Walks the index in the same order as operator[] but builds no geometry, so callers can filter
// cheaply. The two must change together.
StockSurfaceState StockTriangleRun::state(std::size_t i) const
{
    if (i < loose.size())
        return loose[i].state;
    i -= loose.size();
    if (i < caps.size())
        return static_cast<StockSurfaceState>(capStates[i]);
    return static_cast<StockSurfaceState>(wallStates[(i - caps.size()) / 2]);
}

// Counts capacity rather than size, so spare room left by growth is included until shrinkToFit()
// has run.
std::size_t StockTriangleRun::bytes() const
{
    return sizeof(*this) + loose.capacity() * sizeof(StockSurfaceTriangle)
        + capCorners.capacity() * sizeof(clip::IntPoint) + caps.capacity() * sizeof(Cap) + capStates.capacity()
        + planes.capacity() * sizeof(Plane) + walls.capacity() * sizeof(Wall) + wallStates.capacity();
}

ContourStockFrame ContourStockEngine::mesh() const
{
    // Called for its side effect: it rebuilds stale stock, which the loop below reads directly,
    // for neighbouring layers too.
    getLayers();
    auto result = std::make_shared<ContourStockMesh>();
    result->comparisonTolerance = comparisonTolerance;
    const bool hasTarget = !target.IsNull();
    const double tol = comparisonTolerance;

    // The target sections one tolerance below and above z.
    auto band = [&](double z) -> const TargetBand& {
        // Sections are kept by exact height, so the top of one layer and the bottom of the next
        // share an entry when equal. References into the map stay valid as later heights are
        // added.
        auto it = targetBands.find(z);
        if (it == targetBands.end())
            it = targetBands.emplace(z, TargetBand(targetSectionAt(z - tol), targetSectionAt(z + tol))).first;
        return it->second;
    };

    // Exposed polygons at z, with the part of them exposed in the blank.
    auto horizontal = [&](const clip::Paths& exposed, const clip::Paths& raw, double z, bool up,
                          StockTriangleRun& out) {
        using clip::Clipper;
        // With no target there is nothing to gouge, so only raw and cut remain and no band is
        // sectioned.
        if (!hasTarget) {
            emitCap(Clipper::Intersection(exposed, raw), z, up, StockSurfaceState::RawStock, out);
            emitCap(Clipper::Difference(exposed, raw), z, up, StockSurfaceState::CutStock, out);
            return;
        }
        const TargetBand& b = band(z);
        // Take a target topping out at 10 with tolerance 0.05. An upward face at 9.9 is under
        // target at both 9.85 and 9.95, a gouge; at 10.02 only the lower section exists, within
        // tolerance; at 10.2 neither does, so it is raw or cut. Downward faces swap the two
        // sections.
        const clip::Paths& gougeZone = up ? b.second : b.first;
        const clip::Paths toleranceZone = up ? Clipper::Difference(b.first, b.second)
                                             : Clipper::Difference(b.second, b.first);
        const clip::Paths gouge = Clipper::Intersection(exposed, gougeZone);
        emitCap(gouge, z, up, StockSurfaceState::PossibleGouge, out);
        const clip::Paths within = Clipper::Intersection(exposed, toleranceZone);
        emitCap(within, z, up, StockSurfaceState::WithinTolerance, out);
        // Removing both classes first keeps the caps disjoint, so no part of the face is drawn
        // twice.
        const clip::Paths rest = Clipper::Difference(Clipper::Difference(exposed, gouge), within);
        emitCap(Clipper::Intersection(rest, raw), z, up, StockSurfaceState::RawStock, out);
        emitCap(Clipper::Difference(rest, raw), z, up, StockSurfaceState::CutStock, out);
    };

    static const clip::Paths none;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const Layer& layer = layers[i];
        // The run is reused as it stands. Its caps also depend on the stock above and below, so a
        // change in one layer must drop its neighbours' caches as well.
        if (layer.meshCache) {
            result->triangles.append(layer.meshCache);
            continue;
        }
        StockTriangleRun out;
        const clip::Paths& above = i + 1 < layers.size() ? layers[i + 1].stock : none;
        const clip::Paths& below = i > 0 ? layers[i - 1].stock : none;
        // Identical polygons expose nothing, which spares a boolean operation. The end layers
        // compare with an empty set and so expose their whole face.
        const clip::Paths topFace = layer.stock == above ? clip::Paths()
                                                         : clip::Clipper::Difference(layer.stock, above);
        const clip::Paths bottomFace = layer.stock == below ? clip::Paths()
                                                            : clip::Clipper::Difference(layer.stock, below);
        if (!topFace.empty()) {
            const clip::Paths& initialAbove = i + 1 < layers.size() ? layers[i + 1].initialStock : none;
            // The second argument is what the blank itself exposed at this height. A face laid
            // open by cutting the layer above falls outside it and is classed as cut.
            horizontal(topFace, clip::Clipper::Difference(layer.initialStock, initialAbove), layer.zTop, true, out);
        }
        if (!bottomFace.empty()) {
            const clip::Paths& initialBelow = i > 0 ? layers[i - 1].initialStock : none;
            horizontal(bottomFace, clip::Clipper::Difference(layer.initialStock, initialBelow), layer.zBottom, false,
                       out);
        }

        std::size_t edges = 0;
        for (const clip::Path& poly : layer.stock)
            edges += poly.size();
        out.reserveWalls(edges);
        for (const clip::Path& poly : layer.stock) {
            const std::size_t n = poly.size();
            for (std::size_t k = 0; k < n; ++k) {
                const clip::IntPoint& p = poly[k];
                const clip::IntPoint& q = poly[(k + 1) % n];
                // A repeated point would give a wall of zero length, and gp_Dir throws on a zero
                // vector when the normal is worked out.
                if (p == q)
                    continue;
                const double px = p.X / kScale, py = p.Y / kScale, qx = q.X / kScale, qy = q.Y / kScale;
                const double mx = 0.5 * (px + qx), my = 0.5 * (py + qy);
                StockSurfaceState state;
                const clip::IntPoint m(std::llround(mx * kScale), std::llround(my * kScale));
                // The edge's midpoint decides for the whole wall. Inside the shrunken target the
                // cut went deeper than the tolerance, so that is tested before the grown one,
                // which normally contains it.
                if (hasTarget && insideSet(m, layer.targetInner))
                    state = StockSurfaceState::PossibleGouge;
                else if (hasTarget && insideSet(m, layer.targetOuter))
                    state = StockSurfaceState::WithinTolerance;
                else
                    state = distanceToEdges(mx, my, layer.initialStock) > 0.002 ? StockSurfaceState::CutStock
                                                                               : StockSurfaceState::RawStock;
                out.addWall(p, q, layer.zBottom, layer.zTop, state);
            }
        }
        // Built once, held once: the frame shares the layer's run.
        out.shrinkToFit();
        // Stored only when the layer is complete: if a cap throws, this layer stays without a
        // cache while those before it keep theirs.
        layer.meshCache = std::make_shared<const StockTriangleRun>(std::move(out));
        result->triangles.append(layer.meshCache);
    }
    return result;
}

// Sums the area in square mm of caps and walls marked as gouges; a null frame gives 0.
double possibleGougeArea(const ContourStockFrame& frame)
{
    if (!frame)
        return 0.0;
    double sum = 0.0;
    for (const StockTriangles::Run& run : frame->triangles.runs()) {
        for (std::size_t i = 0; i < run->size(); ++i) {
            // Reading the state first avoids expanding triangles that do not count.
            if (run->state(i) != StockSurfaceState::PossibleGouge)
                continue;
            const StockSurfaceTriangle t = (*run)[i];
            const gp_Vec u(t.vertices[0], t.vertices[1]);
            const gp_Vec v(t.vertices[0], t.vertices[2]);
            sum += 0.5 * u.Crossed(v).Magnitude();
        }
    }
    return sum;
}

namespace {

using Real = long double;

// A non-horizontal edge with its ends ordered by Y. xAt() divides by the height difference, so
// level edges must never be stored.
struct Edge {
    clip::IntPoint lower;
    clip::IntPoint upper;
    Real xAt(Real y) const
    {
        return Real(lower.X) + (y - Real(lower.Y)) * Real(upper.X - lower.X) / Real(upper.Y - lower.Y);
    }
};

Real cross(Real ax, Real ay, Real bx, Real by)
{
    return ax * by - ay * bx;
}

} // namespace

// Cuts the area into bands between successive vertex heights. No edge starts or ends inside a
// band, so its edges pair up left to right into trapezoids, each split into two triangles. On
// failure it returns false and leaves the output empty.
bool scanlineCapTriangulation(const clip::Paths& paths, clip::Paths& triangles)
{
    Real signedArea = 0, perimeter = 0;
    std::vector<long long> heights;
    std::vector<Edge> edges;
    for (const clip::Path& path : paths) {
        if (path.size() <= 2)
            continue;
        const clip::IntPoint& f = path.front();
        for (std::size_t i = 0; i < path.size(); ++i) {
            const clip::IntPoint& a = path[i];
            const clip::IntPoint& b = path[(i + 1) % path.size()];
            // Measured from the path's first point to keep the products small. Holes run the other
            // way and subtract: a 10 by 10 square with a 4 by 4 hole sums to 84.
            signedArea += 0.5L * cross(Real(a.X - f.X), Real(a.Y - f.Y), Real(b.X - f.X), Real(b.Y - f.Y));
            perimeter += std::fabs(Real(b.X - a.X)) + std::fabs(Real(b.Y - a.Y));
            heights.push_back(a.Y);
            if (a.Y != b.Y)
                edges.push_back(a.Y < b.Y ? Edge{a, b} : Edge{b, a});
        }
    }
    triangles.clear();
    const Real area = std::fabs(signedArea);
    // Input with no height, or none at all, succeeds with no triangles.
    if (edges.empty())
        return area == 0;

    std::sort(heights.begin(), heights.end());
    heights.erase(std::unique(heights.begin(), heights.end()), heights.end());
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.lower.Y < b.lower.Y; });

    Real covered = 0;
    auto addTriangle = [&](clip::IntPoint a, clip::IntPoint b, clip::IntPoint c) {
        const Real k = cross(Real(b.X - a.X), Real(b.Y - a.Y), Real(c.X - a.X), Real(c.Y - a.Y));
        // Drops the flat half of a trapezoid that narrows to a point.
        if (k == 0)
            return;
        if (k < 0)
            std::swap(b, c);
        covered += 0.5L * std::fabs(k);
        triangles.push_back({a, b, c});
    };
    auto fail = [&]() {
        triangles.clear();
        return false;
    };

    // Holds pointers into the sorted edges, so that vector must not change during the sweep.
    std::vector<const Edge*> active;
    std::size_t nextEdge = 0;
    for (std::size_t h = 0; h + 1 < heights.size(); ++h) {
        const long long yb = heights[h], yt = heights[h + 1];
        active.erase(std::remove_if(active.begin(), active.end(), [yb](const Edge* e) { return e->upper.Y <= yb; }),
                     active.end());
        for (; nextEdge < edges.size() && edges[nextEdge].lower.Y <= yb; ++nextEdge) {
            if (edges[nextEdge].upper.Y > yb)
                active.push_back(&edges[nextEdge]);
        }
        const Real ym = 0.5L * (Real(yb) + Real(yt));
        // Edges that meet at a vertex share their X at the band's border; at mid-height they are
        // apart and their order is clear.
        std::sort(active.begin(), active.end(), [ym](const Edge* a, const Edge* b) { return a->xAt(ym) < b->xAt(ym); });
        if (active.size() % 2 != 0)
            return fail();
        for (std::size_t k = 0; k + 1 < active.size(); k += 2) {
            const Edge* left = active[k];
            const Edge* right = active[k + 1];
            Real xlb = left->xAt(yb), xlt = left->xAt(yt), xrb = right->xAt(yb), xrt = right->xAt(yt);
            // Sides may cross by up to 2 units, as rounded points can cause, and then meet
            // halfway. With the left at 100, a right of 99 moves both to 99.5, while 97 means a
            // real crossing and fails.
            if (xrb + 2 < xlb || xrt + 2 < xlt)
                return fail();
            if (xrb < xlb)
                xlb = xrb = 0.5L * (xlb + xrb);
            if (xrt < xlt)
                xlt = xrt = 0.5L * (xlt + xrt);
            const clip::IntPoint a(std::llround(xlb), yb), b(std::llround(xrb), yb);
            const clip::IntPoint c(std::llround(xrt), yt), d(std::llround(xlt), yt);
            addTriangle(a, b, c);
            addTriangle(a, c, d);
            if (triangles.size() > kMaxScanlineTriangles)
                return fail();
        }
    }
    // Corners are rounded to whole units, so the error allowed grows with the perimeter. A 10 mm
    // square, 1e14 square units with a perimeter of 4e7, may be off by about 8e7, or 0.00008
    // square mm; a larger gap means edges were paired wrongly.
    if (std::fabs(covered - area) <= 1 + 1e-12L * area + 2 * perimeter)
        return true;
    return fail();
}

} // namespace cam
