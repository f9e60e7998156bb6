// Contour-area finishing: the dome of the tests by parallel and by periphery
// passes (on every core, on four and on one thread), a wide shallow cap near
// the ball-drop budget, the default steep and shallow finishing of a filleted
// boss, and the fingerprint of a very large target. The contact questions go
// to the contact mesh (its triangles counted) unless it would pass its
// budget.
#include "bench/support/filletedblock.h"
#include "cam/generation3d/contourareacontext.h"
#include "cam/generation3d/contourareagenerator.h"
#include "cam/generation3d/contourareasignature.h"

#include <benchmark/benchmark.h>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom_Circle.hxx>
#include <Message.hxx>
#include <Message_PrinterOStream.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Ax2.hxx>

#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "cam/model/stock.h"
#include "geometry/breptext.h"

namespace {

// CPU time of the calling thread: on one thread the figure that a loaded
// machine disturbs least.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return 1000.0 * double(t.tv_sec) + double(t.tv_nsec) / 1e6;
}

TopoDS_Shape box(double x0, double y0, double z0, double x1, double y1, double z1)
{
    return BRepPrimAPI_MakeBox(gp_Pnt(x0, y0, z0), gp_Pnt(x1, y1, z1)).Shape();
}

TopoDS_Face sphericalFace(const TopoDS_Shape& shape, int& index)
{
    index = 0;
    for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next(), ++index) {
        if (BRepAdaptor_Surface(TopoDS::Face(it.Current())).GetType() == GeomAbs_Sphere)
            return TopoDS::Face(it.Current());
    }
    return TopoDS_Face();
}

std::shared_ptr<cam::Tool> ballMill()
{
    auto tool = std::make_shared<cam::BallMill>();
    tool->diameter = 6.0;
    tool->fluteLength = 25.0;
    tool->overallLength = 50.0;
    tool->shankDiameter = 6.0;
    return tool;
}

// The sphere standing out of a block, its spherical face finished by
// parallel passes; the generation's own steps run one by one so that its
// counters can be read.
void runArea(benchmark::State& state, const TopoDS_Shape& part, double stepover, double top, double depth,
             int threads = 0)
{
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    int faceIndex = 0;
    const TopoDS_Face face = sphericalFace(part, faceIndex);
    const auto tool = ballMill();
    double ms = 0.0, passMs = 0.0, linkMs = 0.0, passCpuMs = 0.0, linkCpuMs = 0.0, drops = 0.0, strokes = 0.0, moves = 0.0,
           meshTriangles = 0.0;
    for (auto _ : state) {
        cam::ContourAreaOperation op;
        op.areaMethod = 0;
        op.areaShallowPattern = 0;
        op.stepover = stepover;
        op.tolerance = 0.01;
        op.clearanceHeight = 50.0 + top;
        op.retractHeight = 40.0 + top;
        op.feedHeight = 35.0 + top;
        op.topOfStock = top;
        op.depth = depth;
        op.targetShape = part;
        op.selectedFaces = {face};
        op.selectedFaceIndices = {{0, faceIndex}};
        const auto start = std::chrono::steady_clock::now();
        cam::contourarea::Context ctx(op, *tool);
        ctx.target = part;
        ctx.threads = threads;
        cam::contourarea::prepare(ctx, {});
        const auto passStart = std::chrono::steady_clock::now();
        const double passCpu = threadCpuMs();
        ctx.buildShallowPasses();
        passMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - passStart).count();
        passCpuMs += threadCpuMs() - passCpu;
        const auto linkStart = std::chrono::steady_clock::now();
        const double linkCpu = threadCpuMs();
        ctx.linkStrokes();
        linkMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - linkStart).count();
        linkCpuMs += threadCpuMs() - linkCpu;
        const cam::MovePoint last = ctx.moves.back().position;
        ctx.appendMove(cam::MovePoint(last.x, last.y, op.clearanceHeight), true, false, false);
        op.toolpath = ctx.moves;
        op.areaGeneratedSignature = cam::contourAreaSignature(op, *tool);
        ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        drops = static_cast<double>(ctx.dropCount);
        meshTriangles = ctx.mesh ? static_cast<double>(ctx.mesh->triangleCount()) : 0.0;
        strokes = static_cast<double>(ctx.strokes.size());
        moves = static_cast<double>(op.toolpath.size());
    }
    state.counters["ms"] = ms / static_cast<double>(state.iterations());
    state.counters["pass_ms"] = passMs / static_cast<double>(state.iterations());
    state.counters["link_ms"] = linkMs / static_cast<double>(state.iterations());
    // The calling thread's share only when the generation runs on more.
    state.counters["pass_cpu_ms"] = passCpuMs / static_cast<double>(state.iterations());
    state.counters["link_cpu_ms"] = linkCpuMs / static_cast<double>(state.iterations());
    state.counters["uncached_drops"] = drops;
    // 0 when the kernel answered the contact questions.
    state.counters["mesh_triangles"] = meshTriangles;
    state.counters["planned_strokes"] = strokes;
    state.counters["moves"] = moves;
}

