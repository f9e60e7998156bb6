// Construction and first show of an operation dialog of each type, and the
// cost of a geometry-relative height field over a long chain, offscreen.
#include "bench/support/qtbenchmarkmain.h"
#include "cam/dialogs/camoperationdialog.h"
#include "cam/model/operations.h"
#include "cam/model/toollibrary.h"

#include <benchmark/benchmark.h>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Pnt.hxx>

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QCoreApplication>
#include <QUuid>

#include <cmath>
#include <memory>

namespace {

// The type arrives as a plain int because benchmark arguments are numbers. A value without a case
// gives null, which the caller does not check for, so a registered range may contain just values
// that have a case. Leaving out a default lets the compiler warn when an enumerator is added but
// not handled.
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

// Operation and dialog are made anew in each iteration, so the measured time includes building the
// operation and destroying the dialog as well as showing it.
void BM_ConstructAndShow(benchmark::State& state)
{
    const int type = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto op = makeOperation(type);
        // Two lines out and back along X, from (0, 0, 0) to (10, 0, 0) and home again, are the
        // smallest path that ends where it began.
        op->geometry = {geom::Line(geom::Point(0, 0, 0), geom::Point(10, 0, 0)),
                        geom::Line(geom::Point(10, 0, 0), geom::Point(0, 0, 0))};
        cam::CamOperationDialog dialog(op, nullptr);
        dialog.show();
        // show() leaves part of the work to queued events; handling them here brings it into the
        // measured time.
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(dialog.isVisible());
    }
}
// DenseRange includes both ends, so this makes 15 runs, as many as makeOperation has cases. A new
// operation type needs the upper end raised too.
BENCHMARK(BM_ConstructAndShow)->DenseRange(0, 14)->Unit(benchmark::kMillisecond);

// A Contour on one closed chain of `count` lines with Retract relative to
// the chain: every refresh and formatting of that field scans the chain.
struct RetractOverLongChain {
    // The steps depend on each other: the chain goes into the operation before the dialog is built
    // on it, and the reference mode is chosen before the search, which recognises the field by
    // that mode.
    explicit RetractOverLongChain(int count)
        : op(std::make_shared<cam::ContourOperation>())
    {
        geom::GeometryChain chain;
        chain.isClosed = true;
        const double radius = 100.0;
        for (int i = 0; i < count; ++i) {
            // Each line's end angle is computed by the same formula as the next line's start, so
            // neighbours meet exactly. The last line ends at a full turn, which matches the first
            // start up to rounding. With 10000 lines at radius 100 each is about 0.063 long.
            const double a0 = 2.0 * 3.14159265358979 * i / count;
            const double a1 = 2.0 * 3.14159265358979 * (i + 1) / count;
            chain.elements.emplace_back().entity =
                geom::Line(geom::Point(radius * std::cos(a0), radius * std::sin(a0), -2.0),
                           geom::Point(radius * std::cos(a1), radius * std::sin(a1), -2.0));
        }
        op->chains.push_back(std::move(chain));
        dialog = std::make_unique<cam::CamOperationDialog>(op, nullptr);
        // The combo box is found by its object name and used without a check, so renaming it in
        // the dialog breaks this setup.
        dialog->findChild<QComboBox*>(QStringLiteral("zReferenceMode1"))->setCurrentIndex(1);
        // The search runs through all spin boxes without stopping, so the last one in mode 1 is
        // kept. If none matches, the field stays null, and both benchmarks that use it would
        // dereference null.
        for (QDoubleSpinBox* candidate : dialog->findChildren<QDoubleSpinBox*>()) {
            auto* height = dynamic_cast<cam::ZReferenceSpinBox*>(candidate);
            if (height && height->referenceMode == 1)
                field = height;
        }
    }

    // The operation is declared before the dialog and is therefore released after it. The field is
    // a child of the dialog, which owns it, so the pointer is good just as long as the dialog
    // lives.
    std::shared_ptr<cam::ContourOperation> op;
    std::unique_ptr<cam::CamOperationDialog> dialog;
    cam::ZReferenceSpinBox* field = nullptr;
};

