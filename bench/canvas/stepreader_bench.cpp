// Reading a STEP assembly of 200 bodies the way the canvas imports it: the
// plain read, the product-structure read, face merging and display meshing
// for display. The file is written once, into a temporary folder. Also
// OpenCASCADE's sample hammer (Debian's occt-misc, a model some 13 m
// across), skipped when the file is missing.
#include "canvas/stepigesreader.h"

#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Tool.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <Poly_Triangulation.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Application.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <gp_Ax2.hxx>
#include <gp_Trsf.hxx>

#include "bench/support/processmemory.h"
#include "bench/support/qtbenchmarkmain.h"

namespace {

// Four kinds of part: a plate with a bore, a block with a slot, a pin and a
// stepped block, instanced 50 times each on a 20 by 10 grid.
std::vector<TopoDS_Shape> prototypes()
{
    // The cutting tools overshoot the faces they pass through, so no tool face coincides with a
    // face of the part. This cylinder runs from z = -1 to 6 through a plate 5 thick. Every part
    // stays within a 20 by 20 footprint.
    const TopoDS_Shape plate = BRepAlgoAPI_Cut(BRepPrimAPI_MakeBox(20, 20, 5).Shape(),
                                               BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(10, 10, -1), gp::DZ()), 4, 7)
                                                   .Shape())
                                   .Shape();
    const TopoDS_Shape slotted = BRepAlgoAPI_Cut(BRepPrimAPI_MakeBox(20, 15, 10).Shape(),
                                                 BRepPrimAPI_MakeBox(gp_Pnt(5, -1, 5), 10, 17, 6).Shape())
                                     .Shape();
    const TopoDS_Shape pin = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(10, 10, 0), gp::DZ()), 6, 18).Shape();
    const TopoDS_Shape stepped = BRepAlgoAPI_Cut(BRepPrimAPI_MakeBox(20, 20, 12).Shape(),
                                                 BRepPrimAPI_MakeBox(gp_Pnt(-1, 10, 6), 22, 11, 7).Shape())
                                     .Shape();
    return {plate, slotted, pin, stepped};
}

// Adds each prototype once and places it through located components, so the bodies share four
// shapes instead of holding copies. Returns false when the transfer or the write fails.
bool writeAssembly(const QString& path, int bodies)
{
    opencascade::handle<TDocStd_Application> app = new TDocStd_Application();
    opencascade::handle<TDocStd_Document> doc;
    app->NewDocument("BinXCAF", doc);
    opencascade::handle<XCAFDoc_ShapeTool> shapes = XCAFDoc_DocumentTool::ShapeTool(doc->Main());
    std::vector<TDF_Label> parts;
    for (const TopoDS_Shape& shape : prototypes()) {
        parts.push_back(shapes->AddShape(shape, false));
        TDataStd_Name::Set(parts.back(), TCollection_ExtendedString("Part"));
    }
    const TDF_Label assembly = shapes->NewShape();
    TDataStd_Name::Set(assembly, "Fixture plate");
    for (int i = 0; i < bodies; ++i) {
        gp_Trsf place;
        // Twenty to a row at a pitch of 30, which leaves at least 10 between parts. Body 45 goes
        // to column 5 of row 2, at (150, 60, 0), uses prototype 45 % 4 = 1, the slotted block, and
        // is named "Item 46".
        place.SetTranslation(gp_Vec((i % 20) * 30.0, (i / 20) * 30.0, 0));
        const TDF_Label component =
            shapes->AddComponent(assembly, parts[static_cast<std::size_t>(i) % parts.size()], TopLoc_Location(place));
        TDataStd_Name::Set(component, TCollection_ExtendedString(("Item " + std::to_string(i + 1)).c_str()));
    }
    // Rebuilds the assembly's compound from the components just added; it has to come before the
    // transfer.
    shapes->UpdateAssemblies();
    STEPCAFControl_Writer writer;
    writer.SetNameMode(true);
    // Nothing is written if the transfer failed, but the document is closed either way.
    const bool ok = writer.Transfer(doc, STEPControl_AsIs) && writer.Write(path.toUtf8().constData()) == IFSelect_RetDone;
    app->Close(doc);
    return ok;
}

// Counts per body, so a mesh shared by several bodies is counted once for each of them. Faces
// without a triangulation add nothing.
double triangles(const std::vector<canvas::ReadSolidBody>& bodies)
{
    double count = 0;
    for (const canvas::ReadSolidBody& body : bodies)
        for (TopExp_Explorer it(body.shape, TopAbs_FACE); it.More(); it.Next()) {
            // Required by the call but not used: a placement does not change the number of
            // triangles.
            TopLoc_Location location;
            const opencascade::handle<Poly_Triangulation> mesh =
                BRep_Tool::Triangulation(TopoDS::Face(it.Current()), location);
            if (!mesh.IsNull())
                count += mesh->NbTriangles();
        }
    return count;
}

// Reads the file once per iteration; false (with the error given) when it
// cannot be read.
bool readEach(benchmark::State& state, const QString& path, canvas::StepIgesContent& content)
{
    // Reset after the caller's set-up, so the peak does not include the memory used to write the
    // assembly.
    bench::resetPeak();
    for (auto _ : state) {
        // Releases the previous result before the next read; otherwise two full results could be
        // in memory at once and raise the peak. The release is part of the measured time.
        content = {};
        if (!canvas::readStepOrIges(path, 1, {}, {}, content)) {
            state.SkipWithError("cannot read the file");
            return false;
        }
    }
    // These figures describe the last iteration's content and are taken after the loop, so
    // counting triangles is not timed.
    state.counters["bodies"] = static_cast<double>(content.bodies.size());
    state.counters["triangles"] = triangles(content.bodies);
    state.counters["peak_MB"] = bench::statusMegabytes("VmHWM:");
    return true;
}

// Writing the file happens before the loop in readEach and is therefore not timed. The temporary
// folder lives until the function returns, which keeps the file there for the size counter.
void BM_ReadStepAssembly(benchmark::State& state)
{
    // Removes the stream printers from OpenCASCADE's default messenger, so its messages do not
    // clutter the benchmark output or add printing to the times.
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    QTemporaryDir dir;
    const QString path = dir.filePath("fixture.step");
    if (!writeAssembly(path, 200)) {
        state.SkipWithError("cannot write the assembly");
        return;
    }
    canvas::StepIgesContent content;
    if (readEach(state, path, content))
        state.counters["file_kB"] = static_cast<double>(QFileInfo(path).size()) / 1024.0;
}

void BM_ReadHammerIges(benchmark::State& state)
{
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    // The macro must expand to a string literal, as QStringLiteral accepts nothing else.
    const QString path = QStringLiteral(LUMORA_HAMMER_IGES);
    if (!QFileInfo::exists(path)) {
        state.SkipWithError("hammer.iges is missing (Debian's occt-misc)");
        return;
    }
    canvas::StepIgesContent content;
    // The result can be ignored: on failure readEach has already marked the state, and there is no
    // further counter to add.
    readEach(state, path, content);
}

} // namespace

// A single read, so the time shown is one sample, whereas the assembly's is the mean of three.
BENCHMARK(BM_ReadHammerIges)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReadStepAssembly)->Unit(benchmark::kMillisecond)->Iterations(3);

LUMORA_CORE_BENCHMARK_MAIN()
