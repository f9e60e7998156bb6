/*
 * Tests whether a cutter at a constant Z level touches steep wall and moves without hitting
 * anything, and shapes the paths it follows. The cutter is reduced to thin probes, a disk at
 * corner-centre height and vertical stretches of its axis, and a distance from a probe is compared
 * with the radius it stands for. A caller cuts the part down to the band above a level, then
 * passes that band with the whole part to the move check. Box tests skip exact distances that
 * cannot matter. Outlines are offset in scaled integer units, then sampled into points in model
 * units. The functions keep no state between calls, and kernel failures are mostly thrown as
 * std::runtime_error.
 */
#include "cam/generation3d/zlevelgeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <stdexcept>

#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Common.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <BRepClass_FaceClassifier.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <ElSLib.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom_Surface.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Circ.hxx>
#include <gp_Cone.hxx>
#include <gp_Pln.hxx>
#include <gp_Pnt2d.hxx>

#include "cam/generation2d/generationlimits.h"
#include "cam/generation3d/modelslicer.h"
#include "cam/generation3d/shapehelpers.h"

namespace cam::zlevel {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kPointEps = 0.000000001;
constexpr double kLengthEps = 0.00000001;
// About 0.08 degrees of tilt still counts as a vertical axis.
constexpr double kVerticalAxis = 0.999999;
// In degrees, so a wall computed as 44.99995 still passes a limit of 45.
constexpr double kSlopeSlack = 0.0001;

gp_Pnt lifted(const geom::Point& p, double height) { return gp_Pnt(p.x, p.y, p.z + height); }

double xyDistance(const geom::Point& a, const geom::Point& b) { return std::hypot(b.x - a.x, b.y - a.y); }

TopoDS_Face disk(const geom::Point& p, double height, double radius)
{
    const gp_Circ circle(gp_Ax2(lifted(p, height), gp_Dir(0.0, 0.0, 1.0)), radius);
    BRepBuilderAPI_MakeEdge edge(circle);
    if (!edge.IsDone())
        throw std::runtime_error("Z-Level cutter disk sweep could not be constructed.");
    BRepBuilderAPI_MakeWire wire(edge.Edge());
    if (!wire.IsDone())
        throw std::runtime_error("Z-Level cutter disk sweep could not be constructed.");
    BRepBuilderAPI_MakeFace face(wire.Wire(), Standard_True);
    if (!face.IsDone())
        throw std::runtime_error("Z-Level cutter disk sweep could not be constructed.");
    return face.Face();
}

bool hasFace(const TopoDS_Shape& shape)
{
    TopExp_Explorer ex(shape, TopAbs_FACE);
    return ex.More();
}

// Angle between the surface and the horizontal: a floor gives 0, a vertical wall 90. The sign of
// the normal is dropped, so face orientation does not matter. The length must not be zero; the
// clamp keeps rounding from pushing the ratio outside the range of acos.
double slopeOfNormal(double nz, double length)
{
    const double ratio = std::clamp(std::abs(nz) / length, 0.0, 1.0);
    return std::acos(ratio) * 180.0 / kPi;
}

bool steepEnough(double slope, double limit) { return !(slope + kSlopeSlack < limit); }

// Smallest gap between two boxes over the three axes (0 when they overlap).
double boxGap(const Bnd_Box& a, const Bnd_Box& b)
{
    // An unknown box yields no gap, so it can never be the reason to skip an exact test.
    if (a.IsVoid() || b.IsVoid())
        return 0.0;
    double ax0, ay0, az0, ax1, ay1, az1, bx0, by0, bz0, bx1, by1, bz1;
    a.Get(ax0, ay0, az0, ax1, ay1, az1);
    b.Get(bx0, by0, bz0, bx1, by1, bz1);
    // At most one of the two differences is positive on an axis. The gaps then combine as a
    // straight-line distance: 3 in X and 4 in Y give 5, a lower bound for the distance between the
    // contents.
    const double gx = std::max({0.0, bx0 - ax1, ax0 - bx1});
    const double gy = std::max({0.0, by0 - ay1, ay0 - by1});
    const double gz = std::max({0.0, bz0 - az1, az0 - bz1});
    return std::sqrt(gx * gx + gy * gy + gz * gz);
}

// Analytic contact with a cone standing on a vertical axis. The probe's
// corner centres nearest to and farthest from the axis are the candidates.
bool coneContact(const TopoDS_Face& face, const gp_Cone& cone, const geom::Point& tip, double offsetDistance,
                 double cornerRadius, double flatRadius, double limit)
{
    const double semi = cone.SemiAngle();
    // The slope is the same all over such a cone, so one test settles it before any contact work:
    // a semi-angle of 30 degrees is a 60 degree wall.
    if (!steepEnough(90.0 - std::abs(semi) * 180.0 / kPi, limit))
        return false;
    const gp_Pnt L = cone.Location();
    const double rho = std::hypot(tip.x - L.X(), tip.y - L.Y());
    // On the axis there is no radial direction to place the foot point in, and the division by rho
    // below would fail.
    if (rho < kLengthEps)
        return false;
    // Change of cone radius per unit of world Z. The axis direction supplies the sign, so a cone
    // pointing down with a 45 degree semi-angle gives about -1.
    const double k = std::tan(semi) * cone.Axis().Direction().Z();
    const double zc = tip.z + cornerRadius;
    const double rc = cone.RefRadius() + (zc - L.Z()) * k;
    const double norm = std::sqrt(k * k + 1.0);
    // Works in the vertical plane through the axis and the tip. With rho 10 and a flat radius of 2
    // the candidates lie at 8 and 12 from the axis.
    for (int s = -1; s <= 1; s += 2) {
        const double q = rho + s * flatRadius;
        if (q < 0.0)
            continue;
        // e is the horizontal gap to the wall and dividing by norm makes it perpendicular. With e
        // = 5 and k = 0.75, norm is 1.25 and the distance 4; the foot then lies 2.4 above zc at
        // radius rc + 1.8.
        const double e = q - rc;
        const double distance = std::abs(e) / norm;
        if (std::abs(distance - offsetDistance) > kContactBand)
            continue;
        const double zf = zc + k * e / (k * k + 1.0);
        const double rf = rc + (zf - zc) * k;
        // A negative radius puts the foot past the apex, on the mirrored half of the cone.
        if (rf < 0.0)
            continue;
        const gp_Pnt foot(L.X() + (tip.x - L.X()) * rf / rho, L.Y() + (tip.y - L.Y()) * rf / rho, zf);
        double u = 0.0, v = 0.0;
        ElSLib::Parameters(cone, foot, u, v);
        double umin = 0.0, umax = 0.0, vmin = 0.0, vmax = 0.0;
        BRepTools::UVBounds(face, umin, umax, vmin, vmax);
        // The angle has to lie in the turn where the face's own bounds start, or the classifier
        // would miss it: with umin at pi, an angle of 0.5 becomes 0.5 + 2 pi. The small step below
        // umin stops an angle just under the seam from jumping a whole turn.
        const double floor = umin - kPointEps;
        u = floor + std::fmod(std::fmod(u - floor, 2.0 * kPi) + 2.0 * kPi, 2.0 * kPi);
        BRepClass_FaceClassifier classifier(face, gp_Pnt2d(u, v), 0.000001);
        const TopAbs_State state = classifier.State();
        // A foot on the boundary of the face counts as contact.
        if (state == TopAbs_IN || state == TopAbs_ON)
            return true;
    }
    return false;
}

// Contact by distance: near the offset distance, and steep where it is
// nearest.
bool distanceContact(const TopoDS_Shape& probe, const TopoDS_Face& face, double offsetDistance, double limit)
{
    BRepExtrema_DistShapeShape dist(probe, face);
    if (!dist.IsDone() || dist.NbSolution() < 1)
        throw std::runtime_error("Z-Level selected-face clearance evaluation failed.");
    // The band applies both ways: a face that is too near is no more a contact than one too far
    // away.
    if (std::abs(dist.Value() - offsetDistance) > kContactBand)
        return false;
    const Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
    if (surface.IsNull())
        return false;
    // The nearest point is turned into surface parameters so that the normal can be taken there.
    // Only the first nearest solution decides the slope.
    GeomAPI_ProjectPointOnSurf projection(dist.PointOnShape2(1), surface);
    if (!projection.IsDone() || projection.NbPoints() < 1)
        return false;
    double u = 0.0, v = 0.0;
    projection.LowerDistanceParameters(u, v);
    gp_Pnt p;
    gp_Vec du, dv;
    surface->D1(u, v, p, du, dv);
    const gp_Vec normal = du.Crossed(dv);
    const double length = normal.Magnitude();
    // The derivatives can collapse at a singular point such as a sphere's pole. No slope can be
    // read there, so it is not a contact.
    if (length < kLengthEps)
        return false;
    return steepEnough(slopeOfNormal(normal.Z(), length), limit);
}

// Margin kept by the box test, so that box rounding never decides a
// verdict the exact distance would decide otherwise.
constexpr double kBoxMargin = 0.001;

// Grows in X and Y only, because the disk probe is flat; the axis probes pass 0.
Bnd_Box pointsBox(std::initializer_list<gp_Pnt> points, double grow)
{
    Bnd_Box box;
    for (const gp_Pnt& p : points)
        box.Update(p.X() - grow, p.Y() - grow, p.Z(), p.X() + grow, p.Y() + grow, p.Z());
    return box;
}

// The box test first (when both boxes are known), then the exact distance.
// Returns the distance found, or +infinity when the boxes alone show that
// the target is at least `need` away.
double clearanceAtLeast(const TopoDS_Shape& probe, const Bnd_Box& probeBox, const TopoDS_Shape& target,
                        const Bnd_Box* targetBox, double need)
{
    if (targetBox && !targetBox->IsVoid() && boxGap(probeBox, *targetBox) >= need + kBoxMargin)
        return std::numeric_limits<double>::infinity();
    return clearance(probe, target);
}

} // namespace