void BM_RefreshIncrementalRetract(benchmark::State& state)
{
    // The long chain and the dialog are built once, outside the timed loop, so the loop measures
    // the refresh alone.
    RetractOverLongChain setup(static_cast<int>(state.range(0)));
    for (auto _ : state)
        setup.field->refreshReference();
}
BENCHMARK(BM_RefreshIncrementalRetract)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_FormatIncrementalRetract(benchmark::State& state)
{
    RetractOverLongChain setup(static_cast<int>(state.range(0)));
    // DoNotOptimize keeps the compiler from dropping the text, which nothing else uses.
    for (auto _ : state)
        benchmark::DoNotOptimize(setup.field->textFromValue(setup.field->value()));
}
BENCHMARK(BM_FormatIncrementalRetract)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The first table refresh of a Cavity Mill on one planar face bounded by a
// polygon of `count` edges: the face becomes chains there. Measured as the
// dialog's construction, which runs that refresh.
void BM_CavityFaceChainsFirstRefresh(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    BRepBuilderAPI_MakePolygon polygon;
    for (int i = 0; i < count; ++i) {
        const double a = 2.0 * 3.14159265358979 * i / count;
        polygon.Add(gp_Pnt(100.0 * std::cos(a), 100.0 * std::sin(a), 0.0));
    }
    // Close adds the edge from the last corner to the first, so `count` corners give `count`
    // edges.
    polygon.Close();
    // The second argument accepts a planar wire only, which holds here as all corners lie at Z =
    // 0. The face is built once and shared by the iterations.
    const TopoDS_Face face = BRepBuilderAPI_MakeFace(polygon.Wire(), true);
    for (auto _ : state) {
        // A new operation per iteration is what makes the refresh a first one: an operation used
        // before could already hold its chains.
        auto op = std::make_shared<cam::CavityMillOperation>();
        op->selectedFaces = {face};
        cam::CamOperationDialog dialog(op, nullptr);
        benchmark::DoNotOptimize(op->chains.size());
    }
    state.counters["lines"] = 4.0 * count;
}
BENCHMARK(BM_CavityFaceChainsFirstRefresh)->Arg(2000)->Unit(benchmark::kMillisecond);

// The surface table of a Contour Area machining a whole part of `count`
// faces (blocks of six): the one full-solid row counts every edge.
void BM_ContourAreaFullSolidRefresh(benchmark::State& state)
{
    // Integer division drops a remainder: 504 gives 84 blocks and so would 505. The counter at the
    // end is computed from the blocks and so reports the faces really built.
    const int blocks = static_cast<int>(state.range(0)) / 6;
    BRep_Builder builder;
    TopoDS_Compound part;
    builder.MakeCompound(part);
    // Ten blocks to a row at a pitch of 12 leave gaps of 2 between cubes of 10, so no two touch.
    // Block 83 stands in column 3 of row 8, at (36, 96).
    for (int i = 0; i < blocks; ++i)
        builder.Add(part, BRepPrimAPI_MakeBox(gp_Pnt(12.0 * (i % 10), 12.0 * (i / 10), 0.0), 10, 10, 10).Shape());
    auto op = std::make_shared<cam::ContourAreaOperation>();
    op->targetShape = part;
    // The dialog is built outside the loop, unlike in the Cavity Mill case, so this measures
    // repeated refreshes of an open dialog.
    cam::CamOperationDialog dialog(op, nullptr);
    for (auto _ : state)
        dialog.refreshChainsTable();
    state.counters["faces"] = 6.0 * blocks;
}
BENCHMARK(BM_ContourAreaFullSolidRefresh)->Arg(504)->Unit(benchmark::kMicrosecond);

} // namespace

// The dialogs are widgets, which need a QApplication to exist before the first one is built.
LUMORA_GUI_BENCHMARK_MAIN(QApplication)
