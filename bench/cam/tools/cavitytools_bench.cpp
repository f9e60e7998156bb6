// The cavity mill tool offscreen: one face toggle on a block of about 1,600
// faces, and how long the GUI thread goes without an event-loop turn while a
// cavity run generates behind its progress dialog.
#include "bench/support/qtbenchmarkmain.h"
#include "cam/model/toollibrary.h"
#include "cam/model/workpiecemanager.h"
#include "cam/tools/cavitymilltool.h"
#include "canvas/canvaswidget.h"
#include "tests/cam/tools/cam3dparts.h"
#include "ui/prompter.h"

#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <memory>

namespace {

// 200 x 200 x 20 with a 20 x 20 grid of through holes of 4 mm.
const TopoDS_Shape& holedBlock()
{
    static const TopoDS_Shape block = [] {
        TopoDS_Compound holes;
        BRep_Builder builder;
        builder.MakeCompound(holes);
        for (int i = 0; i < 20; ++i)
            for (int j = 0; j < 20; ++j)
                builder.Add(holes, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(5 + 10 * i, 5 + 10 * j, -21), gp::DZ()),
                                                            2.0, 22.0)
                                       .Shape());
        return BRepAlgoAPI_Cut(cam3dparts::box(0, 0, -20, 200, 200, 0), holes).Shape();
    }();
    return block;
}

void addBody(CanvasWidget& canvas, const TopoDS_Shape& shape)
{
    ImportedSolidBody body;
    body.shape = shape;
    body.name = "part";
    canvas.getImportedSolids().push_back(body);
    cam::WorkpieceManager workpiece;
    workpiece.setPartShape(shape, 0, QStringLiteral("part"));
    canvas.setWorkpiece(workpiece);
}

void BM_CavityToggleFaceOnHoledBlock(benchmark::State& state)
{
    CanvasWidget canvas;
    addBody(canvas, holedBlock());
    CavityMillTool tool(&canvas);
    tool.autoDetectSolidAndBounds();
    const TopoDS_Face top = cam3dparts::faceThrough(holedBlock(), 1, 1, 0);
    if (top.IsNull()) {
        state.SkipWithError("no top face");
        return;
    }
    std::size_t chains = 0;
    // On and off again: the pick rebuilds 401 boundary chains, the drop
    // clears them.
    for (auto _ : state) {
        tool.addOrToggleFace(top);
        chains = tool.operation()->chains.size();
        tool.addOrToggleFace(top);
    }
    state.counters["faces"] = cam3dparts::faceCount(holedBlock());
    state.counters["chains"] = static_cast<double>(chains);
}
BENCHMARK(BM_CavityToggleFaceOnHoledBlock)->Unit(benchmark::kMillisecond);

// The pocket floor of the pocket block with a D10 end mill; a 0 ms timer
// counts the event-loop turns and keeps the longest gap between them.
void BM_CavityRunEventLoopGap(benchmark::State& state)
{
    ui::Prompter::setHandler([](const ui::Prompter::Request&) {
        return ui::Prompter::Answer{QMessageBox::Ok, {}, true};
    });
    auto cutter = cam::createTool(cam::ToolType::EndMill);
    cutter->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    cutter->name = "End Mill D10 4F";
    cutter->diameter = 10;
    cam::ToolLibrary::instance().addTool(cutter);
    const TopoDS_Shape block = cam3dparts::pocketBlock();
    double longest = 0.0;
    double turns = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        CanvasWidget canvas;
        addBody(canvas, block);
        auto* tool = new CavityMillTool(&canvas);
        canvas.setActiveTool(tool);
        tool->addOrToggleFace(cam3dparts::pocketFloor(block));
        tool->operation()->toolId = cutter->id;
        QElapsedTimer clock;
        qint64 last = 0;
        qint64 gap = 0;
        int count = 0;
        QTimer ticker;
        ticker.setInterval(0);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            gap = std::max(gap, now - last);
            last = now;
            ++count;
        });
        state.ResumeTiming();
        clock.start();
        ticker.start();
        tool->onGenerateToolpath();
        ticker.stop();
        gap = std::max(gap, clock.elapsed() - last);
        state.PauseTiming();
        longest = std::max(longest, static_cast<double>(gap));
        turns += count;
        canvas.setActiveTool(nullptr);
        state.ResumeTiming();
    }
    state.counters["longestGapMs"] = longest;
    state.counters["turns"] = benchmark::Counter(turns, benchmark::Counter::kAvgIterations);
    cam::ToolLibrary::instance().removeTool(cutter->id);
    ui::Prompter::setHandler({});
}
BENCHMARK(BM_CavityRunEventLoopGap)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

LUMORA_GUI_BENCHMARK_MAIN(QApplication)
