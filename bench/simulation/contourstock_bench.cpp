// The layered stock at its limits: 4095 layers over a 150 x 100 x 40 block,
// with and without a pocketed target, a ball raster over the pocket on one
// thread and on the pool, the mesh after it, the cap triangulator on a
// dense ring and how fast a cancelled preparation returns.
//
// Run one benchmark per process (--benchmark_filter) to read its own peak
// memory (the raster pair shares one process: the pool run compares its
// stock with the serial one). LUMORA_BENCH_RASTER_MOVES caps the raster
// (default 400 moves of about 20,600).
//
// The finishing program of the height-field benchmark (500,502 moves of a
// 3 mm ball over a 104 x 104 x 5 block) on the layers the simulation worker
// makes at Fast and at High, fed in runs of 4,096 moves as the worker's
// frames would; LUMORA_BENCH_PROGRAM_MOVES cuts a prefix, and
// LUMORA_BENCH_PROGRAM_SINGLE=1 cuts one move per call instead;
// LUMORA_BENCH_PROGRAM_FRAMES=N meshes after every N runs, as the worker's
// frames do, the shown frame held until the next is built. The label
// holds the final surface's area, volume and a digest of every triangle,
// to compare runs of different builds.
#include "bench/support/processmemory.h"
#include "simulation/captriangulation.h"
#include "simulation/contourstockengine.h"

#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBndLib.hxx>
#include <Bnd_Box.hxx>
#include <BRepOffsetAPI_MakeOffsetShape.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>
#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

TopoDS_Shape block()
{
    return BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(150, 100, 40)).Shape();
}

// The block with a 100 x 60 x 20 pocket (X 25..125, Y 20..80, floor at
// Z 20) whose floor edges and corners are rounded by 5 mm: the pocket is
// the inner box X 30..120, Y 25..75, Z 25..50 grown by 5 mm.
TopoDS_Shape pocketedBlock()
{
    const TopoDS_Shape inner = BRepPrimAPI_MakeBox(gp_Pnt(30, 25, 25), gp_Pnt(120, 75, 50)).Shape();
    BRepOffsetAPI_MakeOffsetShape grow;
    grow.PerformByJoin(inner, 5.0, 1e-7, BRepOffset_Skin, Standard_False, Standard_False, GeomAbs_Arc);
    if (!grow.IsDone())
        throw std::runtime_error("pocket offset failed");
    BRepAlgoAPI_Cut cut(block(), grow.Shape());
    if (!cut.IsDone())
        throw std::runtime_error("pocket cut failed");
    return cut.Shape();
}

std::vector<double> levels4096()
{
    std::vector<double> levels;
    for (int k = 0; k < 4096; ++k)
        levels.push_back(40.0 * k / 4095);
    return levels;
}

cam::CutterProfile ball6()
{
    return cam::CutterProfile::fromDefinition(
        QJsonObject{{"type", 1}, {"diameter", 6.0}, {"fluteLength", 20.0}, {"overallLength", 60.0}});
}

// Tip height of the 6 mm ball resting in the pocket at (x, y): its centre
// runs on the inner box grown by 2 mm.
double tipZ(double x, double y)
{
    const double dx = std::max({30.0 - x, 0.0, x - 120.0});
    const double dy = std::max({25.0 - y, 0.0, y - 75.0});
    const double d = std::min(2.0, std::hypot(dx, dy));
    return 25.0 - std::sqrt(4.0 - d * d) - 3.0;
}

