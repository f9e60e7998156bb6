// One Preview's work of automatic dimensioning: a stepped shaft of 2,000
// lines and 500 arcs (a fillet or a chamfer at every step) against 300
// existing dimensions.
#include "tools/dimension/autodimensionengine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<geom::Entity> steppedShaft()
{
    std::vector<geom::Entity> list;
    const auto line = [&list](double x1, double y1, double x2, double y2) {
        list.push_back(geom::Line(geom::Point(x1, y1, 0), geom::Point(x2, y2, 0)));
    };
    double x = 0, y = 10;
    // 500 steps with a fillet (two lines and an arc) and 500 with a chamfer
    // (two lines and the chamfer line): 2,000 lines and 500 arcs.
    for (int i = 0; i < 1000; ++i) {
        const bool fillet = i % 2 == 0;
        line(x, y, x + 8, y);
        if (fillet) {
            list.push_back(geom::Arc(geom::Point(x + 8, y + 1, 0), 1, 3 * kPi / 2, 0, true, geom::Point(0, 0, 1),
                                     geom::Point(1, 0, 0)));
            line(x + 9, y + 1, x + 9, y + 2);
            x += 9;
            y += 2;
        } else {
            line(x + 8, y, x + 9, y + 1);
            x += 9;
            y += 1;
        }
    }
    return list;
}

void BM_AutoDimensionPreview(benchmark::State& state)
{
    const auto shaft = steppedShaft();
    AutoDimensionConfig config;
    std::vector<geom::Entity> existing;
    for (int i = 0; i < 300; ++i)
        existing.push_back(geom::Dimension(geom::Horizontal, geom::Point(0, 0, 0), geom::Point(9.0 * i, 0, 0),
                                           geom::Point(0, 0, 0), 9.0 * i, ""));
    for (auto _ : state) {
        auto dims = AutoDimensionEngine::generateProfileDimensions(shaft, config, "");
        dims = AutoDimensionEngine::excludeExistingDimensions(dims, existing);
        benchmark::DoNotOptimize(dims);
    }
}
BENCHMARK(BM_AutoDimensionPreview)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
