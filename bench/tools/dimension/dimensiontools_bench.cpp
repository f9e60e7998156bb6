// Hover searches of the dimension tools over a 20,000-line drawing: a
// staircase of 5,000 steps (a horizontal line, a 45 degree chamfer and a
// vertical line each) and 5,000 loose horizontal lines. Run under Xvfb with
// QT_QPA_PLATFORM=xcb for the view; elsewhere a fixed projection stands in.
#include "bench/support/benchcanvas.h"
#include "canvas/canvaswidget.h"
#include "tools/dimension/callouttools.h"
#include "tools/dimension/dimensiontools.h"
#include "tools/dimension/ordinatedimensiontool.h"
#include "tools/dimension/smartdimensiontool.h"
#include "tools/dimension/profilechamfer.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>

#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

// Non-owning pointer to the canvas on main's stack. Benchmark functions receive nothing but their
// State, so they reach the canvas through it; main sets it before the run and clears it
// afterwards.
CanvasWidget* gCanvas = nullptr;

std::vector<geom::Entity> staircase()
{
    std::vector<geom::Entity> list;
    list.reserve(20000);
    const auto line = [&list](double x1, double y1, double x2, double y2) {
        list.push_back(geom::Line(geom::Point(x1, y1, 0), geom::Point(x2, y2, 0)));
    };
    // Each step ends where the next begins, so the steps form one connected profile. Step 2 runs
    // (10,10) to (14,10), chamfers to (15,11) and rises to (15,15), the start of step 3.
    for (int i = 0; i < 5000; ++i) {
        const double x = i * 5.0, y = i * 5.0;
        line(x, y, x + 4, y);
        line(x + 4, y, x + 5, y + 1);
        line(x + 5, y + 1, x + 5, y + 5);
    }
    // These lie 30 below the staircase and touch neither it nor each other: the first runs from
    // (10,-20) to (13,-20).
    for (int i = 0; i < 5000; ++i)
        line(i * 5.0 + 10, i * 5.0 - 20, i * 5.0 + 13, i * 5.0 - 20);
    return list;
}