// The last argument keeps any triangulation out of it, so the box comes from the exact geometry
// and does not change with the display mesh. A null shape gives a void box, which disables the box
// test.
Bnd_Box shapeBox(const TopoDS_Shape& shape)
{
    Bnd_Box box;
    if (!shape.IsNull())
        BRepBndLib::Add(shape, box, Standard_False);
    return box;
}

TopoDS_Shape line(const geom::Point& a, const geom::Point& b, double height)
{
    const gp_Pnt pa = lifted(a, height), pb = lifted(b, height);
    // An edge cannot be built between coincident points, so the probe shrinks to a vertex.
    if (pa.Distance(pb) < kPointEps)
        return BRepBuilderAPI_MakeVertex(pa).Vertex();
    return BRepBuilderAPI_MakeEdge(pa, pb).Edge();
}

// Area covered by a horizontal disk moving from a to b, which must be at the same Z. A radius near
// zero, or a negative one, leaves just the path of the centre.
TopoDS_Shape sweptDisk(const geom::Point& a, const geom::Point& b, double height, double radius)
{
    if (radius < kLengthEps)
        return line(a, b, height);
    if (xyDistance(a, b) < kLengthEps)
        return disk(a, height, radius);

    // The offset is the left normal scaled to the radius. From (0,0) to (10,0) with radius 3 the
    // band has its corners at Y = 3 and Y = -3.
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len = std::hypot(dx, dy);
    const double nx = -dy / len * radius, ny = dx / len * radius;
    const TopoDS_Face band =
        quadrilateralFace(gp_Pnt(a.x + nx, a.y + ny, a.z + height), gp_Pnt(b.x + nx, b.y + ny, b.z + height),
                      gp_Pnt(b.x - nx, b.y - ny, b.z + height), gp_Pnt(a.x - nx, a.y - ny, a.z + height));
    if (band.IsNull())
        throw std::runtime_error("Z-Level cutter disk sweep could not be constructed.");

    // The pieces overlap and are not fused; the distance to a compound is the smallest over its
    // parts, so the union is not needed.
    BRep_Builder builder;
    TopoDS_Compound compound;
    builder.MakeCompound(compound);
    builder.Add(compound, disk(a, height, radius));
    builder.Add(compound, disk(b, height, radius));
    builder.Add(compound, band);
    return compound;
}

