#include "simulation/zmapengine.h"

#include <algorithm>
#include <cmath>

#include "cam/model/tool.h"

namespace cam {

namespace {

constexpr double kMinCell = 0.05;
constexpr int kMinNodeLimit = 100;
// 4096 x 4096 nodes are 64 MiB of floats: no caller may ask for more.
constexpr int kMaxNodeLimit = 4096;
constexpr int kMinNodes = 10;
// Outlines of up to this many stations get a floor table of this many bands.
constexpr std::size_t kFloorStations = 64;
constexpr int kFloorBands = 1024;

bool finite(const gp_Pnt& p)
{
    return std::isfinite(p.X()) && std::isfinite(p.Y()) && std::isfinite(p.Z());
}

double largestRadius(const CutterProfile& cutter)
{
    double r = 0.0;
    for (const CutterProfile::Station& s : cutter.stations)
        r = std::max(r, s.radius);
    return r;
}

// The inclusive node indices covering [low, high] on one axis. The bounds
// are clamped to the grid in double, so a point far off the grid never
// reaches an int conversion; false when no node is covered.
bool nodeRange(double low, double high, double origin, double cell, int count, int& first, int& last)
{
    if (!(cell > 0.0)) {
        // A box without extent on this axis: every node sits on the origin.
        if (!(low <= origin && origin <= high))
            return false;
        first = 0;
        last = count - 1;
        return true;
    }
    double a = std::floor((low - origin) / cell);
    double b = std::ceil((high - origin) / cell);
    if (!(a <= count - 1.0) || !(b >= 0.0) || !(a <= b))
        return false;
    a = std::max(a, 0.0);
    b = std::min(b, count - 1.0);
    first = static_cast<int>(a);
    last = static_cast<int>(b);
    return true;
}

// The nearest node index, or -1 off the grid.
int nearestNode(double v, double origin, double cell, int count)
{
    if (!(cell > 0.0))
        return v == origin ? 0 : -1;
    const double n = std::round((v - origin) / cell);
    if (!(n >= 0.0 && n <= count - 1.0))
        return -1;
    return static_cast<int>(n);
}

// Narrows [t0, t1] to the part of p0 + t * d inside [lo, hi].
bool clipAxis(double p0, double d, double lo, double hi, double& t0, double& t1)
{
    if (d == 0.0)
        return p0 >= lo && p0 <= hi;
    double ta = (lo - p0) / d;
    double tb = (hi - p0) / d;
    if (ta > tb)
        std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
    return t0 <= t1;
}

} // namespace

ZMapEngine::ZMapEngine() = default;

bool ZMapEngine::hasGrid() const
{
    return width > 0 && height > 0 && !grid.empty();
}

void ZMapEngine::initialize(const Bnd_Box& box, double cellSize, int maxCells)
{
    if (box.IsVoid() || box.IsOpen())
        return;
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    const double spanX = x1 - x0;
    const double spanY = y1 - y0;
    if (!std::isfinite(spanX) || !std::isfinite(spanY) || !std::isfinite(z0) || !std::isfinite(z1) || spanX < 0.0
        || spanY < 0.0)
        return;

    double cell = std::max(kMinCell, cellSize);
    const int limit = std::min(kMaxNodeLimit, std::max(kMinNodeLimit, maxCells));
    // Node counts stay in double until they are known to fit the limit.
    double w = std::round(spanX / cell) + 1.0;
    double h = std::round(spanY / cell) + 1.0;
    bool limited = false;
    if (w > limit || h > limit) {
        cell = std::max(spanX / (limit - 1), spanY / (limit - 1));
        w = std::round(spanX / cell) + 1.0;
        h = std::round(spanY / cell) + 1.0;
        limited = true;
    }

    minX = x0;
    minY = y0;
    maxX = x1;
    maxY = y1;
    width = std::max(kMinNodes, static_cast<int>(w));
    height = std::max(kMinNodes, static_cast<int>(h));
    cellSizeX = spanX / (width - 1);
    cellSizeY = spanY / (height - 1);
    cellLimited = limited;
    baseZ = z0;
    topZ = z1;
    grid.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), static_cast<float>(z1));
}

