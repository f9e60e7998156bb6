// Display refresh of a large drawing: triggerUpdate runs after every pointer
// move of most tools. Run under Xvfb with QT_QPA_PLATFORM=xcb for the view
// cases; elsewhere they run against a fixed projection without a view.
#include "canvas/canvaswidget.h"
#include "canvas/entitypresentation.h"
#include "bench/support/benchcanvas.h"
#include "bench/support/griddrawing.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>

#include <cmath>
#include <memory>

namespace {

CanvasWidget* gCanvas = nullptr;

// 20,000 lines, arcs and circles on a grid, and one dimension.
std::vector<geom::Entity> drawing()
{
    std::vector<geom::Entity> list = bench::gridDrawing(20000);
    list.push_back(geom::Dimension(geom::Horizontal, geom::Point(0, -10, 0), geom::Point(995, -10, 0),
                                   geom::Point(500, -30, 0), 995, ""));
    return list;
}

void BM_CreateEveryPresentation(benchmark::State& state)
{
    const std::vector<geom::Entity> list = drawing();
    for (auto _ : state) {
        std::size_t made = 0;
        for (const geom::Entity& e : list)
            made += !canvas::createAISObject(e).IsNull();
        benchmark::DoNotOptimize(made);
    }
    state.counters["entities"] = static_cast<double>(list.size());
}

// A full rebuild: every presentation made, styled and displayed.
void BM_RebuildDisplay(benchmark::State& state)
{
    auto& line = std::get<geom::Line>(gCanvas->getEntities()[0]);
    for (auto _ : state) {
        line.end.x += 0.001;
        gCanvas->triggerUpdate();
    }
}

void BM_RefreshWithoutChange(benchmark::State& state)
{
    gCanvas->triggerUpdate();
    for (auto _ : state)
        gCanvas->triggerUpdate();
}

void BM_RefreshAfterSelection(benchmark::State& state)
{
    auto& line = std::get<geom::Line>(gCanvas->getEntities()[0]);
    for (auto _ : state) {
        line.selected = !line.selected;
        gCanvas->triggerUpdate();
    }
    line.selected = false;
    gCanvas->triggerUpdate();
}

void BM_RefreshAfterZoom(benchmark::State& state)
{
    const opencascade::handle<V3d_View> view = gCanvas->getAISView();
    int step = 0;
    for (auto _ : state) {
        const double factor = (++step % 2) ? 1.01 : 1.0 / 1.01;
        // Zooming redraws the view itself; only the refresh is timed.
        state.PauseTiming();
        if (!view.IsNull())
            view->SetScale(view->Scale() * factor);
        else
            static_cast<FixedProjection*>(const_cast<ViewProjection*>(gCanvas->viewProjection()))
                ->setPixelsPerMm(gCanvas->getViewScale() * factor);
        state.ResumeTiming();
        gCanvas->triggerUpdate();
    }
}

} // namespace

BENCHMARK(BM_CreateEveryPresentation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildDisplay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshWithoutChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshAfterSelection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshAfterZoom)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return bench::runCanvasBenchmarks(argc, argv, gCanvas, drawing());
}