// Sweep of the axis stretch between two heights above the tip. It is a face for a sideways move,
// and the cases before it catch the shapes where that face would have no area.
TopoDS_Shape curtain(const geom::Point& a, const geom::Point& b, double low, double high)
{
    const gp_Pnt A1 = lifted(a, low), A2 = lifted(a, high);
    const gp_Pnt B1 = lifted(b, low), B2 = lifted(b, high);
    if (A1.Distance(A2) < kPointEps)
        return line(a, b, low);
    if (A1.Distance(B1) < kPointEps)
        return BRepBuilderAPI_MakeEdge(A1, A2).Edge();
    if (xyDistance(a, b) < kLengthEps) {
        // A vertical move: all four corners lie on the axis.
        const bool aLower = a.z <= b.z;
        // The segment runs from the low height at the lower end to the high height at the upper
        // end: tips at 5 and 20 with heights 2 and 30 give Z 7 to 50.
        const gp_Pnt from = aLower ? A1 : B1;
        const gp_Pnt to = aLower ? B2 : A2;
        if (from.Distance(to) < kPointEps)
            return BRepBuilderAPI_MakeVertex(from).Vertex();
        return BRepBuilderAPI_MakeEdge(from, to).Edge();
    }
    const TopoDS_Face face = quadrilateralFace(A1, B1, B2, A2);
    if (face.IsNull())
        throw std::runtime_error("Z-Level axial cutter sweep could not be constructed.");
    return face;
}