// Zig-zag along X at 0.5 mm stepover and 0.5 mm point spacing.
std::vector<std::pair<gp_Pnt, gp_Pnt>> raster()
{
    std::vector<std::pair<gp_Pnt, gp_Pnt>> moves;
    gp_Pnt at(28, 23, tipZ(28, 23));
    for (int line = 0; line <= 108; ++line) {
        const double y = 23 + 0.5 * line;
        if (line > 0) {
            const gp_Pnt next(at.X(), y, tipZ(at.X(), y));
            moves.push_back({at, next});
            at = next;
        }
        for (int k = 1; k <= 188; ++k) {
            const double x = line % 2 == 0 ? 28 + 0.5 * k : 122 - 0.5 * k;
            const gp_Pnt next(x, y, tipZ(x, y));
            moves.push_back({at, next});
            at = next;
        }
    }
    return moves;
}

std::size_t rasterLimit()
{
    const char* env = std::getenv("LUMORA_BENCH_RASTER_MOVES");
    return env ? std::strtoul(env, nullptr, 10) : 400;
}

const cam::ContourStockEngine& targetEngine()
{
    static const cam::ContourStockEngine engine = [] {
        cam::ContourStockEngine e;
        e.initialize(block(), pocketedBlock(), levels4096(), 0.05);
        return e;
    }();
    return engine;
}

void BM_InitializeNoTarget(benchmark::State& state)
{
    const TopoDS_Shape blank = block();
    cam::ContourStockEngine e;
    for (auto _ : state)
        e.initialize(blank, TopoDS_Shape(), levels4096(), 0.05);
    state.counters["layers"] = double(e.getLayers().size());
    state.counters["memoryUsage_MB"] = e.memoryUsage() / 1048576.0;
    state.counters["peakRSS_MB"] = bench::statusMegabytes("VmHWM:");
}

void BM_InitializeTarget(benchmark::State& state)
{
    const TopoDS_Shape blank = block();
    const TopoDS_Shape target = pocketedBlock();
    cam::ContourStockEngine e;
    for (auto _ : state)
        e.initialize(blank, target, levels4096(), 0.05);
    state.counters["layers"] = double(e.getLayers().size());
    state.counters["bands"] = double(e.getTargetBands().size());
    state.counters["memoryUsage_MB"] = e.memoryUsage() / 1048576.0;
    state.counters["peakRSS_MB"] = bench::statusMegabytes("VmHWM:");
}

// The slicer's cost per call on the target, and the part of it spent on the
// bounding box it recomputes every time.
void BM_SectionTarget(benchmark::State& state)
{
    const TopoDS_Shape target = pocketedBlock();
    double z = 0.01;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cam::section(target, z));
        z = z > 39 ? 0.01 : z + 0.37;
    }
}


// The box the slicer recomputes on every call.
void BM_BoundingBoxTarget(benchmark::State& state)
{
    const TopoDS_Shape target = pocketedBlock();
    for (auto _ : state) {
        Bnd_Box box;
        BRepBndLib::Add(target, box, Standard_True);
        benchmark::DoNotOptimize(box);
    }
}

// The serial run's stock, for the pool run to compare with.
std::unique_ptr<cam::ContourStockEngine> serialStock;

