// The simulation worker end to end, with a receiver that takes every frame at
// once, as the dialog does:
// - the height field on the 500,502-move finishing program of a 3 mm ball
//   mill over a 104 x 104 x 5 block (the height-field benchmark's program),
//   as a 3D contour and as a contour, whose final solid is cut as well;
// - the contour stock on a 10 mm zigzag pocket of 5 levels on 100 x 80 x 20
//   at High, and a second run that starts from the cached input stock;
// - the layered stock on that 500,502-move program of a 3 mm ball (and of a
//   3 mm bull nose of corner 1 mm) shown at "Max", at Fast and at High;
//   LUMORA_BENCH_WORKER_MOVES plays a prefix of it;
// - the trial's three small operations, a face pass, a pocket and a ball
//   finish of 267 s of cycle time on one block, all shown at "Max";
// - the GUI-thread cost of the worker's copies of a 20 MB BRep target, the
//   checkpoint key over it, and the Stop latency in a 4,000-layer preparation.
#include "simulation/simulationworker.h"

#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <Message.hxx>
#include <Message_PrinterOStream.hxx>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Ax2.hxx>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "bench/support/processmemory.h"
#include "bench/support/qtbenchmarkmain.h"
#include "bench/support/simulationprograms.h"
#include "cam/model/chainoperations.h"
#include "cam/model/tool.h"
#include "cam/model/toollibrary.h"
#include "geometry/breptext.h"

namespace {

using bench::resetPeak;
using bench::registerTool;
using bench::statusMegabytes;
using bench::feedTo;
using bench::finishingProgram;
using bench::rapidTo;
using bench::zigzagPocket;
using cam::SimulationWorker;

constexpr double kMB = 1024.0 * 1024.0;

struct RunFigures {
    bool finished = false;
    QString failure;
    int frames = 0;
    double finishedMs = 0.0;
    double lastFrameMs = 0.0;
    double finalShapeMs = 0.0;
    double firstToolMs = -1.0;
    std::vector<std::pair<double, QString>> statuses;
    cam::ContourStockFrame lastFrame;

    double statusAt(const QString& prefix) const
    {
        for (const auto& s : statuses) {
            if (s.second.startsWith(prefix))
                return s.first;
        }
        return -1.0;
    }
};

// Plays one run to its end; every frame is taken as it arrives.
RunFigures play(SimulationWorker& w, int stopAfterMs = -1, const QString& stopAfterStatus = {},
                double* stopLatencyMs = nullptr)
{
    RunFigures f;
    QEventLoop loop;
    QElapsedTimer clock;
    QObject::connect(&w, &SimulationWorker::zmapUpdated, &loop, [&](const QVector<float>&) {
        ++f.frames;
        f.lastFrameMs = clock.nsecsElapsed() / 1e6;
        w.setZMapReady();
    });
    QObject::connect(&w, &SimulationWorker::contourFrameReady, &loop,
                     [&](cam::ContourStockFrame frame, double, double, double, int, int) {
                         ++f.frames;
                         f.lastFrameMs = clock.nsecsElapsed() / 1e6;
                         f.lastFrame = frame;
                         w.setZMapReady();
                     });
    QObject::connect(&w, &SimulationWorker::contourStockUpdated, &loop,
                     [&](cam::ContourStockFrame) { w.setZMapReady(); });
    QObject::connect(&w, &SimulationWorker::stockShapeUpdated, &loop,
                     [&](const TopoDS_Shape&) { f.finalShapeMs = clock.nsecsElapsed() / 1e6; });
    QObject::connect(&w, &SimulationWorker::toolChanged, &loop, [&](std::shared_ptr<cam::Tool>) {
        if (f.firstToolMs < 0.0)
            f.firstToolMs = clock.nsecsElapsed() / 1e6;
    });
    QObject::connect(&w, &SimulationWorker::engineStatus, &loop, [&](const QString& s) {
        f.statuses.emplace_back(clock.nsecsElapsed() / 1e6, s);
        if (!stopAfterStatus.isEmpty() && s == stopAfterStatus) {
            QTimer::singleShot(stopAfterMs, &loop, [&] {
                QElapsedTimer stop;
                stop.start();
                w.stopSim();
                w.wait();
                if (stopLatencyMs)
                    *stopLatencyMs = stop.nsecsElapsed() / 1e6;
                loop.quit();
            });
        }
    });
    QObject::connect(&w, &SimulationWorker::finishedSimulation, &loop, [&] {
        f.finished = true;
        f.finishedMs = clock.nsecsElapsed() / 1e6;
        loop.quit();
    });
    QObject::connect(&w, &SimulationWorker::simulationFailed, &loop, [&](const QString& m) {
        f.failure = m;
        loop.quit();
    });
    QObject::connect(&w, &SimulationWorker::collisionDetected, &loop,
                     [&](const QString&) { w.continueAfterCollision(); });
    clock.start();
    w.play();
    loop.exec();
    w.wait();
    return f;
}

// state.range(0): quality; state.range(1): operation type (6 3D contour, 1 contour).
void BM_HeightFieldRun(benchmark::State& state)
{
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    registerTool(cam::ToolType::BallMill, "bench-ball-3", 3.0);
    std::shared_ptr<cam::Operation> op;
    if (state.range(1) == 6)
        op = std::make_shared<cam::Contour3DOperation>();
    else
        op = std::make_shared<cam::ContourOperation>();
    op->name = "Finish";
    op->toolId = "bench-ball-3";
    op->topOfStock = 5.0;
    op->depth = 4.0;
    op->toolpath = finishingProgram();
    const TopoDS_Shape blank = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(104, 104, 5)).Shape();

