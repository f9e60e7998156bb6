// What a click on "Post Process" does on the GUI thread for one
// one-million-move operation (Fanuc, arc filter on): the conversion for the
// safety checks, the verification, the posting to a file, and the whole click.
#include "bench/support/postfixtures.h"
#include "bench/support/qtbenchmarkmain.h"
#include "cam/model/chainoperations.h"
#include "cam/model/tool.h"
#include "post/postfactory.h"
#include "post/postprocessordialog.h"
#include "post/postverification.h"
#include "services/verification_summary.h"
#include "ui/prompter.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

using bench::benchTool;

constexpr int kMoves = 1000000;
constexpr int kRowsPerLayer = 2000;

// A layered raster over a 100 x 100 mm pocket, 0.05 mm between rows and
// 0.02 mm between layers: inside every machine's travel, so the checks walk
// all of it.
std::shared_ptr<cam::Operation> layeredRaster()
{
    auto op = bench::benchOperation();
    op->toolpath.reserve(kMoves);
    cam::ToolpathMove m;
    m.rapid = true;
    m.position = geom::Point(0.0, 0.0, 50.0);
    op->toolpath.push_back(m);
    m.rapid = false;
    for (int i = 1; i < kMoves; ++i) {
        const int row = i / 2;
        const bool far = (i % 4 == 1) || (i % 4 == 2);
        m.position = geom::Point(far ? 100.0 : 0.0, 0.05 * (row % kRowsPerLayer),
                                 -0.01 - 0.02 * (row / kRowsPerLayer));
        m.isPlunge = i == 1;
        op->toolpath.push_back(m);
    }
    return op;
}

// Levels 0.5 mm apart over a 100 x 100 mm pocket, 0.1 mm moves along rows
// 3 mm apart; every row of every level is entered by a rapid down to 1 mm
// above the level before, where the row began: about a thousand rapids go
// below the stock top into material the program has cut.
std::shared_ptr<cam::Operation> levelsEnteredFromAbove()
{
    auto op = bench::benchOperation();
    op->toolpath.reserve(kMoves + 2000);
    auto add = [&op](double x, double y, double z, bool rapid) {
        cam::ToolpathMove m;
        m.rapid = rapid;
        m.isPlunge = false;
        m.position = geom::Point(x, y, z);
        op->toolpath.push_back(m);
    };
    add(2.0, 3.0, 50.0, true);
    for (int level = 1; op->toolpath.size() < std::size_t(kMoves); ++level) {
        const double z = -0.5 * level;
        for (int row = 0; row < 32; ++row) {
            const double y = 3.0 + 3.0 * row;
            add(2.0, y, 5.0, true);
            add(2.0, y, std::min(5.0, z + 1.5), true);
            add(2.0, y, z, false);
            for (int step = 1; step <= 960; ++step)
                add(2.0 + 0.1 * step, y, z, false);
            add(98.0, y, 5.0, true);
        }
    }
    return op;
}

const QList<std::shared_ptr<cam::Tool>>& tools()
{
    static const QList<std::shared_ptr<cam::Tool>> list = {benchTool()};
    return list;
}

void BM_VerificationConversion(benchmark::State& state)
{
    const auto op = layeredRaster();
    for (auto _ : state) {
        auto paths = cam::verificationToolpaths({op}, tools());
        benchmark::DoNotOptimize(paths.data());
    }
    state.counters["moves"] = kMoves;
}

// The verification alone, of an operation that should pass it.
void verifyPassing(benchmark::State& state, const std::shared_ptr<cam::Operation>& op)
{
    const auto paths = cam::verificationToolpaths({op}, tools());
    const auto setup = cam::verificationSetup(paths, 50.0);
    const auto machine = cam::verificationMachine(cam::MachineDialect::Fanuc);
    for (auto _ : state) {
        const auto result = vortak::simulation::VerificationSummaryEngine::verify(paths, setup, machine, nullptr);
        if (!result.passed)
            state.SkipWithError("the program should pass");
        benchmark::DoNotOptimize(result.estimatedCycleTime);
    }
    state.counters["moves"] = static_cast<double>(op->toolpath.size());
}

void BM_Verification(benchmark::State& state)
{
    verifyPassing(state, layeredRaster());
}

void BM_VerificationOfRapidsIntoCutLevels(benchmark::State& state)
{
    verifyPassing(state, levelsEnteredFromAbove());
}

void BM_PostingToFile(benchmark::State& state)
{
    const auto op = layeredRaster();
    QTemporaryDir dir;
    cam::PostConfig config;
    config.documentTools = tools();
    config.enableArcFilter = true;
    for (auto _ : state) {
        const auto post = cam::PostProcessorFactory::create(cam::MachineDialect::Fanuc, config);
        if (!post->generate({op}, dir.filePath("bench.nc")))
            state.SkipWithError("posting failed");
    }
}

// The click as the user makes it: checks, conversion, verification,
// posting and the summary box (answered at once).
void BM_PostProcessClick(benchmark::State& state)
{
    const auto op = layeredRaster();
    QTemporaryDir dir;
    const ui::Prompter::Handler previous = ui::Prompter::setHandler([](const ui::Prompter::Request&) {
        ui::Prompter::Answer answer;
        answer.button = QMessageBox::Ok;
        return answer;
    });
    for (auto _ : state) {
        state.PauseTiming();
        cam::PostProcessorDialog dialog({op});
        dialog.setDocumentTools({benchTool()});
        dialog.findChild<QLineEdit*>("outputPathEdit")->setText(dir.filePath("click.nc"));
        QPushButton* post = nullptr;
        for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
            if (button->text() == "Post Process")
                post = button;
        }
        state.ResumeTiming();
        post->click();
        if (dialog.result() != QDialog::Accepted)
            state.SkipWithError("the click did not post");
    }
    ui::Prompter::setHandler(previous);
}

} // namespace

BENCHMARK(BM_VerificationConversion)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Verification)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerificationOfRapidsIntoCutLevels)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostingToFile)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostProcessClick)->Iterations(3)->Unit(benchmark::kMillisecond);

LUMORA_GUI_BENCHMARK_MAIN(QApplication)
