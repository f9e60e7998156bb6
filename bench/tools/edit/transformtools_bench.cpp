// The transform tools' commits and previews: translate copies of a faceted
// body, mirroring it in place, translate copies of many lines, and the
// rotate preview of many copies. Run under Xvfb with QT_QPA_PLATFORM=xcb:
// the body cases need the view (bodies are picked there).
#include "bench/support/benchcanvas.h"
#include "bench/support/filletedblock.h"
#include "bench/support/processmemory.h"
#include "canvas/canvaswidget.h"
#include "document/levelsmanager.h"
#include "tools/edit/edittools.h"
#include "tools/edit/mirrortool.h"
#include "tools/edit/rotatetool.h"
#include "tools/edit/translatetool.h"
#include "tools/sketch/sketchtools.h"
#include "ui/calculatorspinbox.h"

#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QRadioButton>

#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_Tool.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <memory>

namespace {

// Not owned: the canvas lives on main's stack. The cases use this pointer without a null check, so
// main sets it before the benchmarks run and clears it afterwards.
CanvasWidget* gCanvas = nullptr;
// Owns the panels the canvas hands out through propertiesPanelRequested, newest last. The helpers
// read back(), so a tool's panel must have arrived before they run.
std::vector<std::unique_ptr<QWidget>> gPanels;
TopoDS_Shape gBlock;

// Looks in the newest panel for an exact text match; T needs a text() method. Callers use the
// result without a null check, so a button renamed in a tool's panel has to be renamed here too.
template <typename T = QAbstractButton>
T* control(const QString& text)
{
    if (gPanels.empty())
        return nullptr;
    for (T* candidate : gPanels.back()->findChildren<T*>())
        if (candidate->text() == text)
            return candidate;
    return nullptr;
}

void clearModel()
{
    gCanvas->clearAll();
    gPanels.clear();
}

// The block as the one body, selected in the view.
void selectedBlock()
{
    clearModel();
    ImportedSolidBody body;
    body.shape = gBlock;
    body.name = "Block";
    gCanvas->addSolidBody(body);
    // Selection goes through the view's context, which is null without a view; the body then stays
    // unselected. The false leaves out a viewer redraw.
    const opencascade::handle<AIS_InteractiveContext> context = gCanvas->getAISContext();
    if (!context.IsNull())
        context->SetSelected(gCanvas->getImportedSolids()[0].aisShape, false);
}

// Line i runs from x 0 to x 10 at y = 2i, so 50 lines reach up to y = 98. They are marked selected
// before the tool is set, which then finds its selection ready.
std::vector<geom::Entity> selectedLines(int count)
{
    std::vector<geom::Entity> lines;
    for (int i = 0; i < count; ++i) {
        geom::Line line(geom::Point(0, i * 2.0, 0), geom::Point(10, i * 2.0, 0));
        line.plane = "Top";
        line.selected = true;
        lines.push_back(line);
    }
    return lines;
}

// The translate tool set up for copies spaced by (dx, 0, 0).
void translateCopies(double dx, int copies)
{
    gCanvas->setTool(Tool_Translate);
    // Fields are taken by position, not by name: the first double field must be the X offset and
    // the first integer field the number of copies. A new field placed ahead of them in the panel
    // would shift this.
    auto fields = gPanels.back()->findChildren<ui::CalculatorDoubleSpinBox*>();
    fields[0]->setValue(dx);
    // setValue does not emit editingFinished, so the signal is sent by hand to end the entry as a
    // user's typing would.
    emit fields[0]->editingFinished();
    control("Copy")->click();
    gPanels.back()->findChild<ui::CalculatorSpinBox*>()->setValue(copies);
}

std::size_t triangles(const TopoDS_Shape& shape)
{
    std::size_t count = 0;
    // A face without a triangulation adds nothing, so an unmeshed shape gives 0. The location is
    // needed for the call but does not affect the count.
    for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next()) {
        TopLoc_Location location;
        const opencascade::handle<Poly_Triangulation> mesh =
            BRep_Tool::Triangulation(TopoDS::Face(ex.Current()), location);
        if (!mesh.IsNull())
            count += static_cast<std::size_t>(mesh->NbTriangles());
    }
    return count;
}

void BM_TranslateBodyCopies(benchmark::State& state)
{
    const int copies = static_cast<int>(state.range(0));
    double peak = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        selectedBlock();
        translateCopies(150, copies);
        // The baseline is read after the setup and the high-water mark is reset with it, so the
        // later difference is the extra memory the commit held at its peak, not what it kept at
        // the end.
        const double before = bench::statusMegabytes("VmRSS:");
        bench::resetPeak();
        state.ResumeTiming();
        control("✔ Finish")->click();
        state.PauseTiming();
        peak = bench::statusMegabytes("VmHWM:") - before;
        // The source body stays, so 10 copies must leave 11 bodies.
        if (gCanvas->getImportedSolids().size() != static_cast<std::size_t>(copies) + 1)
            state.SkipWithError("the copies were not made");
        clearModel();
        state.ResumeTiming();
    }
    state.counters["peak_MB_above_start"] = peak;
}

