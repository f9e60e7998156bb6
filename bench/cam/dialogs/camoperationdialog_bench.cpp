// Construction and first show of an operation dialog of each type, offscreen.
#include "cam/dialogs/camoperationdialog.h"
#include "cam/model/operations.h"
#include "cam/model/toollibrary.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QUuid>

#include <memory>

namespace {

std::shared_ptr<cam::Operation> makeOperation(int type)
{
    switch (static_cast<cam::OperationType>(type)) {
    case cam::OperationType::Facing: return std::make_shared<cam::FacingOperation>();
    case cam::OperationType::Contour: return std::make_shared<cam::ContourOperation>();
    case cam::OperationType::Pocket: return std::make_shared<cam::PocketOperation>();
    case cam::OperationType::Drill: return std::make_shared<cam::DrillOperation>();
    case cam::OperationType::TaperContour: return std::make_shared<cam::TaperContourOperation>();
    case cam::OperationType::Thread: return std::make_shared<cam::ThreadOperation>();
    case cam::OperationType::Contour3D: return std::make_shared<cam::Contour3DOperation>();
    case cam::OperationType::Flowline: return std::make_shared<cam::FlowlineOperation>();
    case cam::OperationType::CavityMill: return std::make_shared<cam::CavityMillOperation>();
    case cam::OperationType::RestMill: return std::make_shared<cam::RestMillOperation>();
    case cam::OperationType::ZLevelProfile: return std::make_shared<cam::ZLevelProfileOperation>();
    case cam::OperationType::ContourArea: return std::make_shared<cam::ContourAreaOperation>();
    case cam::OperationType::Flowcut: return std::make_shared<cam::FlowcutOperation>();
    case cam::OperationType::Transform: return std::make_shared<cam::TransformOperation>();
    case cam::OperationType::Engraving: return std::make_shared<cam::EngravingOperation>();
    }
    return nullptr;
}

void BM_ConstructAndShow(benchmark::State& state)
{
    const int type = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto op = makeOperation(type);
        op->geometry = {geom::Line(geom::Point(0, 0, 0), geom::Point(10, 0, 0)),
                        geom::Line(geom::Point(10, 0, 0), geom::Point(0, 0, 0))};
        cam::CamOperationDialog dialog(op, nullptr);
        dialog.show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(dialog.isVisible());
    }
}
BENCHMARK(BM_ConstructAndShow)->DenseRange(0, 14)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