void rasterRun(benchmark::State& state, int workers)
{
    const auto all = raster();
    const std::size_t count = std::min(all.size(), rasterLimit());
    const cam::CutterProfile ball = ball6();
    cam::ContourStockEngine::setWorkerCountOverride(workers);
    cam::ContourStockEngine e;
    double seconds = 0.0;
    std::size_t layersCut = 0, sampled = 0;
    for (auto _ : state) {
        e = targetEngine();
        for (std::size_t i = 0; i < count; ++i) {
            // Every 50th move also counts the layers it changed, untimed.
            std::vector<clip::Paths> before;
            if (i % 50 == 0) {
                for (const auto& l : e.getLayers())
                    before.push_back(l.stock);
            }
            const auto start = Clock::now();
            e.cutSegment(all[i].first, all[i].second, ball);
            seconds += std::chrono::duration<double>(Clock::now() - start).count();
            if (!before.empty()) {
                ++sampled;
                for (std::size_t k = 0; k < before.size(); ++k)
                    layersCut += before[k] != e.getLayers()[k].stock;
            }
        }
    }
    state.counters["workers"] = cam::ContourStockEngine::workerCount();
    cam::ContourStockEngine::setWorkerCountOverride(0);
    if (workers == 1) {
        serialStock = std::make_unique<cam::ContourStockEngine>(e);
    } else if (serialStock) {
        bool equal = serialStock->getLayers().size() == e.getLayers().size();
        for (std::size_t k = 0; equal && k < e.getLayers().size(); ++k)
            equal = e.getLayers()[k].stock == serialStock->getLayers()[k].stock;
        state.counters["equalToSerial"] = equal ? 1 : 0;
    }
    state.counters["moves"] = double(count);
    state.counters["rasterMoves"] = double(all.size());
    state.counters["ms_per_move"] = 1000.0 * seconds / double(count);
    state.counters["layers_cut_per_move"] = double(layersCut) / double(std::max<std::size_t>(1, sampled));

    // The mesh after the raster: cold, then after one more move.
    auto start = Clock::now();
    const cam::ContourStockFrame cold = e.mesh();
    state.counters["mesh_cold_ms"] = 1000.0 * std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["triangles"] = double(cold->triangles.size());
    const std::size_t next = std::min(count, all.size() - 1);
    e.cutSegment(all[next].first, all[next].second, ball);
    start = Clock::now();
    const cam::ContourStockFrame warm = e.mesh();
    state.counters["mesh_after_move_ms"] = 1000.0 * std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["memoryUsage_MB"] = e.memoryUsage() / 1048576.0;
    state.counters["peakRSS_MB"] = bench::statusMegabytes("VmHWM:");
}

// The height-field benchmark's program.
std::vector<std::pair<gp_Pnt, gp_Pnt>> finishingProgram()
{
    std::vector<gp_Pnt> m;
    m.reserve(500502);
    m.emplace_back(2.0, 2.0, 10.0);
    m.emplace_back(2.0, 2.0, 4.0);
    for (int k = 0; k < 500; ++k) {
        const double y = 2.0 + 0.2 * k;
        if (k > 0)
            m.emplace_back(m.back().X(), y, 4.0);
        const bool forward = k % 2 == 0;
        for (int i = 1; i <= 1000; ++i)
            m.emplace_back(forward ? 2.0 + 0.1 * i : 102.0 - 0.1 * i, y, 4.0);
    }
    m.emplace_back(m.back().X(), m.back().Y(), 10.0);
    std::vector<std::pair<gp_Pnt, gp_Pnt>> moves;
    moves.reserve(m.size());
    for (std::size_t i = 1; i < m.size(); ++i)
        moves.push_back({m[i - 1], m[i]});
    return moves;
}

// The worker's layers for this program: even spacing over the block, the
// fine spacing over the band the ball's curved end sweeps, and the height
// of every level move.
std::vector<double> programLevels(double spacing, double curvedSpacing, const cam::CutterProfile& ball)
{
    std::vector<double> levels;
    for (double z = 0.0; z < 5.0; z += spacing)
        levels.push_back(z);
    double curvedTop = 0.0;
    for (std::size_t k = 1; k < ball.stations.size(); ++k)
        if (std::abs(ball.stations[k].radius - ball.stations[k - 1].radius) > 1e-9)
            curvedTop = ball.stations[k].z;
    cam::refineProfileLevels(levels, 0.0, 5.0, {{4.0 + ball.stations.front().z, 4.0 + curvedTop}}, curvedSpacing);
    levels.push_back(4.0);
    std::sort(levels.begin(), levels.end());
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
    return levels;
}

struct MeshSums {
    double area = 0.0;
    double volume = 0.0;
    // Hash of every coordinate, normal and state in order: any change to
    // the final surface shows.
    std::string digest;
};

