// The simulated stock and the backplot on screen, under Xvfb on xcb, with a
// real canvas and real simulation and backplot windows wired as the shell
// wires them:
// - height field, Fast and Ultra, of the 500,502-move finishing program on the
//   104 x 104 x 5 block at "Max (no delay)", and Ultra at 1x for 20 s:
//   frames shown per second, the canvas's time per frame (grid copy, array
//   build and redraw), the array build and a redraw alone, the GUI thread's
//   longest stall (a 10 ms timer's largest lateness), the run time and the
//   peak resident memory with its parts;
// - the contour stock of the 5,000-move pocket at High;
// - quick verify over the finishing program: trail build, its memory at the
//   cap, and the longest position redraw at speed 100.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QSlider>
#include <QTimer>

#include <BRepPrimAPI_MakeBox.hxx>
#include <Message.hxx>
#include <Message_PrinterOStream.hxx>

#include <algorithm>
#include <memory>

#include "app/simulationhandoff.h"
#include "bench/support/processmemory.h"
#include "bench/support/simulationprograms.h"
#include "cam/model/tool.h"
#include "cam/model/toollibrary.h"
#include "canvas/backplotdialog.h"
#include "canvas/canvaswidget.h"
#include "simulation/dialog/simulatedialog.h"
#include "ui/prompter.h"

namespace {

using bench::registerTool;
using bench::statusMegabytes;

constexpr double kMB = 1024.0 * 1024.0;

// The canvas every case draws into, shown with its view.
CanvasWidget& benchCanvas()
{
    static CanvasWidget* canvas = [] {
        auto* c = new CanvasWidget;
        c->resize(1024, 768);
        c->show();
        QElapsedTimer wait;
        wait.start();
        while (c->getAISView().IsNull() && wait.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return c;
    }();
    return *canvas;
}

// The GUI thread's longest stall: how late a 10 ms timer fires at worst.
struct StallWatch {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 worst = 0;
    qint64 worstAt = 0;
    std::function<void()> onTick;
    StallWatch()
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            if (now - last - 10 > worst) {
                worst = now - last - 10;
                worstAt = now;
            }
            last = now;
            if (onTick)
                onTick();
        });
        clock.start();
        timer.start();
    }
};

struct FrameTimes {
    int frames = 0;
    double totalMs = 0.0;
    double largestMs = 0.0;
    QElapsedTimer clock;
    void begin() { clock.start(); }
    void end()
    {
        const double ms = clock.nsecsElapsed() / 1e6;
        ++frames;
        totalMs += ms;
        largestMs = std::max(largestMs, ms);
    }
};

struct Run {
    FrameTimes frames;
    qint64 stallMs = 0;
    qint64 stallEndMs = 0;
    double runMs = -1.0;
    double wallMs = 0.0;
    bool finished = false;
    double trianglesPerFrame = 0.0;
};

