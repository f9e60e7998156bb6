// A zig-zag ball finish over a wavy B-spline face with the solid under it as
// the part, the ball-gouge check included.
#include "cam/generation3d/flowlinegenerator.h"

#include <benchmark/benchmark.h>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <GeomAPI_PointsToBSplineSurface.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Message.hxx>
#include <Message_PrinterOStream.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gp_Vec.hxx>

#include <cmath>
#include <cstdio>

namespace {

// 100 x 100 mm with about 10 mm of relief.
TopoDS_Face wavyFace()
{
    // 21 points at 5 mm spacing span (21 - 1) * 5 = 100 mm each way; changing n changes the face's
    // size, not its density.
    const int n = 21;
    TColgp_Array2OfPnt poles(1, n, 1, n);
    for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= n; ++j) {
            const double x = (i - 1) * 5.0;
            const double y = (j - 1) * 5.0;
            // OCCT arrays start at 1 here, hence the i - 1. Heights stay within 0 to 10: at x =
            // 25, y = 0 the sine is nearly 1, so z is about 10.
            poles.SetValue(i, j, gp_Pnt(x, y, 5.0 + 5.0 * std::sin(x / 16.0) * std::cos(y / 21.0)));
        }
    }
    // The grid holds points that the surface is fitted to, not its control points.
    Handle(Geom_BSplineSurface) surface = GeomAPI_PointsToBSplineSurface(poles).Surface();
    return BRepBuilderAPI_MakeFace(surface, 1e-7).Face();
}

void BM_FlowlineWavyFace(benchmark::State& state)
{
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    const TopoDS_Face face = wavyFace();
    // Sweeping the face 20 mm down makes it the solid's upper boundary, so the surface being cut
    // and the part checked for gouges coincide.
    const TopoDS_Shape part = BRepPrimAPI_MakePrism(face, gp_Vec(0, 0, -20)).Shape();
    auto tool = std::make_shared<cam::BallMill>();
    tool->diameter = 6.0;
    tool->overallLength = 60.0;
    for (auto _ : state) {
        // A fresh operation per iteration, so no toolpath or error message carries over from an
        // earlier one.
        auto op = std::make_shared<cam::FlowlineOperation>();
        op->selectedFaces = {face};
        op->partShape = part;
        op->stepDown = 0.5;
        op->chordTolerance = 0.01;
        op->cuttingStyle = 1;
        cam::FlowlineGenerator::generate(op, tool);
        if (!op->errorMessage.empty())
            state.SkipWithError(op->errorMessage.c_str());
        // Read right after generate(), since these figures describe the latest engine run.
        const auto stats = cam::flowline::lastEngineStats();
        state.counters["samples"] = static_cast<double>(stats.samples);
        state.counters["strokes"] = static_cast<double>(stats.strokes);
        state.counters["moves"] = static_cast<double>(op->toolpath.size());
        state.counters["gouge_s"] = stats.gougeCheckSeconds;
    }
}
BENCHMARK(BM_FlowlineWavyFace)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
