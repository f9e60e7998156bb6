/*
 * Prepares picked faces for the flowline engine and works out the lowest and highest tool-tip
 * heights they call for. Planar faces are grouped around a seed face, fused and cleaned so that a
 * flat area can be cut as one surface, while other faces go through untouched. The depth fitting
 * shifts each face's height range by the same cutter compensation that the engine applies to its
 * samples, so the two have to change together. Kernel exceptions raised during the fitting are
 * turned into std::runtime_error at the public entry.
 */
#include "cam/generation3d/flowlineplanar.h"

#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBndLib.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp_Face.hxx>
#include <Bnd_Box.hxx>
#include <ShapeUpgrade_UnifySameDomain.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Pln.hxx>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "cam/generation3d/flowlinegenerator.h"

namespace cam {

namespace {

bool isPlane(const TopoDS_Face& face)
{
    BRepAdaptor_Surface surface(face, Standard_True);
    return surface.GetType() == GeomAbs_Plane;
}

// Needs a face that passed isPlane, since the adaptor throws for other surface types. The plane
// follows the face's location but not its orientation flag.
gp_Pln planeOf(const TopoDS_Face& face) { return BRepAdaptor_Surface(face, Standard_True).Plane(); }

// A reversed face has the same plane as a forward one, so the flag is applied here. Without it,
// two faces looking opposite ways from one plane would compare as equal.
gp_Dir orientedNormal(const TopoDS_Face& face)
{
    gp_Dir n = planeOf(face).Axis().Direction();
    if (face.Orientation() == TopAbs_REVERSED)
        n.Reverse();
    return n;
}

// Fuses the group in order and cleans the result back into plain planar faces
// oriented like the seed.
std::vector<TopoDS_Face> fuseGroup(const std::vector<TopoDS_Face>& group, const gp_Dir& seedNormal)
{
    TopoDS_Shape running = group.front();
    for (std::size_t i = 1; i < group.size(); ++i) {
        BRepAlgoAPI_Fuse fuse;
        TopTools_ListOfShape arguments;
        arguments.Append(running);
        TopTools_ListOfShape tools;
        tools.Append(group[i]);
        fuse.SetArguments(arguments);
        fuse.SetTools(tools);
        // The faces belong to the document's bodies and to the display.
        fuse.SetNonDestructive(Standard_True);
        fuse.Build();
        if (!fuse.IsDone() || fuse.HasErrors() || fuse.Shape().IsNull())
            throw std::runtime_error(
                "Cannot combine selected coplanar surfaces; repair boundaries or select them separately.");
        running = fuse.Shape();
    }

    // Fusing leaves the seams between touching pieces as edges. Unifying edges and faces that
    // share geometry removes them; pieces that do not touch stay separate, which is why the result
    // is a list.
    ShapeUpgrade_UnifySameDomain unify(running, Standard_True, Standard_True, Standard_False);
    unify.SetSafeInputMode(Standard_True);
    unify.SetLinearTolerance(1e-7);
    unify.SetAngularTolerance(1e-12);
    unify.Build();
    const TopoDS_Shape cleaned = unify.Shape();
    if (cleaned.IsNull() || !BRepCheck_Analyzer(cleaned, Standard_True).IsValid())
        throw std::runtime_error("Combined machining surface is invalid; no partial path was retained.");

    std::vector<TopoDS_Face> result;
    for (TopExp_Explorer it(cleaned, TopAbs_FACE); it.More(); it.Next()) {
        TopoDS_Face face = TopoDS::Face(it.Current());
        if (!isPlane(face))
            throw std::runtime_error("Coplanar merge changed the surface type; no path was retained.");
        // The engine picks the offset side from the orientation flag, so a face that came back
        // flipped would put the cutter on the wrong side.
        if (orientedNormal(face).Dot(seedNormal) < 0.0)
            face.Reverse();
        result.push_back(face);
    }
    if (result.empty())
        throw std::runtime_error("Combined machining surface has no usable faces.");
    return result;
}

std::pair<double, double> tipLimits(const FlowlineOperation& op, const Tool& tool)
{
    const int type = static_cast<int>(tool.type);
    if (!tool.cuttingProfile.isEmpty() || type < 0 || type > 2)
        throw std::runtime_error("Depth fitting requires a standard flat, ball or bull cutter.");
    const double R = tool.diameter / 2.0;
    const double r = flowline::compensationCornerRadius(tool);
    const double s = op.stockToLeave;
    if (!std::isfinite(R) || !(R > 0.0) || !std::isfinite(r) || r < 0.0 || r > R || !std::isfinite(s) || s < 0.0)
        throw std::runtime_error("Invalid cutter/allowance for depth fitting.");

    const std::vector<TopoDS_Face> faces = flowline::pickedFaces(op);
    if (faces.empty())
        throw std::runtime_error("Select CAD faces before fitting depth.");

    // Start values that a real box replaces. If every box is void they are returned as they are,
    // low above high, and the engine's height check then rejects the pair.
    double lowest = 1e100;
    double highest = -1e100;
    for (const TopoDS_Face& face : faces) {
        if (face.IsNull())
            throw std::runtime_error("Selected face is missing; reselect geometry.");
        Bnd_Box box;
        BRepBndLib::AddOptimal(face, box, Standard_False, Standard_False);
        if (box.IsVoid())
            continue;
        double xmin, ymin, zmin, xmax, ymax, zmax;
        box.Get(xmin, ymin, zmin, xmax, ymax, zmax);
        BRepAdaptor_Surface surface(face, Standard_True);
        double low, high;
        if (surface.GetType() == GeomAbs_Plane) {
            // A plane has one normal, so a single evaluation in the middle of the parameter range
            // is enough.
            const double um = (surface.FirstUParameter() + surface.LastUParameter()) / 2.0;
            const double vm = (surface.FirstVParameter() + surface.LastVParameter()) / 2.0;
            gp_Pnt p;
            gp_Vec du, dv;
            surface.D1(um, vm, p, du, dv);
            gp_Vec n = du.Crossed(dv);
            if (face.Orientation() == TopAbs_REVERSED)
                n.Reverse();
            if (op.flowOffset == 1)
                n.Reverse();
            n.Normalize();
            if (n.Z() < -1e-7)
                throw std::runtime_error("Downward-facing surface is not accessible to 3-axis finishing.");
            // Same Z shift as in the engine: out along the normal by allowance plus corner radius,
            // then down by the corner radius to the tip. With r = 5 and s = 0.2, a level face
            // gives 1 * 5.2 - 5 = 0.2, and a vertical wall gives 0 - 5 = -5.
            const double offset = n.Z() * (s + r) - r;
            low = zmin + offset;
            high = zmax + offset;
        } else {
            // The normal varies here, so the shift is bounded instead: for an upward Z component
            // between 0 and 1 it runs from -r to s. The range may be wider than the path needs.
            low = zmin - r;
            high = zmax + s;
        }
        lowest = std::min(lowest, low);
        highest = std::max(highest, high);
    }
    return {lowest, highest};
}

} // namespace

namespace flowline {

double compensationCornerRadius(const Tool& tool)
{
    if (tool.type == ToolType::BallMill)
        return tool.diameter / 2.0;
    if (tool.type == ToolType::BullNoseMill) {
        const auto* bull = dynamic_cast<const BullNoseMill*>(&tool);
        if (!bull)
            throw std::runtime_error("Invalid bull-nose tool definition.");
        return bull->cornerRadius;
    }
    return 0.0;
}

std::vector<TopoDS_Face> pickedFaces(const FlowlineOperation& op)
{
    std::vector<TopoDS_Face> faces = op.selectedFaces;
    if (faces.empty() && !op.selectedFace.IsNull())
        faces.push_back(op.selectedFace);
    return faces;
}

// Each face not yet consumed becomes a seed and collects the later faces that match it. Matches
// are measured against the seed and not against each other, so small deviations cannot add up
// along a chain of faces.
std::vector<TopoDS_Face> mergedPlanarSelections(const std::vector<TopoDS_Face>& faces)
{
    std::vector<TopoDS_Face> result;
    std::vector<bool> consumed(faces.size(), false);
    for (std::size_t i = 0; i < faces.size(); ++i) {
        if (consumed[i])
            continue;
        if (faces[i].IsNull())
            throw std::runtime_error("Selected face is missing; reselect geometry.");
        consumed[i] = true;
        if (!isPlane(faces[i])) {
            result.push_back(faces[i]);
            continue;
        }
        const gp_Dir seedNormal = orientedNormal(faces[i]);
        const gp_Pln seedPlane = planeOf(faces[i]);
        std::vector<TopoDS_Face> group{faces[i]};
        for (std::size_t j = i + 1; j < faces.size(); ++j) {
            // A null face is passed over here and raises the error once the outer loop reaches it.
            if (consumed[j] || faces[j].IsNull() || !isPlane(faces[j]))
                continue;
            // The sign matters: faces in one plane that look opposite ways have a product near -1
            // and stay apart. The limit allows a tilt of about 1.4e-6 radians.
            if (orientedNormal(faces[j]).Dot(seedNormal) < 0.999999999999)
                continue;
            // The planes are already known to be parallel, so the distance of a single point
            // decides whether they coincide.
            if (seedPlane.Distance(planeOf(faces[j]).Location()) > 1e-7)
                continue;
            group.push_back(faces[j]);
            consumed[j] = true;
        }
        if (group.size() == 1) {
            result.push_back(faces[i]);
            continue;
        }
        const std::vector<TopoDS_Face> fused = fuseGroup(group, seedNormal);
        result.insert(result.end(), fused.begin(), fused.end());
    }
    return result;
}

} // namespace flowline

std::pair<double, double> FlowlineGenerator::planarTipLimits(const FlowlineOperation& op, const Tool& tool)
{
    // The depth-fitting dialog catches only std::runtime_error.
    try {
        return tipLimits(op, tool);
    } catch (const Standard_Failure& failure) {
        const char* text = failure.GetMessageString();
        throw std::runtime_error(std::string("Depth fitting failed in the geometry kernel: ") + (text ? text : ""));
    }
}

} // namespace cam
