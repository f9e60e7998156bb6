#include "services/mesh.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vortak::toolpath {
namespace {

constexpr double kNoContact = -1e9;
constexpr double kPi = 3.14159265358979323846;

std::int32_t cellIndex(double coordinate, double cellSize)
{
    const double cell = std::floor(coordinate / cellSize);
    if (!(cell > std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (cell > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(cell);
}

std::int64_t packedKey(int ix, int iy)
{
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<std::int64_t>(ix)) << 32)
                                     | static_cast<std::uint32_t>(iy));
}

// The cutter's profile: a flat disc of radius rf ringed by a quarter circle
// of radius rc, reaching out to r = rf + rc; or, for a cone, ringed by its
// flank rising `slope` mm per mm out to r.
struct Cutter {
    double r;
    double rc;
    double rf;
    int shape; // 0 flat, 1 ball, 2 bull nose, 3 cone
    double slope = 0.0;

    // Height of the cutter surface above its tip at radial distance d <= r.
    double lift(double d) const
    {
        if (shape == 0 || d <= rf)
            return 0.0;
        const double e = d - rf;
        if (shape == 3)
            return e * slope;
        return rc - std::sqrt(std::max(0.0, rc * rc - e * e));
    }

    // Tip height at which the cutter standing at (x, y) touches point p.
    double pointDrop(const core::Vec3& p, double x, double y) const
    {
        const double d2 = (p.x - x) * (p.x - x) + (p.y - y) * (p.y - y);
        if (d2 > r * r)
            return kNoContact;
        return p.z - lift(std::sqrt(d2));
    }
};

Cutter cutterFor(const model::Tool& tool, double allowance)
{
    Cutter c;
    c.r = tool.diameter / 2.0 + allowance;
    if (tool.type == 1) {
        c.shape = 1;
        c.rc = c.r;
        c.rf = 0.0;
    } else if (tool.type == 2) {
        c.shape = 2;
        // A corner radius beyond the cutter radius is no torus; cap it.
        c.rc = std::clamp(tool.cornerRadius + allowance, 0.0, std::max(0.0, c.r));
        c.rf = std::max(0.0, c.r - c.rc);
    } else if (tool.hasCone()) {
        // A cone of no usable angle or tip is held as the cylinder below.
        c.shape = 3;
        c.rc = 0.0;
        c.slope = 1.0 / std::tan(tool.coneAngle * kPi / 360.0);
        c.rf = std::clamp(tool.tipDiameter / 2.0 + allowance, 0.0, std::max(0.0, c.r));
        // A cone taller than the flutes ends where they do.
        if (tool.fluteLength > 0.0 && std::isfinite(tool.fluteLength))
            c.r = std::min(c.r, c.rf + tool.fluteLength / c.slope);
    } else {
        c.shape = 0;
        c.rc = 0.0;
        c.rf = c.r;
    }
    return c;
}

// Highest tip Z of a bull-nose cutter on the edge from p along (ex, ey, ez)
// for t in [ta, tb]. The contact height is concave in t, so its peak is where
// its slope changes sign: Newton steps, kept inside a shrinking bracket.
double torusEdgeDrop(const Cutter& c, const core::Vec3& p, double ex, double ey, double ez, double x, double y,
                     double ta, double tb)
{
    const double l2 = ex * ex + ey * ey;
    auto height = [&](double t) {
        const double dx = p.x + ex * t - x;
        const double dy = p.y + ey * t - y;
        return p.z + ez * t - c.lift(std::min(c.r, std::sqrt(dx * dx + dy * dy)));
    };
    // The slope of the height and its derivative at t.
    auto slope = [&](double t, double& curvature) {
        const double dx = p.x + ex * t - x;
        const double dy = p.y + ey * t - y;
        const double d = std::sqrt(dx * dx + dy * dy);
        curvature = 0.0;
        if (d <= c.rf || d < 1e-15)
            return ez; // on the flat bottom
        const double e = std::min(d - c.rf, c.rc);
        const double w = std::sqrt(std::max(c.rc * c.rc - e * e, 1e-300));
        const double d1 = (dx * ex + dy * ey) / d;
        const double d2 = (l2 - d1 * d1) / d;
        const double lift1 = e / w;
        const double lift2 = c.rc * c.rc / (w * w * w);
        curvature = -(lift2 * d1 * d1 + lift1 * d2);
        return ez - lift1 * d1;
    };

    const double ends = std::max(height(ta), height(tb));
    double k = 0.0;
    double lo = ta;
    double hi = tb;
    if (slope(lo, k) <= 0.0 || slope(hi, k) >= 0.0)
        return ends; // the peak is at an end
    const double tolerance = 1e-9 / std::sqrt(l2);
    double t = 0.5 * (lo + hi);
    for (int i = 0; i < 100 && hi - lo > tolerance; ++i) {
        const double g = slope(t, k);
        if (g > 0.0)
            lo = t;
        else
            hi = t;
        double next = k < 0.0 ? t - g / k : 0.5 * (lo + hi);
        if (!(next > lo && next < hi))
            next = 0.5 * (lo + hi);
        const bool settled = std::fabs(next - t) < tolerance;
        t = next;
        if (settled)
            break;
    }
    return std::max(ends, height(t));
}

// Highest tip Z at which the cutter touches the edge P-Q anywhere along it,
// when that is above `floor`. The cutter meets the edge on one interval of
// it, where the contact height is concave; flat and ball cutters have closed
// forms, the torus is searched.
double edgeDrop(const Cutter& c, const core::Vec3& p, const core::Vec3& q, double x, double y, double floor)
{
    const double ex = q.x - p.x;
    const double ey = q.y - p.y;
    const double ez = q.z - p.z;
    const double l2 = ex * ex + ey * ey;
    if (l2 < 1e-18)
        return kNoContact; // vertical edge: its top corner decides
    const double px = x - p.x;
    const double py = y - p.y;
    const double t0 = (px * ex + py * ey) / l2;
    const double perp2 = std::max(0.0, px * px + py * py - t0 * t0 * l2);
    const double r2 = c.r * c.r;
    if (perp2 > r2)
        return kNoContact;
    const double half = std::sqrt((r2 - perp2) / l2);
    const double ta = std::max(0.0, t0 - half);
    const double tb = std::min(1.0, t0 + half);
    if (ta > tb)
        return kNoContact;

    // No point of the edge is nearer than the foot of the perpendicular,
    // so no contact is higher than this.
    const double highest = p.z + ez * (ez > 0.0 ? tb : ta);
    if (c.shape == 0 || highest - c.lift(std::sqrt(perp2)) <= floor)
        return c.shape == 0 ? highest : kNoContact;

    switch (c.shape) {
    case 3: {
        // The height along the edge is concave: its peak is at an end of the
        // reach, where the edge leaves the flat tip, or where the edge rises
        // as steeply as the flank.
        auto height = [&](double t) {
            const double dx = p.x + ex * t - x;
            const double dy = p.y + ey * t - y;
            return p.z + ez * t - c.lift(std::min(c.r, std::sqrt(dx * dx + dy * dy)));
        };
        double best = std::max(height(ta), height(tb));
        auto consider = [&](double t) {
            if (t > ta && t < tb)
                best = std::max(best, height(t));
        };
        if (perp2 < c.rf * c.rf) {
            const double off = std::sqrt((c.rf * c.rf - perp2) / l2);
            consider(t0 - off);
            consider(t0 + off);
        }
        const double length = std::sqrt(l2);
        const double ratio = ez / length / c.slope;
        if (std::fabs(ratio) < 1.0)
            consider(t0 + ratio * std::sqrt(perp2 / (1.0 - ratio * ratio)) / length);
        return best;
    }
    case 1: {
        const double length = std::sqrt(l2);
        const double slope = ez / length;
        const double s = std::sqrt(r2 - perp2);
        const double norm = std::sqrt(1.0 + slope * slope);
        const double tc = t0 + s * slope / (norm * length);
        if (tc < ta || tc > tb)
            return kNoContact; // the best point is a corner, tested on its own
        return p.z + ez * t0 + s * norm - c.r;
    }
    default:
        return torusEdgeDrop(c, p, ex, ey, ez, x, y, ta, tb);
    }
}

} // namespace

