// Chain picking through a fixed top view (1 px = 1 mm, y flipped): one
// Chain-mode click on a long closed outline inside a large drawing, and the
// highlight of an operation's chains of splines, offscreen.
#include "bench/support/qtbenchmarkmain.h"
#include "cam/dialogs/wireframechainingdialog.h"
#include "cam/model/operations.h"
#include "cam/tools/chainpicking.h"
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

using chaintest::TopViewProjector;

// The generic visitor compiles only if every alternative of geom::Entity has a `selected` member,
// so an entity type added without one breaks the build here.
void setSelected(geom::Entity& entity, bool selected)
{
    std::visit([selected](auto& e) { e.selected = selected; }, entity);
}

// A closed polygon of `outline` lines round the origin (radius 1000 mm),
// then loose lines and circles well apart from it and from each other up to
// `total` entities.
std::vector<geom::Entity> outlineDrawing(int outline, int total)
{
    std::vector<geom::Entity> entities;
    entities.reserve(total);
    const double r = 1000.0;
    for (int i = 0; i < outline; ++i) {
        // Line i + 1 starts at the angle where line i ends, from the same expression, so these
        // joints match exactly. The last line ends at 2 pi instead of 0 and meets the first only
        // to rounding, far below 1e-9 mm.
        const double a = 2 * kPi * i / outline;
        const double b = 2 * kPi * (i + 1) / outline;
        entities.push_back(geom::Line(geom::Point(r * std::cos(a), r * std::sin(a), 0),
                                      geom::Point(r * std::cos(b), r * std::sin(b), 0)));
    }
    for (int k = 0; entities.size() < static_cast<std::size_t>(total); ++k) {
        // 500 entities to a row, 3 mm apart: k = 499 lands at x 2997 and k = 500 is back at x
        // 1500, one row up. Lines reach 1.5 mm to the right and circles 0.8 mm round their centre,
        // which leaves at least 0.7 mm between neighbours.
        const double x = 1500.0 + 3.0 * (k % 500);
        const double y = -750.0 + 3.0 * (k / 500);
        if (k % 4 == 3)
            entities.push_back(geom::Circle(geom::Point(x, y, 0), 0.8, geom::Point(0, 0, 1), geom::Point(1, 0, 0)));
        else
            entities.push_back(geom::Line(geom::Point(x, y, 0), geom::Point(x + 1.5, y + 0.5, 0)));
    }
    return entities;
}

// Times the click alone: the operation and the selection flags are renewed while the clock is
// paused, so no click finds the marks of the one before.
void BM_ChainClickOnLongOutline(benchmark::State& state)
{
    const int outline = static_cast<int>(state.range(0));
    const int total = static_cast<int>(state.range(1));
    CanvasWidget canvas;
    canvas.getEntities() = outlineDrawing(outline, total);
    cam::WireframeChainingDialog chaining(&canvas);
    chaining.show();
    cam::ChainPicker picker(&canvas);
    picker.setProjector(std::make_unique<TopViewProjector>());
    picker.setDialogs(&chaining, nullptr);

    // On the first outline line, nearer its start.
    const geom::Line& first = std::get<geom::Line>(canvas.getEntities()[0]);
    const geom::Point at(first.start.x + 0.1 * (first.end.x - first.start.x),
                         first.start.y + 0.1 * (first.end.y - first.start.y), 0);
    // The origin sits at pixel (200, 200). With 10,000 lines the first is about 0.63 mm long, `at`
    // is about (1000, 0.06) and the pixel comes out as (1200, 200), less than a pixel off the
    // line.
    const QPoint pixel(static_cast<int>(std::lround(200 + at.x)), static_cast<int>(std::lround(200 - at.y)));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(pixel), QPointF(pixel), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    std::size_t elements = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto op = std::make_shared<cam::ContourOperation>();
        picker.setOperation(op);
        for (geom::Entity& e : canvas.getEntities())
            setSelected(e, false);
        state.ResumeTiming();
        picker.mousePress(at, &press);
        elements = op->chains.empty() ? 0 : op->chains[0].elements.size();
    }
    // Checks the last click only. A time for a partly picked outline would not be comparable, so
    // the run reports an error instead.
    if (elements != static_cast<std::size_t>(outline))
        state.SkipWithError("the click did not pick the whole outline");
    state.counters["elements"] = static_cast<double>(elements);
}
BENCHMARK(BM_ChainClickOnLongOutline)->Args({10000, 50000})->Unit(benchmark::kMillisecond);

