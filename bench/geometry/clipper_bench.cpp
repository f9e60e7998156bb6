// Inward offset of one dense polygon, the pocketing hot path.
#include "geometry/clipper.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// A wavy closed outline of radius about 50 mm, in integer units (1e6 per mm).
clip::Path wavyPolygon(int vertices)
{
    clip::Path p;
    p.reserve(vertices);
    for (int i = 0; i < vertices; ++i) {
        const double a = 2.0 * M_PI * i / vertices;
        const double r = 50.0 + 2.0 * std::sin(40.0 * a);
        p.emplace_back(std::llround(r * std::cos(a) * 1e6), std::llround(r * std::sin(a) * 1e6));
    }
    return p;
}

void BM_OffsetInward(benchmark::State& state)
{
    const clip::Path polygon = wavyPolygon(static_cast<int>(state.range(0)));
    std::size_t points = 0;
    for (auto _ : state) {
        clip::ClipperOffset off(2.0, 1000.0);
        off.AddPath(polygon, clip::jtRound, clip::etClosedPolygon);
        clip::Paths out;
        off.Execute(out, -1e6, -1.0);
        points = out.empty() ? 0 : out.front().size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["result_points"] = static_cast<double>(points);
}

} // namespace

BENCHMARK(BM_OffsetInward)->Arg(20000)->Iterations(100)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