bool isPointInTriangleBarycentric(const core::Vec3& p, const core::Vec3& a, const core::Vec3& b,
                                  const core::Vec3& c)
{
    const core::Vec3 e0 = b - a;
    const core::Vec3 e1 = c - a;
    const core::Vec3 e2 = p - a;
    const double k00 = e0.dot(e0);
    const double k01 = e0.dot(e1);
    const double k11 = e1.dot(e1);
    const double k20 = e2.dot(e0);
    const double k21 = e2.dot(e1);
    const double denom = k00 * k11 - k01 * k01;
    if (std::fabs(denom) < 1e-12)
        return false;
    const double u = (k11 * k20 - k01 * k21) / denom;
    const double v = (k00 * k21 - k01 * k20) / denom;
    return u >= -1e-6 && v >= -1e-6 && u + v <= 1.000001;
}

namespace {

// The cutter's rest height on one triangle, or `floor` when that is higher:
// contacts that cannot beat the floor are not worked out.
double dropOnTriangle(const Triangle3D& triangle, const Cutter& c, double x, double y, double floor)
{
    // Face contact. Coming from above, the cutter meets a face on its upper
    // side whatever order its corners were given in: meshes from outside
    // are rarely wound consistently. A vertical face touches only by its
    // edges. On a sloped face a flat or bull-nose cutter rests on the uphill
    // side of its rim, not at its centre.
    const core::Vec3 n = triangle.normal.z < 0.0 ? triangle.normal * -1.0 : triangle.normal;
    const bool faceUp = n.z > 1e-4;
    double tip = kNoContact;
    core::Vec3 contact;
    if (faceUp) {
        const double d = n.dot(triangle.a);
        if (c.shape == 1) {
            const double zc = (d + c.r - n.x * x - n.y * y) / n.z;
            tip = zc - c.r;
            contact = core::Vec3(x, y, zc) - n * c.r;
        } else if (c.shape == 3) {
            // Uphill the plane rises faster or slower than the flank: the
            // cone rests on its rim or on the edge of its flat tip.
            const double nh = std::hypot(n.x, n.y);
            const double ux = nh > 1e-12 ? n.x / nh : 0.0;
            const double uy = nh > 1e-12 ? n.y / nh : 0.0;
            const double rise = nh / n.z;
            const double s = rise > c.slope ? c.r : c.rf;
            const double z = (d - n.x * x - n.y * y) / n.z + rise * s;
            tip = z - c.lift(s);
            contact = core::Vec3(x - s * ux, y - s * uy, z);
        } else {
            const double nh = std::hypot(n.x, n.y);
            const double ux = nh > 1e-12 ? n.x / nh : 0.0;
            const double uy = nh > 1e-12 ? n.y / nh : 0.0;
            // Flat cutters are the case rc = 0.
            const double zc = (d + c.rc + c.rf * nh - n.x * x - n.y * y) / n.z;
            tip = zc - c.rc;
            contact = core::Vec3(x - c.rf * ux, y - c.rf * uy, zc) - n * c.rc;
        }
        // Resting on the face's whole plane the cutter stands at least as
        // high as on any part of it: a plane no higher than the floor (with
        // room for rounding) holds nothing to work out.
        if (tip + 1e-9 * (1.0 + std::fabs(tip)) <= floor)
            return floor;
    }

    const core::Vec3* corners[3] = {&triangle.a, &triangle.b, &triangle.c};
    double best = floor;
    for (int k = 0; k < 3; ++k) {
        const core::Vec3& p = *corners[k];
        const core::Vec3& q = *corners[(k + 1) % 3];
        if (p.z > best)
            best = std::max(best, c.pointDrop(p, x, y));
        if (std::max(p.z, q.z) > best)
            best = std::max(best, edgeDrop(c, p, q, x, y, best));
    }
    if (faceUp && triangle.maxZ() > best && tip > best
        && isPointInTriangleBarycentric(contact, triangle.a, triangle.b, triangle.c))
        best = tip;
    return best;
}

} // namespace