    const double before = statusMegabytes("VmRSS:");
    resetPeak();
    RunFigures f;
    double constructMs = 0.0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        SimulationWorker w({op}, blank, {});
        constructMs = clock.nsecsElapsed() / 1e6;
        w.setContourMode(false);
        w.setQualityMode(SimulationWorker::QualityMode(state.range(0)));
        w.setSpeedMultiplier(5000.0);
        f = play(w);
    }
    if (!f.finished)
        state.SkipWithError(("run failed: " + f.failure).toStdString().c_str());
    const double moves = double(op->toolpath.size());
    state.counters["moves"] = moves;
    state.counters["play_to_finished_ms"] = f.finishedMs;
    state.counters["final_solid_ms"] = f.finalShapeMs - f.lastFrameMs;
    state.counters["frames"] = f.frames;
    state.counters["constructor_ms"] = constructMs;
    state.counters["rss_before_MB"] = before;
    state.counters["peak_rss_MB"] = statusMegabytes("VmHWM:");
    // The parts of the peak: the live toolpath, the worker's clone and its
    // move index, and one grid (a frame in flight holds up to two more).
    state.counters["toolpath_MB"] = moves * sizeof(cam::ToolpathMove) / kMB;
    state.counters["worker_copies_MB"] = moves * (sizeof(cam::ToolpathMove) + 12.0) / kMB;
    cam::ToolLibrary::instance().clearActiveTools();
}

std::shared_ptr<cam::Operation> finishingContour()
{
    auto op = std::make_shared<cam::ContourOperation>();
    op->name = "Finish";
    op->toolId = "bench-mill-10";
    op->topOfStock = 20.0;
    op->depth = 10.0;
    op->toolpath = {rapidTo(14.0, 14.0, 25.0), feedTo(14.0, 14.0, 10.0), feedTo(86.0, 14.0, 10.0),
                    feedTo(86.0, 66.0, 10.0), feedTo(14.0, 66.0, 10.0), feedTo(14.0, 14.0, 10.0),
                    rapidTo(14.0, 14.0, 25.0)};
    return op;
}

