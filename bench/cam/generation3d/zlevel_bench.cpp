// Z-level finishing of a filleted boss on a block, 91 levels, each run once,
// on one thread and on eight. The generator's phase timings go to stderr.
#include "cam/generation3d/zlevelgenerator.h"

#include <benchmark/benchmark.h>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <Message.hxx>
#include <Message_PrinterOStream.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Ax2.hxx>

#include <QtGlobal>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace {

// An 80 x 60 x 20 block with a 30 mm boss 25 high on (40, 30): foot R5, top
// R3, the block's vertical edges R8.
struct Part {
    TopoDS_Shape shape;
    std::vector<TopoDS_Face> bossFaces; // the boss cylinder and its foot fillet
};

// Edges are picked by their geometry, not by index, so the selection does not depend on the order
// in which the fuse returns them. The boss stands on the block's top at Z 20 and ends at Z 45. The
// fillets replace faces, so the boss faces are gathered from the finished shape, whose faces are
// the ones the generator will meet.
Part filletedPart()
{
    const TopoDS_Shape block = BRepPrimAPI_MakeBox(80, 60, 20).Shape();
    const TopoDS_Shape boss = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(40, 30, 20), gp_Dir(0, 0, 1)), 15, 25).Shape();
    const TopoDS_Shape fused = BRepAlgoAPI_Fuse(block, boss).Shape();
    BRepFilletAPI_MakeFillet fillet(fused);
    for (TopExp_Explorer ex(fused, TopAbs_EDGE); ex.More(); ex.Next()) {
        // An explorer reaches an edge once for each face that holds it, so a shared edge comes up
        // again here with the same radius.
        const TopoDS_Edge edge = TopoDS::Edge(ex.Current());
        BRepAdaptor_Curve curve(edge);
        // The boss's two rims both have radius 15 and differ in height: the circle at Z 20 gets
        // R5, the one at Z 45 gets R3. The absolute value in the line test accepts vertical edges
        // that run up or down.
        if (curve.GetType() == GeomAbs_Circle && std::abs(curve.Circle().Radius() - 15) < 1e-6)
            fillet.Add(std::abs(curve.Circle().Location().Z() - 20) < 1e-6 ? 5.0 : 3.0, edge);
        else if (curve.GetType() == GeomAbs_Line && std::abs(curve.Line().Direction().Z()) > 0.999)
            fillet.Add(8.0, edge);
    }
    fillet.Build();
    Part part;
    part.shape = fillet.Shape();
    // Radius 15 tells the boss wall from the R8 corner cylinders. The foot fillet is a torus
    // centred at Z 20 + 5 = 25, while the R3 torus at the top is centred at Z 45 - 3 = 42 and is
    // left out.
    for (TopExp_Explorer ex(part.shape, TopAbs_FACE); ex.More(); ex.Next()) {
        const TopoDS_Face face = TopoDS::Face(ex.Current());
        BRepAdaptor_Surface s(face);
        if ((s.GetType() == GeomAbs_Cylinder && std::abs(s.Cylinder().Radius() - 15) < 1e-6)
            || (s.GetType() == GeomAbs_Torus && std::abs(s.Torus().Location().Z() - 25) < 1e-6))
            part.bossFaces.push_back(face);
    }
    return part;
}

std::shared_ptr<cam::Tool> cutter(bool ball)
{
    std::shared_ptr<cam::Tool> tool;
    if (ball) {
        tool = std::make_shared<cam::BallMill>();
        tool->diameter = 6;
        tool->fluteLength = 25;
        tool->overallLength = 50;
        tool->shankDiameter = 6;
    } else {
        tool = std::make_shared<cam::EndMill>();
        tool->diameter = 10;
    }
    return tool;
}

// 0: ball, no face selected; 1: ball, boss faces selected; 2: end mill. The
// second argument is the number of threads.
void BM_ZLevelFilletedPart(benchmark::State& state)
{
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    qputenv("LUMORA_ZLEVEL_TIMING", "1");
    // Built before the loop, so the modelling is not part of the measured time.
    const Part part = filletedPart();
    const int run = static_cast<int>(state.range(0));
    const int threads = static_cast<int>(state.range(1));

    for (auto _ : state) {
        auto op = std::make_shared<cam::ZLevelProfileOperation>();
        // From the boss top at 45 down to 0 in steps of 0.5 makes 90 steps, or 91 levels with both
        // ends counted. The counters below use that fixed 91, so these three values and the 91
        // must change together.
        op->topOfStock = 45;
        op->depth = 0;
        op->stepDown = 0.5;
        op->stockToLeaveWalls = run == 2 ? 0.0 : 0.2;
        if (run == 1)
            op->selectedFaces = part.bossFaces;
        const auto start = std::chrono::steady_clock::now();
        // A runtime_error does not end the benchmark: its text is added to the stderr line, and
        // the counters are taken from whatever the operation's toolpath then holds.
        std::string failure;
        try {
            cam::ZLevelGenerator::generate(op, cutter(run != 2), part.shape, {}, false, nullptr, {}, threads);
        } catch (const std::runtime_error& e) {
            failure = e.what();
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        int plunges = 0;
        for (const cam::ToolpathMove& m : op->toolpath)
            plunges += m.isPlunge ? 1 : 0;
        state.counters["levels"] = 91;
        state.counters["ms_per_level"] = seconds * 1000.0 / 91.0;
        state.counters["strokes"] = plunges;
        state.counters["moves"] = static_cast<double>(op->toolpath.size());
        std::fprintf(stderr, "run %d, %d threads: %.3f s, %.1f ms per level, %d strokes, %zu moves%s%s\n", run,
                     threads, seconds,
                     seconds * 1000.0 / 91.0, plunges, op->toolpath.size(), failure.empty() ? "" : "; ",
                     failure.c_str());
    }
}
// Three setups by two thread counts give six cases. With one iteration, the counters of a case
// describe exactly one run.
BENCHMARK(BM_ZLevelFilletedPart)
    ->ArgsProduct({{0, 1, 2}, {1, 8}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
