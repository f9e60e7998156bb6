// The face tools offscreen: one face toggled by the rest mill and the cavity
// mill tools and Full Solid of the contour area tool on a 200 x 200 x 20
// block with 400 blind holes of 4 mm (about 1,600 faces), and the longest
// gap between GUI event-loop turns while the Z-level tool generates on the
// boss and the cavity mill tool on the pocket block.
#include "bench/support/qtbenchmarkmain.h"
#include "cam/model/toollibrary.h"
#include "cam/model/workpiecemanager.h"
#include "cam/tools/camtools.h"
#include "cam/tools/cavitymilltool.h"
#include "cam/tools/contourareatool.h"
#include "cam/tools/restmilltool.h"
#include "cam/tools/zleveltool.h"
#include "canvas/canvaswidget.h"
#include "tests/cam/tools/cam3dparts.h"
#include "tools/sketch/sketchtools.h"
#include "ui/prompter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QUuid>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <TopTools_ListOfShape.hxx>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Each hole is cut by two half cylinders, so its wall and floor are two
// faces each: 6 + 400 x 4 faces.
const TopoDS_Shape& holedBlock()
{
    static const TopoDS_Shape block = [] {
        TopTools_ListOfShape arguments;
        arguments.Append(cam3dparts::box(0, 0, -20, 200, 200, 0));
        TopTools_ListOfShape tools;
        for (int i = 0; i < 20; ++i)
            for (int j = 0; j < 20; ++j)
                for (const double start : {0.0, kPi}) {
                    gp_Ax2 axis(gp_Pnt(5 + 10 * i, 5 + 10 * j, -10), gp::DZ());
                    axis.Rotate(gp_Ax1(axis.Location(), gp::DZ()), start);
                    tools.Append(BRepPrimAPI_MakeCylinder(axis, 2.0, 11.0, kPi).Shape());
                }
        BRepAlgoAPI_Cut cut;
        cut.SetArguments(arguments);
        cut.SetTools(tools);
        cut.SetRunParallel(Standard_True);
        cut.Build();
        return cut.Shape();
    }();
    return block;
}

void quietPrompts()
{
    ui::Prompter::setHandler([](const ui::Prompter::Request&) { return ui::Prompter::Answer{QMessageBox::Ok, {}, true}; });
}

std::shared_ptr<cam::Tool> libraryCutter(cam::ToolType type, double diameter)
{
    auto tool = cam::createTool(type);
    tool->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    tool->name = "Bench cutter";
    tool->diameter = diameter;
    cam::ToolLibrary::instance().addTool(tool);
    return tool;
}

struct FaceCanvas {
    explicit FaceCanvas(const TopoDS_Shape& shape)
    {
        registerSketchTools();
        registerCamTools();
        quietPrompts();
        ImportedSolidBody body;
        body.shape = shape;
        canvas.addSolidBody(body);
        canvas.resize(800, 600);
    }
    ~FaceCanvas() { canvas.setTool(Tool_Select); }
    CanvasWidget canvas;
};

// Runs `generate` while a 0 ms timer counts the GUI thread's turns; keeps
// the longest gap between two turns and adds up the turns.
void countTurns(const std::function<void()>& generate, double& longest, double& turns)
{
    QElapsedTimer clock;
    qint64 last = -1;
    QTimer turn;
    QObject::connect(&turn, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (last >= 0)
            longest = std::max(longest, static_cast<double>(now - last));
        last = now;
        ++turns;
    });
    clock.start();
    turn.start(0);
    generate();
    turn.stop();
}

void BM_RestMillToggleFaceOnTheHoledBlock(benchmark::State& state)
{
    FaceCanvas setup(holedBlock());
    setup.canvas.setTool(Tool_RestMill);
    auto* tool = dynamic_cast<RestMillTool*>(setup.canvas.getActiveTool());
    const TopoDS_Face floor = cam3dparts::faceThrough(holedBlock(), 5.5, 5.0, -10.0);
    if (!tool || floor.IsNull()) {
        state.SkipWithError("no tool or no hole floor");
        return;
    }
    for (auto _ : state)
        tool->addOrToggleFace(floor);
    state.counters["faces"] = cam3dparts::faceCount(holedBlock());
}
BENCHMARK(BM_RestMillToggleFaceOnTheHoledBlock)->Unit(benchmark::kMillisecond);

