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

// The cutter's profile: a flat disc of radius rf ringed by a quarter circle
// of radius rc, reaching out to r = rf + rc.
struct Cutter {
    double r;
    double rc;
    double rf;
    int shape; // 0 flat, 1 ball, 2 bull nose

    // Height of the cutter surface above its tip at radial distance d <= r.
    double lift(double d) const
    {
        if (shape == 0 || d <= rf)
            return 0.0;
        const double e = d - rf;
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
    } else {
        c.shape = 0;
        c.rc = 0.0;
        c.rf = c.r;
    }
    return c;
}

// Largest value of a concave function on [lo, hi] (golden-section search).
template <typename F>
double maximiseConcave(F f, double lo, double hi)
{
    constexpr double g = 0.61803398874989484820;
    double best = std::max(f(lo), f(hi));
    double x1 = hi - g * (hi - lo);
    double x2 = lo + g * (hi - lo);
    double f1 = f(x1);
    double f2 = f(x2);
    for (int i = 0; i < 64 && hi - lo > 1e-12; ++i) {
        if (f1 < f2) {
            lo = x1;
            x1 = x2;
            f1 = f2;
            x2 = lo + g * (hi - lo);
            f2 = f(x2);
        } else {
            hi = x2;
            x2 = x1;
            f2 = f1;
            x1 = hi - g * (hi - lo);
            f1 = f(x1);
        }
    }
    return std::max({best, f1, f2});
}

// Highest tip Z at which the cutter touches the edge P-Q anywhere along it.
// The cutter meets the edge on one interval of it, where the contact height
// is concave; flat and ball cutters have closed forms, the torus is searched.
double edgeDrop(const Cutter& c, const core::Vec3& p, const core::Vec3& q, double x, double y)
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

    switch (c.shape) {
    case 0:
        return p.z + ez * (ez > 0.0 ? tb : ta);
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
    default: {
        auto height = [&](double t) {
            const double dx = p.x + ex * t - x;
            const double dy = p.y + ey * t - y;
            const double d = std::min(c.r, std::sqrt(dx * dx + dy * dy));
            return p.z + ez * t - c.lift(d);
        };
        return maximiseConcave(height, ta, tb);
    }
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
    boxes.clear();
    boundsMin = {1e9, 1e9, 1e9};
    boundsMax = {-1e9, -1e9, -1e9};
}

std::int64_t Mesh3D::cellKey(int ix, int iy) const
{
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<std::int64_t>(ix)) << 32)
                                     | static_cast<std::uint32_t>(iy));
}

void Mesh3D::buildIndex(double size)
{
    cellSize = std::max(1.0, size);
    grid.clear();
    boxes.clear();
    boxes.reserve(triangles.size());
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        const Triangle3D& t = triangles[i];
        IndexedBox box{t.minX(), t.maxX(), t.minY(), t.maxY(), cellIndex(t.minX(), cellSize),
                       cellIndex(t.minY(), cellSize)};
        boxes.push_back(box);
        const std::int32_t ix1 = cellIndex(box.maxX, cellSize);
        const std::int32_t iy1 = cellIndex(box.maxY, cellSize);
        for (std::int64_t ix = box.ix0; ix <= ix1; ++ix)
            for (std::int64_t iy = box.iy0; iy <= iy1; ++iy)
                grid[cellKey(static_cast<int>(ix), static_cast<int>(iy))].push_back(i);
    }
}

double Mesh3D::dropCutter(double x, double y, const model::Tool& tool, double allowance) const
{
    const double r = tool.diameter / 2.0 + allowance;
    double best = kNoContact;

    if (grid.empty()) {
        for (const Triangle3D& t : triangles) {
            if (x + r < t.minX() || x - r > t.maxX() || y + r < t.minY() || y - r > t.maxY())
                continue;
            best = std::max(best, dropCutterTriangle(t, x, y, tool, allowance));
        }
        return best;
    }

    const std::int32_t qx0 = cellIndex(x - r, cellSize);
    const std::int32_t qx1 = cellIndex(x + r, cellSize);
    const std::int32_t qy0 = cellIndex(y - r, cellSize);
    const std::int32_t qy1 = cellIndex(y + r, cellSize);
    const std::size_t indexed = std::min(boxes.size(), triangles.size());
    for (std::int64_t ix = qx0; ix <= qx1; ++ix) {
        for (std::int64_t iy = qy0; iy <= qy1; ++iy) {
            const auto cell = grid.find(cellKey(static_cast<int>(ix), static_cast<int>(iy)));
            if (cell == grid.end())
                continue;
            for (const std::uint64_t i : cell->second) {
                if (i >= indexed)
                    continue;
                const IndexedBox& box = boxes[i];
                if (x + r < box.minX || x - r > box.maxX || y + r < box.minY || y - r > box.maxY)
                    continue;
                // A triangle listed in several cells under the cutter is
                // tested only in the first of them.
                if (ix != std::max(box.ix0, qx0) || iy != std::max(box.iy0, qy0))
                    continue;
                best = std::max(best, dropCutterTriangle(triangles[i], x, y, tool, allowance));
            }
        }
    }
    return best;
}

double Mesh3D::dropCutterTriangle(const Triangle3D& triangle, double x, double y, const model::Tool& tool,
                                  double allowance) const
{
    const Cutter c = cutterFor(tool, allowance);
    const core::Vec3* corners[3] = {&triangle.a, &triangle.b, &triangle.c};

    double best = kNoContact;
    for (int k = 0; k < 3; ++k) {
        best = std::max(best, c.pointDrop(*corners[k], x, y));
        best = std::max(best, edgeDrop(c, *corners[k], *corners[(k + 1) % 3], x, y));
    }

    // Face contact, for faces that look up. On a sloped face a flat or
    // bull-nose cutter rests on the uphill side of its rim, not at its centre.
    const core::Vec3& n = triangle.normal;
    if (n.z > 1e-4) {
        const double d = n.dot(triangle.a);
        const double nh = std::hypot(n.x, n.y);
        const double ux = nh > 1e-12 ? n.x / nh : 0.0;
        const double uy = nh > 1e-12 ? n.y / nh : 0.0;
        double tip = kNoContact;
        core::Vec3 contact;
        if (c.shape == 1) {
            const double zc = (d + c.r - n.x * x - n.y * y) / n.z;
            tip = zc - c.r;
            contact = core::Vec3(x, y, zc) - n * c.r;
        } else {
            // Flat cutters are the case rc = 0.
            const double zc = (d + c.rc + c.rf * nh - n.x * x - n.y * y) / n.z;
            tip = zc - c.rc;
            contact = core::Vec3(x - c.rf * ux, y - c.rf * uy, zc) - n * c.rc;
        }
        if (isPointInTriangleBarycentric(contact, triangle.a, triangle.b, triangle.c))
            best = std::max(best, tip);
    }
    return best;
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
    mesh.buildIndex(10.0);
    return mesh;
}

Mesh3D Mesh3D::createBox(double x0, double x1, double y0, double y1, double /*z0*/, double z1)
{
    Mesh3D mesh;
    const core::Vec3 a(x0, y0, z1), b(x1, y0, z1), c(x1, y1, z1), d(x0, y1, z1);
    mesh.addTriangle(Triangle3D(a, b, c));
    mesh.addTriangle(Triangle3D(a, c, d));
    mesh.buildIndex(10.0);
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
    mesh.buildIndex(10.0);
    return mesh;
}

} // namespace vortak::toolpath
