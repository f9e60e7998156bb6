// GUI-thread costs of the toolpath manager: starting a run (clones, cutter
// copies, records) and committing one result for a 500,000-move project; the
// longest stall of a 5 ms GUI timer while a run of 20 contours, 10 pockets
// and 10 drills generates on the worker, against the same work on the GUI
// thread; and one list refresh of 30 contours of 300 elements on a
// 20,000-line drawing.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "bench/support/qtbenchmarkmain.h"
#include "cam/generation2d/contourgenerator.h"
#include "cam/generation2d/drillgenerator.h"
#include "cam/generation2d/pocketgenerator.h"
#include "cam/model/toollibrary.h"
#include "cam/panels/toolpathcanvas.h"
#include "cam/panels/toolpathmanagerwidget.h"
#include "cam/panels/toolpathworker.h"
#include "canvas/canvaswidget.h"

namespace {

using Ops = std::vector<std::shared_ptr<cam::Operation>>;

// Operations refer to their cutter by these ids, so the tools must be in the library before a run
// looks them up.
const QString kMill = QStringLiteral("bench-mill");
const QString kDrill = QStringLiteral("bench-drill");

// The library is shared by the whole process and the benchmark functions can be entered several
// times, so the flag keeps the two tools from being added again.
void installTools()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    auto mill = std::make_shared<cam::EndMill>();
    mill->id = kMill;
    mill->diameter = 6.0;
    cam::ToolLibrary::instance().addTool(mill);
    auto drill = std::make_shared<cam::Drill>();
    drill->id = kDrill;
    drill->diameter = 5.0;
    cam::ToolLibrary::instance().addTool(drill);
}

geom::ChainElement line(double x0, double y0, double x1, double y1)
{
    return {geom::Line(geom::Point(x0, y0, 0), geom::Point(x1, y1, 0)), false};
}

// An open zig-zag chain of `segments` lines starting at (x0, y0).
geom::GeometryChain zigzag(double x0, double y0, int segments)
{
    // Even segments go up and odd ones down, and each starts where the last ended: from (0, 0) the
    // first goes to (1, 1) and the second to (2, 0).
    geom::GeometryChain chain;
    for (int i = 0; i < segments; ++i)
        chain.elements.push_back(line(x0 + i, y0 + (i % 2), x0 + i + 1, y0 + ((i + 1) % 2)));
    return chain;
}

// With x0 < x1 and y0 < y1 the sides run counter-clockwise, and the last ends at the first one's
// start. The closed flag is set by hand, so that order must be kept for it to be true.
geom::GeometryChain box(double x0, double y0, double x1, double y1)
{
    geom::GeometryChain c;
    c.elements = {line(x0, y0, x1, y0), line(x1, y0, x1, y1), line(x1, y1, x0, y1), line(x0, y1, x0, y0)};
    c.isClosed = true;
    return c;
}

std::shared_ptr<cam::ContourOperation> contour(const geom::GeometryChain& chain)
{
    auto op = std::make_shared<cam::ContourOperation>();
    op->chains = {chain};
    op->compensation = 0;
    op->useLeadInOut = false;
    op->depth = -1.0;
    op->toolId = kMill;
    return op;
}

// Each pocket is a 150 x 100 outline with a 30 x 30 and a 40 x 40 box inside it. Pockets start 200
// apart, which leaves a gap of 50 between them. The drills have 50 holes each, 500 in all. The
// toolpaths are left for the caller to generate.
Ops mixedRun()
{
    Ops ops;
    for (int i = 0; i < 20; ++i)
        ops.push_back(contour(zigzag(0, 10.0 * i, 200)));
    for (int i = 0; i < 10; ++i) {
        auto pocket = std::make_shared<cam::PocketOperation>();
        const double x = 200.0 * i;
        pocket->chains = {box(x, 0, x + 150, 100), box(x + 20, 20, x + 50, 50), box(x + 90, 40, x + 130, 80)};
        pocket->depth = -6.0;
        pocket->useDepthCuts = true;
        pocket->toolId = kMill;
        ops.push_back(pocket);
    }
    for (int i = 0; i < 10; ++i) {
        auto drill = std::make_shared<cam::DrillOperation>();
        for (int h = 0; h < 50; ++h)
            drill->holePoints.push_back(geom::Point(10.0 * h, 20.0 * i, 0));
        drill->toolId = kDrill;
        ops.push_back(drill);
    }
    return ops;
}