Triangle3D::Triangle3D(const core::Vec3& a_, const core::Vec3& b_, const core::Vec3& c_)
    : a(a_), b(b_), c(c_)
{
    computeNormal();
}

void Triangle3D::computeNormal()
{
    const core::Vec3 n = (b - a).cross(c - a);
    const double length = n.length();
    normal = length > 1e-9 ? n * (1.0 / length) : core::Vec3(0.0, 0.0, 1.0);
}

double Triangle3D::minX() const { return std::min({a.x, b.x, c.x}); }
double Triangle3D::maxX() const { return std::max({a.x, b.x, c.x}); }
double Triangle3D::minY() const { return std::min({a.y, b.y, c.y}); }
double Triangle3D::maxY() const { return std::max({a.y, b.y, c.y}); }
double Triangle3D::minZ() const { return std::min({a.z, b.z, c.z}); }
double Triangle3D::maxZ() const { return std::max({a.z, b.z, c.z}); }

Mesh3D::Mesh3D(const Mesh3D& other)
    : triangles(other.triangles), boundsMin(other.boundsMin), boundsMax(other.boundsMax), cellSize(other.cellSize),
      grid(other.grid), fixedIndex(other.fixedIndex), perCutterIndex(other.perCutterIndex),
      indexedCount(other.indexedCount)
{
    // The indexes are never changed once built, so copies share them.
    std::lock_guard<std::mutex> lock(other.cacheMutex);
    cache = other.cache;
}