double clearance(const TopoDS_Shape& probe, const TopoDS_Shape& target)
{
    // A target without faces is no obstacle, even if it holds loose edges or vertices. Infinity
    // passes whatever clearance the caller asks for.
    if (target.IsNull() || !hasFace(target))
        return std::numeric_limits<double>::infinity();
    BRepExtrema_DistShapeShape dist(probe, target);
    if (!dist.IsDone() || dist.NbSolution() < 1) {
        throw std::runtime_error("Z-Level cutter clearance evaluation failed (probe "
                                 + std::to_string(static_cast<int>(probe.ShapeType())) + ", target "
                                 + std::to_string(static_cast<int>(target.ShapeType())) + ").");
    }
    return dist.Value();
}

TopoDS_Shape cutterHeightBand(const TopoDS_Shape& part, const Bnd_Box& partBox, double z, double radius,
                              double cornerRadius, double bodyRadius)
{
    if (part.IsNull() || partBox.IsVoid())
        return TopoDS_Shape();
    double xmin, ymin, zmin, xmax, ymax, zmax;
    partBox.Get(xmin, ymin, zmin, xmax, ymax, zmax);
    // The cut starts just above the corner centre. With a corner radius of 0, a floor at z would
    // otherwise touch the start of the cutter axis and block every move over it.
    const double bottom = z + cornerRadius + 0.001;
    // A null result means that no part material stands above this height, and the move check then
    // skips its flute test.
    if (!(bottom < zmax))
        return TopoDS_Shape();

    // The box overshoots the part on all sides but the bottom, so only the bottom plane cuts it.
    // Radii of 5 and 8 give a margin of 18.
    const double m = 2.0 * std::max(radius, bodyRadius) + 2.0;
    BRepPrimAPI_MakeBox box(gp_Pnt(xmin - m, ymin - m, bottom), gp_Pnt(xmax + m, ymax + m, zmax + m));
    box.Build();
    if (!box.IsDone())
        throw std::runtime_error("Z-Level could not isolate the cutter-height part geometry.");

    TopTools_ListOfShape arguments, tools;
    arguments.Append(part);
    tools.Append(box.Shape());
    BRepAlgoAPI_Common common;
    common.SetArguments(arguments);
    common.SetTools(tools);
    // The part is the document's shape: the common must not touch it.
    common.SetNonDestructive(Standard_True);
    common.Build();
    if (!common.IsDone() || common.HasErrors())
        throw std::runtime_error("Z-Level could not isolate the cutter-height part geometry.");
    const TopoDS_Shape result = common.Shape();
    if (result.IsNull() || !hasFace(result))
        return TopoDS_Shape();
    return result;
}

