// Sectioning a filleted part level by level, as Z-level strategies do.
#include "bench/support/filletedblock.h"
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

using bench::filletedBlock;

void BM_SliceFilletedBlock(benchmark::State& state)
{
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    const TopoDS_Shape part = filletedBlock();
    // Reported beside the timings, as a measure of how complex the sectioned part is.
    int faces = 0;
    for (TopExp_Explorer ex(part, TopAbs_FACE); ex.More(); ex.Next())
        ++faces;
    const int levels = 200;
    std::size_t outlines = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        // Reset per iteration so the counter reports one pass over the levels, whereas seconds
        // adds up over all iterations.
        outlines = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < levels; ++i) {
            // Levels run evenly from 0.05 (i = 0) to 0.05 + 29.9 = 29.95 (i = 199), about 0.15
            // apart; dividing by levels - 1 makes the last one land on the end.
            const double z = 0.05 + i * (29.9 / (levels - 1));
            outlines += cam::ModelSlicer::computePartSolidAtZ(part, z, 0.01).size();
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["faces"] = faces;
    state.counters["levels"] = levels;
    state.counters["outlines"] = static_cast<double>(outlines);
    // Averaged over every section cut: 1.5 s for one iteration of 200 levels gives 7.5 ms.
    state.counters["ms_per_level"] = seconds * 1000.0 / (levels * static_cast<double>(state.iterations()));
}

} // namespace

// One iteration is enough for an average, as it already cuts 200 sections.
BENCHMARK(BM_SliceFilletedBlock)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
