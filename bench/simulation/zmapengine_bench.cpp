// The height field on a finishing program of 500,502 moves: a 3 mm ball mill
// zigzagging over a 104 x 104 x 5 mm block at tip height 4, passes 0.2 mm
// apart of 1,000 feed moves of 0.1 mm each. Also one solid cut of a
// 5,000-move pocket.
#include "simulation/solidcutengine.h"
#include "simulation/zmapengine.h"

#include <benchmark/benchmark.h>

#include <BRepPrimAPI_MakeBox.hxx>
#include <Message.hxx>
#include <Message_PrinterOStream.hxx>
#include <QCoreApplication>
#include <QJsonObject>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/processmemory.h"
#include "bench/support/qtbenchmarkmain.h"
#include "cam/model/chainoperations.h"
#include "cam/model/tool.h"
#include "cam/model/toollibrary.h"

namespace {

using bench::resetPeak;
using bench::statusMegabytes;

// Both the block's top in the benchmark and the level removedVolume measures down from, so the two
// must stay the same.
constexpr double kTop = 5.0;
// One millimetre below kTop. At that depth the ball of radius 1.5 cuts sqrt(1.5² - 0.5²), about
// 1.41 mm, to each side of its path, so passes 0.2 mm apart overlap heavily.
constexpr double kTip = 4.0;
// The volume the exact sphere removes from the block by this program.
constexpr double kExactVolume = 10384.5;

// Built on the first call and shared by later ones, so both cell sizes cut the same path.
const std::vector<gp_Pnt>& program()
{
    static const std::vector<gp_Pnt> moves = [] {
        std::vector<gp_Pnt> m;
        // The exact count: 2 to approach, 500 x 1000 feed points, 499 stepovers and 1 retract.
        m.reserve(500502);
        m.emplace_back(2.0, 2.0, 10.0); // above the start
        m.emplace_back(2.0, 2.0, kTip); // plunge
        for (int k = 0; k < 500; ++k) {
            const double y = 2.0 + 0.2 * k;
            if (k > 0)
                m.emplace_back(m.back().X(), y, kTip); // stepover
            // Even passes run x from 2 to 102 and odd ones back, so a stepover only changes y.
            const bool forward = k % 2 == 0;
            for (int i = 1; i <= 1000; ++i) {
                const double x = forward ? 2.0 + 0.1 * i : 102.0 - 0.1 * i;
                m.emplace_back(x, y, kTip);
            }
        }
        m.emplace_back(m.back().X(), m.back().Y(), 10.0); // retract
        return m;
    }();
    return moves;
}

cam::CutterProfile ballMill()
{
    return cam::CutterProfile::fromDefinition(
        QJsonObject{{"type", 1}, {"diameter", 3.0}, {"fluteLength", 10.0}, {"overallLength", 50.0}});
}

// Sums the depth missing at each grid value times the cell area; uncut values add nothing. The
// path keeps the cutter at least 0.5 mm inside the block, so the border adds no volume.
double removedVolume(const cam::ZMapEngine& e)
{
    double sum = 0.0;
    for (float v : e.getGrid())
        sum += kTop - v;
    return sum * e.getCellSizeX() * e.getCellSizeY();
}

// state.range(0): cell size in hundredths of a millimetre.
void BM_HeightFieldProgram(benchmark::State& state)
{
    const std::vector<gp_Pnt>& moves = program();
    const cam::CutterProfile cutter = ballMill();
    Bnd_Box box;
    box.Update(0.0, 0.0, 0.0, 104.0, 104.0, kTop);
    const double cell = state.range(0) / 100.0;
    // Read after the move list and cutter exist, so the baseline already includes them.
    const double before = statusMegabytes("VmRSS:");
    resetPeak();
    cam::ZMapEngine engine;
    for (auto _ : state) {
        // Each iteration starts from a new engine, so its time covers the grid's setup as well as
        // the cuts.
        engine = cam::ZMapEngine();
        engine.initialize(box, cell, 1100);
        for (std::size_t i = 1; i < moves.size(); ++i)
            engine.cutSegment(moves[i - 1], moves[i], cutter);
        benchmark::DoNotOptimize(engine.getGrid().data());
    }
    const double removed = removedVolume(engine);
    state.counters["moves"] = static_cast<double>(moves.size());
    state.counters["nodes_x"] = engine.getWidth();
    state.counters["nodes_y"] = engine.getHeight();
    state.counters["removed_mm3"] = removed;
    // Positive when the grid removed more than the exact sphere: 10488.3 mm3 would give about +1
    // %.
    state.counters["vs_exact_pct"] = 100.0 * (removed - kExactVolume) / kExactVolume;
    state.counters["rss_before_MB"] = before;
    state.counters["peak_rss_MB"] = statusMegabytes("VmHWM:");
}

// One solid cut of a zigzag pocket of 5,000 moves with a 6 mm end mill.
void BM_SolidPocketStep(benchmark::State& state)
{
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    auto tool = std::make_shared<cam::EndMill>();
    tool->id = QStringLiteral("bench-pocket-mill");
    tool->diameter = 6.0;
    cam::ToolLibrary::instance().registerActiveTool(tool);

    auto pocket = std::make_shared<cam::PocketOperation>();
    pocket->toolId = tool->id;
    pocket->toolpath.push_back({geom::Point(10.0, 10.0, 25.0), true});
    pocket->toolpath.push_back({geom::Point(10.0, 10.0, 15.0)});
    // Row 0 brings the list to 102 points and each later full row adds 101. Row 49 therefore
    // starts at 4,950 and stops after its stepover and 49 feed points, which is why the inner loop
    // tests the size too.
    for (int row = 0; pocket->toolpath.size() < 5000; ++row) {
        const double y = 10.0 + 1.6 * row;
        if (row > 0)
            pocket->toolpath.push_back({geom::Point(pocket->toolpath.back().position.x, y, 15.0)});
        for (int i = 1; i <= 100 && pocket->toolpath.size() < 5000; ++i) {
            const double x = row % 2 == 0 ? 10.0 + 0.8 * i : 90.0 - 0.8 * i;
            pocket->toolpath.push_back({geom::Point(x, y, 15.0)});
        }
    }
    Bnd_Box box;
    box.Update(0.0, 0.0, 0.0, 100.0, 100.0, 20.0);
    const TopoDS_Shape blank = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(100, 100, 20)).Shape();
    bool cut = false;
    for (auto _ : state) {
        // Each iteration cuts from the whole blank, not from the previous result. Copying the
        // shape only shares its geometry, so it adds almost nothing to the time.
        TopoDS_Shape stock = blank;
        cut = cam::SolidCutEngine::cutOperationStep(stock, pocket, 20.0, 15.0, box);
    }
    if (!cut)
        state.SkipWithError("the pocket did not cut");
    state.counters["moves"] = static_cast<double>(pocket->toolpath.size());
    cam::ToolLibrary::instance().clearActiveTools();
}

} // namespace

// Cells of 0.5 mm and 0.1 mm, about 25 times as many in the second case.
BENCHMARK(BM_HeightFieldProgram)->Arg(50)->Arg(10)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SolidPocketStep)->Iterations(3)->Unit(benchmark::kMillisecond);

LUMORA_CORE_BENCHMARK_MAIN()
