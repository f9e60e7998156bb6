// 3D roughing of a filleted mould core with a 10 mm cutter, rest milling
// after it with 4 mm, a countersunk screw whose head shadows its shank,
// sample bodies of OpenCASCADE's own, and the helix entry search alone.
#include "cam/generation3d/cavitymillareas.h"
#include "cam/generation3d/cavitymilltoolbox.h"
#include "cam/generation3d/cavitymillgenerator.h"
#include "cam/generation3d/modelslicer.h"
#include "cam/generation3d/restmillgenerator.h"
#include "cam/model/toollibrary.h"
#include "tests/support/standingscrew.h"

#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <Bnd_Box.hxx>
#include <Message.hxx>
#include <Message_PrinterOStream.hxx>
#include <STEPControl_Reader.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Trsf.hxx>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>

namespace {

using Clock = std::chrono::steady_clock;

// Times cavity roughing, rest milling and the helix entry search, on bodies built here or read
// from files. Small builders make the part, the stock, the tool and the operation; the generators
// write their moves and any error into that operation, from which the counters are read. The
// roughing runs of the mould core and the screw share one routine, which takes level times from
// the progress callback and afterwards replays the reported heights to price the shadow and plain
// sections apart. Parts are prepared before the timed loops. The screw and sample runs exist only
// when their path macros are defined.
double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// A 150 x 100 x 10 base (Z -40 to -30) with an 80 x 50 boss up to Z -5;
// every boss edge, the foot included, filleted with 4 mm.
TopoDS_Shape mouldCore()
{
    const TopoDS_Shape base = BRepPrimAPI_MakeBox(gp_Pnt(-75, -50, -40), gp_Pnt(75, 50, -30)).Shape();
    const TopoDS_Shape boss = BRepPrimAPI_MakeBox(gp_Pnt(-40, -25, -30), gp_Pnt(40, 25, -5)).Shape();
    const TopoDS_Shape fused = BRepAlgoAPI_Fuse(base, boss).Shape();
    BRepFilletAPI_MakeFillet fillet(fused);
    // The fillets are chosen on the fused body because the foot edges exist only there. The
    // explorer visits an edge once for each face that shares it, so the same edge can come up
    // twice.
    for (TopExp_Explorer ex(fused, TopAbs_EDGE); ex.More(); ex.Next()) {
        Bnd_Box b;
        BRepBndLib::AddOptimal(ex.Current(), b, false, false);
        double x0, y0, z0, x1, y1, z1;
        b.Get(x0, y0, z0, x1, y1, z1);
        // Only edges whose box lies within the boss pass, with 0.001 of slack for rounding. The
        // vertical edge at (40, 25) from Z -30 to -5 passes, while a base edge at Y -50 fails the
        // test against -25.001.
        if (x0 >= -40.001 && x1 <= 40.001 && y0 >= -25.001 && y1 <= 25.001 && z0 >= -30.001)
            fillet.Add(4.0, TopoDS::Edge(ex.Current()));
    }
    fillet.Build();
    // If the fillets fail, the sharp-edged body is used and the benchmark still runs; the faces
    // counter then comes out lower.
    return fillet.IsDone() ? fillet.Shape() : fused;
}

cam::Stock block(double x0, double y0, double z0, double dx, double dy, double dz)
{
    // The origin is the lowest corner, not the centre: zOrigin -40 with zLength 40 puts the top at
    // Z 0.
    cam::Stock s;
    s.xOrigin = x0;
    s.yOrigin = y0;
    s.zOrigin = z0;
    s.xLength = dx;
    s.yLength = dy;
    s.zLength = dz;
    return s;
}

std::shared_ptr<cam::Tool> endMill(double d, const QString& id)
{
    auto tool = std::make_shared<cam::EndMill>();
    tool->diameter = d;
    tool->fluteLength = 50.0;
    tool->id = id;
    return tool;
}

std::shared_ptr<cam::CavityMillOperation> roughing(const TopoDS_Shape& part, double top, const QString& toolId)
{
    // A new operation on each call keeps the moves and error text of an earlier run out of the
    // next one. The step-down of 1 mm is a default that a caller may overwrite before generating.
    auto op = std::make_shared<cam::CavityMillOperation>();
    op->targetShape = part;
    op->topOfStock = top;
    op->depth = 0.0;
    op->maxRoughingStepDown = 1.0;
    op->toolId = toolId;
    return op;
}

// One generation with per-level times from the progress calls, and the
// time the part's shadow takes over the same heights (against sectioning
// at the levels only).
void runCavity(benchmark::State& state, const TopoDS_Shape& part, const cam::Stock& stock, double top,
               bool withOutput)
{
    // OpenCASCADE prints its messages through this messenger; without the stream printer they do
    // not mix with the benchmark's output.
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    auto tool = endMill(10.0, "bench-10");
    std::vector<double> levelTimes;
    std::vector<double> levelZ;
    std::size_t moves = 0;
    for (auto _ : state) {
        auto op = roughing(part, top, tool->id);
        cam::IPWEngine output;
        // This setup comes before the level clock starts, so it counts in the benchmark's total
        // time but in no level time.
        if (withOutput)
            output.initialize(stock, top, top - stock.finalZLength(), 1.0, TopoDS_Shape());
        levelTimes.clear();
        levelZ.clear();
        Clock::time_point last = Clock::now();
        cam::CavityMillGenerator::generate(
            op, tool, stock, withOutput ? &output : nullptr,
            [&](int level, int, const std::string& text) {
                const Clock::time_point now = Clock::now();
                // A call marks the start of a level, so the time since the previous call belongs
                // to the level before. Calls for levels 1, 2 and 3 at 10, 14 and 20 ms and a
                // return at 29 ms give 4, 6 and 9 ms; the first 10 ms are preparation and are left
                // out.
                if (level > 1)
                    levelTimes.push_back(seconds(last, now));
                last = now;
                // The height is read from the number after the first '=' in the progress text, so
                // the wording of that text matters here. Without a '=' the position wraps round to
                // 0, and stod throws unless the text itself starts with a number.
                levelZ.push_back(std::stod(text.substr(text.find('=') + 1)));
                return true;
            },
            {}, 3.0, TopoDS_Shape(), nullptr);
        // Closes the last level, which has no following call; whatever the generator does after
        // its levels is counted in it. If no progress call came at all, this single entry is the
        // whole generation.
        levelTimes.push_back(seconds(last, Clock::now()));
        if (!op->errorMessage.empty())
            state.SkipWithError(op->errorMessage.c_str());
        moves = op->toolpath.size();
    }
    std::vector<double> sorted = levelTimes;
    std::sort(sorted.begin(), sorted.end());
    state.counters["levels"] = static_cast<double>(levelTimes.size());
    state.counters["moves"] = static_cast<double>(moves);
    if (!sorted.empty()) {
        state.counters["level_min_ms"] = 1000.0 * sorted.front();
        // With an even number of levels this takes the upper of the two middle values: of four
        // times, the third.
        state.counters["level_median_ms"] = 1000.0 * sorted[sorted.size() / 2];
        state.counters["level_max_ms"] = 1000.0 * sorted.back();
    }

    // The shadow's own cost over the same heights, and that of level-only
    // sections.
    const Clock::time_point s0 = Clock::now();
    cam::CavityShadow shadow(part, 0.002);
    const Clock::time_point sBuilt = Clock::now();
    double failed = 0.0;
    // One shadow object is carried down through the heights in the order they were reported,
    // whereas the loop below cuts the part afresh at each height. Both use the same offset, a
    // level at -1 being cut at -1.19999, so their times can be compared.
    for (double z : levelZ)
        shadow.extendDownTo(z - 0.2 + 1e-5, failed);
    const Clock::time_point s1 = Clock::now();
    for (double z : levelZ)
        benchmark::DoNotOptimize(cam::ModelSlicer::sliceShapeAtZ(part, z - 0.2 + 1e-5, 0.002));
    const Clock::time_point s2 = Clock::now();
    // This includes the construction, so subtract shadow_setup_ms to get the cost of the extension
    // alone.
    state.counters["shadow_ms"] = 1000.0 * seconds(s0, s1);
    state.counters["shadow_setup_ms"] = 1000.0 * seconds(s0, sBuilt);
    state.counters["level_sections_ms"] = 1000.0 * seconds(s1, s2);
    state.counters["shadow_sections"] = shadow.sectionCount();
    int faces = 0;
    for (TopExp_Explorer ex(part, TopAbs_FACE); ex.More(); ex.Next())
        ++faces;
    state.counters["faces"] = faces;
}

void BM_CavityMouldCore(benchmark::State& state)
{
    // Static, so the part is built on the first call only and shared by both arguments; the build
    // lies outside the timed loop.
    static const TopoDS_Shape part = mouldCore();
    runCavity(state, part, block(-75, -50, -40, 150, 100, 40), 0.0, state.range(0) != 0);
}
// Argument 0 generates without an output stock, 1 with one, so the difference between the two is
// the price of keeping it.
BENCHMARK(BM_CavityMouldCore)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RestMillMouldCore(benchmark::State& state)
{
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    const TopoDS_Shape part = mouldCore();
    const cam::Stock stock = block(-75, -50, -40, 150, 100, 40);
    auto big = endMill(10.0, "bench-rest-10");
    auto small = endMill(4.0, "bench-rest-4");
    // The operations carry only tool ids, and the rebuild is handed operations rather than tools,
    // so both cutters are registered before it runs. They are taken out again at the end so that
    // they do not stay in the shared library for later benchmarks.
    cam::ToolLibrary::instance().registerActiveTool(big);
    cam::ToolLibrary::instance().registerActiveTool(small);
    auto cavity = roughing(part, 0.0, big->id);
    // The first roughing is only input for the rest milling, so it is generated once, outside the
    // timed loop. Its dirty flag is then cleared by hand to mark the toolpath as current.
    cam::CavityMillGenerator::generate(cavity, big, stock, nullptr, {}, {}, 3.0, TopoDS_Shape(), nullptr);
    cavity->isDirty = false;
    auto rest = std::make_shared<cam::RestMillOperation>();
    rest->toolId = small->id;
    rest->targetShape = part;
    rest->topOfStock = 0.0;
    // Ends 0.2 mm above the bottom of the stock at Z -40.
    rest->depth = -39.8;
    rest->useDepthCuts = true;
    rest->maxRoughingStepDown = 1.0;
    const std::vector<std::shared_ptr<cam::Operation>> operations{cavity, rest};
    double rebuildTime = 0.0, generateTime = 0.0;
    for (auto _ : state) {
        // A fresh engine for each iteration makes the rebuild start from nothing, so its time does
        // not shrink on a repeat.
        cam::IPWEngine ipw;
        std::string error;
        const Clock::time_point t0 = Clock::now();
        if (!cam::RestMillGenerator::rebuildInputStock(ipw, stock, TopoDS_Shape(), operations, rest.get(), error, {}))
            state.SkipWithError(error.c_str());
        const Clock::time_point t1 = Clock::now();
        cam::RestMillGenerator::generate(rest, small, TopoDS_Shape(), stock, ipw, {}, 3.0, TopoDS_Shape(), {});
        const Clock::time_point t2 = Clock::now();
        // Assigned, not summed: the counters show the last iteration, which is the only one as
        // registered.
        rebuildTime = seconds(t0, t1);
        generateTime = seconds(t1, t2);
        if (!rest->errorMessage.empty())
            state.SkipWithError(rest->errorMessage.c_str());
    }
    state.counters["rebuild_ms"] = 1000.0 * rebuildTime;
    state.counters["generate_ms"] = 1000.0 * generateTime;
    state.counters["moves"] = static_cast<double>(rest->toolpath.size());
    cam::ToolLibrary::instance().unregisterActiveTool(big->id);
    cam::ToolLibrary::instance().unregisterActiveTool(small->id);
}
BENCHMARK(BM_RestMillMouldCore)->Unit(benchmark::kMillisecond)->Iterations(1);


// The helix search of one level on a 150 x 80 room with 60 round islands and
// a small pocket of its own inside one of them: a loop in the room finds its
// entry beside itself, the pocket's round loop of 64 vertices falls through
// to the grid, whose points all lie in the room and can reach none of them.
// Arg 1 indexes the zone, Arg 0 scans every edge.
void BM_CavityEntrySearch(benchmark::State& state)
{
    auto units = [](double mm) { return cam::toCavityUnits(mm); };
    auto rect = [&](double x0, double y0, double x1, double y1) {
        return clip::Path{{units(x0), units(y0)}, {units(x1), units(y0)}, {units(x1), units(y1)}, {units(x0), units(y1)}};
    };
    clip::Paths islands;
    // Ten columns 13 mm apart and six rows 12 mm apart: i = 0 lies at (10, 10), i = 59 at (127,
    // 70).
    for (int i = 0; i < 60; ++i)
        islands.push_back(cam::helixCutterFootprint(cam::Pt2(10.0 + 13.0 * (i % 10), 10.0 + 12.0 * (i / 10)), 1.0, 2.0));
    clip::Paths zone = clip::Clipper::Difference({rect(0, 0, 150, 80)}, islands);
    // Added after the subtraction, since the first island would otherwise remove it along with the
    // room around it.
    zone.push_back(rect(9.0, 9.0, 11.0, 11.0)); // the pocket in the first island
    const clip::Path roomLoop = rect(2, 2, 148, 4);
    const clip::Path pocketLoop = cam::helixCutterFootprint(cam::Pt2(10, 10), 0.2, 0.3);
    // Built outside the timed loop, so the cost of making the index is not part of the result,
    // only that of the searches.
    const cam::CutZone cut(zone, state.range(0) != 0);
    int found = 0;
    for (auto _ : state) {
        // Reset on each iteration, so the counter stays between 0 and 2 however often the loop
        // runs. The argument changes only how the zone is looked up, so both runs should report
        // the same number.
        found = 0;
        for (const clip::Path& start : {roomLoop, pocketLoop}) {
            // The search works on a copy, so nothing it does to the loop can reach the next
            // iteration.
            clip::Path loop = start;
            cam::Pt2 centre;
            found += cam::findHelixEntryForLoop(loop, cut, 1.5, centre, nullptr, {}) ? 1 : 0;
        }
    }
    state.counters["found"] = found;
    state.counters["zone_vertices"] = [&] {
        double n = 0;
        for (const clip::Path& p : zone)
            n += static_cast<double>(p.size());
        return n;
    }();
}
BENCHMARK(BM_CavityEntrySearch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

#ifdef LUMORA_SCREW_STEP
void BM_CavityScrew(benchmark::State& state)
{
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    if (!std::ifstream(LUMORA_SCREW_STEP)) {
        state.SkipWithError("no sample screw");
        // After SkipWithError the loop makes no iterations, so its empty body does not run.
        for (auto _ : state) {
        }
        return;
    }
    const TopoDS_Shape screw = testsupport::standingScrew(LUMORA_SCREW_STEP);
    // The top passed on must equal the stock's origin plus its height, here 0 + 42.3.
    runCavity(state, screw, block(-30, -30, 0, 60, 60, 42.3), 42.3, false);
}
BENCHMARK(BM_CavityScrew)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

#ifdef LUMORA_OCCT_DATA
// Sample bodies of Debian's occt-misc, roughed as a shop would: a 6 mm flat
// (or ball), 2 mm step-down, the stock the body's box grown by 2 mm. A ball
// judges its entries against the stock as cut at least as often as a flat
// and should take no more than about half as long again. With
// LUMORA_CAVITY_FEEDS set, the feed moves are written there (x y z a line)
// to compare two builds.
void BM_CavitySample(benchmark::State& state, const char* file, bool ball = false)
{
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    const std::string path = std::string(LUMORA_OCCT_DATA) + "/" + file;
    TopoDS_Shape part;
    if (std::ifstream(path)) {
        // The ending decides the reader and is compared with case: step/screw.step goes to the
        // STEP reader, any other name is read as BREP.
        if (path.size() > 5 && path.compare(path.size() - 5, 5, ".step") == 0) {
            STEPControl_Reader reader;
            if (reader.ReadFile(path.c_str()) == IFSelect_RetDone && reader.TransferRoots() > 0)
                part = reader.OneShape();
        } else {
            BRep_Builder builder;
            BRepTools::Read(part, path.c_str(), builder);
        }
    }
    // A missing file and a STEP file that cannot be read or transfers no roots leave the shape
    // null alike, so all of them end in this one message.
    if (part.IsNull()) {
        state.SkipWithError(("missing sample " + path + " (install occt-misc)").c_str());
        for (auto _ : state) {
        }
        return;
    }
    Bnd_Box bounds;
    BRepBndLib::AddOptimal(part, bounds, false, false);
    double x0, y0, z0, x1, y1, z1;
    bounds.Get(x0, y0, z0, x1, y1, z1);
    // The margin is 2 mm on each side, hence 4 mm on each length. A body from Z 0 to 10 gets stock
    // from -2 to 12, and the operation's top, z1 + 2, is the same 12.
    const cam::Stock stock = block(x0 - 2, y0 - 2, z0 - 2, x1 - x0 + 4, y1 - y0 + 4, z1 - z0 + 4);
    std::shared_ptr<cam::Tool> tool = endMill(6.0, "bench-6");
    if (ball) {
        tool = std::make_shared<cam::BallMill>();
        tool->diameter = 6.0;
        tool->fluteLength = 50.0;
        tool->id = "bench-ball-6";
    }
    // Declared outside the loop because the move counter and the file output below read the
    // toolpath of the last run.
    std::shared_ptr<cam::CavityMillOperation> op;
    for (auto _ : state) {
        op = roughing(part, z1 + 2, tool->id);
        op->maxRoughingStepDown = 2.0;
        cam::CavityMillGenerator::generate(op, tool, stock, nullptr, {}, {}, 3.0, TopoDS_Shape(), nullptr);
        if (!op->errorMessage.empty())
            state.SkipWithError(op->errorMessage.c_str());
    }
    state.counters["moves"] = static_cast<double>(op->toolpath.size());
    if (const char* out = std::getenv("LUMORA_CAVITY_FEEDS")) {
        // Opening the file empties it, so when several samples run in one go only the last one's
        // moves remain; select a single sample with the benchmark filter before comparing builds.
        std::ofstream feeds(out);
        feeds.precision(9);
        // Every move is written, rapids too, with a fourth column of 1 for a rapid and 0 for a
        // feed; filter on it to compare feed moves alone.
        for (const cam::ToolpathMove& m : op->toolpath)
            feeds << m.position.x << ' ' << m.position.y << ' ' << m.position.z << ' ' << (m.rapid ? 1 : 0) << '\n';
    }
}
// The second argument only names the run; those after it go to the function, the path being
// relative to LUMORA_OCCT_DATA. Without a further argument the flat cutter is used.
BENCHMARK_CAPTURE(BM_CavitySample, CrankArm, "occ/CrankArm.brep")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_CavitySample, CrankArmBall, "occ/CrankArm.brep", true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_CavitySample, PumpNut, "occ/Pump_Nut.brep")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_CavitySample, Screw, "step/screw.step")->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

} // namespace

BENCHMARK_MAIN();