// Checks a straight move that is either level or purely vertical. Tests run from tip to shank
// against the part, then against the check shapes, and the first failure sets the blocker. The
// detail text is written only when the flute test fails, and is otherwise left as it was.
bool verifyMove(const geom::Point& a, const geom::Point& b, const TopoDS_Shape& part, const TopoDS_Shape& band,
                const std::vector<TopoDS_Shape>& checkShapes, const CutterBody& cutter, std::string* detail,
                const MoveTargetBoxes* boxes, MoveBlocker* blocker)
{
    MoveBlocker unused = MoveBlocker::None;
    MoveBlocker& why = blocker ? *blocker : unused;
    why = MoveBlocker::None;
    const bool vertical = std::abs(a.z - b.z) > kLengthEps;
    // The disk sweep assumes one height and the vertical sweep one axis, so a sloping move has no
    // valid probe.
    if (vertical && xyDistance(a, b) >= kLengthEps)
        throw std::runtime_error("Z-Level cannot verify a diagonal cutter link.");

    const double corner = cutter.cornerRadius;
    const double flat = cutter.flatRadius();
    // In a vertical move the disk is tested at its lowest position; the flute probe covers the
    // axis above it along the whole travel.
    const geom::Point& lower = a.z <= b.z ? a : b;
    const geom::Point& diskFrom = vertical ? lower : a;
    const geom::Point& diskTo = vertical ? lower : b;
    const TopoDS_Shape diskProbe = sweptDisk(diskFrom, diskTo, corner, flat);
    const TopoDS_Shape fluteProbe = curtain(a, b, corner, cutter.fluteLength);
    const TopoDS_Shape shankProbe = curtain(a, b, cutter.fluteLength, cutter.overallLength);

    // Boxes of the probes: the disks, and the axis between the two heights.
    const double grow = std::max(0.0, flat);
    const Bnd_Box diskBox = pointsBox({lifted(diskFrom, corner), lifted(diskTo, corner)}, grow);
    const Bnd_Box fluteBox = pointsBox(
        {lifted(a, corner), lifted(a, cutter.fluteLength), lifted(b, corner), lifted(b, cutter.fluteLength)}, 0.0);
    const Bnd_Box shankBox = pointsBox({lifted(a, cutter.fluteLength), lifted(a, cutter.overallLength),
                                        lifted(b, cutter.fluteLength), lifted(b, cutter.overallLength)},
                                       0.0);
    const Bnd_Box* partBox = boxes ? &boxes->part : nullptr;
    const Bnd_Box* bandBox = boxes ? &boxes->band : nullptr;

    // The disk grown by the corner radius is the rounded bottom of the cutter, and wall stock adds
    // to it. When both are 0 there is no distance to demand and the test is skipped. The tolerance
    // lets the cutter rest on the wall it is finishing.
    const double tipNeed = corner + cutter.wallStock;
    if (tipNeed > 0.0 && clearanceAtLeast(diskProbe, diskBox, part, partBox, tipNeed) < tipNeed - kContactTol) {
        why = MoveBlocker::PartAtTip;
        return false;
    }

    if (!band.IsNull()) {
        const double need = cutter.radius + cutter.wallStock;
        // Measured against the band, not the whole part: material below the corner centre is the
        // disk test's concern and may lie closer to the axis than the radius.
        const double got = clearanceAtLeast(fluteProbe, fluteBox, band, bandBox, need);
        if (got < need - kContactTol) {
            if (detail) {
                char text[160];
                std::snprintf(text, sizeof text, " Cutter-body clearance %.6f mm; required %.6f mm.", got, need);
                *detail = text;
            }
            why = MoveBlocker::PartAbove;
            return false;
        }
    }

    // The shank is measured against the whole part, without wall stock.
    if (clearanceAtLeast(shankProbe, shankBox, part, partBox, cutter.bodyRadius) < cutter.bodyRadius - kContactTol) {
        why = MoveBlocker::PartAbove;
        return false;
    }

    for (std::size_t i = 0; i < checkShapes.size(); ++i) {
        const TopoDS_Shape& shape = checkShapes[i];
        if (shape.IsNull())
            continue;
        // Boxes are matched to check shapes by index, so both lists must keep the same order, null
        // entries included. A shape beyond the end of the box list gets the exact test.
        const Bnd_Box* box = boxes && i < boxes->checkShapes.size() ? &boxes->checkShapes[i] : nullptr;
        const double diskNeed = corner + kCheckShapeMargin;
        const double fluteNeed = cutter.radius + kCheckShapeMargin;
        const double shankNeed = cutter.bodyRadius + kCheckShapeMargin;
        // Check shapes get an extra margin and no tolerance, since the cutter is not meant to
        // touch them. Each is tested whole, without the band cut.
        if (clearanceAtLeast(diskProbe, diskBox, shape, box, diskNeed) < diskNeed
            || clearanceAtLeast(fluteProbe, fluteBox, shape, box, fluteNeed) < fluteNeed
            || clearanceAtLeast(shankProbe, shankBox, shape, box, shankNeed) < shankNeed) {
            why = MoveBlocker::CheckShape;
            return false;
        }
    }
    return true;
}

