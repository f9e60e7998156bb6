// Pointer and editing paths of the canvas on large drawings: one pointer move
// with snapping, a select-tool hover pass, adding entities and taking an undo
// snapshot. Run under Xvfb with QT_QPA_PLATFORM=xcb for the view cases;
// elsewhere they run against a fixed projection without a view.
#include "canvas/canvaswidget.h"
#include "document/levelsmanager.h"
#include "tools/sketch/selecttool.h"
#include "tools/sketch/sketchtools.h"
#include "bench/support/benchcanvas.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QUndoStack>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRep_Builder.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>

#include <memory>

namespace {

// Null until main passes it to the shared runner. The cases dereference it unchecked, so it has to
// be set before the first one starts.
CanvasWidget* gCanvas = nullptr;

const geom::Point kZ(0, 0, 1);
const geom::Point kX(1, 0, 0);

// 20,000 lines, arcs and circles on a grid.
std::vector<geom::Entity> drawing(int count, bool circlesOnly = false)
{
    std::vector<geom::Entity> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        // 200 shapes to a row, 5 apart: index 401 lands in column 1 of row 2, at (5, 10), and is a
        // circle since 401 % 3 is 2. No shape reaches more than 4 from its cell's corner, so
        // neighbours do not touch.
        const double cx = (i % 200) * 5.0;
        const double cy = (i / 200) * 5.0;
        switch (circlesOnly ? 2 : i % 3) {
        case 0:
            list.push_back(geom::Line(geom::Point(cx, cy, 0), geom::Point(cx + 4, cy + 1, 0)));
            break;
        case 1:
            list.push_back(geom::Arc(geom::Point(cx + 2, cy + 2, 0), 2, 0.3, 2.5, true, kZ, kX));
            break;
        default:
            list.push_back(geom::Circle(geom::Point(cx + 2, cy + 2, 0), 1.5, kZ, kX));
            break;
        }
    }
    return list;
}

// One body made of 20,000 straight edges above the drawing.
ImportedSolidBody edgeBody()
{
    TopoDS_Compound compound;
    BRep_Builder builder;
    builder.MakeCompound(compound);
    for (int i = 0; i < 20000; ++i) {
        const double x = (i % 200) * 5.0;
        const double y = (i / 200) * 5.0;
        // The edges lie at Z 10, 3 long with a gap of 2. They are bare edges in a compound, with
        // no faces.
        builder.Add(compound, BRepBuilderAPI_MakeEdge(gp_Pnt(x, y, 10), gp_Pnt(x + 3, y, 10)).Edge());
    }
    ImportedSolidBody body;
    body.shape = compound;
    body.name = "Edges";
    return body;
}

// Brings the canvas to a known state. The body is put in before the snap entities are rebuilt,
// since those come from the solids, and the undo stack is emptied so that snapshots of earlier
// cases do not stay in memory.
void reset(std::vector<geom::Entity> entities, bool withBody)
{
    gCanvas->getImportedSolids().clear();
    if (withBody)
        gCanvas->getImportedSolids().push_back(edgeBody());
    gCanvas->getEntities() = std::move(entities);
    gCanvas->getDocument()->getUndoStack()->clear();
    gCanvas->rebuildSolidSnapEntities();
    gCanvas->triggerUpdate();
}

void BM_PointerMoveWithSnapping(benchmark::State& state)
{
    reset(drawing(20000), true);
    state.counters["snap points"] = static_cast<double>(gCanvas->solidSnapEntities().size());
    int step = 0;
    for (auto _ : state) {
        // The x position cycles through 300 to 306, so no event repeats the position before it.
        // sendEvent returns after the handlers have run, which puts their work inside the
        // measurement.
        const QPointF at(300 + (++step % 7), 300);
        QMouseEvent move(QEvent::MouseMove, at, gCanvas->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(gCanvas, &move);
    }
}

void BM_SelectToolHoverOverCircles(benchmark::State& state)
{
    reset(drawing(20000, true), false);
    SelectTool tool(gCanvas);
    // Far from every circle: the pass measures all of them.
    const QPointF at(5, 5);
    QMouseEvent move(QEvent::MouseMove, at, gCanvas->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    for (auto _ : state)
        tool.mouseMoveEvent(geom::Point(-1000, -1000, 0), &move);
}

void BM_AddEntitiesOneByOne(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh drawing for each iteration; otherwise the second one would start from 11,000
        // entities instead of 10,000.
        reset(drawing(10000), false);
        state.ResumeTiming();
        for (int i = 0; i < 1000; ++i)
            gCanvas->addEntity(geom::Line(geom::Point(i, -5, 0), geom::Point(i + 0.5, -5, 0)));
        // One refresh for the 1,000 additions, counted in the time.
        gCanvas->triggerUpdate();
    }
}

void BM_AddEntitiesInOneBatch(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        reset(drawing(10000), false);
        // The same 1,000 lines as in the one-by-one case, but built while the clock is paused, so
        // the handover alone is timed.
        std::vector<geom::Entity> lines;
        for (int i = 0; i < 1000; ++i)
            lines.push_back(geom::Line(geom::Point(i, -5, 0), geom::Point(i + 0.5, -5, 0)));
        state.ResumeTiming();
        gCanvas->addModelEntities(std::move(lines));
    }
}

void BM_PushUndoState(benchmark::State& state)
{
    reset(drawing(50000), false);
    for (auto _ : state)
        gCanvas->pushUndoState();
    // Drops the snapshots this loop piled up, one of a 50,000-entity drawing per iteration.
    gCanvas->getDocument()->getUndoStack()->clear();
}

} // namespace

BENCHMARK(BM_PointerMoveWithSnapping)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectToolHoverOverCircles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddEntitiesOneByOne)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AddEntitiesInOneBatch)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PushUndoState)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return bench::runCanvasBenchmarks(argc, argv, gCanvas, drawing(20000), [] { registerSketchTools(); });
}
