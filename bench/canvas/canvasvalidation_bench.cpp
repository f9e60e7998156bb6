// The staleness check the canvas runs around every drawing edit, before
// saving and before generation: 50,000 drawing entities and 20 contour
// operations chained on 1,000 of them each.
#include "bench/support/qtbenchmarkmain.h"
#include "canvas/canvaswidget.h"
#include "cam/model/chainoperations.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kEntities = 50000;
constexpr int kOperations = 20;
constexpr int kElements = 1000;

// Lines on a grid; every fourth an arc, so equality checks meet both kinds.
geom::Entity entityAt(int i)
{
    const double x = (i % 250) * 4.0;
    const double y = (i / 250) * 4.0;
    if (i % 4 == 3)
        return geom::Arc(geom::Point(x + 2, y + 2, 0), 1.5, 0.0, 2.0, true, geom::Point(0, 0, 1),
                         geom::Point(1, 0, 0));
    return geom::Line(geom::Point(x, y, 0), geom::Point(x + 3, y + 1, 0));
}

// Operation k chains entities spread evenly over the list, so lookups find
// their match anywhere from the start to the end. With `stale` the last
// element of each chain matches nothing: every operation scans the whole
// drawing once more and is marked dirty.
void fillCanvas(CanvasWidget& canvas, bool stale)
{
    std::vector<geom::Entity> drawing;
    drawing.reserve(kEntities);
    for (int i = 0; i < kEntities; ++i)
        drawing.push_back(entityAt(i));
    canvas.getEntities() = drawing;
    std::vector<std::shared_ptr<cam::Operation>> operations;
    for (int k = 0; k < kOperations; ++k) {
        auto op = std::make_shared<cam::ContourOperation>();
        geom::GeometryChain chain;
        for (int j = 0; j < kElements; ++j) {
            geom::ChainElement element;
            element.entity = drawing[std::size_t((j * (kEntities / kElements) + k) % kEntities)];
            chain.elements.push_back(element);
        }
        if (stale)
            chain.elements.back().entity = geom::Line(geom::Point(-50, -50, 0), geom::Point(-40, -50, 0));
        op->chains.push_back(chain);
        op->isDirty = false;
        operations.push_back(op);
    }
    canvas.getCamOperations() = operations;
}

void runValidation(benchmark::State& state, bool stale)
{
    CanvasWidget canvas;
    fillCanvas(canvas, stale);
    for (auto _ : state)
        canvas.validateCamOperationsGeometry();
    int dirty = 0;
    for (const auto& op : canvas.getCamOperations())
        dirty += op->isDirty;
    state.counters["entities"] = kEntities;
    state.counters["chain_elements"] = kOperations * kElements;
    state.counters["dirty_operations"] = dirty;
}

void BM_ValidateMatchingChains(benchmark::State& state)
{
    runValidation(state, false);
}

void BM_ValidateStaleChains(benchmark::State& state)
{
    runValidation(state, true);
}

} // namespace

BENCHMARK(BM_ValidateMatchingChains)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValidateStaleChains)->Unit(benchmark::kMillisecond);

LUMORA_GUI_BENCHMARK_MAIN(QApplication)