void BM_ContourAreaFullSolidOnTheHoledBlock(benchmark::State& state)
{
    FaceCanvas setup(holedBlock());
    setup.canvas.setTool(Tool_ContourArea);
    auto* tool = dynamic_cast<ContourAreaTool*>(setup.canvas.getActiveTool());
    if (!tool) {
        state.SkipWithError("no tool");
        return;
    }
    for (auto _ : state)
        tool->selectFullSolid();
    state.counters["surfaces"] = static_cast<double>(tool->operation()->selectedFaceIndices.size());
}
BENCHMARK(BM_ContourAreaFullSolidOnTheHoledBlock)->Unit(benchmark::kMillisecond);

// The cavity tool picks the block's top (400 holes in it, 401 boundary
// chains) and drops it again.
void BM_CavityToggleTopOfTheHoledBlock(benchmark::State& state)
{
    FaceCanvas setup(holedBlock());
    CavityMillTool tool(&setup.canvas);
    tool.autoDetectSolidAndBounds();
    const TopoDS_Face top = cam3dparts::faceThrough(holedBlock(), 1.0, 1.0, 0.0);
    if (top.IsNull()) {
        state.SkipWithError("no top face");
        return;
    }
    std::size_t chains = 0;
    for (auto _ : state) {
        tool.addOrToggleFace(top);
        chains = tool.operation()->chains.size();
        tool.addOrToggleFace(top);
    }
    state.counters["faces"] = cam3dparts::faceCount(holedBlock());
    state.counters["chains"] = static_cast<double>(chains);
}
BENCHMARK(BM_CavityToggleTopOfTheHoledBlock)->Unit(benchmark::kMillisecond);

// The same count during a background cavity run on the pocket floor of the
// pocket block with a 10 mm end mill.
void BM_CavityEventLoopGapOnThePocketBlock(benchmark::State& state)
{
    const TopoDS_Shape block = cam3dparts::pocketBlock();
    FaceCanvas setup(block);
    cam::WorkpieceManager workpiece;
    workpiece.setPartShape(block, 0, QStringLiteral("Part"));
    setup.canvas.setWorkpiece(workpiece);
    const std::shared_ptr<cam::Tool> cutter = libraryCutter(cam::ToolType::EndMill, 10.0);
    double longest = 0.0;
    double turns = 0.0;
    for (auto _ : state) {
        setup.canvas.setTool(Tool_CavityMill);
        auto* tool = dynamic_cast<CavityMillTool*>(setup.canvas.getActiveTool());
        if (!tool) {
            state.SkipWithError("no tool");
            break;
        }
        tool->addOrToggleFace(cam3dparts::pocketFloor(block));
        tool->operation()->toolId = cutter->id;
        const std::shared_ptr<cam::CavityMillOperation> op = tool->operation();
        countTurns([tool] { tool->onGenerateToolpath(); }, longest, turns);
        if (op->toolpath.empty())
            state.SkipWithError("the cavity run made no toolpath");
        QCoreApplication::processEvents();
        setup.canvas.setCamOperations({});
    }
    cam::ToolLibrary::instance().removeTool(cutter->id);
    state.counters["longest_gap_ms"] = longest;
    state.counters["turns"] = turns;
}
BENCHMARK(BM_CavityEventLoopGapOnThePocketBlock)->Unit(benchmark::kMillisecond)->Iterations(1);

// A 0 ms timer counts the GUI thread's turns while the Z-level toolpath of
// the boss wall is generated in the background.
void BM_ZLevelEventLoopGapOnTheBoss(benchmark::State& state)
{
    const TopoDS_Shape boss = cam3dparts::boss();
    FaceCanvas setup(boss);
    const std::shared_ptr<cam::Tool> cutter = libraryCutter(cam::ToolType::EndMill, 6.0);
    double longest = 0.0;
    double turns = 0.0;
    for (auto _ : state) {
        setup.canvas.setTool(Tool_ZLevel);
        auto* tool = dynamic_cast<ZLevelTool*>(setup.canvas.getActiveTool());
        if (!tool) {
            state.SkipWithError("no tool");
            break;
        }
        tool->addOrToggleFace(cam3dparts::bossWallX15(boss));
        tool->operation()->toolId = cutter->id;
        countTurns([tool] { tool->onGenerateToolpath(); }, longest, turns);
        if (tool->operation()->toolpath.empty())
            state.SkipWithError("the Z-level run made no toolpath");
        QCoreApplication::processEvents();
    }
    cam::ToolLibrary::instance().removeTool(cutter->id);
    state.counters["longest_gap_ms"] = longest;
    state.counters["turns"] = turns;
}
BENCHMARK(BM_ZLevelEventLoopGapOnTheBoss)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

LUMORA_GUI_BENCHMARK_MAIN(QApplication)
