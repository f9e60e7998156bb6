// One snap and one trim on a drawing of 10,000 lines: both run on every mouse move.
#include "geometry/snapper.h"
#include "geometry/trimengine.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// A 100 x 100 grid of short crossing segments (5,000 horizontal, 5,000 vertical),
// so the cursor always has near entities and the trim target many crossings.
std::vector<geom::Entity> drawing()
{
    std::vector<geom::Entity> entities;
    entities.reserve(10000);
    for (int i = 0; i < 5000; ++i) {
        const double row = (i / 50) * 2.0;
        const double col = (i % 50) * 4.0;
        entities.push_back(geom::Line(geom::Point(col, row, 0.0), geom::Point(col + 3.0, row, 0.0)));
    }
    for (int i = 0; i < 5000; ++i) {
        const double row = (i / 100) * 4.0;
        const double col = (i % 100) * 2.0 + 1.0;
        entities.push_back(geom::Line(geom::Point(col, row - 1.0, 0.0), geom::Point(col, row + 3.0, 0.0)));
    }
    return entities;
}

void BM_Snap(benchmark::State& state)
{
    const std::vector<geom::Entity> entities = drawing();
    geom::Snapper snapper;
    const geom::Point cursor(101.3, 50.4, 0.0);
    int snapped = 0;
    for (auto _ : state) {
        const geom::SnapResult r = snapper.snap(cursor, entities, 1.0, "Top", nullptr, false);
        snapped += r.snapped ? 1 : 0;
        benchmark::DoNotOptimize(r);
    }
    state.counters["snapped"] = snapped;
}

void BM_Trim(benchmark::State& state)
{
    std::vector<geom::Entity> entities = drawing();
    // A long line across the grid as the target; every other line is a boundary.
    const geom::Entity target = geom::Line(geom::Point(-5.0, 51.0, 0.0), geom::Point(205.0, 51.0, 0.0));
    const geom::Point click(100.5, 51.0, 0.0);
    std::size_t pieces = 0;
    for (auto _ : state) {
        const geom::TrimResult r = geom::calculateTrim(target, click, entities, 1.0f, "Top");
        pieces += r.pieces.size();
        benchmark::DoNotOptimize(r);
    }
    state.counters["pieces"] = static_cast<double>(pieces) / state.iterations();
}

} // namespace

BENCHMARK(BM_Snap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Trim)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