Mesh3D& Mesh3D::operator=(const Mesh3D& other)
{
    if (this == &other)
        return *this;
    std::vector<std::shared_ptr<const CellIndex>> shared;
    {
        std::lock_guard<std::mutex> lock(other.cacheMutex);
        shared = other.cache;
    }
    triangles = other.triangles;
    boundsMin = other.boundsMin;
    boundsMax = other.boundsMax;
    cellSize = other.cellSize;
    grid = other.grid;
    fixedIndex = other.fixedIndex;
    perCutterIndex = other.perCutterIndex;
    indexedCount = other.indexedCount;
    std::lock_guard<std::mutex> lock(cacheMutex);
    cache = std::move(shared);
    return *this;
}

void Mesh3D::addTriangle(const Triangle3D& triangle)
{
    triangles.push_back(triangle);
    for (const core::Vec3* p : {&triangle.a, &triangle.b, &triangle.c}) {
        boundsMin = {std::min(boundsMin.x, p->x), std::min(boundsMin.y, p->y), std::min(boundsMin.z, p->z)};
        boundsMax = {std::max(boundsMax.x, p->x), std::max(boundsMax.y, p->y), std::max(boundsMax.z, p->z)};
    }
}

void Mesh3D::clear()
{
    triangles.clear();
    grid.clear();
    fixedIndex.reset();
    perCutterIndex = false;
    indexedCount = 0;
    cellSize = 10.0;
    {
        std::lock_guard<std::mutex> lock(cacheMutex);
        cache.clear();
    }
    boundsMin = {1e9, 1e9, 1e9};
    boundsMax = {-1e9, -1e9, -1e9};
}

std::int64_t Mesh3D::cellKey(int ix, int iy) const
{
    return packedKey(ix, iy);
}

std::shared_ptr<const Mesh3D::CellIndex> Mesh3D::makeIndex(const std::vector<Triangle3D>& triangles,
                                                           std::size_t count, double size)
{
    auto index = std::make_shared<CellIndex>();
    index->cellSize = size;
    for (std::size_t i = 0; i < count && i < triangles.size(); ++i) {
        const Triangle3D& t = triangles[i];
        const CellEntry entry{t.minX(), t.maxX(), t.minY(), t.maxY(), t.maxZ(), cellIndex(t.minX(), size),
                              cellIndex(t.minY(), size), i};
        const std::int32_t ix1 = cellIndex(entry.maxX, size);
        const std::int32_t iy1 = cellIndex(entry.maxY, size);
        for (std::int64_t ix = entry.ix0; ix <= ix1; ++ix) {
            for (std::int64_t iy = entry.iy0; iy <= iy1; ++iy) {
                index->cells[packedKey(static_cast<int>(ix), static_cast<int>(iy))].push_back(entry);
            }
        }
    }
    return index;
}

void Mesh3D::buildIndex(double size)
{
    cellSize = std::max(1.0, size);
    grid.clear();
    fixedIndex = makeIndex(triangles, triangles.size(), cellSize);
    for (const auto& [key, entries] : fixedIndex->cells) {
        std::vector<std::uint64_t>& ids = grid[key];
        ids.reserve(entries.size());
        for (const CellEntry& entry : entries)
            ids.push_back(entry.index);
    }
    perCutterIndex = false;
    std::lock_guard<std::mutex> lock(cacheMutex);
    cache.clear();
}