// Opens the simulation window for `op` on `blank`, sets it up before its
// automatic start and runs until it finishes or `limitMs` pass.
Run simulate(const std::shared_ptr<cam::Operation>& op, const TopoDS_Shape& blank, int quality, bool heightField,
             int speedData, int limitMs)
{
    CanvasWidget& canvas = benchCanvas();
    Run run;
    auto* dialog = new cam::SimulateDialog({op}, blank, {}, &canvas);
    // Timed around the canvas's own slots, which the dialog calls directly.
    QObject::connect(dialog, &cam::SimulateDialog::zmapUpdated, [&] { run.frames.begin(); });
    QObject::connect(dialog, &cam::SimulateDialog::contourStockUpdated, [&] { run.frames.begin(); });
    simulationhandoff::connectSimulationDisplay(dialog, &canvas);
    QObject::connect(dialog, &cam::SimulateDialog::zmapUpdated, [&] { run.frames.end(); });
    QObject::connect(dialog, &cam::SimulateDialog::contourStockUpdated, [&] {
        run.frames.end();
        const auto stock = canvas.simulationStock();
        if (!stock.IsNull() && !stock->array().IsNull())
            run.trianglesPerFrame += (double(stock->array()->VertexNumber()) / 3.0 - run.trianglesPerFrame)
                                     / run.frames.frames;
    });
    QElapsedTimer started;
    QObject::connect(dialog, &cam::SimulateDialog::simulateStarted, [&] {
        if (!started.isValid())
            started.start();
    });
    auto* speed = dialog->findChild<QComboBox*>("speedCombo");
    speed->setCurrentIndex(speed->findData(speedData));
    dialog->findChild<QComboBox*>("qualityCombo")->setCurrentIndex(quality);
    dialog->findChild<QComboBox*>("engineCombo")->setCurrentIndex(heightField ? 1 : 0);
    dialog->show();
    canvas.onSimulationStarted({op});

    auto* status = dialog->findChild<QLabel*>("statusLabel");
    StallWatch stall;
    stall.onTick = [&] {
        if (!run.finished && status->text().startsWith("Simulation complete")) {
            run.finished = true;
            run.runMs = started.isValid() ? started.nsecsElapsed() / 1e6 : -1.0;
        }
    };
    QElapsedTimer wall;
    wall.start();
    while (!run.finished && wall.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    run.wallMs = started.isValid() ? started.nsecsElapsed() / 1e6 : wall.elapsed();
    run.stallMs = stall.worst;
    run.stallEndMs = stall.worstAt;
    stall.timer.stop();
    dialog->close();
    delete dialog;
    QCoreApplication::processEvents();
    return run;
}

// The shown canvas with the case's cutter registered; null (the case
// skipped) without a 3D view.
CanvasWidget* canvasWithTool(benchmark::State& state, cam::ToolType type, const QString& id, double diameter)
{
    registerTool(type, id, diameter);
    CanvasWidget& canvas = benchCanvas();
    if (canvas.getAISView().IsNull()) {
        state.SkipWithError("needs the xcb platform under Xvfb");
        return nullptr;
    }
    return &canvas;
}

void reportRun(benchmark::State& state, const Run& run)
{
    state.counters["finished"] = run.finished;
    state.counters["frames"] = run.frames.frames;
    state.counters["frames_per_s"] = run.frames.frames / (run.wallMs / 1000.0);
    state.counters["frame_mean_ms"] = run.frames.frames ? run.frames.totalMs / run.frames.frames : 0.0;
    state.counters["frame_max_ms"] = run.frames.largestMs;
    state.counters["stall_max_ms"] = double(run.stallMs);
    // When that stall ended, from the window's opening.
    state.counters["stall_end_ms"] = double(run.stallEndMs);
    state.counters["run_ms"] = run.runMs;
}

std::shared_ptr<cam::Operation> finishingOperation()
{
    auto op = std::make_shared<cam::Contour3DOperation>();
    op->name = "Finish";
    op->toolId = "bench-ball-3";
    op->topOfStock = 5.0;
    op->depth = 4.0;
    op->toolpath = bench::finishingProgram();
    return op;
}

// state.range(0): quality (0 Fast, 2 Ultra); range(1): speed data (5000 Max,
// 10 for 1x); range(2): time limit in s.
void BM_HeightFieldOnScreen(benchmark::State& state)
{
    CanvasWidget* shown = canvasWithTool(state, cam::ToolType::BallMill, "bench-ball-3", 3.0);
    if (!shown)
        return;
    CanvasWidget& canvas = *shown;
    const auto op = finishingOperation();
    const TopoDS_Shape blank = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(104, 104, 5)).Shape();
    const double before = statusMegabytes("VmRSS:");
    bench::resetPeak();
    Run run;
    double arrayMs = 0.0, redrawMs = 0.0, arrayMB = 0.0, gridMB = 0.0;
    for (auto _ : state) {
        run = simulate(op, blank, int(state.range(0)), true, int(state.range(1)), int(state.range(2)) * 1000);
    }
    // The array build and a redraw alone, on a grid of the run's size.
    canvas.onSimulationStarted({op});
    state.counters["peak_rss_MB"] = statusMegabytes("VmHWM:");
    state.counters["rss_before_MB"] = before;
    {
        // A fresh mesh of the last initialised size.
        auto* probe = new cam::SimulateDialog({op}, blank, {}, &canvas);
        int w = 0, h = 0;
        double minX = 0, minY = 0, maxX = 0, maxY = 0, baseZ = 0, topZ = 0;
        QObject::connect(probe, &cam::SimulateDialog::zmapInitialized,
                         [&](double a, double b, double c, double d, int e, int f, double g, double i) {
                             minX = a, minY = b, maxX = c, maxY = d, w = e, h = f, baseZ = g, topZ = i;
                         });
        probe->findChild<QComboBox*>("qualityCombo")->setCurrentIndex(int(state.range(0)));
        probe->findChild<QComboBox*>("engineCombo")->setCurrentIndex(1);
        QElapsedTimer wait;
        wait.start();
        while (w == 0 && wait.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        probe->close();
        delete probe;
        if (w > 0) {
            std::vector<float> grid(std::size_t(w) * std::size_t(h), float(topZ));
            for (std::size_t i = 0; i < grid.size(); i += 3)
                grid[i] = float(topZ - 0.5);
            QElapsedTimer clock;
            clock.start();
            Handle(Graphic3d_ArrayOfTriangles) array =
                cam::AIS_ZMapMesh::buildHeightFieldArray(grid, w, h, minX, minY, maxX, maxY, baseZ, topZ);
            arrayMs = clock.nsecsElapsed() / 1e6;
            if (!array.IsNull())
                arrayMB = (double(array->Attributes()->NbElements) * array->Attributes()->Stride
                           + double(array->EdgeNumber()) * 4.0) / kMB;
            gridMB = double(grid.size()) * sizeof(float) / kMB;
            canvas.onSimulationZMapInitialized(minX, minY, maxX, maxY, w, h, baseZ, topZ);
            canvas.onSimulationZMapUpdated(QVector<float>(grid.begin(), grid.end()));
            clock.restart();
            for (int i = 0; i < 5; ++i)
                canvas.getAISView()->Redraw();
            redrawMs = clock.nsecsElapsed() / 1e6 / 5.0;
            state.counters["grid_nodes"] = double(w) * h;
        }
    }
    canvas.onSimulationStopped();
    const double moves = double(op->toolpath.size());
    reportRun(state, run);
    state.counters["array_build_ms"] = arrayMs;
    state.counters["redraw_ms"] = redrawMs;
    // The parts of the peak: toolpath, the worker's clone with its move
    // index, grids in flight (worker, queued signal, canvas copy, mesh) and
    // the triangle array; the rest is the program and GL.
    state.counters["toolpath_MB"] = moves * sizeof(cam::ToolpathMove) / kMB;
    state.counters["worker_copies_MB"] = moves * (sizeof(cam::ToolpathMove) + 12.0) / kMB;
    state.counters["grids_MB"] = 4.0 * gridMB;
    state.counters["array_MB"] = arrayMB;
    cam::ToolLibrary::instance().clearActiveTools();
}

void BM_ContourStockOnScreen(benchmark::State& state)
{
    if (!canvasWithTool(state, cam::ToolType::EndMill, "bench-mill-10", 10.0))
        return;
    const auto pocket = bench::zigzagPocket();
    const TopoDS_Shape blank = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(100, 80, 20)).Shape();
    Run run;
    for (auto _ : state)
        run = simulate(pocket, blank, 1, false, 5000, 120000);
    reportRun(state, run);
    state.counters["triangles_per_frame"] = run.trianglesPerFrame;
    cam::ToolLibrary::instance().clearActiveTools();
}

