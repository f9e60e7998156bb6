/*
 * Turns sketch entities into OpenCASCADE shapes: flat faces, prisms and solids of revolution. Both
 * builders make edges from the entities, join them by their ends, insist on exactly one closed
 * wire, and check the planar face made from it; a feature then sweeps that face. Inside, a null
 * edge means that an entity could not be converted: the sheet refuses the whole selection, while a
 * feature skips that entity and lets the closed-wire test decide. A refusal reaches the caller as
 * a null shape with a message, and kernel exceptions are turned into the same form.
 */
#include "geometry/solidbuilder.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepClass_FaceClassifier.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <BRep_Tool.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Line.hxx>
#include <GProp_GProps.hxx>
#include <Precision.hxx>
#include <ShapeAnalysis_FreeBounds.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_HSequenceOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Ax1.hxx>
#include <gp_Ax2.hxx>
#include <gp_Dir.hxx>
#include <gp_Elips.hxx>
#include <gp_Pln.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>

#include "geometry/entitycurves.h"
#include "geometry/planemapping.h"

namespace geom {

namespace {

gp_Pnt toPnt(const Point& p)
{
    return gp_Pnt(p.x, p.y, p.z);
}

// The axis a plane name extrudes along, and the normal of circles drawn on it.
gp_Dir planeAxis(const std::string& plane)
{
    // Opposite planes share one positive axis, so "Left" extrudes the same way as "Right" and only
    // the sign of the distance reverses it. An unlisted name falls through to Z.
    if (plane == "Right" || plane == "Left")
        return gp_Dir(1.0, 0.0, 0.0);
    if (plane == "Front" || plane == "Back")
        return gp_Dir(0.0, 1.0, 0.0);
    return gp_Dir(0.0, 0.0, 1.0);
}

// Asking an unfinished maker for its edge throws, so the status is tested first and a null edge
// stands for failure. The rvalue parameter lets callers pass a temporary maker directly.
TopoDS_Edge edgeOf(BRepBuilderAPI_MakeEdge&& maker)
{
    return maker.IsDone() ? maker.Edge() : TopoDS_Edge();
}

// The branch is chosen at compile time for each entity type. Types without one, points and splines
// among them, give a null edge, the same answer as a failed construction; callers cannot tell the
// two apart.
TopoDS_Edge buildEdgeFromEntity(const Entity& entity)
{
    try {
        return std::visit(
            [](const auto& v) -> TopoDS_Edge {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, Line>) {
                    // Coincident ends leave the maker not done, so a zero-length line becomes a
                    // null edge.
                    return edgeOf(BRepBuilderAPI_MakeEdge(toPnt(v.start), toPnt(v.end)));
                } else if constexpr (std::is_same_v<T, Circle>) {
                    // The normal comes from the plane name alone. buildPlanarSheet replaces this
                    // edge with one in the circle's own frame, while buildFeature uses it as it
                    // is.
                    Handle(Geom_Circle) c =
                        new Geom_Circle(gp_Ax2(toPnt(v.center), planeAxis(v.plane)), v.radius);
                    return edgeOf(BRepBuilderAPI_MakeEdge(c));
                } else if constexpr (std::is_same_v<T, Arc>) {
                    // Start, middle and end. The middle point is what selects one of the two arcs
                    // that join the same ends on a circle.
                    const Point ends[] = {arcPoint3D(v, 0.0), arcPoint3D(v, 0.5),
                                          arcPoint3D(v, 1.0)};
                    // The arc maker can leave its status unset for non-finite or
                    // coincident points (a zero radius); neither makes a circle.
                    for (const Point& p : ends) {
                        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
                            return TopoDS_Edge();
                    }
                    if (ends[0].distanceTo3D(ends[1]) <= Precision::Confusion()
                        || ends[1].distanceTo3D(ends[2]) <= Precision::Confusion())
                        return TopoDS_Edge();
                    GC_MakeArcOfCircle arc(toPnt(ends[0]), toPnt(ends[1]), toPnt(ends[2]));
                    if (!arc.IsDone())
                        return TopoDS_Edge();
                    return edgeOf(BRepBuilderAPI_MakeEdge(arc.Value()));
                } else if constexpr (std::is_same_v<T, Ellipse>) {
                    const gp_Elips elips(modelFrame(v.center, v.normal, v.xDir, v.plane),
                                         v.majorRadius, v.minorRadius);
                    Handle(Geom_Ellipse) e = new Geom_Ellipse(elips);
                    return edgeOf(BRepBuilderAPI_MakeEdge(e));
                } else {
                    return TopoDS_Edge();
                }
            },
            entity);
    } catch (const Standard_Failure&) {
        return TopoDS_Edge();
    }
}

const char* kSplineDataError = "Spline data is incomplete or invalid. No surface was created.";
const char* kSplinePoleError =
    "Spline contains invalid coordinates or weights. No surface was created.";
const char* kSplineKnotError = "Spline knot data is invalid. No surface was created.";

// Checks the spline for the sheet and builds its edge; on bad data returns a
// null edge with the message.
TopoDS_Edge buildSheetSplineEdge(const Spline& s, const char*& error)
{
    const std::size_t nPoles = s.controlPoints.size();
    const std::size_t nKnots = s.knots.size();
    // The size checks come first because the loops below index the weights by pole and the
    // multiplicities by knot. An empty weight list is allowed and means a weight of 1 for each
    // pole; 25 is the highest degree the kernel's B-splines accept.
    if (nPoles < 2 || nPoles > 100000 || nKnots < 2 || nKnots > 100000 || s.degree < 1
        || s.degree > 25 || s.multiplicities.size() != nKnots
        || (!s.weights.empty() && s.weights.size() != nPoles)) {
        error = kSplineDataError;
        return TopoDS_Edge();
    }
    for (std::size_t i = 0; i < nPoles; ++i) {
        const Point& p = s.controlPoints[i];
        const double w = s.weights.empty() ? 1.0 : s.weights[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) || !std::isfinite(w)
            || w <= 0.0) {
            error = kSplinePoleError;
            return TopoDS_Edge();
        }
    }
    for (std::size_t i = 0; i < nKnots; ++i) {
        const int m = s.multiplicities[i];
        // Knot values must strictly increase; a repeated knot is expressed by its multiplicity
        // instead. A cubic with four poles, for instance, has knots 0 and 1 with multiplicity 4
        // each. The negated comparison keeps equal neighbours out.
        if (!std::isfinite(s.knots[i]) || m < 1 || m > s.degree + 1
            || (i > 0 && !(s.knots[i] > s.knots[i - 1]))) {
            error = kSplineKnotError;
            return TopoDS_Edge();
        }
    }