MeshSums meshSums(const cam::ContourStockMesh& mesh)
{
    MeshSums sums;
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i)
            h = (h ^ bytes[i]) * 1099511628211ull;
    };
    for (const cam::StockSurfaceTriangle& t : mesh.triangles) {
        for (const gp_Pnt& p : t.vertices) {
            const double xyz[3] = {p.X(), p.Y(), p.Z()};
            mix(xyz, sizeof(xyz));
        }
        const double n[3] = {t.normal.X(), t.normal.Y(), t.normal.Z()};
        mix(n, sizeof(n));
        mix(&t.state, sizeof(t.state));
        const gp_Vec a(t.vertices[0].XYZ()), b(t.vertices[1].XYZ()), c(t.vertices[2].XYZ());
        const gp_Vec u(t.vertices[0], t.vertices[1]), v(t.vertices[0], t.vertices[2]);
        sums.area += 0.5 * u.Crossed(v).Magnitude();
        sums.volume += a.Dot(b.Crossed(c)) / 6.0;
    }
    char text[17];
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(h));
    sums.digest = text;
    return sums;
}

void programRun(benchmark::State& state, double spacing, double curvedSpacing)
{
    const auto all = finishingProgram();
    const char* env = std::getenv("LUMORA_BENCH_PROGRAM_MOVES");
    const std::size_t count = std::min(all.size(), env ? std::strtoul(env, nullptr, 10) : all.size());
    const char* single = std::getenv("LUMORA_BENCH_PROGRAM_SINGLE");
    const bool oneByOne = single && std::string(single) == "1";
    const cam::CutterProfile ball = cam::CutterProfile::fromDefinition(
        QJsonObject{{"type", 1}, {"diameter", 3.0}, {"fluteLength", 10.0}, {"overallLength", 50.0}});
    const TopoDS_Shape blank = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(104, 104, 5)).Shape();
    const char* framesEnv = std::getenv("LUMORA_BENCH_PROGRAM_FRAMES");
    const std::size_t frameEvery = framesEnv ? std::strtoul(framesEnv, nullptr, 10) : 0;
    bench::resetPeak();
    cam::ContourStockEngine e;
    cam::ContourStockFrame shown;
    double seconds = 0.0, frameSeconds = 0.0;
    int frames = 0;
    for (auto _ : state) {
        e.initialize(blank, TopoDS_Shape(), programLevels(spacing, curvedSpacing, ball), 0.05);
        const auto start = Clock::now();
        if (oneByOne) {
            for (std::size_t i = 0; i < count; ++i)
                e.cutSegment(all[i].first, all[i].second, ball);
        } else {
            for (std::size_t i = 0; i < count; i += 4096) {
                const std::vector<std::pair<gp_Pnt, gp_Pnt>> run(all.begin() + i,
                                                                  all.begin() + std::min(count, i + 4096));
                e.cutSegmentsBatch(run, ball);
                if (frameEvery > 0 && (i / 4096) % frameEvery == frameEvery - 1) {
                    // The shown frame is let go only once the next is built.
                    const auto frameStart = Clock::now();
                    cam::ContourStockFrame next = e.mesh();
                    frameSeconds += std::chrono::duration<double>(Clock::now() - frameStart).count();
                    shown = std::move(next);
                    ++frames;
                }
            }
        }
        seconds = std::chrono::duration<double>(Clock::now() - start).count() - frameSeconds;
    }
    state.counters["cutPeakRSS_MB"] = bench::statusMegabytes("VmHWM:");
    if (frames > 0) {
        state.counters["frames"] = frames;
        state.counters["frames_mesh_s"] = frameSeconds;
    }
    shown.reset();
    double area = 0.0;
    for (const auto& layer : e.getLayers())
        for (const clip::Path& p : layer.stock)
            area += clip::Clipper::Area(p);
    const auto meshStart = Clock::now();
    const cam::ContourStockFrame frame = e.mesh();
    state.counters["mesh_ms"] = 1000.0 * std::chrono::duration<double>(Clock::now() - meshStart).count();
    state.counters["layers"] = double(e.getLayers().size());
    state.counters["moves"] = double(count);
    state.counters["cut_s"] = seconds;
    state.counters["program_s_estimate"] = seconds * double(all.size()) / double(std::max<std::size_t>(1, count));
    state.counters["stock_area_mm2"] = area / 1e12;
    state.counters["triangles"] = double(frame->triangles.size());
    state.counters["memoryUsage_MB"] = e.memoryUsage() / 1048576.0;
    state.counters["peakRSS_MB"] = bench::statusMegabytes("VmHWM:");
    // The Verify window's overcut check on each frame.
    const auto gougeStart = Clock::now();
    benchmark::DoNotOptimize(cam::possibleGougeArea(frame));
    state.counters["gouge_check_ms"] = 1000.0 * std::chrono::duration<double>(Clock::now() - gougeStart).count();
    // One pass over the frame, as the display makes to fill its arrays.
    const auto readStart = Clock::now();
    const MeshSums sums = meshSums(*frame);
    state.counters["read_ms"] = 1000.0 * std::chrono::duration<double>(Clock::now() - readStart).count();
    state.counters["mesh_area_mm2"] = sums.area;
    state.counters["mesh_volume_mm3"] = sums.volume;
    char label[96];
    std::snprintf(label, sizeof(label), "mesh %s area %.6f volume %.6f", sums.digest.c_str(), sums.area, sums.volume);
    state.SetLabel(label);
}

