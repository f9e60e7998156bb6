// The edit tools' per-move work on large drawings: trim and extend hover
// over 20,000 lines, the offset preview of a 2,000-segment outline, the
// delete tool's hover and its deletion of 10,000 entities with the refresh
// that follows. Run under Xvfb with QT_QPA_PLATFORM=xcb for the view cases;
// elsewhere they run against a fixed projection without a view.
#include "bench/support/benchcanvas.h"
#include "canvas/canvaswidget.h"
#include "document/levelsmanager.h"
#include "tools/edit/deletetool.h"
#include "tools/edit/extendtool.h"
#include "tools/edit/offsettool.h"
#include "tools/edit/trimtool.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QUndoStack>

#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>

#include <cmath>

namespace {

CanvasWidget* gCanvas = nullptr;

// 20,000 short lines on a 5 mm grid, 200 columns by 100 rows.
std::vector<geom::Entity> grid(int count = 20000)
{
    std::vector<geom::Entity> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        const double x = (i % 200) * 5.0;
        const double y = (i / 200) * 5.0;
        list.push_back(geom::Line(geom::Point(x, y, 0), geom::Point(x + 4, y + 1, 0)));
    }
    return list;
}

void reset(std::vector<geom::Entity> entities)
{
    gCanvas->getEntities() = std::move(entities);
    gCanvas->getDocument()->getUndoStack()->clear();
    gCanvas->triggerUpdate();
}

// Panels the tools announce have no dock here.
void dropPanels(ToolBase& tool)
{
    QObject::connect(&tool, &ToolBase::propertiesPanelChanged, [](QWidget* panel) { delete panel; });
}

void BM_TrimHover(benchmark::State& state)
{
    reset(grid());
    TrimTool tool(gCanvas);
    tool.onActivate();
    int step = 0;
    for (auto _ : state) {
        // On the line of column 100, row 50, which crosses nothing.
        tool.updateHoverState(geom::Point(502 + 0.01 * (++step % 3), 250.5, 0));
        benchmark::DoNotOptimize(tool.trimResult().ok);
    }
    state.counters["ok"] = tool.trimResult().ok;
}

void BM_ExtendHoverOverABoundary(benchmark::State& state)
{
    std::vector<geom::Entity> entities = grid();
    entities.push_back(geom::Line(geom::Point(-20, 200, 0), geom::Point(-20, 300, 0)));
    reset(std::move(entities));
    ExtendTool tool(gCanvas);
    tool.onActivate();
    // The source: row 50's first line, picked at its left end.
    tool.updateHoverState(geom::Point(0.2, 250.05, 0));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(0, 0), QPointF(0, 0), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    tool.mousePressEvent(geom::Point(0.2, 250.05, 0), &press);
    int step = 0;
    for (auto _ : state) {
        tool.updateHoverState(geom::Point(-20, 280 + 0.01 * (++step % 3), 0));
        benchmark::DoNotOptimize(tool.extendResult().ok);
    }
    state.counters["ok"] = tool.extendResult().ok;
}

// A closed polygon of 2,000 lines around (500, -300), radius 200, selected.
std::vector<geom::Entity> outline()
{
    constexpr int kSegments = 2000;
    constexpr double kPi = 3.14159265358979323846;
    std::vector<geom::Entity> list;
    for (int i = 0; i < kSegments; ++i) {
        const double a = 2.0 * kPi * i / kSegments;
        const double b = 2.0 * kPi * (i + 1) / kSegments;
        geom::Line line(geom::Point(500 + 200 * std::cos(a), -300 + 200 * std::sin(a), 0),
                        geom::Point(500 + 200 * std::cos(b), -300 + 200 * std::sin(b), 0));
        line.selected = true;
        list.push_back(line);
    }
    return list;
}

// The side point follows the cursor: every move offsets every chain. The
// first move after a selection groups the chains, later ones reuse them.
void BM_OffsetPreview(benchmark::State& state)
{
    const bool firstMove = state.range(0) != 0;
    reset(outline());
    OffsetTool tool(gCanvas);
    dropPanels(tool);
    tool.onActivate();
    int step = 0;
    std::size_t count = 0;
    for (auto _ : state) {
        if (firstMove)
            tool.onActivate();
        tool.setSidePoint(geom::Point(750 + (++step % 5), -300, 0));
        count = tool.getPreviewEntities().size();
    }
    state.counters["preview"] = static_cast<double>(count);
}

void BM_DeleteHover(benchmark::State& state)
{
    reset(grid());
    DeleteTool tool(gCanvas);
    dropPanels(tool);
    tool.onActivate();
    int step = 0;
    for (auto _ : state) {
        tool.updateHoverState(QPoint(300 + (++step % 7), 300));
        benchmark::DoNotOptimize(tool.hoveredIndex());
    }
}

void BM_DeleteSelectedHalfAndRefresh(benchmark::State& state)
{
    DeleteTool tool(gCanvas);
    dropPanels(tool);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<geom::Entity> entities = grid();
        for (std::size_t i = 0; i < entities.size(); i += 2)
            std::get<geom::Line>(entities[i]).selected = true;
        reset(std::move(entities));
        state.ResumeTiming();
        tool.deleteSelected();
        if (!gCanvas->getAISView().IsNull())
            gCanvas->getAISView()->Redraw();
    }
    state.counters["left"] = static_cast<double>(gCanvas->getEntities().size());
}

} // namespace

BENCHMARK(BM_TrimHover)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ExtendHoverOverABoundary)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_OffsetPreview)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_DeleteHover)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_DeleteSelectedHalfAndRefresh)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    return bench::runCanvasBenchmarks(argc, argv, gCanvas, grid());
}