void BM_QuickVerifyTrail(benchmark::State& state)
{
    CanvasWidget* shown = canvasWithTool(state, cam::ToolType::BallMill, "bench-ball-3", 3.0);
    if (!shown)
        return;
    CanvasWidget& canvas = *shown;
    const auto op = finishingOperation();
    double buildMs = 0.0, trailMB = 0.0, largestMs = 0.0, meanMs = 0.0;
    int positions = 0;
    const double before = statusMegabytes("VmRSS:");
    for (auto _ : state) {
        cam::BackplotDialog player({op}, &canvas);
        simulationhandoff::connectBackplotDisplay(&player, &canvas);
        player.findChild<QSlider*>("speedSlider")->setValue(100);
        canvas.onBackplotStarted({op});
        QElapsedTimer clock;
        clock.start();
        canvas.generateQuickVerifyData();
        buildMs = clock.nsecsElapsed() / 1e6;
        trailMB = statusMegabytes("VmRSS:") - before;
        // The cap notice is answered at once.
        const ui::Prompter::Handler previous = ui::Prompter::setHandler(
            [](const ui::Prompter::Request&) { return ui::Prompter::Answer{QMessageBox::Ok, {}, true}; });
        canvas.onQuickVerifyToggled(true);
        ui::Prompter::setHandler(previous);
        // Ticks at speed 100 (200 mm a tick) across the covered part of the
        // program, each drawn before the next.
        double total = 0.0;
        const int covered = canvas.quickVerifyTrail().lastCoveredMove;
        for (int k = 1; k < covered; k += 2000) {
            canvas.onBackplotPositionChanged(k, 0.5);
            clock.restart();
            QCoreApplication::processEvents();
            const double ms = clock.nsecsElapsed() / 1e6;
            largestMs = std::max(largestMs, ms);
            total += ms;
            ++positions;
        }
        meanMs = positions ? total / positions : 0.0;
        // The whole trail redrawn with nothing rebuilt.
        clock.restart();
        for (int i = 0; i < 3; ++i)
            canvas.getAISView()->Redraw();
        state.counters["trail_redraw_ms"] = clock.nsecsElapsed() / 1e6 / 3.0;
        state.counters["trail_points"] = double(canvas.quickVerifyTrail().points.size());
        state.counters["covered_moves"] = covered;
        state.counters["chunks"] = double(canvas.quickVerifyChunks().size());
        player.close();
    }
    state.counters["trail_build_ms"] = buildMs;
    state.counters["trail_rss_MB"] = trailMB;
    state.counters["position_max_ms"] = largestMs;
    state.counters["position_mean_ms"] = meanMs;
    state.counters["positions"] = positions;
    cam::ToolLibrary::instance().clearActiveTools();
}

} // namespace

BENCHMARK(BM_HeightFieldOnScreen)
    ->Args({0, 5000, 120})
    ->Args({2, 5000, 120})
    ->Args({2, 10, 20})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContourStockOnScreen)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickVerifyTrail)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