void BM_ContourPocketRun(benchmark::State& state)
{
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    registerTool(cam::ToolType::EndMill, "bench-mill-10", 10.0);
    const auto pocket = zigzagPocket();
    const auto finish = finishingContour();
    const TopoDS_Shape blank = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(100, 80, 20)).Shape();

    cam::clearStockCheckpoints();
    const double before = statusMegabytes("VmRSS:");
    resetPeak();
    RunFigures alone;
    for (auto _ : state) {
        SimulationWorker w({pocket}, blank, {});
        w.setQualityMode(SimulationWorker::High);
        w.setSpeedMultiplier(5000.0);
        alone = play(w);
    }
    const double peak = statusMegabytes("VmHWM:");
    // The one stored entry is the final stock: memoryUsage without its
    // triangles, plus the height field's grid.
    const cam::StockCheckpointStats stats = cam::stockCheckpointStats();
    double meshMB = 0.0;
    if (alone.lastFrame) {
        for (const cam::StockTriangles::Run& run : alone.lastFrame->triangles.runs())
            meshMB += run->bytes() / kMB;
    }

    cam::clearStockCheckpoints();
    RunFigures both;
    {
        SimulationWorker w({pocket, finish}, blank, {});
        w.setQualityMode(SimulationWorker::High);
        w.setSpeedMultiplier(5000.0);
        both = play(w);
    }
    RunFigures hit;
    {
        SimulationWorker w({pocket, finish}, blank, {});
        w.setQualityMode(SimulationWorker::High);
        w.setSpeedMultiplier(5000.0);
        w.setVisibleOperations({finish});
        hit = play(w);
    }
    if (!alone.finished || !both.finished || !hit.finished)
        state.SkipWithError("a run failed");
    if (hit.statusAt("Input stock restored") < 0.0)
        state.SkipWithError("the second run missed the checkpoint");
    state.counters["moves"] = double(pocket->toolpath.size());
    state.counters["play_to_finished_ms"] = alone.finishedMs;
    state.counters["frames"] = alone.frames;
    state.counters["rss_before_MB"] = before;
    state.counters["peak_rss_MB"] = peak;
    state.counters["final_estimate_MB"] = stats.bytes / kMB;
    state.counters["final_mesh_MB"] = meshMB;
    state.counters["setup_all_visible_ms"] = both.firstToolMs;
    state.counters["setup_cache_hit_ms"] = hit.firstToolMs;
    state.counters["cache_hit_run_ms"] = hit.finishedMs;
    cam::clearStockCheckpoints();
    cam::ToolLibrary::instance().clearActiveTools();
}

std::shared_ptr<cam::Operation> finishingOperation(const QString& toolId, std::size_t limit)
{
    auto op = std::make_shared<cam::Contour3DOperation>();
    op->name = "Finish";
    op->toolId = toolId;
    op->topOfStock = 5.0;
    op->depth = 4.0;
    op->toolpath = finishingProgram();
    if (limit < op->toolpath.size())
        op->toolpath.resize(limit);
    return op;
}

std::size_t workerMoveLimit()
{
    const char* env = std::getenv("LUMORA_BENCH_WORKER_MOVES");
    return env ? std::strtoul(env, nullptr, 10) : std::size_t(-1);
}

// state.range(0): quality; state.range(1): 1 ball, 2 bull nose.
void BM_ContourProgramRun(benchmark::State& state)
{
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    const bool bull = state.range(1) == 2;
    const auto tool = registerTool(bull ? cam::ToolType::BullNoseMill : cam::ToolType::BallMill, "bench-curved-3", 3.0);
    if (bull)
        static_cast<cam::BullNoseMill&>(*tool).cornerRadius = 1.0;
    const auto op = finishingOperation("bench-curved-3", workerMoveLimit());
    const TopoDS_Shape blank = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(104, 104, 5)).Shape();
    cam::clearStockCheckpoints();
    resetPeak();
    RunFigures f;
    for (auto _ : state) {
        SimulationWorker w({op}, blank, {});
        w.setQualityMode(SimulationWorker::QualityMode(state.range(0)));
        w.setSpeedMultiplier(5000.0);
        f = play(w);
    }
    if (!f.finished)
        state.SkipWithError(("run failed: " + f.failure).toStdString().c_str());
    double area = 0.0;
    if (f.lastFrame) {
        for (const cam::StockSurfaceTriangle& t : f.lastFrame->triangles) {
            if (t.normal.Z() > 0.5)
                area += 0.5 * gp_Vec(t.vertices[0], t.vertices[1]).Crossed(gp_Vec(t.vertices[0], t.vertices[2])).Magnitude();
        }
    }
    state.counters["moves"] = double(op->toolpath.size());
    state.counters["preparation_s"] = (f.statusAt("Contour engine") - f.statusAt("Preparing contour stock")) / 1000.0;
    state.counters["play_to_finished_s"] = f.finishedMs / 1000.0;
    state.counters["frames"] = f.frames;
    state.counters["final_triangles"] = f.lastFrame ? double(f.lastFrame->triangles.size()) : 0.0;
    state.counters["final_up_area_mm2"] = area;
    state.counters["peak_rss_MB"] = statusMegabytes("VmHWM:");
    cam::clearStockCheckpoints();
    cam::ToolLibrary::instance().clearActiveTools();
}