void BM_MirrorBodyInPlace(benchmark::State& state)
{
    std::size_t count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        selectedBlock();
        gCanvas->setTool(Tool_Mirror);
        auto* tool = dynamic_cast<MirrorTool*>(gCanvas->getActiveTool());
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(), QPointF(), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        // Two picks with the same x give a mirror line along Y at x = -10. The tool is called
        // directly with model points, so the event's screen position can stay empty.
        tool->mousePressEvent(geom::Point(-10, 0, 0), &press);
        tool->mousePressEvent(geom::Point(-10, 10, 0), &press);
        state.ResumeTiming();
        control("✔ Finish")->click();
        state.PauseTiming();
        // Counted while the clock is paused; 0 would mean that the mirrored shape came back
        // without a mesh.
        count = triangles(gCanvas->getImportedSolids()[0].shape);
        clearModel();
        state.ResumeTiming();
    }
    state.counters["triangles"] = static_cast<double>(count);
}

void BM_TranslateLineCopies(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        clearModel();
        gCanvas->getEntities() = selectedLines(50);
        gCanvas->triggerUpdate();
        translateCopies(20, 1000);
        state.ResumeTiming();
        control("✔ Finish")->click();
        state.PauseTiming();
        // 50 source lines plus 50 x 1,000 copies make 50,050.
        if (gCanvas->getEntities().size() != 50050)
            state.SkipWithError("the copies were not made");
        clearModel();
        state.ResumeTiming();
    }
}

void BM_RotatePreviewOfManyCopies(benchmark::State& state)
{
    clearModel();
    gCanvas->getEntities() = selectedLines(50);
    gCanvas->triggerUpdate();
    gCanvas->setTool(Tool_Rotate);
    auto* tool = dynamic_cast<RotateTool*>(gCanvas->getActiveTool());
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(), QPointF(), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    const geom::Point c = tool->basePoint();
    // A press on the +X side of the gizmo, a drag to the point straight above the base point and a
    // release describe a quarter turn. All of this is setup and stays outside the timed loop.
    tool->mousePressEvent(geom::Point(c.x + tool->gizmoRadius(), c.y, 0), &press);
    tool->mouseMoveEvent(geom::Point(c.x, c.y + 10, 0), &press);
    tool->mouseReleaseEvent(geom::Point(c.x, c.y + 10, 0), &press);
    control("Rotate Copy")->click();
    gPanels.back()->findChild<ui::CalculatorSpinBox*>()->setValue(100);
    for (auto _ : state) {
        // The angle moves a little, as in a drag: every refresh redraws the
        // whole preview.
        tool->mouseMoveEvent(geom::Point(c.x - 1, c.y + 10, 0), &press);
        gCanvas->triggerUpdate();
    }
    state.counters["preview_objects"] = static_cast<double>(gCanvas->previewObjects().size());
    clearModel();
}

} // namespace

// Each displayed copy of the 332,520-triangle block holds its own shaded
// presentation and pick data (about 6.5 MB here): 1,000 copies pass 9.5 GB,
// more than this shared machine gives one run.
BENCHMARK(BM_TranslateBodyCopies)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MirrorBodyInPlace)->Unit(benchmark::kMillisecond)->Iterations(1);
// The count is fixed because paused time is not measured: choosing by itself, the harness would
// add iterations until the timed part is long enough, repeating the slow setup with each one.
BENCHMARK(BM_TranslateLineCopies)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RotatePreviewOfManyCopies)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Qt picks its platform when the application object is built, so the default must be in place
    // before that. A platform set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Keeps OpenCASCADE's console messages out of the benchmark report.
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    // The cases fetch tools by id with setTool and cast the result unchecked, so both
    // registrations must come before them.
    registerSketchTools();
    registerEditTools();
    gBlock = bench::filletedBlock();
    // Meshes the block once, with an absolute deflection of 0.01, an angle of 0.5 rad and no
    // parallel work. The mesh is stored in the shape's faces, so meshing is not part of the timed
    // cases' setup.
    BRepMesh_IncrementalMesh(gBlock, 0.01, false, 0.5, false);
    CanvasWidget canvas;
    gCanvas = &canvas;
    QObject::connect(&canvas, &CanvasWidget::propertiesPanelRequested, &canvas, [](QWidget* panel) {
        if (panel)
            gPanels.emplace_back(panel);
    });
    bench::showBenchCanvas(canvas);
    canvas.setCameraView(0);
    benchmark::AddCustomContext("view", canvas.getAISView().IsNull() ? "none (fixed projection)" : "OpenGL");
    benchmark::AddCustomContext("source triangles", std::to_string(triangles(gBlock)));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Widgets must be destroyed while the application object still exists; left to static
    // destruction, these panels would outlive it.
    gPanels.clear();
    gCanvas = nullptr;
    return 0;
}
