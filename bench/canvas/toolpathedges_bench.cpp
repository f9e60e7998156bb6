// The toolpath display's edge builder on large toolpaths: a million straight
// moves of a raster, and 50,000 arc moves of a trochoidal pass, planar and
// helical. Each run reports the edges made, the resident set before it and
// its peak.
#include "bench/support/processmemory.h"
#include "bench/support/qtbenchmarkmain.h"
#include "canvas/toolpathedges.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using bench::resetPeak;
using bench::statusMegabytes;

cam::ToolpathMove straight(double x, double y, double z, bool rapid)
{
    cam::ToolpathMove m;
    m.position = cam::MovePoint(x, y, z);
    m.rapid = rapid;
    return m;
}

// A raster over 100 mm stepping 0.1 mm, a rapid retract and return every
// hundredth row.
cam::Toolpath linearMoves(int count)
{
    cam::Toolpath moves;
    moves.reserve(std::size_t(count));
    moves.push_back(straight(0, 0, 5, true));
    for (int i = 1; i < count; ++i) {
        const int row = i / 2;
        const bool far = (i % 4 == 1) || (i % 4 == 2);
        const bool retract = row % 100 == 0 && i % 2 == 0;
        moves.push_back(straight(far ? 100.0 : 0.0, 0.1 * row, retract ? 5.0 : -1.0, retract));
    }
    return moves;
}

// Half circles of 2 mm radius stepping along X, alternately CCW and CW;
// helical ones also go down 0.01 mm a turn.
cam::Toolpath arcMoves(int count, bool helical)
{
    cam::Toolpath moves;
    moves.reserve(std::size_t(count) + 1);
    moves.push_back(straight(0, 0, -1, false));
    double z = -1.0;
    for (int i = 0; i < count; ++i) {
        cam::ToolpathMove m;
        if (helical)
            z -= 0.005;
        m.position = cam::MovePoint(4.0 * (i + 1), 0, z);
        m.isArc = true;
        m.isHelix = helical;
        m.isCW = i % 2 == 1;
        m.center = cam::MovePoint(4.0 * i + 2.0, 0, z);
        moves.push_back(m);
    }
    return moves;
}

void run(benchmark::State& state, const cam::Toolpath& moves)
{
    const double before = statusMegabytes("VmRSS:");
    resetPeak();
    int feed = 0;
    int rapid = 0;
    for (auto _ : state) {
        const canvas::ToolpathEdges edges = canvas::buildToolpathEdges(moves);
        feed = edges.feedEdges;
        rapid = edges.rapidEdges;
        benchmark::DoNotOptimize(edges.feed);
    }
    state.counters["moves"] = double(moves.size());
    state.counters["feed_edges"] = feed;
    state.counters["rapid_edges"] = rapid;
    state.counters["rss_before_MB"] = before;
    state.counters["peak_rss_MB"] = statusMegabytes("VmHWM:");
}

void BM_MillionLinearMoves(benchmark::State& state)
{
    run(state, linearMoves(1000000));
}

void BM_FiftyThousandPlanarArcs(benchmark::State& state)
{
    run(state, arcMoves(50000, false));
}

void BM_FiftyThousandHelicalArcs(benchmark::State& state)
{
    run(state, arcMoves(50000, true));
}

} // namespace

BENCHMARK(BM_MillionLinearMoves)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FiftyThousandPlanarArcs)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FiftyThousandHelicalArcs)->Iterations(3)->Unit(benchmark::kMillisecond);

LUMORA_CORE_BENCHMARK_MAIN()