const std::vector<double>& ZMapEngine::undersideFloor(const CutterProfile& cutter, double rmax2)
{
    const std::vector<CutterProfile::Station>& st = cutter.stations;
    const bool same = st.size() == floorStations.size()
        && std::equal(st.begin(), st.end(), floorStations.begin(), [](const auto& a, const auto& b) {
               return a.z == b.z && a.radius == b.radius;
           });
    if (same)
        return floorTable;
    floorStations.clear();
    floorTable.clear();
    if (!cutter.radiusNonDecreasing || st.size() > kFloorStations || !(rmax2 > 0.0))
        return floorTable;
    floorStations = st;
    // The underside rises with the distance, so its value at a band's inner
    // edge (less a hair for rounding) lies under every node in the band.
    floorBandsPerMm2 = kFloorBands / rmax2;
    floorTable.resize(kFloorBands + 1);
    for (int k = 0; k <= kFloorBands; ++k) {
        const double b = cutter.bottomAtRadius(std::sqrt(k / floorBandsPerMm2));
        floorTable[k] = b < 0.0 ? -1.0 : b - 1e-9;
    }
    return floorTable;
}

bool ZMapEngine::cutSegment(const gp_Pnt& from, const gp_Pnt& to, const CutterProfile& cutter)
{
    if (!hasGrid() || !finite(from) || !finite(to))
        return false;
    const double rmax = largestRadius(cutter);
    int i0, i1, j0, j1;
    if (!nodeRange(std::min(from.X(), to.X()) - rmax, std::max(from.X(), to.X()) + rmax, minX, cellSizeX, width, i0,
                   i1)
        || !nodeRange(std::min(from.Y(), to.Y()) - rmax, std::max(from.Y(), to.Y()) + rmax, minY, cellSizeY, height,
                      j0, j1))
        return false;

    const double fx = from.X(), fy = from.Y(), fz = from.Z();
    const double dx = to.X() - fx, dy = to.Y() - fy, dz = to.Z() - fz;
    const double len2 = dx * dx + dy * dy;
    const bool vertical = len2 < 1e-12;
    const double lowZ = std::min(fz, to.Z());
    const double rmax2 = rmax * rmax;
    const double segLowY = std::min(fy, to.Y()), segHighY = std::max(fy, to.Y());
    const double invLen2 = vertical ? 0.0 : 1.0 / len2;
    const std::vector<double>& floor = undersideFloor(cutter, rmax2);
    const bool useFloor = !floor.empty();

    bool changed = false;
    for (int j = j0; j <= j1; ++j) {
        const double y = minY + j * cellSizeY;
        // Only the columns this row's part of the swept outline can reach:
        // a node within rmax has its closest segment point within rmax in
        // Y, and lies at most w from it in X.
        const double gapY = std::max({0.0, segLowY - y, y - segHighY});
        if (gapY > rmax)
            continue;
        const double w = std::sqrt(rmax2 - gapY * gapY) + 1e-9;
        double qLow = std::min(fx, to.X()), qHigh = std::max(fx, to.X());
        if (!vertical && std::fabs(dy) > 1e-12) {
            double ta = (y - rmax - fy) / dy, tb = (y + rmax - fy) / dy;
            if (ta > tb)
                std::swap(ta, tb);
            ta = std::clamp(ta, 0.0, 1.0);
            tb = std::clamp(tb, 0.0, 1.0);
            qLow = std::min(fx + ta * dx, fx + tb * dx);
            qHigh = std::max(fx + ta * dx, fx + tb * dx);
        }
        int ri0, ri1;
        if (!nodeRange(qLow - w, qHigh + w, minX, cellSizeX, width, ri0, ri1))
            continue;
        ri0 = std::max(ri0, i0);
        ri1 = std::min(ri1, i1);

        float* row = grid.data() + static_cast<std::size_t>(j) * width;
        for (int i = ri0; i <= ri1; ++i) {
            const double x = minX + i * cellSizeX;
            const double t = vertical ? 0.0 : std::clamp(((x - fx) * dx + (y - fy) * dy) * invLen2, 0.0, 1.0);
            const double ex = x - (fx + t * dx);
            const double ey = y - (fy + t * dy);
            const double d2 = ex * ex + ey * ey;
            if (d2 > rmax2)
                continue;
            const double tipZ = vertical ? lowZ : fz + t * dz;
            const double stored = row[i];
            // The underside never lies below the tip.
            if (tipZ >= stored)
                continue;
            if (useFloor) {
                const double f = floor[std::min(kFloorBands, static_cast<int>(d2 * floorBandsPerMm2))];
                if (f >= 0.0 && tipZ + f >= stored)
                    continue;
            }
            const double bottom = cutter.bottomAtRadius(std::sqrt(d2));
            if (bottom < 0.0)
                continue;
            const double cut = tipZ + bottom;
            if (cut < stored) {
                row[i] = static_cast<float>(cut);
                changed = true;
            }
        }
    }
    return changed;
}

