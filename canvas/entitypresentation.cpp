/*
 * Turns drawing entities into OCCT presentations and decides how they look. createAISObject picks
 * a builder by entity kind; each builder checks its numbers, makes the curve and edge, and returns
 * a null handle when the data cannot give a shape. Colour and line style are separate: entityLook
 * chooses them from the entity's state and setAISObjectAspects puts them on an object that already
 * exists. No state is kept between calls.
 */
#include "canvas/entitypresentation.h"

#include <cmath>
#include <type_traits>

#include <AIS_Point.hxx>
#include <AIS_DisplayMode.hxx>
#include <AIS_Shape.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_CartesianPoint.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Ellipse.hxx>
#include <Prs3d_Drawer.hxx>
#include <Prs3d_LineAspect.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS_Edge.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <gp_Elips.hxx>

#include "canvas/dimensionpresentation.h"
#include "geometry/entitycurves.h"

namespace canvas {

namespace {

using Handle = opencascade::handle<AIS_InteractiveObject>;

// The builders test this first because NaN slips through ordinary range checks: both r <= 0 and r
// > 0 are false for it.
bool finite(const geom::Point& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

gp_Pnt pnt(const geom::Point& p)
{
    return gp_Pnt(p.x, p.y, p.z);
}

gp_XYZ xyz(const geom::Point& p)
{
    return gp_XYZ(p.x, p.y, p.z);
}

// Plane normal of circles and arcs; the stored one on "3D".
gp_XYZ circleNormal(const geom::Point& normal, const std::string& plane)
{
    // Opposite named planes share one normal, since a full circle is the same shape seen from
    // either side. Names not listed here get the z axis.
    if (plane == "3D")
        return xyz(normal);
    if (plane == "Right" || plane == "Left")
        return gp_XYZ(1, 0, 0);
    if (plane == "Front" || plane == "Back")
        return gp_XYZ(0, 1, 0);
    return gp_XYZ(0, 0, 1);
}

// Handle without parentheses is the alias declared above; Handle(Type) with parentheses is the
// OCCT macro. Both are used in these functions.
Handle edgeShape(const TopoDS_Edge& edge)
{
    return new AIS_Shape(edge);
}

Handle pointObject(const geom::Point& p)
{
    if (!finite(p))
        return {};
    return new AIS_Point(new Geom_CartesianPoint(pnt(p)));
}

Handle lineObject(const geom::Line& line)
{
    // Ends that nearly coincide give no edge, and asking the maker for one would throw. The
    // negated comparison also refuses a NaN distance.
    if (!finite(line.start) || !finite(line.end) || !(line.start.distanceTo3D(line.end) > 1e-6))
        return {};
    return edgeShape(BRepBuilderAPI_MakeEdge(pnt(line.start), pnt(line.end)).Edge());
}

Handle circleObject(const geom::Circle& circle)
{
    if (!std::isfinite(circle.radius) || circle.radius <= 1e-7 || !finite(circle.center))
        return {};
    const gp_XYZ n = circleNormal(circle.normal, circle.plane);
    // gp_Dir below normalises the vector and throws on zero length, so a zero normal is turned
    // away here.
    if (!finite(circle.normal) || !finite(circle.xDir) || n.Modulus() <= 1e-12)
        return {};
    // Hit tests and snapping walk a "3D" circle in its stored frame.
    if (circle.plane == "3D" && n.Crossed(xyz(circle.xDir)).Modulus() <= 1e-9 * n.Modulus() * xyz(circle.xDir).Modulus())
        return {};
    const gp_Ax2 axes(pnt(circle.center), gp_Dir(n));
    const Handle(Geom_Circle) curve = new Geom_Circle(gp_Circ(axes, circle.radius));
    return edgeShape(BRepBuilderAPI_MakeEdge(curve).Edge());
}

Handle arcObject(const geom::Arc& arc)
{
    if (!std::isfinite(arc.radius) || arc.radius <= 1e-7 || !std::isfinite(arc.startAngle) ||
        !std::isfinite(arc.endAngle) || !finite(arc.center) || !finite(arc.normal) || !finite(arc.xDir))
        return {};
    // The frame the chains and toolpaths use: x the lifted xDir, y = n x x.
    const geom::Frame3D frame = geom::frameTo3D(arc.normal, arc.xDir, arc.plane);
    // The frame vectors may have any length above the limit. They are checked here and x and y are
    // normalised further down, so that the radius alone sets the size.
    const gp_XYZ n = xyz(frame.normal);
    gp_XYZ x = xyz(frame.xDir);
    if (n.Modulus() <= 1e-12 || x.Modulus() <= 1e-12)
        return {};
    gp_XYZ y = n.Crossed(x);
    // The cross product has length |n| |x| sin(angle), so this refuses an x direction that is
    // almost parallel to the normal, whatever the lengths of the two vectors.
    if (y.Modulus() <= 1e-9 * n.Modulus() * x.Modulus())
        return {};
    x.Normalize();
    y.Normalize();
    const gp_XYZ c = xyz(arc.center);
    const auto at = [&](double a) { return gp_Pnt(c + x * (arc.radius * std::cos(a)) + y * (arc.radius * std::sin(a))); };
    double s = arc.startAngle;
    double e = arc.endAngle;
    // Unwraps the angles so that their mean lies on the wanted side. A ccw arc from 270 to 90
    // degrees gets e = 450 and the midpoint 360, so it passes through angle 0; without this the
    // midpoint would be 180 and the opposite half would be drawn. A clockwise arc raises s in the
    // same way.
    if (arc.ccw && e < s)
        e += 2.0 * M_PI;
    if (!arc.ccw && s < e)
        s += 2.0 * M_PI;
    // Three points fix both the circle and the direction travelled, so no separate orientation
    // flag is needed.
    GC_MakeArcOfCircle maker(at(arc.startAngle), at((s + e) / 2.0), at(arc.endAngle));
    if (!maker.IsDone())
        return {};
    return edgeShape(BRepBuilderAPI_MakeEdge(maker.Value()).Edge());
}

Handle splineObject(const geom::Spline& spline)
{
    // Each knot needs its own multiplicity, so lists of different length are refused.
    if (spline.controlPoints.size() < 2 || spline.knots.size() < 2 ||
        spline.multiplicities.size() != spline.knots.size())
        return {};
    for (const geom::Point& p : spline.controlPoints)
        if (!finite(p))
            return {};
    for (double k : spline.knots)
        if (!std::isfinite(k))
            return {};
    // Weights count only when there is one for each control point; with any other number the curve
    // is built as non-rational instead of being refused.
    const bool rational = spline.weights.size() == spline.controlPoints.size();
    if (rational)
        for (double w : spline.weights)
            if (!std::isfinite(w) || w <= 0.0)
                return {};
    const Handle(Geom_BSplineCurve) curve = geom::makeBSplineCurve(spline, rational);
    BRepBuilderAPI_MakeEdge edge(curve);
    if (!edge.IsDone())
        return {};
    return edgeShape(edge.Edge());
}

Handle ellipseObject(const geom::Ellipse& ellipse)
{
    if (!finite(ellipse.center) || !finite(ellipse.normal) || !finite(ellipse.xDir) ||
        !std::isfinite(ellipse.majorRadius) || !std::isfinite(ellipse.minorRadius))
        return {};
    // Tiny, zero or negative radii are raised to 1e-7. NaN had to be refused above, because
    // std::max would quietly turn it into 1e-7 here.
    double major = std::max(1e-7, ellipse.majorRadius);
    double minor = std::max(1e-7, ellipse.minorRadius);
    geom::Point xDir = ellipse.xDir;
    // gp_Elips requires the major radius to be at least the minor one. Swapping them means the
    // long axis must turn by 90 degrees, hence x cross n: radii 2 and 5 with x (1,0,0) and n
    // (0,0,1) become 5 along (0,-1,0) and 2 across it. The sign is irrelevant because an ellipse
    // is symmetric.
    if (major < minor) {
        std::swap(major, minor);
        const geom::Point& x = ellipse.xDir;
        const geom::Point& n = ellipse.normal;
        xDir = geom::Point(x.y * n.z - x.z * n.y, x.z * n.x - x.x * n.z, x.x * n.y - x.y * n.x);
    }
    const gp_Ax2 axes = geom::modelFrame(ellipse.center, ellipse.normal, xDir, ellipse.plane);
    const Handle(Geom_Ellipse) curve = new Geom_Ellipse(gp_Elips(axes, major, minor));
    return edgeShape(BRepBuilderAPI_MakeEdge(curve).Edge());
}

Handle dimensionObject(const geom::Dimension& dimension, double viewScale)
{
    const TopoDS_Shape shape = buildDimensionShape(dimension, viewScale);
    if (shape.IsNull())
        return {};
    const Handle(AIS_Shape) object = new AIS_Shape(shape);
    // Glyphs are faces: shown as their outlines and never meshed, which
    // would cost milliseconds a label.
    if (dimension.dimType == geom::ImportedText) {
        object->SetDisplayMode(AIS_WireFrame);
        object->Attributes()->SetAutoTriangulation(false);
        // The view's fine curve sampling is made for part edges; glyph
        // curves at ten degrees a step still read as smooth letters.
        object->SetOwnDeviationAngle(0.17);
        object->SetOwnDeviationCoefficient(0.002);
    }
    return Handle(AIS_InteractiveObject)(object);
}

} // namespace

opencascade::handle<AIS_InteractiveObject> createAISObject(const geom::Entity& entity, double viewScale)
{
    try {
        return std::visit(
            [viewScale](const auto& v) -> Handle {
                using T = std::decay_t<decltype(v)>;
                // The last branch takes whatever kind is left, which is the ellipse. A kind added
                // to geom::Entity needs its own branch here, or it ends up in ellipseObject.
                if constexpr (std::is_same_v<T, geom::Point>)
                    return pointObject(v);
                else if constexpr (std::is_same_v<T, geom::Line>)
                    return lineObject(v);
                else if constexpr (std::is_same_v<T, geom::Circle>)
                    return circleObject(v);
                else if constexpr (std::is_same_v<T, geom::Arc>)
                    return arcObject(v);
                else if constexpr (std::is_same_v<T, geom::Dimension>)
                    return dimensionObject(v, viewScale);
                else if constexpr (std::is_same_v<T, geom::Spline>)
                    return splineObject(v);
                else
                    return ellipseObject(v);
            },
            entity);
    } catch (const Standard_Failure&) {
        // A failure inside OCCT costs only this one entity its presentation; the caller sees the
        // same null handle as for refused data.
        return {};
    } catch (const std::exception&) {
        return {};
    }
}

void setAISObjectAspects(const opencascade::handle<AIS_InteractiveObject>& object, const Quantity_Color& color,
                         Aspect_TypeOfLine lineType, double width)
{
    if (object.IsNull())
        return;
    object->SetColor(color);
    object->SetWidth(width);
    const Handle(Prs3d_Drawer)& drawer = object->Attributes();
    // One aspect object is shared by the four slots, so a later change to it shows in each of
    // them. Lone edges are drawn with the wire aspect and the edges of faces, such as glyph
    // outlines, with the boundary aspects.
    const Handle(Prs3d_LineAspect) aspect = new Prs3d_LineAspect(color, lineType, width);
    drawer->SetLineAspect(aspect);
    drawer->SetWireAspect(aspect);
    drawer->SetFreeBoundaryAspect(aspect);
    drawer->SetUnFreeBoundaryAspect(aspect);
}

bool entitySelected(const geom::Entity& entity)
{
    return std::visit([](const auto& v) { return v.selected; }, entity);
}

int entityLevel(const geom::Entity& entity)
{
    return std::visit([](const auto& v) { return v.level; }, entity);
}

const std::string& entityPlane(const geom::Entity& entity)
{
    // The explicit return type matters: without it the lambda would return a copy and the function
    // a dangling reference. The result refers into the entity and must not outlive it.
    return std::visit([](const auto& v) -> const std::string& { return v.plane; }, entity);
}

Quantity_Color dimensionColor()
{
    return Quantity_Color(0.118, 0.565, 1.0, Quantity_TOC_RGB);
}

EntityLook entityLook(const geom::Entity& entity, bool hovered)
{
    EntityLook look;
    look.color = Quantity_Color(Quantity_NOC_GREEN);
    if (const auto* dimension = std::get_if<geom::Dimension>(&entity)) {
        look.color = dimensionColor();
        look.width = dimension->lineThickness;
    }
    // Selection and hover replace colour and line type but not width, so a selected dimension
    // keeps its own line thickness.
    if (entitySelected(entity)) {
        look.color = Quantity_Color(0.0, 0.0, 1.0, Quantity_TOC_RGB);
        look.lineType = Aspect_TOL_DASH;
    } else if (hovered) {
        look.color = Quantity_Color(Quantity_NOC_YELLOW);
        look.lineType = Aspect_TOL_DASH;
    }
    return look;
}

} // namespace canvas
