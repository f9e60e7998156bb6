// The arc filter over long toolpaths, as G-code output runs it per operation.
#include "cam/model/arcfilter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

cam::ToolpathMove feed(double x, double y, double z)
{
    cam::ToolpathMove m;
    m.position = geom::Point(x, y, z);
    return m;
}

// Passes of `length` mm along X, 1 mm apart, all at one Z: nothing fits.
std::vector<cam::ToolpathMove> zigzag(int moves, double length)
{
    std::vector<cam::ToolpathMove> path;
    path.reserve(moves);
    for (int i = 0; i < moves; ++i) {
        const int row = i / 2;
        const bool far = (i % 4 == 1) || (i % 4 == 2);
        path.push_back(feed(far ? length : 0.0, row * 1.0, -2.0));
    }
    return path;
}

// Concentric circles of 1 degree chords, each joined to the next by a short
// feed, all at one Z: nearly every point goes into an arc.
std::vector<cam::ToolpathMove> circles(int points)
{
    std::vector<cam::ToolpathMove> path;
    path.reserve(points);
    double r = 5.0;
    while (static_cast<int>(path.size()) < points) {
        for (int i = 0; i <= 360 && static_cast<int>(path.size()) < points; ++i) {
            const double a = i * M_PI / 180.0;
            path.push_back(feed(r * std::cos(a), r * std::sin(a), -2.0));
        }
        r += 1.0;
    }
    return path;
}

void run(benchmark::State& state, const std::vector<cam::ToolpathMove>& path)
{
    std::size_t out = 0;
    for (auto _ : state) {
        const auto filtered = geom::ArcFilter::filter(path, geom::ArcFilterConfig());
        out = filtered.size();
        benchmark::DoNotOptimize(filtered.data());
    }
    state.counters["moves_in"] = static_cast<double>(path.size());
    state.counters["moves_out"] = static_cast<double>(out);
}

void BM_ArcFilterZigzag(benchmark::State& state) { run(state, zigzag(100000, 100.0)); }
void BM_ArcFilterFineZigzag(benchmark::State& state) { run(state, zigzag(100000, 2.0)); }
void BM_ArcFilterCircles(benchmark::State& state) { run(state, circles(100000)); }

} // namespace

BENCHMARK(BM_ArcFilterZigzag)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArcFilterFineZigzag)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArcFilterCircles)->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
