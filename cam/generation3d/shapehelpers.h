#pragma once

#include <Standard_Failure.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Pnt.hxx>

#include <string>

namespace cam {

// Axis-aligned bounds of a shape; valid is false for a null or empty shape.
struct ShapeBox {
    bool valid = false;
    double xmin = 0, ymin = 0, zmin = 0, xmax = 0, ymax = 0, zmax = 0;
};

// optimal: the exact geometric box (no triangulation, no tolerance gap);
// otherwise the quick box with the shape's tolerance, triangulation allowed.
ShapeBox shapeBox(const TopoDS_Shape& shape, bool optimal);

// A planar face through four corners, or a null face when they make none.
TopoDS_Face quadrilateralFace(const gp_Pnt& p1, const gp_Pnt& p2, const gp_Pnt& p3, const gp_Pnt& p4);

// A kernel failure's own message, or its type name when it has none.
std::string kernelText(const Standard_Failure& failure);

// A number for a message: fixed-point with `decimals` digits and a dot,
// whatever the locale.
std::string fixedText(double value, int decimals);

} // namespace cam