// The cycle time of a program at its cutter's feeds: straight plunges at
// the plunge rate, rapids at 5,000 mm/min.
double cycleSeconds(const std::vector<cam::ToolpathMove>& path, const cam::Tool& tool)
{
    double seconds = 0.0;
    for (std::size_t i = 1; i < path.size(); ++i) {
        const cam::MovePoint& a = path[i - 1].position;
        const cam::MovePoint& b = path[i].position;
        const double length = a.distanceTo3D(b);
        const bool plunge = a.distanceTo(b) < 1e-9 && b.z < a.z;
        const double rate = path[i].rapid ? 5000.0 : (plunge ? tool.plungeRate : tool.feedRate);
        seconds += 60.0 * length / rate;
    }
    return seconds;
}

// The trial's three small operations on a 60 x 40 x 20 block, all shown, at
// "Max" and the dialog's default quality (High); their cycle time at their
// feeds (rapids at 5,000 mm/min) is 267 s:
// - Face: 10 mm end mill at 1,200 mm/min, a 0.5 mm skim at Z 19.5 in 8
//   passes 6 mm apart, one feed per pass as the facing generator writes
//   them; 19 moves, 31 s;
// - Pocket: 6 mm end mill at 600 mm/min (plunge 200), a 30 x 20 pocket
//   3 levels of 2 mm deep, zig-zag 2.33 mm apart and a finishing lap per
//   level; 65 moves, 84 s;
// - Dome: 6 mm ball at 2,000 mm/min, a parallel finish of a dome dropping
//   5.2 mm from the block's centre to its corners, rows 0.5 mm apart, points
//   0.25 mm apart; 19,523 moves, 152 s.
void BM_ThreeSmallOperations(benchmark::State& state)
{
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    const auto faceTool = registerTool(cam::ToolType::EndMill, "bench-mill-10", 10.0);
    faceTool->feedRate = 1200.0;
    const auto pocketTool = registerTool(cam::ToolType::EndMill, "bench-mill-6", 6.0);
    pocketTool->feedRate = 600.0;
    pocketTool->plungeRate = 200.0;
    const auto ballTool = registerTool(cam::ToolType::BallMill, "bench-ball-6", 6.0);
    ballTool->feedRate = 2000.0;

    auto face = std::make_shared<cam::FacingOperation>();
    face->name = "Face";
    face->toolId = faceTool->id;
    face->toolpath = {rapidTo(-6, 0, 25), rapidTo(-6, 0, 21), feedTo(-6, 0, 19.5)};
    for (int row = 0; row < 8; ++row) {
        const double y = 6.0 * row;
        if (row > 0)
            face->toolpath.push_back(feedTo(face->toolpath.back().position.x, y, 19.5));
        face->toolpath.push_back(feedTo(row % 2 == 0 ? 66 : -6, y, 19.5));
    }
    face->toolpath.push_back(rapidTo(face->toolpath.back().position.x, 42, 25));

    // The tool centre stays 3 mm inside the pocket's walls at X 15..45, Y 10..30.
    auto pocket = std::make_shared<cam::PocketOperation>();
    pocket->name = "Pocket";
    pocket->toolId = pocketTool->id;
    pocket->toolpath = {rapidTo(18, 13, 25)};
    for (int level = 1; level <= 3; ++level) {
        const double z = 19.5 - 2.0 * level;
        pocket->toolpath.push_back(rapidTo(18, 13, 21));
        pocket->toolpath.push_back(feedTo(18, 13, z));
        for (int row = 0; row <= 6; ++row) {
            const double y = 13.0 + 14.0 * row / 6.0;
            if (row > 0)
                pocket->toolpath.push_back(feedTo(pocket->toolpath.back().position.x, y, z));
            pocket->toolpath.push_back(feedTo(row % 2 == 0 ? 42 : 18, y, z));
        }
        for (const auto& corner : {std::pair{42.0, 13.0}, {18.0, 13.0}, {18.0, 27.0}, {42.0, 27.0}})
            pocket->toolpath.push_back(feedTo(corner.first, corner.second, z));
        pocket->toolpath.push_back(rapidTo(42, 27, 21));
        pocket->toolpath.push_back(rapidTo(18, 13, 21));
    }
    pocket->toolpath.push_back(rapidTo(18, 13, 25));

    auto domeZ = [](double x, double y) { return 19.5 - 0.004 * ((x - 30) * (x - 30) + (y - 20) * (y - 20)); };
    auto dome = std::make_shared<cam::Contour3DOperation>();
    dome->name = "Dome";
    dome->toolId = ballTool->id;
    dome->toolpath = {rapidTo(0, 0, 25), feedTo(0, 0, domeZ(0, 0))};
    for (int row = 0; row <= 80; ++row) {
        const double y = 0.5 * row;
        for (int i = row == 0 ? 1 : 0; i <= 240; ++i) {
            const double x = row % 2 == 0 ? 0.25 * i : 60.0 - 0.25 * i;
            dome->toolpath.push_back(feedTo(x, y, domeZ(x, y)));
        }
    }
    dome->toolpath.push_back(rapidTo(dome->toolpath.back().position.x, 40, 25));

    const TopoDS_Shape blank = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(60, 40, 20)).Shape();
    cam::clearStockCheckpoints();
    resetPeak();
    RunFigures f;
    for (auto _ : state) {
        SimulationWorker w({face, pocket, dome}, blank, {});
        w.setQualityMode(SimulationWorker::High);
        // The dialog's "Max" entry, 5000 on its slider, is a multiplier of 500.
        w.setSpeedMultiplier(500.0);
        f = play(w);
    }
    if (!f.finished)
        state.SkipWithError(("run failed: " + f.failure).toStdString().c_str());
    state.counters["preparation_s"] = (f.statusAt("Contour engine") - f.statusAt("Preparing contour stock")) / 1000.0;
    state.counters["moves"] = double(face->toolpath.size() + pocket->toolpath.size() + dome->toolpath.size());
    state.counters["face_moves"] = double(face->toolpath.size());
    state.counters["pocket_moves"] = double(pocket->toolpath.size());
    state.counters["dome_moves"] = double(dome->toolpath.size());
    state.counters["face_cycle_s"] = cycleSeconds(face->toolpath, *faceTool);
    state.counters["pocket_cycle_s"] = cycleSeconds(pocket->toolpath, *pocketTool);
    state.counters["dome_cycle_s"] = cycleSeconds(dome->toolpath, *ballTool);
    state.counters["cycle_time_s"] = cycleSeconds(face->toolpath, *faceTool)
        + cycleSeconds(pocket->toolpath, *pocketTool) + cycleSeconds(dome->toolpath, *ballTool);
    state.counters["play_to_finished_s"] = f.finishedMs / 1000.0;
    state.counters["frames"] = f.frames;
    state.counters["final_triangles"] = f.lastFrame ? double(f.lastFrame->triangles.size()) : 0.0;
    state.counters["peak_rss_MB"] = statusMegabytes("VmHWM:");
    cam::clearStockCheckpoints();
    cam::ToolLibrary::instance().clearActiveTools();
}