bool insideFinishedSolid(const geom::Point& point, const TopoDS_Shape& part)
{
    if (part.IsNull())
        return false;
    // Raised slightly so that a tip resting on a floor is not judged by a point lying exactly on
    // the surface.
    const gp_Pnt p = lifted(point, 0.001);
    // Solids are classified one by one; a shape made only of faces or shells never contains the
    // point.
    for (TopExp_Explorer ex(part, TopAbs_SOLID); ex.More(); ex.Next()) {
        BRepClass3d_SolidClassifier classifier(ex.Current(), p, 0.0000001);
        if (classifier.State() == TopAbs_IN)
            return true;
    }
    return false;
}

// A face shared by two solids is listed once for each of them. Boxes kept beside this list must
// follow its order.
std::vector<TopoDS_Face> allFaces(const TopoDS_Shape& shape)
{
    std::vector<TopoDS_Face> faces;
    if (shape.IsNull())
        return faces;
    for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next())
        faces.push_back(TopoDS::Face(ex.Current()));
    return faces;
}

clip::Paths finishingOffset(const clip::Paths& paths, double distance)
{
    // The paths are already in scaled integers, so the tolerance and the distance are scaled to
    // match. Rounded corners stay within 0.001 of the true arc; the first argument is a mitre
    // limit, which round joins do not use.
    clip::ClipperOffset offset(2.0, 0.001 * ModelSlicer::CLIPPER_SCALE);
    offset.AddPaths(paths, clip::jtRound, clip::etClosedPolygon);
    clip::Paths out;
    offset.Execute(out, distance * ModelSlicer::CLIPPER_SCALE);
    return out;
}