    // No message is set from here on: a null edge gets the caller's general message, and a kernel
    // exception goes to the catch in buildPlanarSheet.
    return edgeOf(BRepBuilderAPI_MakeEdge(makeBSplineCurve(s, true)));
}

// The revolution brings its angle into one turn by subtracting whole turns in
// a loop, which never ends for an infinite angle and crawls for a huge one.
// Reduce it the same way here: whole turns dropped, an exact multiple kept as
// one full turn.
double revolutionAngle(double angle)
{
    // Works on the size and restores the sign at the end, so the turning direction survives: -3π
    // becomes -π. The angle must be finite, which buildFeature checks beforehand.
    double d = std::abs(angle);
    if (d > 2.0 * M_PI + Precision::Angular()) {
        d = std::fmod(d, 2.0 * M_PI);
        // An exact multiple leaves a remainder of about 0, which would sweep nothing. 4π therefore
        // becomes 2π, while 5π becomes π.
        if (d <= Precision::Angular())
            d += 2.0 * M_PI;
    }
    return std::copysign(d, angle);
}

TopoDS_Shape sheetFailure(std::string& error, const char* message)
{
    error = message;
    return TopoDS_Shape();
}

} // namespace

TopoDS_Shape SolidBuilder::buildPlanarSheet(const std::vector<Entity>& entities, std::string& error)
{
    error.clear();
    try {
        Handle(TopTools_HSequenceOfShape) edges = new TopTools_HSequenceOfShape();
        for (const Entity& entity : entities) {
            // For a spline this is a null edge and for a circle one oriented by plane name; both
            // are replaced below.
            TopoDS_Edge edge = buildEdgeFromEntity(entity);
            if (const auto* spline = std::get_if<Spline>(&entity)) {
                const char* splineError = nullptr;
                edge = buildSheetSplineEdge(*spline, splineError);
                if (splineError)
                    return sheetFailure(error, splineError);
            } else if (const auto* circle = std::get_if<Circle>(&entity)) {
                // The sheet keeps the circle in its own drawn frame.
                Handle(Geom_Circle) c = new Geom_Circle(
                    modelFrame(circle->center, circle->normal, circle->xDir, circle->plane),
                    circle->radius);
                edge = edgeOf(BRepBuilderAPI_MakeEdge(c));
            }
            // One unusable entity refuses the whole sheet, since leaving it out silently would
            // change the boundary the user selected.
            if (edge.IsNull())
                return sheetFailure(error, "Select only lines, arcs, circles, ellipses or valid "
                                           "splines forming one closed planar boundary.");
            edges->Append(edge);
        }
        if (edges->IsEmpty())
            return sheetFailure(error,
                                "Select a closed sketch chain in the drawing, then click Complete.");

        Handle(TopTools_HSequenceOfShape) wires = new TopTools_HSequenceOfShape();
        // The False argument joins ends by distance, within 1e-7, rather than by shared vertices.
        // Each edge was built on its own, so neighbours have no vertex in common yet.
        ShapeAnalysis_FreeBounds::ConnectEdgesToWires(edges, 1e-7, Standard_False, wires);
        // A gap leaves an open wire, and separate loops give several. The length is tested first
        // because Value(1) needs at least one wire; these sequences count from 1.
        if (wires->Length() != 1 || !BRep_Tool::IsClosed(wires->Value(1)))
            return sheetFailure(error, "Select one complete closed boundary, without extra "
                                       "branches or disconnected edges. Create each sheet "
                                       "separately.");

        // The True argument accepts planar surfaces only, so a boundary that leaves its plane
        // fails here.
        BRepBuilderAPI_MakeFace faceMaker(TopoDS::Wire(wires->Value(1)), Standard_True);
        if (!faceMaker.IsDone())
            return sheetFailure(error, "The boundary must be planar, closed and "
                                       "non-self-intersecting. No surface was created.");
        const TopoDS_Face face = faceMaker.Face();
        // A finished face can still have a boundary that crosses itself, so its topology and
        // geometry are checked before it is handed out.
        BRepCheck_Analyzer check(face, Standard_True, Standard_False);
        if (!check.IsValid())
            return sheetFailure(error, "The boundary must be planar, closed and "
                                       "non-self-intersecting. No surface was created.");
        return face;
    } catch (const Standard_Failure&) {
        return sheetFailure(error, "Cannot create a valid planar surface from this boundary. No "
                                   "geometry was changed.");
    }
}

