// The planar machining tools' picks through fixed top views, offscreen: the
// machining boundary under the mouse in a drawing of many strokes, and a
// pocket click on a long closed outline inside a large drawing.
#include "bench/support/qtbenchmarkmain.h"
#include "cam/dialogs/wireframechainingdialog.h"
#include "cam/tools/machiningboundary.h"
#include "cam/tools/pockettool.h"
#include "canvas/canvaswidget.h"
#include "canvas/viewprojection.h"
#include "tests/cam/tools/topviewprojector.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>

#include <cmath>
#include <memory>

namespace {

constexpr double kPi = 3.14159265358979323846;

// A closed polygon of `outline` lines round the origin (radius `radius`),
// then short loose lines apart from it up to `total` entities.
std::vector<geom::Entity> outlineDrawing(int outline, int total, double radius)
{
    std::vector<geom::Entity> entities;
    entities.reserve(total);
    for (int i = 0; i < outline; ++i) {
        const double a = 2 * kPi * i / outline;
        const double b = 2 * kPi * (i + 1) / outline;
        entities.push_back(geom::Line(geom::Point(radius * std::cos(a), radius * std::sin(a), 0),
                                      geom::Point(radius * std::cos(b), radius * std::sin(b), 0)));
    }
    for (int k = 0; entities.size() < static_cast<std::size_t>(total); ++k) {
        // The loose lines start 1.5 radii out, so they clear the outline whatever its size. For
        // radius 100 the first starts at (150, -75), and k = 500 opens the next row at (150, -72).
        const double x = 1.5 * radius + 3.0 * (k % 500);
        const double y = -0.75 * radius + 3.0 * (k / 500);
        entities.push_back(geom::Line(geom::Point(x, y, 0), geom::Point(x + 1.5, y + 0.5, 0)));
    }
    return entities;
}

// 1 px per mm, origin at (300, 200): the whole call as a mouse move runs it.
void BM_PickMachiningBoundary(benchmark::State& state)
{
    const int total = static_cast<int>(state.range(0));
    CanvasWidget canvas;
    canvas.resize(600, 400);
    canvas.setViewProjection(std::make_unique<FixedProjection>(1.0, 600, 400));
    // A fifth of the drawing forms the outline: of 5,000 entities 1,000 are its lines and 4,000
    // are loose.
    canvas.getEntities() = outlineDrawing(total / 5, total, 100.0);
    // This pixel is the point (100, 0), the vertex where the first outline line starts and the
    // last one ends.
    const QPoint mouse(300 + 100, 200);
    std::size_t elements = 0;
    for (auto _ : state) {
        // Chain and message are new for each call, so nothing carries over from the previous pick;
        // constructing them counts towards the time.
        geom::GeometryChain chain;
        QString message;
        if (cam::pickMachiningBoundary(&canvas, mouse, chain, message))
            elements = chain.elements.size();
    }
    if (elements != static_cast<std::size_t>(total / 5))
        state.SkipWithError("the pick did not find the outline");
}
BENCHMARK(BM_PickMachiningBoundary)->Arg(5000)->Unit(benchmark::kMillisecond);

// Times mousePressEvent alone. Each click goes to a fresh tool, which is built, activated and torn
// down while the clock is paused.
void BM_PocketClickOnLongOutline(benchmark::State& state)
{
    const int outline = static_cast<int>(state.range(0));
    const int total = static_cast<int>(state.range(1));
    CanvasWidget canvas;
    canvas.getEntities() = outlineDrawing(outline, total, 1000.0);
    const geom::Line& first = std::get<geom::Line>(canvas.getEntities()[0]);
    const geom::Point at(first.start.x + 0.1 * (first.end.x - first.start.x),
                         first.start.y + 0.1 * (first.end.y - first.start.y), 0);
    // With 10,000 lines `at` is about (1000, 0.06), which gives pixel (1200, 200). The press
    // carries this pixel and the call passes `at`, so the two must describe the same spot.
    const QPoint pixel(static_cast<int>(std::lround(200 + at.x)), static_cast<int>(std::lround(200 - at.y)));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(pixel), QPointF(pixel), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    std::size_t elements = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto tool = std::make_unique<PocketTool>(&canvas);
        tool->picker().setProjector(std::make_unique<chaintest::TopViewProjector>());
        tool->onActivate();
        state.ResumeTiming();
        tool->mousePressEvent(at, &press);
        state.PauseTiming();
        // Read before deactivation and reset, while the tool still exists to hand out its
        // operation.
        elements = tool->operation()->chains.empty() ? 0 : tool->operation()->chains[0].elements.size();
        tool->onDeactivate();
        // Left to the end of the scope, the destructor would run after ResumeTiming and be counted
        // in the time.
        tool.reset();
        state.ResumeTiming();
    }
    if (elements != static_cast<std::size_t>(outline))
        state.SkipWithError("the click did not pick the whole outline");
}
BENCHMARK(BM_PocketClickOnLongOutline)->Args({10000, 50000})->Unit(benchmark::kMillisecond);

} // namespace

LUMORA_GUI_BENCHMARK_MAIN(QApplication)