// `splines` cubic splines head to tail in rows of `perChain`, the drawing
// and the operation's chains holding the same splines.
void BM_HighlightSplineChains(benchmark::State& state)
{
    const int splines = static_cast<int>(state.range(0));
    const int perChain = static_cast<int>(state.range(1));
    CanvasWidget canvas;
    auto op = std::make_shared<cam::ContourOperation>();
    std::vector<geom::Entity>& entities = canvas.getEntities();
    for (int i = 0; i < splines; ++i) {
        const int row = i / perChain;
        // Each spline ends at x + 10, where the next in its row starts. With 500 to a chain, i =
        // 499 ends at x 5000 and i = 500 opens the next row at (0, 100).
        const double x = 10.0 * (i % perChain);
        const double y = 100.0 * row;
        geom::Spline s;
        // The first and the last control leg both run along (3, 4), so neighbours join without a
        // kink.
        s.controlPoints = {geom::Point(x, y, 0), geom::Point(x + 3, y + 4, 0), geom::Point(x + 7, y - 4, 0),
                           geom::Point(x + 10, y, 0)};
        // Two knots of multiplicity 4 clamp the cubic to its end control points: 8 knot values for
        // 4 points of degree 3, a single span.
        s.knots = {0.0, 1.0};
        s.multiplicities = {4, 4};
        entities.push_back(s);
        // Holds for i = 0, so back() below never meets an empty list.
        if (i % perChain == 0)
            op->chains.emplace_back();
        op->chains.back().elements.push_back(geom::ChainElement{s, false});
        op->geometry.push_back(s);
    }
    cam::ChainPicker picker(&canvas);
    picker.setProjector(std::make_unique<TopViewProjector>());
    picker.setOperation(op);
    std::size_t marked = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Flags left from the previous pass would satisfy the check after the loop even if this
        // call marked nothing.
        for (geom::Entity& e : entities)
            setSelected(e, false);
        state.ResumeTiming();
        picker.highlightOperationGeometry();
        state.PauseTiming();
        marked = 0;
        for (const geom::Entity& e : entities)
            marked += std::get<geom::Spline>(e).selected ? 1 : 0;
        state.ResumeTiming();
    }
    if (marked != static_cast<std::size_t>(splines))
        state.SkipWithError("not every spline was highlighted");
}
BENCHMARK(BM_HighlightSplineChains)->Args({2000, 500})->Unit(benchmark::kMillisecond);

// A window round `count` short separate lines, as over a block of
// engraving text, added to an empty operation.
void BM_WindowOverStrokes(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    CanvasWidget canvas;
    for (int k = 0; k < count; ++k) {
        // With 4,000 strokes the block spans x -150 to 148.5 and y -150 to -32.5. That is pixels
        // 50 to 348.5 across and 232.5 to 350 down, well inside the window dragged below.
        const double x = -150.0 + 3.0 * (k % 100);
        const double y = -150.0 + 3.0 * (k / 100);
        canvas.getEntities().push_back(geom::Line(geom::Point(x, y, 0), geom::Point(x + 1.5, y + 0.5, 0)));
    }
    cam::WireframeChainingDialog chaining(&canvas);
    chaining.show();
    cam::ChainPicker picker(&canvas);
    picker.setProjector(std::make_unique<TopViewProjector>());
    picker.setDialogs(&chaining, nullptr);
    std::size_t chains = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto op = std::make_shared<cam::ContourOperation>();
        picker.setOperation(op);
        state.ResumeTiming();
        picker.handleWindowSelection(QPoint(0, 0), QPoint(399, 399), false);
        chains = op->chains.size();
    }
    if (chains != static_cast<std::size_t>(count))
        state.SkipWithError("the window did not take every stroke");
}
// Between the two sizes a linear cost grows about four times, a quadratic one about sixteen times.
BENCHMARK(BM_WindowOverStrokes)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

} // namespace

LUMORA_GUI_BENCHMARK_MAIN(QApplication)
