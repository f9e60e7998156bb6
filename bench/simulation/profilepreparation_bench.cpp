// The contour stock's preparation before a Verify of a five-operation 3D
// chain on occt-misc's Pump_Nut (60 x 15 x 60, a threaded nut): Cavity Mill
// with a 10 mm end mill, Rest Mill with an 8 mm end mill, Contour Area and
// Flowline with an 8 mm ball and a 3D chamfer with a 10 mm 90-degree
// chamfer mill, at High quality against the nut as target. The finishing
// passes span Z 0 to 28, so the curved cutters ask for some 3,000 fine
// layers. Timed from play to the legend that ends the preparation, then
// stopped. Skipped when the sample file is missing.
#include "simulation/simulationworker.h"

#include <benchmark/benchmark.h>

#include <BRepBndLib.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <Bnd_Box.hxx>
#include <Message.hxx>
#include <Message_PrinterOStream.hxx>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "bench/support/qtbenchmarkmain.h"
#include "bench/support/simulationprograms.h"
#include "cam/model/operations.h"
#include "cam/model/tool.h"
#include "cam/model/toollibrary.h"
#include "simulation/contourstockengine.h"

namespace {

using bench::feedTo;
using bench::rapidTo;
using cam::SimulationWorker;

struct Nut {
    TopoDS_Shape part;
    double x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;
};

bool loadNut(Nut& nut)
{
    const QString path = QStringLiteral(LUMORA_OCCT_DATA "/occ/Pump_Nut.brep");
    if (!QFileInfo::exists(path))
        return false;
    BRep_Builder builder;
    if (!BRepTools::Read(nut.part, path.toStdString().c_str(), builder) || nut.part.IsNull())
        return false;
    Bnd_Box box;
    BRepBndLib::AddOptimal(nut.part, box, Standard_False, Standard_False);
    box.Get(nut.x0, nut.y0, nut.z0, nut.x1, nut.y1, nut.z1);
    return true;
}

// Roughing levels every `step` from the top down to `bottom`, one pass
// across the middle of the nut at each.
void roughingLevels(cam::Operation& op, const Nut& nut, double step, double bottom)
{
    const double y = 0.5 * (nut.y0 + nut.y1);
    op.toolpath.push_back(rapidTo(nut.x0 - 10, y, nut.z1 + 10));
    for (double z = nut.z1 - step; z >= bottom - 1e-9; z -= step) {
        op.toolpath.push_back(rapidTo(nut.x0 - 10, y, z + 1));
        op.toolpath.push_back(feedTo(nut.x0 - 10, y, z));
        op.toolpath.push_back(feedTo(nut.x1 + 10, y, z));
        op.toolpath.push_back(rapidTo(nut.x1 + 10, y, nut.z1 + 10));
    }
}

// A ball finish from zTop down to zBottom: one pass along X at each 0.5 mm
// of Z, the link between passes a feed.
void finishingPasses(cam::Operation& op, const Nut& nut, double zTop, double zBottom)
{
    const double y = 0.5 * (nut.y0 + nut.y1);
    op.toolpath.push_back(rapidTo(nut.x0, y, nut.z1 + 10));
    op.toolpath.push_back(feedTo(nut.x0, y, zTop));
    bool forward = true;
    for (double z = zTop; z >= zBottom - 1e-9; z -= 0.5) {
        op.toolpath.push_back(feedTo(forward ? nut.x0 : nut.x1, y, z));
        op.toolpath.push_back(feedTo(forward ? nut.x1 : nut.x0, y, z));
        forward = !forward;
    }
    op.toolpath.push_back(rapidTo(op.toolpath.back().position.x, y, nut.z1 + 10));
}

void BM_PumpNutChainPreparation(benchmark::State& state)
{
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    Nut nut;
    if (!loadNut(nut)) {
        state.SkipWithError("occt-misc's Pump_Nut.brep is missing");
        return;
    }
    bench::registerTool(cam::ToolType::EndMill, "nut-mill-10", 10.0);
    bench::registerTool(cam::ToolType::EndMill, "nut-mill-8", 8.0);
    bench::registerTool(cam::ToolType::BallMill, "nut-ball-8", 8.0);
    bench::registerTool(cam::ToolType::ChamferMill, "nut-chamfer-10", 10.0);

    auto cavity = std::make_shared<cam::CavityMillOperation>();
    cavity->name = "Cavity Mill";
    cavity->toolId = "nut-mill-10";
    roughingLevels(*cavity, nut, 2.0, nut.z0 + 2.0);
    auto rest = std::make_shared<cam::RestMillOperation>();
    rest->name = "Rest Mill";
    rest->toolId = "nut-mill-8";
    roughingLevels(*rest, nut, 1.0, nut.z0 + 2.0);
    auto area = std::make_shared<cam::ContourAreaOperation>();
    area->name = "Contour Area";
    area->toolId = "nut-ball-8";
    finishingPasses(*area, nut, nut.z1 - 2.0, 0.0);
    auto flow = std::make_shared<cam::FlowlineOperation>();
    flow->name = "Flowline";
    flow->toolId = "nut-ball-8";
    finishingPasses(*flow, nut, nut.z1 - 6.0, 8.0);
    auto chamfer = std::make_shared<cam::Contour3DOperation>();
    chamfer->name = "3D Chamfer";
    chamfer->toolId = "nut-chamfer-10";
    finishingPasses(*chamfer, nut, nut.z1 - 3.0, nut.z1 - 3.0);

    const TopoDS_Shape blank =
        BRepPrimAPI_MakeBox(gp_Pnt(nut.x0, nut.y0, nut.z0), gp_Pnt(nut.x1, nut.y1, nut.z1)).Shape();
    const QList<std::shared_ptr<cam::Operation>> chain{cavity, rest, area, flow, chamfer};

    double preparedMs = -1.0;
    double firstProgressMs = -1.0;
    int layers = 0;
    QString failure;
    for (auto _ : state) {
        cam::clearStockCheckpoints();
        SimulationWorker w(chain, blank, {});
        w.setTargetShape(nut.part);
        w.setQualityMode(SimulationWorker::High);
        w.setSpeedMultiplier(500.0);
        QEventLoop loop;
        QElapsedTimer clock;
        QObject::connect(&w, &SimulationWorker::engineStatus, &loop, [&](const QString& s) {
            if (s.startsWith(QStringLiteral("Contour engine |"))) {
                preparedMs = clock.nsecsElapsed() / 1e6;
                w.stopSim();
                loop.quit();
            }
        });
        QObject::connect(&w, &SimulationWorker::preparationProgressed, &loop, [&](int done, int total) {
            if (firstProgressMs < 0.0 && done > 0)
                firstProgressMs = clock.nsecsElapsed() / 1e6;
            layers = total;
        });
        QObject::connect(&w, &SimulationWorker::contourStockUpdated, &loop,
                         [&](cam::ContourStockFrame) { w.setZMapReady(); });
        QObject::connect(&w, &SimulationWorker::simulationFailed, &loop, [&](const QString& m) {
            failure = m;
            loop.quit();
        });
        QObject::connect(&w, &SimulationWorker::finishedSimulation, &loop, [&] { loop.quit(); });
        clock.start();
        w.play();
        loop.exec();
        w.stopSim();
        w.wait();
    }
    if (!failure.isEmpty())
        state.SkipWithError(failure.toStdString().c_str());
    state.counters["preparation_ms"] = preparedMs;
    state.counters["first_progress_ms"] = firstProgressMs;
    state.counters["preparation_steps"] = layers;
    cam::clearStockCheckpoints();
    cam::ToolLibrary::instance().clearActiveTools();
}

// One section of the nut, the preparation's unit of work, at heights through
// its threaded part.
void BM_PumpNutSection(benchmark::State& state)
{
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    Nut nut;
    if (!loadNut(nut)) {
        state.SkipWithError("occt-misc's Pump_Nut.brep is missing");
        return;
    }
    int k = 0;
    std::size_t points = 0;
    for (auto _ : state) {
        const double z = nut.z0 + 0.5 + std::fmod(0.37 * k++, nut.z1 - nut.z0 - 1.0);
        for (const auto& path : cam::section(nut.part, z))
            points += path.size();
    }
    state.counters["points_per_section"] = double(points) / std::max(1, k);
}

} // namespace

BENCHMARK(BM_PumpNutSection)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PumpNutChainPreparation)->Iterations(1)->Unit(benchmark::kMillisecond);

LUMORA_CORE_BENCHMARK_MAIN()
