// The tool manager over a large library: construction (one list fill) and a
// CSV import with its one library save, offscreen.
#include "cam/panels/toolmanagerdialog.h"
#include "cam/model/toolcsvlibrary.h"
#include "cam/model/toollibrary.h"
#include "ui/prompter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Empties the shared library first, so the result has the same size whatever ran before. The list
// is copied by value, which keeps the loop steady while tools are removed. Numbers wrap after 999:
// cutter 999 gets number 1 again, with diameter 1 + 39 = 40.
void fillLibrary(int count)
{
    cam::ToolLibrary& library = cam::ToolLibrary::instance();
    const auto tools = library.getTools();
    for (const auto& tool : tools)
        library.removeTool(tool->id);
    for (int i = 0; i < count; ++i) {
        auto tool = cam::createTool(static_cast<cam::ToolType>(i % 11));
        tool->name = QStringLiteral("Cutter %1").arg(i);
        tool->number = i % 999 + 1;
        tool->diameter = 1 + i % 40;
        library.addTool(tool);
    }
}

// Returns the first button whose text matches exactly, or null if there is none.
QPushButton* button(QWidget& dialog, const QString& text)
{
    for (QPushButton* candidate : dialog.findChildren<QPushButton*>()) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

// The dialog goes out of scope in every pass, so its destruction is timed along with its
// construction.
void BM_ConstructOver1000Cutters(benchmark::State& state)
{
    fillLibrary(1000);
    for (auto _ : state) {
        cam::ToolManagerDialog dialog(false, nullptr);
        benchmark::DoNotOptimize(&dialog);
    }
}

void BM_AddLibraryOf2000Rows(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("big.csv");
    QByteArray csv = "Tool Name,Type,Diameter\n";
    const char* types[] = {"End Mill", "Ball Mill", "Drill", "Face Mill", "Slot Mill", "Chamfer Mill", "Tap"};
    // Types repeat every 7 rows and diameters every 30: row 10 is a Face Mill of diameter 11.
    for (int i = 0; i < 2000; ++i) {
        csv += "Row " + QByteArray::number(i) + "," + types[i % 7] + "," + QByteArray::number(1 + i % 30)
            + ",10,HSS,20,60,3,5000,800,200,1,118,60,0.2,1.25,M8,3,8,12,50,4,22,45\n";
    }
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(csv);
    // Closing flushes the rows to disk before the import opens the same path.
    file.close();

    // Answers prompts in place of a user and hands the CSV path to the file chooser. It holds the
    // path by reference, so the previous handler has to be put back before this function returns.
    const ui::Prompter::Handler previous = ui::Prompter::setHandler([&path](const ui::Prompter::Request& request) {
        ui::Prompter::Answer answer;
        answer.accepted = true;
        answer.button = QMessageBox::Ok;
        if (request.kind == ui::Prompter::Kind::OpenFile)
            answer.value = path;
        return answer;
    });
    for (auto _ : state) {
        // Refilling to 151 tools outside the timing gives each import the same starting library;
        // otherwise the rows of earlier passes would pile up.
        state.PauseTiming();
        fillLibrary(151);
        cam::ToolManagerDialog dialog(false, nullptr);
        QPushButton* add = button(dialog, "Add Library");
        state.ResumeTiming();
        add->click();
        benchmark::DoNotOptimize(cam::ToolLibrary::instance().getTools().size());
    }
    ui::Prompter::setHandler(previous);
}

} // namespace

BENCHMARK(BM_ConstructOver1000Cutters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddLibraryOf2000Rows)->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // A platform already chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The saves go to a throw-away library file, never the user's.
    QTemporaryDir home;
    // These are set before the application and the library come into use, so paths looked up later
    // resolve to the temporary folder. That folder is declared before the application and so is
    // removed after it.
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    // Qt has already taken its own options out of argv, which leaves the rest for the benchmark
    // library.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
