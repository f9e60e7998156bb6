#pragma once

// The plate (0,0,-15)-(60,40,0) with an Ø6.8 hole through it at (30, 20),
// its axis tilted by `tilt` degrees about X.

#include <cmath>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Ax2.hxx>

namespace holetest {

inline TopoDS_Shape drilledPlate(double tilt)
{
    const double pi = 3.14159265358979323846;
    const TopoDS_Shape plate = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, -15), gp_Pnt(60, 40, 0)).Shape();
    const double a = tilt * pi / 180.0;
    const gp_Dir axis(0, -std::sin(a), std::cos(a));
    const gp_Pnt base = gp_Pnt(30, 20, 0).Translated(gp_Vec(axis) * -25.0);
    const TopoDS_Shape drill = BRepPrimAPI_MakeCylinder(gp_Ax2(base, axis), 3.4, 50).Shape();
    return BRepAlgoAPI_Cut(plate, drill).Shape();
}

} // namespace holetest