// Ten operations of 50,000 moves each.
Ops bigProject()
{
    Ops ops;
    for (int i = 0; i < 10; ++i) {
        // The chain is kept to ten lines and the moves are written directly, without a generator,
        // so the moves make up nearly all of the data. Along one operation X grows from 0 to
        // 499.99.
        auto op = contour(zigzag(0, i, 10));
        op->toolpath.resize(50000);
        for (std::size_t m = 0; m < op->toolpath.size(); ++m)
            op->toolpath[m].position = cam::MovePoint(m * 0.01, i, -1);
        ops.push_back(op);
    }
    return ops;
}

// The worker is never started: a pass covers building it, handing over the history and destroying
// it.
void BM_StartRun500kMoves(benchmark::State& state)
{
    installTools();
    const Ops ops = bigProject();
    for (auto _ : state) {
        cam::ToolpathWorker worker(ops, cam::Stock(), {});
        worker.setOperationHistory(ops);
        benchmark::DoNotOptimize(&worker);
    }
}

// The same steps as the 500,000-move case, but no toolpath has been generated yet, so the cost
// comes from the operations and their chains.
void BM_StartMixedRun(benchmark::State& state)
{
    installTools();
    const Ops ops = mixedRun();
    for (auto _ : state) {
        cam::ToolpathWorker worker(ops, cam::Stock(), {});
        worker.setOperationHistory(ops);
        benchmark::DoNotOptimize(&worker);
    }
}

void BM_CommitOne50kMoveResult(benchmark::State& state)
{
    installTools();
    const Ops ops = bigProject();
    cam::ToolpathWorker worker(ops, cam::Stock(), {});
    const auto result = ops[0]->clone();
    // Commit only matches the worker's own clones; reach one through a run.
    std::shared_ptr<cam::Operation> clone;
    // The direct connection runs the lambda in the thread that emits the signal. A queued call
    // would need this thread's event loop, which does not turn during wait(). The null check keeps
    // the first clone that arrives.
    QObject::connect(
        &worker, &cam::ToolpathWorker::operationFinished, &worker,
        [&clone](std::shared_ptr<cam::Operation> op, bool, const QString&) {
            if (!clone)
                clone = op;
        },
        Qt::DirectConnection);
    worker.start();
    // The run has to be over before the clone is read and changed on this thread.
    worker.wait();
    // The short path from the run is replaced by the 50,000-move one, so the commits below handle
    // a result of full size.
    clone->toolpath = ops[0]->toolpath;
    for (auto _ : state) {
        benchmark::DoNotOptimize(worker.commit(ops, clone, true, QString()));
    }
    state.counters["moves"] = static_cast<double>(ops[0]->toolpath.size());
}

// The longest gap between ticks of a 5 ms timer while `work` runs.
template <class Work>
double longestStall(Work&& work)
{
    // A tick can arrive only when this thread handles events, so the gap between two ticks shows
    // how long the thread was busy. Ticks at 5, 10 and 180 ms, for example, give a stall of 170.
    // An idle thread still shows about 5, the timer's own period.
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 worst = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        worst = std::max(worst, now - last);
        last = now;
    });
    timer.start(5);
    // Restarts the measurement right before the work, so the setup above is not counted.
    last = clock.elapsed();
    work();
    // If the work never returned to an event loop, the overdue tick is delivered here and records
    // the whole gap. The line after it covers the time since the last tick.
    QCoreApplication::processEvents();
    worst = std::max(worst, clock.elapsed() - last);
    return static_cast<double>(worst);
}

