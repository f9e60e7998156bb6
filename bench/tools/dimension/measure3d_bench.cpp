// The measuring tool's work per completed pair on two B-spline faces of a
// lofted solid: one minimum-distance computation feeds both the line and the
// panel text.
#include <benchmark/benchmark.h>

#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>

#include <vector>

namespace {

std::vector<TopoDS_Face> loftedFaces()
{
    BRepOffsetAPI_ThruSections loft(true, false);
    const double radii[] = {10, 14, 9, 12};
    // Square sections of changing size: the smoothed loft makes each side a
    // B-spline face.
    for (int i = 0; i < 4; ++i) {
        const double r = radii[i], z = 10.0 * i;
        loft.AddWire(BRepBuilderAPI_MakePolygon(gp_Pnt(-r, -r, z), gp_Pnt(r, -r, z), gp_Pnt(r, r, z),
                                                gp_Pnt(-r, r, z), true)
                         .Wire());
    }
    loft.Build();
    std::vector<TopoDS_Face> faces;
    for (TopExp_Explorer it(loft.Shape(), TopAbs_FACE); it.More(); it.Next())
        faces.push_back(TopoDS::Face(it.Current()));
    return faces;
}

void BM_MeasurePairOfBSplineFaces(benchmark::State& state)
{
    const auto faces = loftedFaces();
    // Two opposite sides, picked one after the other.
    const TopoDS_Face& first = faces.at(0);
    const TopoDS_Face& second = faces.at(2);
    for (auto _ : state) {
        BRepExtrema_DistShapeShape extrema(first, second);
        benchmark::DoNotOptimize(extrema.Value());
    }
}
BENCHMARK(BM_MeasurePairOfBSplineFaces)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
