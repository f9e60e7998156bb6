// What a click on "Post Process" does on the GUI thread for one
// one-million-move operation (Fanuc, arc filter on): the conversion for the
// safety checks, the verification, the posting to a file, and the whole click;
// the verification and the click again with a part under the program (a
// block with a boss 0.5 mm under its deepest level), and the part check of
// a Cavity Mill of occt-misc's CrankArm with a 6 mm end mill.
#include "bench/support/postfixtures.h"
#include "bench/support/qtbenchmarkmain.h"
#include "cam/generation3d/cavitymillgenerator.h"
#include "cam/model/chainoperations.h"
#include "cam/model/surfaceoperations.h"
#include "cam/model/tool.h"
#include "document/document.h"
#include "post/partmesh.h"
#include "post/postfactory.h"
#include "post/postprocessordialog.h"
#include "post/postverification.h"
#include "services/verification_summary.h"
#include "ui/prompter.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBndLib.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <Bnd_Box.hxx>
#include <gp_Ax2.hxx>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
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

// The part under the layered raster: a block up to Z -8 over the pocket and
// a 40 mm boss in its middle up to Z -5.5, half a millimetre under the
// raster's deepest level.
TopoDS_Shape partUnderRaster()
{
    const TopoDS_Shape block = BRepPrimAPI_MakeBox(gp_Pnt(-10, -10, -30), gp_Pnt(110, 110, -8)).Shape();
    const TopoDS_Shape boss =
        BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(50, 50, -9), gp_Dir(0, 0, 1)), 20.0, 3.5).Shape();
    return BRepAlgoAPI_Fuse(block, boss).Shape();
}

vortak::toolpath::Mesh3D meshOf(const TopoDS_Shape& part)
{
    vortak::toolpath::Mesh3D mesh = cam::triangulatedFaces(cam::meshableCopy(part), cam::kPartMeshDeflection);
    mesh.buildIndex();
    return mesh;
}

vortak::simulation::PartCheckOptions partOptions()
{
    vortak::simulation::PartCheckOptions options;
    options.chordError = cam::kPartMeshDeflection;
    return options;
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

// The verification with the part's mesh, made before; the meshing alone.
void BM_VerificationWithPart(benchmark::State& state)
{
    const auto op = layeredRaster();
    const auto paths = cam::verificationToolpaths({op}, tools());
    const auto setup = cam::verificationSetup(paths, 50.0);
    const auto machine = cam::verificationMachine(cam::MachineDialect::Fanuc);
    const vortak::toolpath::Mesh3D mesh = meshOf(partUnderRaster());
    for (auto _ : state) {
        const auto result =
            vortak::simulation::VerificationSummaryEngine::verify(paths, setup, machine, &mesh, partOptions());
        if (!result.passed || !result.gougesChecked)
            state.SkipWithError("the program should pass its part check");
        benchmark::DoNotOptimize(result.gougeCount);
    }
    state.counters["moves"] = kMoves;
    state.counters["triangles"] = static_cast<double>(mesh.triangleCount());
}

void BM_PartMeshing(benchmark::State& state)
{
    const TopoDS_Shape part = partUnderRaster();
    for (auto _ : state) {
        const vortak::toolpath::Mesh3D mesh = meshOf(part);
        benchmark::DoNotOptimize(mesh.triangles.data());
    }
}

// The part check of CrankArm's two bodies after a Full Solid Cavity Mill
// with a 6 mm end mill (13 mm of flutes, 50 mm long): the copy and meshing
// of the part and the verification with it.
void BM_CrankArmCavityMillPartCheck(benchmark::State& state)
{
    const std::string file = std::string(LUMORA_OCCT_DATA) + "/occ/CrankArm.brep";
    if (!std::filesystem::exists(file)) {
        state.SkipWithError("occt-misc's CrankArm.brep is not installed");
        return;
    }
    TopoDS_Shape part;
    BRep_Builder builder;
    BRepTools::Read(part, file.c_str(), builder);
    Bnd_Box box;
    BRepBndLib::Add(part, box);
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    cam::Stock stock;
    stock.xOrigin = x0;
    stock.yOrigin = y0;
    stock.zOrigin = z0;
    stock.xLength = x1 - x0;
    stock.yLength = y1 - y0;
    stock.zLength = z1 - z0;
    auto tool = std::make_shared<cam::EndMill>();
    tool->id = "crank-d6";
    tool->diameter = 6.0;
    tool->shankDiameter = 6.0;
    tool->fluteLength = 13.0;
    tool->overallLength = 50.0;
    auto op = std::make_shared<cam::CavityMillOperation>();
    op->name = "Cavity Mill";
    op->toolId = tool->id;
    op->targetShape = part;
    op->topOfStock = z1;
    op->depth = z0 - z1;
    op->feedHeight = z1 + 5.0;
    op->retractHeight = z1 + 10.0;
    op->clearanceHeight = z1 + 25.0;
    cam::CavityMillGenerator::generate(op, tool, stock, nullptr, {}, {}, 3.0, TopoDS_Shape(), nullptr);
    if (op->toolpath.empty()) {
        state.SkipWithError(("the cavity mill failed: " + op->errorMessage).c_str());
        return;
    }
    op->isDirty = false;
    const QList<std::shared_ptr<cam::Tool>> crankTools = {tool};
    const auto paths = cam::verificationToolpaths({op}, crankTools);
    const auto setup = cam::verificationSetup(paths, 50.0);
    const auto machine = cam::verificationMachine(cam::MachineDialect::Fanuc);
    double meshSeconds = 0.0;
    vortak::simulation::VerificationResult result;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const vortak::toolpath::Mesh3D mesh = meshOf(part);
        meshSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        result = vortak::simulation::VerificationSummaryEngine::verify(paths, setup, machine, &mesh, partOptions());
        state.counters["triangles"] = static_cast<double>(mesh.triangleCount());
    }
    state.counters["moves"] = static_cast<double>(op->toolpath.size());
    state.counters["mesh_s"] = meshSeconds;
    state.counters["gouges"] = result.gougeCount;
    state.counters["collisions"] = result.collisionCount;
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
// posting and the summary box (answered at once); with a part, the meshing
// of the part and its checks too.
void postProcessClick(benchmark::State& state, bool withPart)
{
    const auto op = layeredRaster();
    auto document = std::make_shared<core::CadCamDocument>();
    if (withPart) {
        ImportedSolidBody body;
        body.shape = partUnderRaster();
        body.name = "Part";
        document->addSolid(body);
    }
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
        dialog.setDocument(document);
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

void BM_PostProcessClick(benchmark::State& state)
{
    postProcessClick(state, false);
}

void BM_PostProcessClickWithPart(benchmark::State& state)
{
    postProcessClick(state, true);
}

} // namespace

BENCHMARK(BM_VerificationConversion)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Verification)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerificationOfRapidsIntoCutLevels)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerificationWithPart)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PartMeshing)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrankArmCavityMillPartCheck)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostingToFile)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostProcessClick)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostProcessClickWithPart)->Iterations(3)->Unit(benchmark::kMillisecond);

LUMORA_GUI_BENCHMARK_MAIN(QApplication)
