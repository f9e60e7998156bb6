// One drawing-bounds release of the stock pick tool over a window that
// encloses a 20,000-entity drawing (lines, arcs, circles and splines) in a
// real view: every sample of every entity is projected. Run under xvfb-run
// with QT_QPA_PLATFORM=xcb; offscreen a fixed projection stands in.
#include <QApplication>
#include <QMouseEvent>

#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/support/benchcanvas.h"
#include "bench/support/qtbenchmarkmain.h"
#include "cam/panels/stockselectiontool.h"
#include "canvas/canvaswidget.h"

namespace {

// Lays out 5000 cells of four entities, 100 to a row and 4 apart. Cell 250, for example, starts at
// x = 50 * 4 = 200 and y = 2 * 4 = 8; the row comes from the integer division.
std::vector<geom::Entity> drawing()
{
    std::vector<geom::Entity> entities;
    const geom::Point up(0, 0, 1);
    const geom::Point x(1, 0, 0);
    for (int i = 0; i < 5000; ++i) {
        const double ox = (i % 100) * 4.0;
        const double oy = (i / 100) * 4.0;
        geom::Line line(geom::Point(ox, oy, 0), geom::Point(ox + 3, oy + 1, 0));
        entities.emplace_back(line);
        entities.emplace_back(geom::Circle(geom::Point(ox + 1.5, oy + 2, 0), 0.8, up, x));
        entities.emplace_back(geom::Arc(geom::Point(ox + 2, oy + 2, 0), 1.0, 0.0, M_PI, true, up, x));
        geom::Spline spline;
        spline.controlPoints = {geom::Point(ox, oy + 3, 0), geom::Point(ox + 1, oy + 3.8, 0),
                                geom::Point(ox + 2, oy + 3.2, 0), geom::Point(ox + 3, oy + 3.9, 0)};
        // A clamped cubic: the multiplicities add up to 8, which is four control points plus
        // degree 3 plus one. Equal weights keep it non-rational.
        spline.knots = {0.0, 1.0};
        spline.multiplicities = {4, 4};
        spline.weights = {1, 1, 1, 1};
        entities.emplace_back(spline);
    }
    return entities;
}

void BM_DrawingBoundsRelease(benchmark::State& state)
{
    CanvasWidget canvas;
    bench::showBenchCanvas(canvas);
    // The entities go in before the visuals are synced from them, and pending events are handled
    // before the loop so that they do not fall into the first timed release.
    canvas.getEntities() = drawing();
    canvas.syncVisualsFromDocument();
    canvas.setCameraView(0);
    QCoreApplication::processEvents();

    cam::StockSelectionTool tool(&canvas, cam::StockSelectionTool::DrawingBounds);
    int results = 0;
    QObject::connect(&tool, &cam::StockSelectionTool::drawingBoundsSelected, [&] { ++results; });
    // The drag runs from the first pixel to the last, so the window covers the whole widget.
    const QPointF start(0, 0);
    const QPointF end(canvas.width() - 1, canvas.height() - 1);
    for (auto _ : state) {
        // A press and a release make one full pick. The release lists no held buttons because the
        // left one is already up by then.
        QMouseEvent press(QEvent::MouseButtonPress, start, start, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        tool.mousePressEvent(geom::Point(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, end, end, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        tool.mouseReleaseEvent(geom::Point(), &release);
    }
    // The count is never reset within a call, so this is the total over its iterations, not the
    // number per release.
    state.counters["enclosed_results"] = results;
    state.counters["entities"] = double(canvas.getEntities().size());
}
BENCHMARK(BM_DrawingBoundsRelease)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

LUMORA_GUI_BENCHMARK_MAIN(QApplication)