// Fast: 0.5 mm layers, 0.05 mm in the ball's band (28 layers).
void BM_ProgramFast(benchmark::State& state)
{
    programRun(state, 0.5, 0.05);
}

// High: 0.25 mm layers, 0.01 mm in the band (116 layers).
void BM_ProgramHigh(benchmark::State& state)
{
    programRun(state, 0.25, 0.01);
}

void BM_RasterSerial(benchmark::State& state)
{
    rasterRun(state, 1);
}

void BM_RasterPool(benchmark::State& state)
{
    rasterRun(state, 0);
}

// A 20,000-vertex wavy ring.
void BM_CapTriangulation(benchmark::State& state)
{
    clip::Paths ring(2);
    const int n = 10000;
    for (int k = 0; k < n; ++k) {
        const double a = 2 * M_PI * k / n;
        const double ro = 50e6 + 2e6 * std::sin(40 * a), ri = 30e6 + 1.5e6 * std::sin(31 * a);
        ring[0].push_back({std::llround(ro * std::cos(a)), std::llround(ro * std::sin(a))});
        ring[1].push_back({std::llround(ri * std::cos(-a)), std::llround(ri * std::sin(-a))});
    }
    clip::Paths triangles;
    bool ok = false;
    for (auto _ : state)
        ok = cam::earClipTriangulation(ring, triangles);
    state.counters["ok"] = ok;
    state.counters["triangles"] = double(triangles.size());
}

// From the callback answering false to initialize returning, with 2000
// layers built.
void BM_CancelLatency(benchmark::State& state)
{
    const TopoDS_Shape blank = block();
    double latency = 0.0;
    for (auto _ : state) {
        cam::ContourStockEngine e;
        Clock::time_point refused;
        std::size_t calls = 0;
        try {
            e.initialize(blank, TopoDS_Shape(), levels4096(), 0.05, [&](const cam::ContourStockEngine::PreparationProgress&) {
                if (++calls < 2000)
                    return true;
                refused = Clock::now();
                return false;
            });
        } catch (const std::runtime_error&) {
            latency = std::chrono::duration<double, std::micro>(Clock::now() - refused).count();
        }
    }
    state.counters["latency_us"] = latency;
}

} // namespace

BENCHMARK(BM_InitializeNoTarget)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InitializeTarget)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SectionTarget)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoundingBoxTarget)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RasterSerial)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RasterPool)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramFast)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramHigh)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CapTriangulation)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CancelLatency)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
