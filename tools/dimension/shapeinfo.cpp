/*
 * Builds the rich text that describes one picked sub-shape. shapeInfoText chooses by shape type,
 * and the vertex, edge and face helpers then read position, length or area from the geometry
 * kernel and add the data of the curve or surface kind they recognise. The two public formatters
 * are shared by these helpers, so points and directions look the same throughout.
 */
#include "tools/dimension/shapeinfo.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Circ.hxx>
#include <gp_Cone.hxx>
#include <gp_Cylinder.hxx>
#include <gp_Dir.hxx>
#include <gp_Lin.hxx>
#include <gp_Pln.hxx>
#include <gp_Pnt.hxx>
#include <gp_Sphere.hxx>

#include <cmath>

namespace {

// The 'f' format keeps plain decimals, where the default could switch to an exponent for large or
// small values.
QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

QString vertexInfo(const TopoDS_Shape& shape)
{
    return "<b>Type:</b> Vertex<br><b>Position:</b><br>" + formatPnt(BRep_Tool::Pnt(TopoDS::Vertex(shape))) + "<br>";
}

QString edgeInfo(const TopoDS_Shape& shape)
{
    const TopoDS_Edge& edge = TopoDS::Edge(shape);
    GProp_GProps props;
    // With linear properties the mass is the edge's length. The last flag asks for the exact curve
    // and not a triangulation.
    BRepGProp::LinearProperties(edge, props, false, false);
    QString text = "<b>Type:</b> Edge<br>" + QString("<b>Length:</b> %1 mm<br>").arg(fixed(props.Mass(), 4));
    const BRepAdaptor_Curve curve(edge);
    switch (curve.GetType()) {
    case GeomAbs_Line:
        text += "<b>Curve Class:</b> Linear Line<br><b>Direction:</b> " + formatDir(curve.Line().Direction()) + "<br>";
        break;
    // An arc is reported as a circle too, so radius, diameter and center describe the full circle
    // it lies on.
    case GeomAbs_Circle: {
        const gp_Circ circle = curve.Circle();
        text += "<b>Curve Class:</b> Circle / Arc<br>";
        text += QString("<b>Radius:</b> %1 mm<br>").arg(fixed(circle.Radius(), 4));
        text += QString("<b>Diameter:</b> %1 mm<br>").arg(fixed(2.0 * circle.Radius(), 4));
        text += "<b>Center Point:</b><br>" + formatPnt(circle.Location()) + "<br>";
        text += "<b>Plane Normal:</b> " + formatDir(circle.Axis().Direction()) + "<br>";
        break;
    }
    default:
        text += "<b>Curve Class:</b> General / Complex Curve<br>";
        break;
    }
    return text;
}

QString faceInfo(const TopoDS_Shape& shape)
{
    const TopoDS_Face& face = TopoDS::Face(shape);
    GProp_GProps props;
    // With surface properties the mass is the face's area.
    BRepGProp::SurfaceProperties(face, props, false, false);
    QString text = "<b>Type:</b> Face / Surface<br>" +
                   QString("<b>Area:</b> %1 mm\u00B2<br>").arg(fixed(props.Mass(), 2));
    const BRepAdaptor_Surface surface(face, true);
    switch (surface.GetType()) {
    case GeomAbs_Plane: {
        const gp_Pln plane = surface.Plane();
        double a = 0, b = 0, c = 0, d = 0;
        // The coefficients satisfy ax + by + cz + d = 0. A plane at z = 5 facing up gives 0, 0, 1
        // and -5, printed as "+ -5.00".
        plane.Coefficients(a, b, c, d);
        text += "<b>Surface Class:</b> Planar Face<br>";
        text += "<b>Normal:</b> " + formatDir(plane.Axis().Direction()) + "<br>";
        text += QString("<b>Plane Eq:</b> %1x + %2y + %3z + %4 = 0<br>")
                    .arg(fixed(a, 2), fixed(b, 2), fixed(c, 2), fixed(d, 2));
        break;
    }
    case GeomAbs_Cylinder: {
        const gp_Cylinder cylinder = surface.Cylinder();
        text += "<b>Surface Class:</b> Cylindrical Face<br>";
        text += QString("<b>Radius:</b> %1 mm<br>").arg(fixed(cylinder.Radius(), 4));
        text += QString("<b>Diameter:</b> %1 mm<br>").arg(fixed(2.0 * cylinder.Radius(), 4));
        text += "<b>Axis Direction:</b> " + formatDir(cylinder.Axis().Direction()) + "<br>";
        text += "<b>Axis Location:</b><br>" + formatPnt(cylinder.Location()) + "<br>";
        break;
    }
    case GeomAbs_Cone: {
        const gp_Cone cone = surface.Cone();
        text += "<b>Surface Class:</b> Conical Face<br>";
        // The kernel gives the half angle in radians, so a quarter of pi is shown as 45.00°.
        text += QString("<b>Semi-Angle:</b> %1\u00B0<br>").arg(fixed(cone.SemiAngle() * 180.0 / M_PI, 2));
        // This is the radius in the cone's reference plane, which need not be the radius at an
        // edge of the face.
        text += QString("<b>Base Radius:</b> %1 mm<br>").arg(fixed(cone.RefRadius(), 4));
        break;
    }
    case GeomAbs_Sphere: {
        const gp_Sphere sphere = surface.Sphere();
        text += "<b>Surface Class:</b> Spherical Face<br>";
        text += QString("<b>Radius:</b> %1 mm<br>").arg(fixed(sphere.Radius(), 4));
        text += "<b>Center Point:</b><br>" + formatPnt(sphere.Location()) + "<br>";
        break;
    }
    default:
        text += "<b>Surface Class:</b> Complex Surface<br>";
        break;
    }
    return text;
}

} // namespace

// Three decimals, rounded: (1, 2.5, -0.12345) becomes "X: 1.000, Y: 2.500, Z: -0.123".
QString formatPnt(const gp_Pnt& p)
{
    return QString("X: %1, Y: %2, Z: %3").arg(fixed(p.X(), 3), fixed(p.Y(), 3), fixed(p.Z(), 3));
}

// A gp_Dir has unit length, so the components lie between -1 and 1.
QString formatDir(const gp_Dir& d)
{
    return QString("[%1, %2, %3]").arg(fixed(d.X(), 3), fixed(d.Y(), 3), fixed(d.Z(), 3));
}

QString shapeInfoText(const TopoDS_Shape& shape)
{
    // Tested first because a null shape has no type to ask for.
    if (shape.IsNull())
        return "None";
    // The switch also guards the TopoDS casts in the helpers, which reject a shape of another
    // type.
    switch (shape.ShapeType()) {
    case TopAbs_VERTEX:
        return vertexInfo(shape);
    case TopAbs_EDGE:
        return edgeInfo(shape);
    case TopAbs_FACE:
        return faceInfo(shape);
    default:
        return QString();
    }
}