class CountingBuffer : public std::streambuf {
public:
    std::size_t count = 0;

protected:
    std::streamsize xsputn(const char*, std::streamsize n) override
    {
        count += std::size_t(n);
        return n;
    }
    int_type overflow(int_type ch) override
    {
        ++count;
        return traits_type::not_eof(ch);
    }
};

// A compound of meshed boxes of about 20 MB of BRep text, above the blank
// so that its sections stay cheap.
TopoDS_Shape largeTarget(std::size_t& textBytes)
{
    TopoDS_Compound compound;
    BRep_Builder builder;
    builder.MakeCompound(compound);
    for (int i = 0; i < 90; ++i) {
        for (int j = 0; j < 90; ++j) {
            const double x = 1.0 + 1.1 * i;
            const double y = 1.0 + 1.1 * j;
            builder.Add(compound, BRepPrimAPI_MakeBox(gp_Pnt(x, y, 5.0), gp_Pnt(x + 1.0, y + 1.0, 6.0)).Shape());
        }
    }
    BRepMesh_IncrementalMesh(compound, 0.1);
    CountingBuffer counter;
    std::ostream out(&counter);
    geom::writeBrepStream(compound, out, false);
    out.flush();
    textBytes = counter.count;
    return compound;
}

void BM_LargeTargetAndStop(benchmark::State& state)
{
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    registerTool(cam::ToolType::EndMill, "bench-mill-10", 10.0);
    registerTool(cam::ToolType::BallMill, "bench-ball-6", 6.0);
    std::size_t textBytes = 0;
    const TopoDS_Shape target = largeTarget(textBytes);
    const TopoDS_Shape blank = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(100, 100, 1)).Shape();

    auto first = std::make_shared<cam::ContourOperation>();
    first->name = "First";
    first->toolId = "bench-mill-10";
    first->toolpath = {rapidTo(-10, 50, 5), feedTo(-10, 50, 0.5), feedTo(110, 50, 0.5), rapidTo(110, 50, 5)};
    auto second = std::make_shared<cam::ContourOperation>(*first);
    second->name = "Second";

    double constructMs = 0.0;
    double targetMs = 0.0;
    double keyMs = 0.0;
    bool hit = false;
    for (auto _ : state) {
        cam::clearStockCheckpoints();
        {
            SimulationWorker w({first, second}, blank, {});
            w.setTargetShape(target);
            w.setSpeedMultiplier(5000.0);
            play(w);
        }
        QElapsedTimer clock;
        clock.start();
        SimulationWorker w({first, second}, blank, {});
        constructMs = clock.nsecsElapsed() / 1e6;
        clock.restart();
        w.setTargetShape(target);
        targetMs = clock.nsecsElapsed() / 1e6;
        w.setSpeedMultiplier(5000.0);
        w.setVisibleOperations({second});
        const RunFigures f = play(w);
        // Between these two texts the run builds its levels, keys every
        // operation over the shapes' BRep text and restores the stock.
        const double restored = f.statusAt("Input stock restored");
        hit = restored >= 0.0;
        keyMs = restored - f.statusAt("Preparing contour stock");
    }
    if (!hit)
        state.SkipWithError("the checkpoint was not hit");

    // Stop in a preparation of some 4,000 layers against a target with 64 holes.
    TopoDS_Shape holed = BRepPrimAPI_MakeBox(gp_Pnt(5, 5, 0), gp_Pnt(95, 95, 19.5)).Shape();
    TopTools_ListOfShape tools;
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j)
            tools.Append(BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(12 + 10.8 * i, 12 + 10.8 * j, -1), gp::DZ()), 3.0,
                                                  30.0)
                             .Shape());
    }
    BRepAlgoAPI_Cut cut;
    TopTools_ListOfShape arguments;
    arguments.Append(holed);
    cut.SetArguments(arguments);
    cut.SetTools(tools);
    cut.Build();
    auto ball = std::make_shared<cam::ContourOperation>(*first);
    ball->toolId = "bench-ball-6";
    // Z 0..16 with a 3 mm ball radius: fine levels over 0..19.
    ball->toolpath = {rapidTo(20, 50, 16), feedTo(20, 50, 0.0), feedTo(80, 50, 16.0), rapidTo(80, 50, 25)};
    double stopMs = -1.0;
    {
        SimulationWorker w({ball}, BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(100, 100, 20)).Shape(), {});
        w.setTargetShape(cut.Shape());
        w.setQualityMode(SimulationWorker::Ultra);
        const RunFigures f = play(w, 1000,
                                  "Preparing profile stock: curved-cutter Z spacing 0.005 mm (not toolpath "
                                  "stepover)...",
                                  &stopMs);
        if (f.finished || !f.failure.isEmpty())
            state.SkipWithError(("the preparation was not stopped: " + f.failure).toStdString().c_str());
    }

    state.counters["target_brep_MB"] = textBytes / kMB;
    state.counters["constructor_ms"] = constructMs;
    state.counters["setTargetShape_ms"] = targetMs;
    state.counters["levels_key_restore_ms"] = keyMs;
    state.counters["stop_latency_ms"] = stopMs;
    cam::clearStockCheckpoints();
    cam::ToolLibrary::instance().clearActiveTools();
}

} // namespace

BENCHMARK(BM_HeightFieldRun)
    ->Args({SimulationWorker::Fast, 6})
    ->Args({SimulationWorker::Ultra, 6})
    ->Args({SimulationWorker::Fast, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContourProgramRun)
    ->Args({SimulationWorker::Fast, 1})
    ->Args({SimulationWorker::High, 1})
    ->Args({SimulationWorker::Fast, 2})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreeSmallOperations)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContourPocketRun)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeTargetAndStop)->Iterations(1)->Unit(benchmark::kMillisecond);

LUMORA_CORE_BENCHMARK_MAIN()