bool ZMapEngine::cutSegment(const gp_Pnt& from, const gp_Pnt& to, std::shared_ptr<Tool> tool)
{
    if (!tool)
        return false;
    return cutSegment(from, to, CutterProfile::fromTool(*tool));
}

float ZMapEngine::getZAt(double x, double y) const
{
    if (!hasGrid())
        return static_cast<float>(topZ);
    const int i = nearestNode(x, minX, cellSizeX, width);
    const int j = nearestNode(y, minY, cellSizeY, height);
    if (i < 0 || j < 0)
        return static_cast<float>(baseZ);
    return grid[static_cast<std::size_t>(j) * width + i];
}

bool ZMapEngine::checkRapidCollision(const gp_Pnt& from, const gp_Pnt& to, const CutterProfile& cutter,
                                     double clearance) const
{
    if (!hasGrid() || !finite(from) || !finite(to))
        return false;
    if (std::min(from.Z(), to.Z()) > topZ + clearance)
        return false;
    const double rmax = largestRadius(cutter);

    // Only the part of the move over the grid (grown by the cutter) can hit
    // anything, so a rapid to a far-off point is sampled no more densely
    // than one across the grid.
    const gp_XYZ d = to.XYZ() - from.XYZ();
    double t0 = 0.0, t1 = 1.0;
    if (!clipAxis(from.X(), d.X(), minX - rmax, maxX + rmax, t0, t1)
        || !clipAxis(from.Y(), d.Y(), minY - rmax, maxY + rmax, t0, t1))
        return false;
    const gp_XYZ a = from.XYZ() + d * t0;
    const gp_XYZ span = d * (t1 - t0);

    const double length = std::hypot(span.X(), span.Y());
    const double step = std::max(0.01, 0.5 * std::min(cellSizeX, cellSizeY));
    // Capped before the conversion; only an absurd cutter gets near it.
    const long long n = static_cast<long long>(std::clamp(std::ceil(length / step), 1.0, 1.0e9));
    for (long long k = 0; k <= n; ++k) {
        const gp_XYZ p = a + span * (static_cast<double>(k) / static_cast<double>(n));
        int i0, i1, j0, j1;
        if (!nodeRange(p.X() - rmax, p.X() + rmax, minX, cellSizeX, width, i0, i1)
            || !nodeRange(p.Y() - rmax, p.Y() + rmax, minY, cellSizeY, height, j0, j1))
            continue;
        for (int j = j0; j <= j1; ++j) {
            const double y = minY + j * cellSizeY;
            const float* row = grid.data() + static_cast<std::size_t>(j) * width;
            for (int i = i0; i <= i1; ++i) {
                const double x = minX + i * cellSizeX;
                const double bottom = cutter.bottomAtRadius(std::hypot(x - p.X(), y - p.Y()));
                if (bottom < 0.0)
                    continue;
                const double h = row[i];
                if (h > baseZ + clearance && p.Z() + bottom < h - clearance)
                    return true;
            }
        }
    }
    return false;
}

bool ZMapEngine::checkRapidCollision(const gp_Pnt& from, const gp_Pnt& to, double radius, double clearance) const
{
    CutterProfile cylinder;
    cylinder.stations = {{0.0, radius}, {1.0, radius}};
    cylinder.radiusNonDecreasing = true;
    return checkRapidCollision(from, to, cylinder, clearance);
}

} // namespace cam