// Slope in degrees where one value holds for the whole face. No value means that it varies or is
// not known here, as on a tilted cylinder, and has to be judged at the point of contact.
std::optional<double> constantSlope(const TopoDS_Face& face)
{
    if (face.IsNull())
        return std::nullopt;
    const BRepAdaptor_Surface surface(face, Standard_True);
    switch (surface.GetType()) {
    case GeomAbs_Plane: {
        const double nz = std::clamp(std::abs(surface.Plane().Axis().Direction().Z()), 0.0, 1.0);
        return std::acos(nz) * 180.0 / kPi;
    }
    case GeomAbs_Cylinder:
        if (std::abs(surface.Cylinder().Axis().Direction().Z()) >= kVerticalAxis)
            return 90.0;
        return std::nullopt;
    case GeomAbs_Cone:
        if (std::abs(surface.Cone().Axis().Direction().Z()) >= kVerticalAxis)
            return 90.0 - std::abs(surface.Cone().SemiAngle()) * 180.0 / kPi;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// True as soon as one face is both at the offset distance and steep enough at the contact. The tip
// is at the bottom of the cutter, so the probe sits one corner radius higher.
bool selectedSteepContact(const geom::Point& tip, const std::vector<TopoDS_Face>& faces, double offsetDistance,
                          double cornerRadius, double flatRadius, double limit, const std::vector<Bnd_Box>* faceBoxes)
{
    const TopoDS_Shape probe = sweptDisk(tip, tip, cornerRadius, flatRadius);
    Bnd_Box probeBox;
    const double fr = std::max(0.0, flatRadius);
    probeBox.Update(tip.x - fr, tip.y - fr, tip.z + cornerRadius, tip.x + fr, tip.y + fr, tip.z + cornerRadius);
    const double reach = offsetDistance + kContactBand;

    for (std::size_t i = 0; i < faces.size(); ++i) {
        const TopoDS_Face& face = faces[i];
        if (face.IsNull())
            continue;
        // A face whose box is farther away than the outer edge of the contact band cannot touch.
        // Boxes pair with faces by index, and a missing box means no skipping.
        if (faceBoxes && i < faceBoxes->size() && boxGap(probeBox, (*faceBoxes)[i]) > reach)
            continue;
        const BRepAdaptor_Surface surface(face, Standard_True);
        if (surface.GetType() == GeomAbs_Cone && std::abs(surface.Cone().Axis().Direction().Z()) > kVerticalAxis) {
            if (coneContact(face, surface.Cone(), tip, offsetDistance, cornerRadius, flatRadius, limit))
                return true;
            // The analytic answer is final for an upright cone; it does not fall back to the
            // distance test.
            continue;
        }
        if (distanceContact(probe, face, offsetDistance, limit))
            return true;
    }
    return false;
}

// Points along a closed outline, at most `spacing` apart, which must be above 0. The first point
// is not repeated at the end, so a caller that needs a closed loop has to add it.
std::vector<geom::Point> sample(const clip::Path& outline, double z, bool reverse, double spacing)
{
    std::vector<geom::Point> points;
    const std::size_t n = outline.size();
    if (n == 0)
        return points;
    auto vertex = [&](std::size_t i) {
        return geom::Point(outline[i].X / ModelSlicer::CLIPPER_SCALE, outline[i].Y / ModelSlicer::CLIPPER_SCALE, z);
    };
    for (std::size_t i = 0; i < n; ++i) {
        // Reversed, four vertices are walked as 3-2, 2-1, 1-0, 0-3; the modulo supplies the
        // closing edge in either direction.
        const std::size_t from = reverse ? n - 1 - i : i;
        const std::size_t to = reverse ? (from + n - 1) % n : (i + 1) % n;
        const geom::Point A = vertex(from), B = vertex(to);
        const double d = std::hypot(B.x - A.x, B.y - A.y);
        // An edge of 10 with spacing 4 becomes 3 pieces, with points at 0, 3.33 and 6.67. Its end
        // is left to the next edge, and at least one piece keeps the vertex of a very short edge.
        const double pieces = std::max(1.0, std::ceil(d / spacing));
        const int s = static_cast<int>(pieces);
        for (int j = 0; j < s; ++j) {
            const double f = static_cast<double>(j) / s;
            points.emplace_back(A.x + (B.x - A.x) * f, A.y + (B.y - A.y) * f, z);
        }
    }
    return points;
}

// Quarter circle tangent to `direction` at `point`, which is itself included: last on entry, first
// on exit. The result is empty when there is no direction or no radius.
std::vector<geom::Point> leadArc(const geom::Point& point, const geom::Point& direction, double radius, int side,
                                 bool entry, double spacing)
{
    std::vector<geom::Point> points;
    const double len = std::hypot(direction.x, direction.y);
    if (!(len >= kLengthEps) || !(radius > 0.0))
        return points;
    const double tx = direction.x / len, ty = direction.y / len;
    // Side 1 puts the arc on the left of the direction of travel, -1 on the right.
    const double nx = side * -ty, ny = side * tx;
    // Arc length over spacing, rounded up: radius 2 at spacing 0.5 gives 7 pieces. The limits keep
    // small arcs round and large ones short in points.
    const int m = static_cast<int>(std::clamp(std::ceil(radius * kPi / 2.0 / spacing), 4.0, 64.0));
    points.reserve(static_cast<std::size_t>(m) + 1);
    for (int j = 0; j <= m; ++j) {
        double f = static_cast<double>(j) / m;
        // An entry runs the arc backwards and from behind. Along +X with radius 2 and side 1 it
        // starts at (-2, 2) from the point and ends on it, while an exit ends at (2, 2).
        if (entry)
            f = 1.0 - f;
        const double theta = f * kPi / 2.0;
        double along = std::sin(theta) * radius;
        if (entry)
            along = -along;
        const double across = radius * (1.0 - std::cos(theta));
        points.emplace_back(point.x + tx * along + nx * across, point.y + ty * along + ny * across, point.z);
    }
    return points;
}

// A count equal to the limit still passes.
void requireMoveBudget(std::size_t count)
{
    if (count > kMaxGenerationMoves)
        throw std::runtime_error(
            "Z-Level exceeds five million moves; increase the stepdown or reduce the selected faces.");
}

} // namespace cam::zlevel
