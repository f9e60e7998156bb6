// The drill and thread tools' hole scan over a plate with thousands of
// vertical holes, and the hole manager's refill after Select All, offscreen
// through a fixed top projection.
#include "bench/support/qtbenchmarkmain.h"
#include "cam/dialogs/drillholeselectiondialog.h"
#include "cam/tools/holepicking.h"
#include "canvas/canvaswidget.h"
#include "canvas/viewprojection.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <TopoDS.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>

namespace {

// A plate 15 mm thick, top at Z 0, with rows of `perRow` Ø6.8 through holes
// 10 mm apart: the face with its hole wires swept down, so that building it
// takes no boolean.
TopoDS_Shape holedPlate(int holes, int perRow)
{
    const int rows = (holes + perRow - 1) / perRow;
    const double width = 10.0 * perRow;
    const double depth = 10.0 * rows;
    BRepBuilderAPI_MakePolygon outline(gp_Pnt(0, 0, 0), gp_Pnt(width, 0, 0), gp_Pnt(width, depth, 0),
                                       gp_Pnt(0, depth, 0), true);
    BRepBuilderAPI_MakeFace face(gp_Pln(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), outline.Wire());
    for (int i = 0; i < holes; ++i) {
        const gp_Pnt centre(5.0 + 10.0 * (i % perRow), 5.0 + 10.0 * (i / perRow), 0);
        // Clockwise seen from above: an inner boundary.
        const gp_Circ rim(gp_Ax2(centre, gp_Dir(0, 0, -1)), 3.4);
        face.Add(BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(rim).Edge()).Wire());
    }
    return BRepPrimAPI_MakePrism(face.Face(), gp_Vec(0, 0, -15)).Shape();
}

void BM_ScanHolesOfAPlate(benchmark::State& state)
{
    const int holes = static_cast<int>(state.range(0));
    CanvasWidget canvas;
    canvas.resize(600, 400);
    canvas.setViewProjection(std::make_unique<FixedProjection>(0.5, 600, 400));
    ImportedSolidBody body;
    body.shape = holedPlate(holes, 100);
    canvas.getImportedSolids().push_back(body);
    std::size_t found = 0;
    for (auto _ : state)
        found = cam::scanAllHoles(canvas, nullptr).size();
    if (found != static_cast<std::size_t>(holes))
        state.SkipWithError("the scan did not find every hole once");
    state.counters["holes"] = static_cast<double>(found);
}
BENCHMARK(BM_ScanHolesOfAPlate)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_HoleManagerSelectAll(benchmark::State& state)
{
    const int holes = static_cast<int>(state.range(0));
    std::vector<cam::HoleCandidate> candidates(static_cast<std::size_t>(holes));
    for (int i = 0; i < holes; ++i) {
        cam::HoleCandidate& c = candidates[static_cast<std::size_t>(i)];
        c.center = geom::Point(5.0 + 10.0 * (i % 100), 5.0 + 10.0 * (i / 100), 0);
        c.diameter = 6.8;
        c.bottomZ = -15;
        c.orderIndex = i;
    }
    cam::DrillHoleSelectionDialog dialog(nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        dialog.setAllCandidates(candidates);
        state.ResumeTiming();
        dialog.onSelectAllClicked();
    }
    if (dialog.getSelectedHolePoints().size() != static_cast<std::size_t>(holes))
        state.SkipWithError("Select All missed holes");
}
BENCHMARK(BM_HoleManagerSelectAll)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace

LUMORA_GUI_BENCHMARK_MAIN(QApplication)
