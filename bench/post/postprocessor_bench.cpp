// Posting a one-million-move raster finish: the formatter's hot path, and the
// whole run from operation to file with the arc filter on.
#include "bench/support/postfixtures.h"
#include "bench/support/qtbenchmarkmain.h"
#include "cam/model/chainoperations.h"
#include "cam/model/tool.h"
#include "post/fanucdialect.h"
#include "post/postfactory.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using bench::benchTool;

// Counts the opening rapid too: the loop below starts at 1, so the toolpath ends with exactly this
// many moves.
constexpr int kMoves = 1000000;

// Back and forth in X over 100 mm, stepping 0.05 mm in Y, with a gentle Z
// wave so that most blocks carry two or three words.
std::shared_ptr<cam::Operation> rasterOperation()
{
    auto op = bench::benchOperation();
    op->toolpath.reserve(kMoves);
    cam::ToolpathMove m;
    m.rapid = true;
    m.position = geom::Point(0.0, 0.0, 50.0);
    op->toolpath.push_back(m);
    m.rapid = false;
    for (int i = 1; i < kMoves; ++i) {
        const int row = i / 2;
        // Odd moves cross in X and even moves step in Y. For i = 1, 2, 3, 4 the points are (100,
        // row 0), (100, row 1), (0, row 1), (0, row 2), so X and Y never change in the same
        // cutting move.
        const bool far = (i % 4 == 1) || (i % 4 == 2);
        // Z cycles through seven heights from -1.000 to -1.006 and differs from one cutting move
        // to the next. Y grows without wrapping, to 24999.95 mm at the last move.
        m.position = geom::Point(far ? 100.0 : 0.0, 0.05 * row, -1.0 - 0.001 * (i % 7));
        op->toolpath.push_back(m);
    }
    return op;
}

cam::PostConfig benchConfig(bool arcFilter)
{
    cam::PostConfig config;
    config.documentTools = {benchTool()};
    config.enableArcFilter = arcFilter;
    return config;
}

void reportLines(benchmark::State& state, const QString& text)
{
    state.counters["lines"] = static_cast<double>(text.count(QLatin1Char('\n')));
    // kIsRate divides the value by the measured time, so the lines of one text are multiplied by
    // the iterations to give the total. This holds because every iteration posts the same
    // operation with the same settings.
    state.counters["lines_per_s"] = benchmark::Counter(static_cast<double>(text.count(QLatin1Char('\n'))) *
                                                           static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate);
}

void BM_FormatMillionMoves(benchmark::State& state)
{
    const auto op = rasterOperation();
    QString text;
    for (auto _ : state) {
        // Built anew in each iteration, so no state carries over from the run before; its
        // construction is part of the time.
        cam::FanucPostProcessor post(benchConfig(false));
        text = post.generateGCode({op});
        benchmark::DoNotOptimize(text.data());
    }
    reportLines(state, text);
}

void BM_PostMillionMovesToFile(benchmark::State& state)
{
    const auto op = rasterOperation();
    QTemporaryDir dir;
    const QString path = dir.filePath("bench.nc");
    QString text;
    for (auto _ : state) {
        cam::FanucPostProcessor post(benchConfig(true));
        if (!post.generate({op}, path))
            state.SkipWithError("posting failed");
        state.PauseTiming();
        // Generates the program a second time only to have text for the line count, with the clock
        // stopped so that lines_per_s reflects the file run alone.
        text = post.generateGCode({op});
        state.ResumeTiming();
    }
    reportLines(state, text);
}

// The same run for each dialect through the factory (argument: dialect).
void BM_PostMillionMovesToFileDialect(benchmark::State& state)
{
    // The cast is unchecked, so the registered range must hold only values the enum defines.
    const auto dialect = static_cast<cam::MachineDialect>(state.range(0));
    const auto op = rasterOperation();
    QTemporaryDir dir;
    const QString path = dir.filePath("bench.nc");
    QString text;
    for (auto _ : state) {
        const auto post = cam::PostProcessorFactory::create(dialect, benchConfig(true));
        if (!post->generate({op}, path))
            state.SkipWithError("posting failed");
        state.PauseTiming();
        text = post->generateGCode({op});
        state.ResumeTiming();
    }
    state.SetLabel(cam::PostProcessorFactory::dialectToString(dialect).toStdString());
    reportLines(state, text);
}

} // namespace

BENCHMARK(BM_FormatMillionMoves)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostMillionMovesToFile)->Iterations(3)->Unit(benchmark::kMillisecond);
// DenseRange includes both ends: five runs, for dialects 0 to 4.
BENCHMARK(BM_PostMillionMovesToFileDialect)->DenseRange(0, 4)->Iterations(3)->Unit(benchmark::kMillisecond);

LUMORA_CORE_BENCHMARK_MAIN()
