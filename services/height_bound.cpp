/*
 * Builds a pyramid of grids holding the highest triangle Z per cell, and answers rectangle queries
 * from the level whose cells suit the rectangle's size. Each coarser level halves the cell count
 * and shares the same origin. Answers may be too high but not too low, which is what lets callers
 * skip a cutter drop.
 */
#include "services/height_bound.h"

#include <algorithm>
#include <limits>

namespace vortak::toolpath {
namespace {

constexpr double kNone = -std::numeric_limits<double>::infinity();

// NaN and negative values fail the first test and give 0. Large values are caught before the cast,
// where they could overflow an int.
int clampIndex(double f, int n)
{
    if (!(f > 0.0))
        return 0;
    return f >= n - 1 ? n - 1 : static_cast<int>(f);
}

} // namespace

HeightBound::HeightBound(const Mesh3D& mesh)
{
    if (mesh.triangles.empty())
        return;
    x0 = mesh.boundsMin.x;
    y0 = mesh.boundsMin.y;
    const double width = mesh.boundsMax.x - x0;
    const double depth = mesh.boundsMax.y - y0;
    // Bounds the grid to about 1025 cells per axis: a width of 2048 gives cells of 2, a width of
    // 100 keeps 0.25.
    cell = std::max({0.25, width / 1024.0, depth / 1024.0});
    int nx = static_cast<int>(width / cell) + 1;
    int ny = static_cast<int>(depth / cell) + 1;
    std::vector<double> level(static_cast<std::size_t>(nx) * ny, kNone);
    for (const Triangle3D& t : mesh.triangles) {
        const int ix0 = clampIndex((t.minX() - x0) / cell, nx);
        const int ix1 = clampIndex((t.maxX() - x0) / cell, nx);
        const int iy0 = clampIndex((t.minY() - y0) / cell, ny);
        const int iy1 = clampIndex((t.maxY() - y0) / cell, ny);
        const double top = t.maxZ();
        // Fills every cell under the triangle's bounding box, not just those it covers, which can
        // only raise the bound.
        for (int iy = iy0; iy <= iy1; ++iy)
            for (int ix = ix0; ix <= ix1; ++ix) {
                double& z = level[static_cast<std::size_t>(iy) * nx + ix];
                z = std::max(z, top);
            }
    }
    levels.push_back({nx, ny, std::move(level)});
    while (nx > 1 || ny > 1) {
        // This reference dies when push_back below grows the vector, so it is read only before
        // that.
        const Level& fine = levels.back();
        const int cx = (nx + 1) / 2;
        const int cy = (ny + 1) / 2;
        std::vector<double> coarse(static_cast<std::size_t>(cx) * cy, kNone);
        for (int iy = 0; iy < ny; ++iy)
            for (int ix = 0; ix < nx; ++ix) {
                double& z = coarse[static_cast<std::size_t>(iy / 2) * cx + ix / 2];
                z = std::max(z, fine.z[static_cast<std::size_t>(iy) * nx + ix]);
            }
        nx = cx;
        ny = cy;
        levels.push_back({nx, ny, std::move(coarse)});
    }
}

double HeightBound::above(double xa, double ya, double xb, double yb) const
{
    if (levels.empty())
        return kNone;
    // The finest level on which the rectangle spans a few cells.
    std::size_t k = 0;
    double size = cell;
    // A rectangle 10 wide on 0.25 cells climbs to size 8, the first with 10 <= 2 * size, and then
    // touches at most three cells per axis.
    while (k + 1 < levels.size() && (xb - xa > 2.0 * size || yb - ya > 2.0 * size)) {
        ++k;
        size *= 2.0;
    }
    const Level& level = levels[k];
    const double fx0 = (xa - x0) / size, fx1 = (xb - x0) / size;
    const double fy0 = (ya - y0) / size, fy1 = (yb - y0) / size;
    if (fx1 < 0.0 || fy1 < 0.0 || fx0 >= level.nx || fy0 >= level.ny)
        return kNone;
    const int ix0 = clampIndex(fx0, level.nx), ix1 = clampIndex(fx1, level.nx);
    const int iy0 = clampIndex(fy0, level.ny), iy1 = clampIndex(fy1, level.ny);
    double best = kNone;
    for (int iy = iy0; iy <= iy1; ++iy)
        for (int ix = ix0; ix <= ix1; ++ix)
            best = std::max(best, level.z[static_cast<std::size_t>(iy) * level.nx + ix]);
    return best;
}

} // namespace vortak::toolpath