void Mesh3D::buildIndex()
{
    grid.clear();
    fixedIndex.reset();
    perCutterIndex = true;
    indexedCount = triangles.size();
    std::lock_guard<std::mutex> lock(cacheMutex);
    cache.clear();
}

double Mesh3D::indexCellFor(double cutterRadius) const
{
    constexpr double kMinCell = 1.0;
    constexpr double kMaxCell = 10.0;
    constexpr double kTrianglesPerCell = 64.0;
    double cell = std::isfinite(cutterRadius) ? std::clamp(2.0 * cutterRadius, kMinCell, kMaxCell) : kMaxCell;
    const double width = boundsMax.x - boundsMin.x;
    const double depth = boundsMax.y - boundsMin.y;
    if (!triangles.empty() && width > 0.0 && depth > 0.0) {
        const double density = static_cast<double>(triangles.size()) / (width * depth);
        if (density * cell * cell > kTrianglesPerCell)
            cell = std::sqrt(kTrianglesPerCell / density);
    }
    // Quarter millimetres, so nearby sizes share one index.
    return std::clamp(std::floor(cell * 4.0) / 4.0, kMinCell, kMaxCell);
}

std::shared_ptr<const Mesh3D::CellIndex> Mesh3D::indexFor(double cutterRadius) const
{
    if (!perCutterIndex)
        return fixedIndex;
    const double size = indexCellFor(cutterRadius);
    std::lock_guard<std::mutex> lock(cacheMutex);
    for (const auto& index : cache)
        if (index->cellSize == size)
            return index;
    // A few sizes at once (a cutter, its shank, its holder); the oldest goes.
    constexpr std::size_t kCachedIndexes = 6;
    if (cache.size() >= kCachedIndexes)
        cache.erase(cache.begin());
    cache.push_back(makeIndex(triangles, indexedCount, size));
    return cache.back();
}

double Mesh3D::dropCutter(double x, double y, const model::Tool& tool, double allowance) const
{
    const Cutter c = cutterFor(tool, allowance);
    const double r = c.r;
    double best = kNoContact;

    const std::shared_ptr<const CellIndex> index = indexFor(r);
    if (!index || index->cells.empty()) {
        for (const Triangle3D& t : triangles) {
            if (x + r < t.minX() || x - r > t.maxX() || y + r < t.minY() || y - r > t.maxY())
                continue;
            best = dropOnTriangle(t, c, x, y, best);
        }
        return best;
    }

    const auto& cells = index->cells;
    const double size = index->cellSize;
    const std::int32_t qx0 = cellIndex(x - r, size);
    const std::int32_t qx1 = cellIndex(x + r, size);
    const std::int32_t qy0 = cellIndex(y - r, size);
    const std::int32_t qy1 = cellIndex(y + r, size);
    auto visit = [&](std::int32_t ix, std::int32_t iy) {
        const auto cell = cells.find(cellKey(ix, iy));
        if (cell == cells.end())
            return;
        for (const CellEntry& box : cell->second) {
            // Nothing of a triangle lies above its highest corner.
            if (box.maxZ <= best)
                continue;
            // A triangle listed in several cells under the cutter is tested
            // only in the first of them.
            if (ix != std::max(box.ix0, qx0) || iy != std::max(box.iy0, qy0))
                continue;
            const double dx = std::max({0.0, box.minX - x, x - box.maxX});
            const double dy = std::max({0.0, box.minY - y, y - box.maxY});
            const double d2 = dx * dx + dy * dy;
            if (d2 > r * r)
                continue;
            // Its nearest point is at least this far out, so the cutter's
            // surface is at least this far up there.
            if (box.maxZ - c.lift(std::sqrt(d2)) <= best)
                continue;
            if (box.index < triangles.size())
                best = dropOnTriangle(triangles[box.index], c, x, y, best);
        }
    };
    // The triangles right under the cutter first: they raise the floor early,
    // so far fewer of the others need working out. The pass below may look
    // at these few again, which cannot change the highest contact.
    const std::int32_t cx = cellIndex(x, size);
    const std::int32_t cy = cellIndex(y, size);
    if (const auto centre = cells.find(cellKey(cx, cy)); centre != cells.end()) {
        for (const CellEntry& box : centre->second) {
            if (x >= box.minX && x <= box.maxX && y >= box.minY && y <= box.maxY && box.maxZ > best
                && box.index < triangles.size())
                best = dropOnTriangle(triangles[box.index], c, x, y, best);
        }
    }
    visit(cx, cy);
    for (std::int64_t ix = qx0; ix <= qx1; ++ix) {
        for (std::int64_t iy = qy0; iy <= qy1; ++iy) {
            if (ix != cx || iy != cy)
                visit(static_cast<std::int32_t>(ix), static_cast<std::int32_t>(iy));
        }
    }
    return best;
}