void BM_DomeParallel(benchmark::State& state)
{
    const TopoDS_Shape part =
        BRepAlgoAPI_Fuse(box(-50, -50, -40, 50, 50, 24), BRepPrimAPI_MakeSphere(gp_Pnt(0, 0, 0), 30.0).Shape()).Shape();
    runArea(state, part, 0.5, 31.0, 20.0, static_cast<int>(state.range(0)));
}

// A cap of a 250 mm sphere, 200 mm across and about 21 mm high, standing on
// its flat base at Z 0.
void BM_WideCapParallel(benchmark::State& state)
{
    const double radius = 250.0;
    const double centreZ = -std::sqrt(radius * radius - 100.0 * 100.0);
    const gp_Ax2 axis(gp_Pnt(0, 0, centreZ), gp_Dir(0, 0, 1));
    const TopoDS_Shape part = BRepPrimAPI_MakeSphere(axis, radius, std::asin(-centreZ / radius), M_PI / 2.0).Shape();
    runArea(state, part, static_cast<double>(state.range(0)) / 100.0, 25.0, -1.0);
}

// The dome by follow-periphery rings; the tolerance in thousandths of a
// millimetre sets the mesh and the sample step. The second argument is the
// number of worker threads (0: every core).
void BM_DomePeriphery(benchmark::State& state)
{
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    const TopoDS_Shape part =
        BRepAlgoAPI_Fuse(box(-50, -50, -40, 50, 50, 24), BRepPrimAPI_MakeSphere(gp_Pnt(0, 0, 0), 30.0).Shape()).Shape();
    int faceIndex = 0;
    const TopoDS_Face face = sphericalFace(part, faceIndex);
    const auto tool = ballMill();
    double ms = 0.0, passMs = 0.0, triangles = 0.0, rings = 0.0, samples = 0.0, drops = 0.0, moves = 0.0,
           meshTriangles = 0.0;
    for (auto _ : state) {
        cam::ContourAreaOperation op;
        op.areaMethod = 0;
        op.areaShallowPattern = 1;
        op.stepover = 0.5;
        op.tolerance = static_cast<double>(state.range(0)) / 1000.0;
        op.clearanceHeight = 50.0;
        op.retractHeight = 40.0;
        op.feedHeight = 35.0;
        op.topOfStock = 31.0;
        op.depth = 20.0;
        op.targetShape = part;
        op.selectedFaces = {face};
        op.selectedFaceIndices = {{0, faceIndex}};
        const auto start = std::chrono::steady_clock::now();
        cam::contourarea::Context ctx(op, *tool);
        ctx.target = part;
        ctx.threads = static_cast<int>(state.range(1));
        cam::contourarea::prepare(ctx, {});
        const auto passStart = std::chrono::steady_clock::now();
        ctx.buildShallowPasses();
        passMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - passStart).count();
        ctx.linkStrokes();
        ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        triangles = static_cast<double>(ctx.peripheryTriangles);
        rings = static_cast<double>(ctx.peripheryRings);
        samples = static_cast<double>(ctx.peripherySamples);
        drops = static_cast<double>(ctx.dropCount);
        meshTriangles = ctx.mesh ? static_cast<double>(ctx.mesh->triangleCount()) : 0.0;
        moves = static_cast<double>(ctx.moves.size() + 1);
    }
    state.counters["ms"] = ms / static_cast<double>(state.iterations());
    state.counters["pass_ms"] = passMs / static_cast<double>(state.iterations());
    state.counters["triangles"] = triangles;
    state.counters["rings"] = rings;
    state.counters["samples"] = samples;
    state.counters["uncached_drops"] = drops;
    state.counters["mesh_triangles"] = meshTriangles;
    state.counters["moves"] = moves;
}

