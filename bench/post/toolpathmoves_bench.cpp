// The cost of a large toolpath in time and memory: building five million
// moves as a generator does, copying them as the worker, undo and simulation
// do, and posting them to a file. Each run reports the resident set before it
// and its peak.
#include "bench/support/processmemory.h"
#include "bench/support/postfixtures.h"
#include "bench/support/qtbenchmarkmain.h"
#include "cam/model/chainoperations.h"
#include "cam/model/tool.h"
#include "post/fanucdialect.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace {

using bench::benchTool;

using bench::resetPeak;
using bench::statusMegabytes;

constexpr int kMoves = 5000000;

// A raster over 100 mm in X stepping 0.01 mm in Y with a gentle Z wave; every
// eighth move is a quarter arc, so both points of a move carry data.
cam::Toolpath buildMoves()
{
    cam::Toolpath moves;
    cam::ToolpathMove m;
    m.rapid = true;
    m.position = geom::Point(0.0, 0.0, 50.0);
    moves.push_back(m);
    m.rapid = false;
    for (int i = 1; i < kMoves; ++i) {
        const int row = i / 2;
        const bool far = (i % 4 == 1) || (i % 4 == 2);
        m.position = geom::Point(far ? 100.0 : 0.0, 0.01 * row, -1.0 - 0.001 * (i % 7));
        m.isArc = i % 8 == 0;
        m.isCW = m.isArc && i % 16 == 0;
        m.center = m.isArc ? geom::Point(0.0, 0.01 * row - 0.005, m.position.z) : geom::Point(0.0, 0.0, 0.0);
        moves.push_back(m);
    }
    return moves;
}

std::shared_ptr<cam::ContourOperation> rasterOperation()
{
    auto op = bench::benchOperation();
    op->toolpath = buildMoves();
    return op;
}

void reportMemory(benchmark::State& state, double before)
{
    state.counters["move_bytes"] = static_cast<double>(sizeof(cam::ToolpathMove));
    state.counters["rss_before_MB"] = before;
    state.counters["peak_rss_MB"] = statusMegabytes("VmHWM:");
}

void BM_BuildFiveMillionMoves(benchmark::State& state)
{
    const double before = statusMegabytes("VmRSS:");
    resetPeak();
    std::size_t count = 0;
    for (auto _ : state) {
        cam::Toolpath moves = buildMoves();
        count = moves.size();
        benchmark::DoNotOptimize(moves.data());
    }
    state.counters["moves"] = static_cast<double>(count);
    reportMemory(state, before);
}

void BM_CopyFiveMillionMoves(benchmark::State& state)
{
    const cam::Toolpath source = buildMoves();
    const double before = statusMegabytes("VmRSS:");
    resetPeak();
    for (auto _ : state) {
        cam::Toolpath copy = source;
        benchmark::DoNotOptimize(copy.data());
    }
    reportMemory(state, before);
}

void BM_PostFiveMillionMoves(benchmark::State& state)
{
    const auto op = rasterOperation();
    QTemporaryDir dir;
    const QString path = dir.filePath("bench.nc");
    cam::PostConfig config;
    config.documentTools = {benchTool()};
    const double before = statusMegabytes("VmRSS:");
    resetPeak();
    for (auto _ : state) {
        cam::FanucPostProcessor post(config);
        if (!post.generate({op}, path))
            state.SkipWithError("posting failed");
    }
    reportMemory(state, before);
}

} // namespace

BENCHMARK(BM_BuildFiveMillionMoves)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyFiveMillionMoves)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostFiveMillionMoves)->Iterations(2)->Unit(benchmark::kMillisecond);

LUMORA_CORE_BENCHMARK_MAIN()