// Runs `run` at points along the middle of the staircase, on and beside the
// chamfers, timing each call on its own: reports the median and the maximum.
template <class Run>
void timeEach(benchmark::State& state, Run run)
{
    std::vector<double> samples;
    int step = 0;
    for (auto _ : state) {
        // 37 shares no factor with 1000, so the probed step does not repeat within 1,000 calls:
        // 2000, 2037, 2074 and so on, wrapping to 2036 at the 28th call.
        const int i = 2000 + (step * 37) % 1000;
        // Offset 0 hits the chamfer's midpoint; 0.3 and 0.6 move right of it, about 0.21 and 0.42
        // from the line because it runs at 45 degrees.
        const double offset = (step % 3) * 0.3;
        ++step;
        const geom::Point at(i * 5.0 + 4.5 + offset, i * 5.0 + 0.5, 0);
        // The clock is read right around the call, so neither choosing the point nor storing the
        // sample counts in median_ms and max_ms. The framework's own time column does include
        // them.
        const auto start = std::chrono::steady_clock::now();
        run(at);
        samples.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(samples.begin(), samples.end());
    // Needs at least one sample. With 200 samples this takes index 100, the upper of the two
    // middle values.
    state.counters["median_ms"] = samples[samples.size() / 2];
    state.counters["max_ms"] = samples.back();
}

// The tool's whole move handler, the canvas refresh it asks for included.
void timeMoves(benchmark::State& state, ToolType type)
{
    gCanvas->setTool(type);
    ToolBase* tool = gCanvas->getActiveTool();
    QMouseEvent event(QEvent::MouseMove, QPointF(10, 10), QPointF(10, 10), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    // The same event is passed each time, with its pixel position fixed at (10, 10); just the
    // drawing point changes between calls.
    timeEach(state, [&](const geom::Point& at) { tool->mouseMoveEvent(at, &event); });
    gCanvas->setTool(Tool_Select);
}

// The hover searches alone.
void BM_SmartDimensionSearch(benchmark::State& state)
{
    gCanvas->setTool(Tool_SmartDimension);
    auto* tool = dynamic_cast<SmartDimensionTool*>(gCanvas->getActiveTool());
    // Worked out once before timing, so the samples cover the search alone. It depends on the zoom
    // main leaves behind: a zoom of 3 gives 5.
    const double tolerance = 15.0 / gCanvas->getZoom();
    timeEach(state, [&](const geom::Point& at) { benchmark::DoNotOptimize(tool->findEntityNear(at, tolerance)); });
    gCanvas->setTool(Tool_Select);
}

void BM_OrdinateDimensionSearch(benchmark::State& state)
{
    gCanvas->setTool(Tool_OrdinateDimension);
    auto* tool = dynamic_cast<OrdinateDimensionTool*>(gCanvas->getActiveTool());
    timeEach(state, [&](const geom::Point& at) { benchmark::DoNotOptimize(tool->findHoverEntity(at)); });
    gCanvas->setTool(Tool_Select);
}

void BM_ChamferCalloutSearch(benchmark::State& state)
{
    gCanvas->setTool(Tool_ChamferCallout);
    auto* tool = dynamic_cast<ChamferCalloutTool*>(gCanvas->getActiveTool());
    // Fifteen pixels expressed in drawing units: at 0.5 units per pixel the search reaches 7.5
    // units.
    const double tolerance = 15.0 * gCanvas->getWorldUnitsPerPixel();
    timeEach(state, [&](const geom::Point& at) { benchmark::DoNotOptimize(tool->findChamferNear(at, tolerance)); });
    gCanvas->setTool(Tool_Select);
}

void BM_SmartDimensionMove(benchmark::State& state)
{
    timeMoves(state, Tool_SmartDimension);
}

void BM_OrdinateDimensionMove(benchmark::State& state)
{
    timeMoves(state, Tool_OrdinateDimension);
}

void BM_ChamferCalloutMove(benchmark::State& state)
{
    timeMoves(state, Tool_ChamferCallout);
}

// What every move above includes: the canvas's refresh with nothing changed.
void BM_CanvasRefreshAlone(benchmark::State& state)
{
    // Does not go through timeEach, so compare the framework's time here with the move benchmarks'
    // figures.
    for (auto _ : state)
        gCanvas->triggerUpdate();
}

// The chamfer test over every line: the full rescan per line, then the index.
void BM_IsProfileChamferAllLines(benchmark::State& state)
{
    const std::vector<geom::Entity>& profile = gCanvas->getEntities();
    int chamfers = 0;
    for (auto _ : state) {
        // Restarted on each pass, so the counter reports one pass and can be compared between the
        // two chamfer benchmarks, whatever their iteration counts.
        chamfers = 0;
        for (const geom::Entity& entity : profile)
            if (const auto* line = std::get_if<geom::Line>(&entity))
                chamfers += drafting::isProfileChamfer(*line, profile);
    }
    state.counters["chamfers"] = chamfers;
}

void BM_ProfileChamferIndexAllLines(benchmark::State& state)
{
    const std::vector<geom::Entity>& profile = gCanvas->getEntities();
    int chamfers = 0;
    for (auto _ : state) {
        // Built inside the timed loop, so the result includes the cost of making the index as well
        // as the lookups.
        const drafting::ProfileChamferIndex index(profile);
        chamfers = 0;
        for (const geom::Entity& entity : profile)
            if (const auto* line = std::get_if<geom::Line>(&entity))
                chamfers += index.isChamfer(*line);
    }
    state.counters["chamfers"] = chamfers;
}

} // namespace

// A fixed count gives each search and move benchmark the same 200 probe points, below the 1,000 at
// which steps repeat.
BENCHMARK(BM_SmartDimensionMove)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_OrdinateDimensionMove)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_ChamferCalloutMove)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_SmartDimensionSearch)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_OrdinateDimensionSearch)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_ChamferCalloutSearch)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_CanvasRefreshAlone)->Unit(benchmark::kMillisecond)->Iterations(200);
// One pass already makes 20,000 calls, each handed the whole 20,000-line profile.
BENCHMARK(BM_IsProfileChamferAllLines)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ProfileChamferIndexAllLines)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    // Must precede the QApplication, which picks its platform plugin when constructed. A platform
    // already named in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    // Comes before the run because the benchmarks select their tools by type through setTool.
    registerDimensionTools();
    CanvasWidget canvas;
    gCanvas = &canvas;
    bench::showBenchCanvas(canvas);
    // Written straight into the canvas's own list, hence the explicit refresh that follows. The
    // drawing has to be in place before zoomToFit.
    canvas.getEntities() = staircase();
    canvas.triggerUpdate();
    canvas.setCameraView(0);
    canvas.zoomToFit();
    canvas.triggerUpdate();
    // Added before the run because the context is reported ahead of the results; it tells which
    // kind of view the timings belong to.
    benchmark::AddCustomContext("view", canvas.getAISView().IsNull() ? "none (fixed projection)" : "OpenGL");

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gCanvas = nullptr;
    return 0;
}