void BM_GuiStallDuringWorkerRun(benchmark::State& state)
{
    installTools();
    double stall = 0.0;
    for (auto _ : state) {
        const Ops ops = mixedRun();
        stall = longestStall([&] {
            cam::ToolpathWorker worker(ops, cam::Stock(), {});
            QEventLoop loop;
            // With the loop as context object, a signal from the worker thread is queued to this
            // one. The commits therefore run on the GUI thread and count towards its stall. Both
            // connections are made before start() so that no signal is missed.
            QObject::connect(&worker, &cam::ToolpathWorker::operationFinished, &loop,
                             [&](std::shared_ptr<cam::Operation> op, bool ok, const QString& message) {
                                 worker.commit(ops, op, ok, message);
                             });
            QObject::connect(&worker, &cam::ToolpathWorker::allFinished, &loop, &QEventLoop::quit);
            worker.start();
            // Delivers the timer ticks as well as the results until the worker reports that all is
            // finished.
            loop.exec();
        });
    }
    // Holds the stall of the last iteration, not the worst or the mean of them.
    state.counters["stall_ms"] = stall;
}

void BM_GuiStallSameWorkOnGuiThread(benchmark::State& state)
{
    installTools();
    double stall = 0.0;
    auto mill = cam::ToolLibrary::instance().getTool(kMill);
    auto drill = cam::ToolLibrary::instance().getTool(kDrill);
    for (auto _ : state) {
        // Generating writes into the operations, so each iteration begins with new ones.
        const Ops ops = mixedRun();
        stall = longestStall([&] {
            // No events are handled between operations, so the stall spans the entire run. The
            // casts choose the generator by the operation's type; contours and pockets share the
            // mill.
            for (const auto& op : ops) {
                if (auto c = std::dynamic_pointer_cast<cam::ContourOperation>(op))
                    cam::ContourGenerator::generate(c, mill);
                else if (auto p = std::dynamic_pointer_cast<cam::PocketOperation>(op))
                    cam::PocketGenerator::generate(p, mill);
                else if (auto d = std::dynamic_pointer_cast<cam::DrillOperation>(op))
                    cam::DrillGenerator::generate(d, drill);
            }
        });
    }
    state.counters["stall_ms"] = stall;
}

void BM_UpdateList30Contours20kLines(benchmark::State& state)
{
    installTools();
    CanvasWidget canvas;
    auto& entities = canvas.getEntities();
    // These lines lie at Y 1000 and above, clear of the contours, which reach no higher than Y 59.
    for (int i = 0; i < 20000; ++i)
        entities.push_back(geom::Line(geom::Point(i, 1000, 0), geom::Point(i + 1, 1001, 0)));
    Ops ops;
    for (int i = 0; i < 30; ++i) {
        geom::GeometryChain chain = zigzag(0, 2.0 * i, 300);
        // The contour elements are put into the drawing too, so the chains have counterparts
        // there. That adds 30 * 300 = 9000 entities to the 20,000 lines.
        for (const auto& element : chain.elements)
            entities.push_back(element.entity);
        ops.push_back(contour(chain));
    }
    canvas.getCamOperations() = ops;
    cam::ToolpathManagerWidget panel;
    // The panel gets its canvas before the loop, so the loop times nothing but the refreshes.
    panel.setCanvasWidget(&canvas);
    for (auto _ : state)
        panel.updateList();
}

} // namespace

BENCHMARK(BM_StartRun500kMoves)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartMixedRun)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommitOne50kMoveResult)->Unit(benchmark::kMillisecond);
// Both stall cases run the same fixed number of iterations over the same mix, so their stall_ms
// values can be compared directly.
BENCHMARK(BM_GuiStallDuringWorkerRun)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GuiStallSameWorkOnGuiThread)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UpdateList30Contours20kLines)->Unit(benchmark::kMillisecond);

LUMORA_GUI_BENCHMARK_MAIN(QApplication)
