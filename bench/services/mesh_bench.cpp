// Drop-cutter queries on a part surface of about 200,000 triangles, the
// inner loop of the holder clearance check; and on a fine surface of some
// 15,000 triangles (3 per mm²) with the index cell chosen per cutter
// against the fixed 10 mm cell.
#include "services/mesh.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

using vortak::core::Vec3;
using vortak::toolpath::Mesh3D;
using vortak::toolpath::Triangle3D;

// A wavy surface of n x n squares of `step`, two triangles each.
template <typename Height>
Mesh3D wavySurface(int n, double step, Height z)
{
    Mesh3D m;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const double x0 = i * step, y0 = j * step, x1 = x0 + step, y1 = y0 + step;
            const Vec3 a(x0, y0, z(x0, y0)), b(x1, y0, z(x1, y0)), c(x1, y1, z(x1, y1)), d(x0, y1, z(x0, y1));
            m.addTriangle(Triangle3D(a, b, c));
            m.addTriangle(Triangle3D(a, c, d));
        }
    }
    return m;
}

// A wavy 400 x 400 mm surface of 316 x 316 squares, two triangles each.
const Mesh3D& terrain()
{
    static const Mesh3D mesh = [] {
        Mesh3D m = wavySurface(316, 400.0 / 316, [](double x, double y) {
            return 10.0 * std::sin(x / 23.0) * std::cos(y / 17.0) + 0.02 * x;
        });
        m.buildIndex(10.0);
        return m;
    }();
    return mesh;
}

// 448 sectors and 224 rings: 200,704 triangles; index as fineSurface's.
const Mesh3D& dome(int index)
{
    static const Mesh3D perCutter = Mesh3D::createHemisphere(Vec3(200, 200, 0), 150.0, 448);
    static const Mesh3D fixed = [] {
        Mesh3D m = perCutter;
        m.buildIndex(10.0);
        return m;
    }();
    return index == 0 ? fixed : perCutter;
}

// A wavy 61 x 61 mm surface of 0.7 mm squares: 15,138 triangles. Index:
// 0 the fixed 10 mm cell, 1 a cell per cutter.
Mesh3D fineSurface(int index)
{
    Mesh3D m = wavySurface(87, 0.7, [](double x, double y) {
        return 4.0 * std::sin(x / 6.0) * std::cos(y / 4.0) + 0.05 * x;
    });
    if (index == 0)
        m.buildIndex(10.0);
    else
        m.buildIndex();
    return m;
}

std::vector<std::pair<double, double>> queryPoints(double size = 400.0)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> coord(0.0, size);
    std::vector<std::pair<double, double>> points(4096);
    for (auto& p : points)
        p = {coord(random), coord(random)};
    return points;
}

void run(benchmark::State& state, const Mesh3D& mesh, double size = 400.0)
{
    vortak::model::Tool tool;
    tool.type = static_cast<int>(state.range(0));
    tool.diameter = static_cast<double>(state.range(1));
    tool.cornerRadius = tool.type == 2 ? std::min(2.0, tool.diameter / 4.0) : 0.0;
    const auto points = queryPoints(size);
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& [x, y] = points[i++ & (points.size() - 1)];
        benchmark::DoNotOptimize(mesh.dropCutter(x, y, tool, 0.0));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["triangles"] = static_cast<double>(mesh.triangleCount());
}

void BM_DropCutterTerrain(benchmark::State& state)
{
    run(state, terrain());
}

void BM_DropCutterDome(benchmark::State& state)
{
    run(state, dome(static_cast<int>(state.range(2))));
}

// Arguments: cutter type, diameter, index (0 fixed 10 mm, 1 per cutter).
void BM_DropCutterFine(benchmark::State& state)
{
    static const Mesh3D fixed = fineSurface(0);
    static const Mesh3D perCutter = fineSurface(1);
    const Mesh3D& mesh = state.range(2) == 0 ? fixed : perCutter;
    run(state, mesh, 61.0);
    vortak::model::Tool tool;
    tool.type = static_cast<int>(state.range(0));
    tool.diameter = static_cast<double>(state.range(1));
    state.counters["cell_mm"] = state.range(2) == 0 ? 10.0 : mesh.indexCellFor(tool.diameter / 2.0);
}

} // namespace

BENCHMARK(BM_DropCutterFine)
    ->Args({1, 3, 0})->Args({1, 3, 1})
    ->Args({0, 3, 0})->Args({0, 3, 1})
    ->Args({2, 3, 0})->Args({2, 3, 1})
    ->Args({0, 10, 0})->Args({0, 10, 1})
    ->Args({2, 10, 0})->Args({2, 10, 1});

// Arguments: cutter type (0 flat, 1 ball, 2 bull nose) and diameter in mm;
// 14 and 44 mm are the holder check's shank and holder probes. The dome's
// third is its index, as the fine surface's.
BENCHMARK(BM_DropCutterTerrain)->Args({0, 10})->Args({1, 10})->Args({2, 10})->Args({0, 14})->Args({0, 44});
BENCHMARK(BM_DropCutterDome)
    ->Args({0, 10, 0})->Args({0, 10, 1})
    ->Args({1, 10, 0})->Args({1, 10, 1})
    ->Args({2, 10, 0})->Args({2, 10, 1});

BENCHMARK_MAIN();
