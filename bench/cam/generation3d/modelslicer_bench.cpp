// Sectioning a filleted part level by level, as Z-level strategies do.
#include "cam/generation3d/modelslicer.h"

#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Fuse.hxx>
#include <BRep_Tool.hxx>
#include <Geom_Circle.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <Message.hxx>
#include <Message_PrinterOStream.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Ax2.hxx>

#include <chrono>

namespace {

// A 130 x 130 x 20 block with an 11 x 11 grid of posts, every post rim and
// foot filleted: about 500 faces, most of them curved.
TopoDS_Shape filletedBlock()
{
    TopoDS_Shape shape = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 130, 130, 20).Shape();
    TopTools_ListOfShape posts;
    for (int i = 0; i < 11; ++i) {
        for (int j = 0; j < 11; ++j) {
            const gp_Ax2 axis(gp_Pnt(15 + i * 10.0, 15 + j * 10.0, 20), gp_Dir(0, 0, 1));
            posts.Append(BRepPrimAPI_MakeCylinder(axis, 3.0, 10.0).Shape());
        }
    }
    BRepAlgoAPI_Fuse fuse;
    TopTools_ListOfShape args;
    args.Append(shape);
    fuse.SetArguments(args);
    fuse.SetTools(posts);
    fuse.Build();
    shape = fuse.Shape();

    BRepFilletAPI_MakeFillet fillet(shape);
    for (TopExp_Explorer ex(shape, TopAbs_EDGE); ex.More(); ex.Next()) {
        const TopoDS_Edge& edge = TopoDS::Edge(ex.Current());
        double f, l;
        Handle(Geom_Curve) c = BRep_Tool::Curve(edge, f, l);
        if (!c.IsNull() && c->DynamicType() == STANDARD_TYPE(Geom_Circle))
            fillet.Add(0.8, edge);
    }
    fillet.Build();
    return fillet.IsDone() ? fillet.Shape() : shape;
}

void BM_SliceFilletedBlock(benchmark::State& state)
{
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    const TopoDS_Shape part = filletedBlock();
    int faces = 0;
    for (TopExp_Explorer ex(part, TopAbs_FACE); ex.More(); ex.Next())
        ++faces;
    const int levels = 200;
    std::size_t outlines = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        outlines = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < levels; ++i) {
            const double z = 0.05 + i * (29.9 / (levels - 1));
            outlines += cam::ModelSlicer::computePartSolidAtZ(part, z, 0.01).size();
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["faces"] = faces;
    state.counters["levels"] = levels;
    state.counters["outlines"] = static_cast<double>(outlines);
    state.counters["ms_per_level"] = seconds * 1000.0 / (levels * static_cast<double>(state.iterations()));
}

} // namespace

BENCHMARK(BM_SliceFilletedBlock)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
