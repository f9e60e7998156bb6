/*
 * Turns picked sheet bodies into solid material that roughing has to leave standing. Capture
 * copies the qualifying references and faces from the selection into the operation, rebind later
 * checks those references against the current bodies and refreshes the faces, and the build step
 * sweeps each face downwards and fuses it with the part. References and faces are parallel lists:
 * entry i of one belongs to entry i of the other.
 */
#include "cam/generation3d/sheetprotection.h"

#include <algorithm>
#include <stdexcept>

#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBndLib.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepLib.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <Bnd_Box.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <gp_Pln.hxx>
#include <gp_Vec.hxx>

#include "cam/model/surfaceoperations.h"

namespace cam {

namespace {

// Each operation type holds its selection in its own member, so the cast finds the right list. The
// operation keeps ownership, and null means a type without sheet protection.
std::vector<FaceReference>* selectedReferences(Operation& op)
{
    if (auto* cavity = dynamic_cast<CavityMillOperation*>(&op))
        return &cavity->selectedFaceIndices;
    if (auto* rest = dynamic_cast<RestMillOperation*>(&op))
        return &rest->selectedFaceIndices;
    return nullptr;
}

bool usableIndex(int solid, const std::vector<ImportedSolidBody>& bodies)
{
    return solid >= 0 && solid < static_cast<int>(bodies.size());
}

bool isSheet(const TopoDS_Shape& shape)
{
    return !shape.IsNull() && shape.ShapeType() == TopAbs_FACE;
}

[[noreturn]] void fail(const char* message)
{
    throw std::runtime_error(message);
}

// The analyser can itself fail on broken geometry; that counts as invalid here, so callers have
// one result to test.
bool isValid(const TopoDS_Shape& shape)
{
    try {
        return !shape.IsNull() && BRepCheck_Analyzer(shape, Standard_True).IsValid();
    } catch (const Standard_Failure&) {
        return false;
    }
}

} // namespace

bool usesSheetProtection(const Operation& operation)
{
    return operation.type == OperationType::CavityMill || operation.type == OperationType::RestMill;
}

void captureRoughingSheets(Operation& operation, const std::vector<ImportedSolidBody>& bodies)
{
    std::vector<FaceReference>* selected = selectedReferences(operation);
    if (!selected)
        return;
    // Copied before the lists are cleared, so that a selection giving the same references in the
    // same order keeps its toolpath.
    const std::vector<FaceReference> previous = operation.protectionSheetIndices;
    operation.protectionSheetFaces.clear();
    operation.protectionSheetIndices.clear();
    for (const FaceReference& ref : *selected) {
        if (!usableIndex(ref.first, bodies))
            continue;
        const TopoDS_Shape& shape = bodies[ref.first].shape;
        if (isSheet(shape) && ref.second == 0) {
            operation.protectionSheetFaces.push_back(TopoDS::Face(shape));
            operation.protectionSheetIndices.push_back(ref);
        }
    }
    if (operation.protectionSheetIndices != previous) {
        operation.toolpath.clear();
        operation.isDirty = true;
    }
}

void rebindRoughingSheets(Operation& operation, const std::vector<ImportedSolidBody>& bodies)
{
    if (operation.protectionSheetIndices.empty())
        return;
    const std::vector<FaceReference>* selected = selectedReferences(operation);
    std::vector<TopoDS_Face> faces;
    for (std::size_t i = 0; i < operation.protectionSheetIndices.size(); ++i) {
        const FaceReference& ref = operation.protectionSheetIndices[i];
        const bool stillSelected =
            selected && std::find(selected->begin(), selected->end(), ref) != selected->end();
        if (!usableIndex(ref.first, bodies) || ref.second != 0 || !stillSelected)
            fail("Protected sheet reference is missing. Reselect machining faces and sheets.");
        const TopoDS_Shape& shape = bodies[ref.first].shape;
        if (!isSheet(shape))
            fail("Protected sheet body changed or is missing. Reselect geometry before generation.");
        // IsSame compares the underlying shape and its placement but not its orientation, so a
        // rebuilt face counts as changed even with equal dimensions. The size test lets a
        // reference that has no stored face yet pass, and its face is filled in below.
        if (i < operation.protectionSheetFaces.size() && !operation.protectionSheetFaces[i].IsSame(shape))
            fail("Protected sheet geometry changed. Reselect faces and regenerate before machining.");
        faces.push_back(TopoDS::Face(shape));
    }
    // Assigned only once every reference has passed, so a throw in the loop leaves the old faces
    // in place.
    operation.protectionSheetFaces = std::move(faces);
}

TopoDS_Shape buildSheetProtectedPart(const TopoDS_Shape& part, const std::vector<TopoDS_Face>& sheets,
                                     double bottomZ)
{
    if (sheets.empty())
        return part;
    if (part.IsNull() || !TopExp_Explorer(part, TopAbs_SOLID).More())
        fail("Assign the original solid Workpiece Part before using protected sheets.");

    TopoDS_Shape result = part;
    for (const TopoDS_Face& sheet : sheets) {
        if (!isValid(sheet))
            fail("Invalid protected sheet. Repair or reselect the sheet surface.");

        double topZ = 0.0;
        try {
            const BRepAdaptor_Surface surface(sheet, Standard_True);
            // The Z part of the plane's normal is the cosine of its tilt. Near zero the sheet
            // stands upright, and a sweep straight down would enclose no volume. The error thrown
            // here is no Standard_Failure, so its text passes the handler below unchanged.
            if (surface.GetType() != GeomAbs_Plane
                || std::abs(surface.Plane().Axis().Direction().Z()) < 1e-6)
                fail("Roughing protection requires a planar sheet with nonzero XY area; vertical/curved "
                     "sheets are unsupported.");
            Bnd_Box box;
            BRepBndLib::AddOptimal(sheet, box, Standard_False, Standard_False);
            if (box.IsVoid())
                fail("Invalid protected sheet. Repair or reselect the sheet surface.");
            topZ = box.CornerMax().Z();
        } catch (const Standard_Failure&) {
            fail("Invalid protected sheet. Repair or reselect the sheet surface.");
        }
        // A sheet with its top at 20 over a bottomZ of 0 is swept by 21, so even its highest point
        // ends at -1. For a sheet lying below bottomZ the minimum of 1 still gives the prism a
        // thickness.
        const double sweepDepth = std::max(1.0, topZ - bottomZ + 1.0);

        TopoDS_Shape prism;
        try {
            BRepPrimAPI_MakePrism maker(sheet, gp_Vec(0.0, 0.0, -sweepDepth), Standard_True, Standard_True);
            if (maker.IsDone())
                prism = maker.Shape();
        } catch (const Standard_Failure&) {
            prism.Nullify();
        }
        if (prism.IsNull() || !isValid(prism) || prism.ShapeType() != TopAbs_SOLID)
            fail("Cannot build closed protection below the selected sheet.");

        bool oriented = false;
        try {
            TopoDS_Solid solid = TopoDS::Solid(prism);
            // A closed shell that faces inwards describes the endless space outside it, and a fuse
            // would then add the wrong side. The call may change the local solid, which is why it
            // is copied back into prism.
            oriented = BRepLib::OrientClosedSolid(solid);
            prism = solid;
        } catch (const Standard_Failure&) {
            oriented = false;
        }
        if (!oriented)
            fail("Cannot orient the sheet protection volume.");

        TopoDS_Shape fused;
        try {
            // The part is shared with the document and the display: leave it as it is.
            BRepAlgoAPI_Fuse fuse;
            TopTools_ListOfShape arguments, tools;
            arguments.Append(result);
            tools.Append(prism);
            fuse.SetArguments(arguments);
            fuse.SetTools(tools);
            fuse.SetNonDestructive(Standard_True);
            fuse.Build();
            if (fuse.IsDone() && !fuse.HasErrors())
                fused = fuse.Shape();
        } catch (const Standard_Failure&) {
            fused.Nullify();
        }
        if (fused.IsNull() || !isValid(fused))
            fail("Cannot combine sheet protection with the part. No roughing path was retained.");
        // The next sheet is fused onto this result, so overlapping prisms merge and the caller
        // gets one shape holding the part and the protection.
        result = fused;
    }
    return result;
}

} // namespace cam