// The Z-level benchmark's part: an 80 x 60 x 20 block with a 30 mm boss 25
// high on (40, 30), foot R5, top R3, the block's vertical edges R8; the boss
// cylinder, its two fillets and its top face are selected.
void filletedBoss(TopoDS_Shape& part, std::vector<TopoDS_Face>& faces, std::vector<cam::FaceReference>& references)
{
    const TopoDS_Shape block = BRepPrimAPI_MakeBox(80, 60, 20).Shape();
    const TopoDS_Shape boss = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(40, 30, 20), gp_Dir(0, 0, 1)), 15, 25).Shape();
    const TopoDS_Shape fused = BRepAlgoAPI_Fuse(block, boss).Shape();
    BRepFilletAPI_MakeFillet fillet(fused);
    for (TopExp_Explorer ex(fused, TopAbs_EDGE); ex.More(); ex.Next()) {
        const TopoDS_Edge edge = TopoDS::Edge(ex.Current());
        BRepAdaptor_Curve curve(edge);
        if (curve.GetType() == GeomAbs_Circle && std::abs(curve.Circle().Radius() - 15) < 1e-6)
            fillet.Add(std::abs(curve.Circle().Location().Z() - 20) < 1e-6 ? 5.0 : 3.0, edge);
        else if (curve.GetType() == GeomAbs_Line && std::abs(curve.Line().Direction().Z()) > 0.999)
            fillet.Add(8.0, edge);
    }
    fillet.Build();
    part = fillet.Shape();
    int index = 0;
    for (TopExp_Explorer ex(part, TopAbs_FACE); ex.More(); ex.Next(), ++index) {
        const TopoDS_Face face = TopoDS::Face(ex.Current());
        BRepAdaptor_Surface s(face);
        const bool cylinder = s.GetType() == GeomAbs_Cylinder && std::abs(s.Cylinder().Radius() - 15) < 1e-6;
        const bool torus = s.GetType() == GeomAbs_Torus
                           && s.Torus().Location().Distance(gp_Pnt(40, 30, s.Torus().Location().Z())) < 1e-6;
        const bool top = s.GetType() == GeomAbs_Plane && std::abs(s.Plane().Location().Z() - 45) < 1e-6;
        if (cylinder || torus || top) {
            faces.push_back(face);
            references.push_back({0, index});
        }
    }
}

// The default operation (steep and shallow, follow periphery) on the boss,
// 6 mm ball, tolerance 0.01, from the boss top down to the block top.
void BM_FilletedBossDefault(benchmark::State& state)
{
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    setenv("LUMORA_ZLEVEL_TIMING", "1", 1);
    TopoDS_Shape part;
    std::vector<TopoDS_Face> faces;
    std::vector<cam::FaceReference> references;
    filletedBoss(part, faces, references);
    const auto tool = ballMill();
    double ms = 0.0, steep = 0.0, shallow = 0.0, moves = 0.0;
    for (auto _ : state) {
        cam::ContourAreaOperation op;
        op.tolerance = 0.01;
        op.clearanceHeight = 100.0;
        op.retractHeight = 90.0;
        op.feedHeight = 50.0;
        op.topOfStock = 45.0;
        op.depth = 20.0;
        op.targetShape = part;
        op.selectedFaces = faces;
        op.selectedFaceIndices = references;
        const auto start = std::chrono::steady_clock::now();
        try {
            cam::contourarea::Context ctx(op, *tool);
            ctx.target = part;
            cam::contourarea::prepare(ctx, {});
            ctx.buildSteepPasses();
            ctx.buildShallowPasses();
            steep = shallow = 0.0;
            for (const cam::contourarea::PlannedStroke& stroke : ctx.strokes)
                (stroke.steep ? steep : shallow) += 1.0;
            ctx.linkStrokes();
            moves = static_cast<double>(ctx.moves.size() + 1);
        } catch (const std::runtime_error& e) {
            state.SetLabel(e.what());
        }
        ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["faces"] = static_cast<double>(faces.size());
    state.counters["ms"] = ms / static_cast<double>(state.iterations());
    state.counters["steep_strokes"] = steep;
    state.counters["shallow_strokes"] = shallow;
    state.counters["moves"] = moves;
}

using bench::filletedBlock;

// Meshes are not hashed, so the text is made large by distinct copies of
// the block (a located copy would share its geometry and write it once).
void BM_SignatureOfALargeTarget(benchmark::State& state)
{
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    const TopoDS_Shape block = filletedBlock();
    const qsizetype one = geom::shapeToBrepBytes(block, false).size();
    const int copies = std::max<qsizetype>(1, (50LL * 1000 * 1000 + one - 1) / one);
    BRep_Builder builder;
    TopoDS_Compound target;
    builder.MakeCompound(target);
    for (int i = 0; i < copies; ++i)
        builder.Add(target, BRepBuilderAPI_Copy(block).Shape());
    cam::ContourAreaOperation op;
    op.targetShape = target;
    const auto tool = ballMill();
    const double bytes = static_cast<double>(geom::shapeToBrepBytes(target, false).size());
    double ms = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(cam::contourAreaSignature(op, *tool));
        ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["brep_mb"] = bytes / 1e6;
    state.counters["ms"] = ms / static_cast<double>(state.iterations());
}

} // namespace

// The argument is the number of worker threads (0: every core).
BENCHMARK(BM_DomeParallel)->Arg(0)->Arg(1)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond);
// Stepover in hundredths of a millimetre; 1 mm brings the cap to about
// 182,000 uncached drops of the 200,000 allowed.
BENCHMARK(BM_WideCapParallel)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DomePeriphery)->Args({10, 0})->Args({10, 1})->Args({10, 4})->Args({5, 0})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilletedBossDefault)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SignatureOfALargeTarget)->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