double Mesh3D::dropCutterTriangle(const Triangle3D& triangle, double x, double y, const model::Tool& tool,
                                  double allowance) const
{
    return dropOnTriangle(triangle, cutterFor(tool, allowance), x, y, kNoContact);
}

std::vector<std::pair<core::Vec3, core::Vec3>> Mesh3D::sliceZ(double z) const
{
    std::vector<std::pair<core::Vec3, core::Vec3>> segments;
    for (const Triangle3D& t : triangles) {
        if (z < t.minZ() || z > t.maxZ())
            continue;
        const core::Vec3* corners[3] = {&t.a, &t.b, &t.c};
        core::Vec3 points[3];
        int count = 0;
        for (int k = 0; k < 3; ++k) {
            const core::Vec3& p = *corners[k];
            const core::Vec3& q = *corners[(k + 1) % 3];
            const bool brackets = (p.z <= z && z <= q.z) || (q.z <= z && z <= p.z);
            if (!brackets || std::fabs(q.z - p.z) <= 1e-9)
                continue;
            const double s = std::clamp((z - p.z) / (q.z - p.z), 0.0, 1.0);
            points[count++] = p + (q - p) * s;
        }
        if (count >= 2 && (points[1] - points[0]).length() > 1e-5)
            segments.emplace_back(points[0], points[1]);
    }
    return segments;
}

Mesh3D Mesh3D::createRamp(double x0, double x1, double y0, double y1, double z0, double z1)
{
    Mesh3D mesh;
    const core::Vec3 a(x0, y0, z0), b(x1, y0, z1), c(x1, y1, z1), d(x0, y1, z0);
    mesh.addTriangle(Triangle3D(a, b, c));
    mesh.addTriangle(Triangle3D(a, c, d));
    mesh.buildIndex();
    return mesh;
}

Mesh3D Mesh3D::createBox(double x0, double x1, double y0, double y1, double /*z0*/, double z1)
{
    Mesh3D mesh;
    const core::Vec3 a(x0, y0, z1), b(x1, y0, z1), c(x1, y1, z1), d(x0, y1, z1);
    mesh.addTriangle(Triangle3D(a, b, c));
    mesh.addTriangle(Triangle3D(a, c, d));
    mesh.buildIndex();
    return mesh;
}

Mesh3D Mesh3D::createHemisphere(const core::Vec3& center, double radius, int segments)
{
    const int sectors = std::max(8, segments);
    const int rings = std::max(4, segments / 2);
    auto point = [&](double theta, double phi) {
        return center + core::Vec3(std::cos(theta) * std::cos(phi) * radius,
                                   std::sin(theta) * std::cos(phi) * radius, std::sin(phi) * radius);
    };
    Mesh3D mesh;
    for (int i = 0; i < rings; ++i) {
        const double phi0 = i * (kPi / 2.0) / rings;
        const double phi1 = (i + 1) * (kPi / 2.0) / rings;
        for (int j = 0; j < sectors; ++j) {
            const double theta0 = j * 2.0 * kPi / sectors;
            const double theta1 = (j + 1) * 2.0 * kPi / sectors;
            mesh.addTriangle(Triangle3D(point(theta0, phi0), point(theta1, phi0), point(theta1, phi1)));
            mesh.addTriangle(Triangle3D(point(theta0, phi0), point(theta1, phi1), point(theta0, phi1)));
        }
    }
    mesh.buildIndex();
    return mesh;
}

} // namespace vortak::toolpath