namespace {

const char* kNoDistance = "Enter an extrude distance other than 0.";
const char* kNoAngle = "Enter a revolve angle other than 0.";
const char* kNoEdges =
    "The profile has no lines, arcs, circles or ellipses. Points, dimensions and splines are not swept.";
const char* kNotOneLoop = "Select one closed outline. The profile is open, branched or made of several loops.";
const char* kNotFlat = "The profile must be flat and must not cross itself.";
const char* kAlongExtrusion = "The profile lies along the extrude direction, so the solid would have no volume.";
const char* kAxisPerpendicular =
    "The axis is perpendicular to the profile, so the revolution would have no volume.";
const char* kAxisCrosses =
    "The axis line crosses the profile. Pick an axis beside the profile or along one of its edges.";
const char* kCannotBuild = "Cannot build a valid solid from this profile. Nothing was changed.";

TopoDS_Shape featureFailure(std::string& error, const char* message)
{
    error = message;
    return TopoDS_Shape();
}

// Tells only whether the profile holds something that can be swept. It does not filter: points and
// splines beside usable entities drop out later because they give null edges.
bool sweptKind(const Entity& entity)
{
    return std::holds_alternative<Line>(entity) || std::holds_alternative<Arc>(entity)
           || std::holds_alternative<Circle>(entity) || std::holds_alternative<Ellipse>(entity);
}

// Points of the outline for the axis test: every vertex, and 32 steps along
// each curved edge.
std::vector<gp_Pnt> outlineSamples(const TopoDS_Wire& wire)
{
    std::vector<gp_Pnt> points;
    for (TopExp_Explorer it(wire, TopAbs_EDGE); it.More(); it.Next()) {
        const TopoDS_Edge& edge = TopoDS::Edge(it.Current());
        Standard_Real first = 0.0, last = 0.0;
        const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
        if (curve.IsNull())
            continue;
        // The distance to the axis line changes linearly along a straight edge, so its extremes
        // are at the ends and two points are enough. Other curves can bulge across the axis
        // between their ends and get 33 points.
        const bool straight = !Handle(Geom_Line)::DownCast(curve).IsNull();
        const int steps = straight ? 1 : 32;
        for (int i = 0; i <= steps; ++i)
            points.push_back(curve->Value(first + (last - first) * i / steps));
    }
    return points;
}

// The revolution axis against the profile's face: null when it passes,
// else the refusal. `inPlane` tells that the axis lies in the face's plane
// (and, when it passes, beside the outline or along it).
const char* axisRefusal(const TopoDS_Face& face, const TopoDS_Wire& wire, const gp_Pnt& start, const gp_Dir& u,
                        bool& inPlane)
{
    inPlane = false;
    const gp_Pln plane = BRepAdaptor_Surface(face).Plane();
    const gp_Dir n = plane.Axis().Direction();
    // The cosine of the angle between the axis and the face normal: near 1 or -1 the axis stands
    // upright on the face, near 0 it runs parallel to it.
    const double un = u.Dot(n);
    // Turning about the normal only slides the face within its own plane, so no volume is swept.
    if (std::abs(un) > 1.0 - 1e-9)
        return kAxisPerpendicular;
    // The signed distance of the axis start from the profile's plane.
    const double offset = gp_Vec(plane.Location(), start).Dot(gp_Vec(n));
    if (std::abs(un) < 1e-9) {
        if (std::abs(offset) > 1e-6)
            return nullptr; // parallel to the plane, beside it
        // In the plane: the outline must stay on one side of the axis line.
        inPlane = true;
        // A unit vector in the plane, square to the axis, so the dot products below are signed
        // distances from the axis line.
        const gp_Vec side = gp_Vec(n).Crossed(gp_Vec(u));
        bool left = false, right = false;
        for (const gp_Pnt& p : outlineSamples(wire)) {
            // With normal Z and the axis along Y through x = 0, side is -X. An outline from x = 1
            // to 3 gives -1 to -3 and passes; one from x = -1 to 2 gives 1 and -2 and is refused.
            // Points within 1e-6 of the axis count for neither side, which allows an edge lying on
            // it.
            const double d = gp_Vec(start, p).Dot(side);
            left = left || d > 1e-6;
            right = right || d < -1e-6;
        }
        return left && right ? kAxisCrosses : nullptr;
    }
    // An oblique axis meets the plane at a single point. With offset 2 and cosine 0.5, the start
    // moves by -4 along the axis. The line is taken as endless, so a crossing outside the drawn
    // start and end counts too.
    const gp_Pnt meet = start.Translated(gp_Vec(u) * (-offset / un));
    BRepClass_FaceClassifier classifier(face, meet, Precision::Confusion());
    // Only a crossing inside the face is refused. One on the outline passes with inPlane false, so
    // the finished solid still goes through the caller's check.
    return classifier.State() == TopAbs_IN ? kAxisCrosses : nullptr;
}

// The volume is signed and comes out negative when the faces are oriented inward, so the caller
// compares its absolute value.
double solidVolume(const TopoDS_Shape& shape)
{
    GProp_GProps props;
    BRepGProp::VolumeProperties(shape, props);
    return props.Mass();
}

} // namespace

TopoDS_Shape SolidBuilder::buildFeature(const SolidFeature& feature)
{
    std::string error;
    return buildFeature(feature, error);
}

TopoDS_Shape SolidBuilder::buildFeature(const SolidFeature& feature, std::string& error)
{
    error.clear();
    // Only the value its own kind needs is checked: a revolution ignores the distance and an
    // extrusion ignores the angle.
    if (feature.kind != 0 && feature.kind != 1)
        return featureFailure(error, kCannotBuild);
    if (feature.kind == 0 && (!std::isfinite(feature.distance) || feature.distance == 0.0))
        return featureFailure(error, kNoDistance);
    if (feature.kind == 1 && (!std::isfinite(feature.angle) || feature.angle == 0.0))
        return featureFailure(error, kNoAngle);
    // This is also true for an empty profile, so the later use of the first entity is always
    // valid.
    if (std::none_of(feature.profile.begin(), feature.profile.end(), sweptKind))
        return featureFailure(error, kNoEdges);
    try {
        // Joined by their ends, not by list order: a profile picked in any
        // order is the same outline.
        Handle(TopTools_HSequenceOfShape) edges = new TopTools_HSequenceOfShape();
        for (const Entity& entity : feature.profile) {
            // An entity without an edge is skipped. If it was a needed link, the outline stays
            // open and the closed-wire test refuses it.
            const TopoDS_Edge edge = buildEdgeFromEntity(entity);
            if (!edge.IsNull())
                edges->Append(edge);
        }
        if (edges->IsEmpty())
            return featureFailure(error, kNotOneLoop);
        Handle(TopTools_HSequenceOfShape) wires = new TopTools_HSequenceOfShape();
        ShapeAnalysis_FreeBounds::ConnectEdgesToWires(edges, 1e-7, Standard_False, wires);
        if (wires->Length() != 1 || !BRep_Tool::IsClosed(wires->Value(1)))
            return featureFailure(error, kNotOneLoop);
        const TopoDS_Wire wire = TopoDS::Wire(wires->Value(1));

        // The False argument lets the maker find a surface that is not a plane, so the surface
        // type has to be tested next. That test must come before Plane() is called, which throws
        // for other surfaces.
        BRepBuilderAPI_MakeFace faceMaker(wire, Standard_False);
        if (!faceMaker.IsDone())
            return featureFailure(error, kNotFlat);
        const TopoDS_Face face = faceMaker.Face();
        if (BRepAdaptor_Surface(face).GetType() != GeomAbs_Plane
            || !BRepCheck_Analyzer(face, Standard_True).IsValid())
            return featureFailure(error, kNotFlat);
        const gp_Dir normal = BRepAdaptor_Surface(face).Plane().Axis().Direction();

        if (feature.kind == 0) {
            // Only the first profile entry names the extrusion plane, whether or not it gave an
            // edge; the plane names of the others are not compared with it.
            const std::string& plane =
                std::visit([](const auto& v) -> const std::string& { return v.plane; },
                           feature.profile.front());
            const gp_Dir direction = planeAxis(plane);
            // The cosine between the extrusion direction and the face normal. Near 0 the face
            // would slide within its own plane; a merely tilted face passes and gives a slanted
            // prism.
            if (std::abs(direction.Dot(normal)) < 1e-9)
                return featureFailure(error, kAlongExtrusion);
            // A negative distance reverses the vector. The last two arguments keep the face
            // uncopied and let the kernel simplify swept surfaces to planes and cylinders where it
            // can.
            BRepPrimAPI_MakePrism prism(face, gp_Vec(direction) * feature.distance, Standard_False,
                                        Standard_True);
            if (!prism.IsDone())
                return featureFailure(error, kCannotBuild);
            return prism.Shape();
        }

        const Point& a = feature.axis.start;
        const Point& b = feature.axis.end;
        // A direction cannot be made from coincident points. Written as a negated comparison, the
        // test also refuses NaN coordinates.
        if (!(a.distanceTo3D(b) > 1e-6))
            return featureFailure(error, kCannotBuild);
        const gp_Ax1 axis(toPnt(a), gp_Dir(b.x - a.x, b.y - a.y, b.z - a.z));
        bool inPlane = false;
        // Runs before the sweep, so a crossing axis gets its specific message, and sets inPlane,
        // which decides below whether the result needs checking.
        if (const char* refusal = axisRefusal(face, wire, axis.Location(), axis.Direction(), inPlane))
            return featureFailure(error, refusal);
        BRepPrimAPI_MakeRevol revol(face, axis, revolutionAngle(feature.angle), Standard_False);
        if (!revol.IsDone())
            return featureFailure(error, kCannotBuild);
        const TopoDS_Shape solid = revol.Shape();
        // A valid flat face turned about an axis in its plane that it does not
        // cross sweeps a valid solid of positive volume; any other axis may
        // make the face pass through itself, so that result is checked. The
        // check costs several times the whole build on a long outline.
        if (!inPlane
            && (!BRepCheck_Analyzer(solid, Standard_True).IsValid() || !(std::abs(solidVolume(solid)) > 1e-9)))
            return featureFailure(error, kCannotBuild);
        return solid;
    } catch (const Standard_Failure&) {
        // Any kernel failure in the steps above ends as the general message, and the caller
        // receives no partial shape.
        return featureFailure(error, kCannotBuild);
    }
}

} // namespace geom
