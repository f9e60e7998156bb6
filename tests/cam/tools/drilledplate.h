#pragma once

// Plates with holes for the hole scan.

#include <cmath>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Tool.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Ax2.hxx>

namespace holetest {

// The plate (0,0,-15)-(60,40,0) with an Ø6.8 hole through it at (30, 20),
// its axis tilted by `tilt` degrees about X.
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

// The plate (0,0,-20)-(80,60,0) with an Ø10 hole through it at (15, 45)
// and a pocket X35..65 Y30..50, 5 mm deep, whose corners are rounded R5.
inline TopoDS_Shape pocketedPlate()
{
    const TopoDS_Shape plate = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, -20), gp_Pnt(80, 60, 0)).Shape();
    const TopoDS_Shape hole = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(15, 45, -25), gp_Dir(0, 0, 1)), 5, 30).Shape();
    // The pocket stands 1 mm proud so that its rounded edges are the vertical ones.
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(gp_Pnt(35, 30, -5), gp_Pnt(65, 50, 1)).Shape();
    BRepFilletAPI_MakeFillet rounded(box);
    TopTools_IndexedMapOfShape edges;
    TopExp::MapShapes(box, TopAbs_EDGE, edges);
    for (int i = 1; i <= edges.Extent(); ++i) {
        const TopoDS_Edge& edge = TopoDS::Edge(edges(i));
        const gp_Pnt a = BRep_Tool::Pnt(TopExp::FirstVertex(edge));
        const gp_Pnt b = BRep_Tool::Pnt(TopExp::LastVertex(edge));
        if (std::abs(a.X() - b.X()) < 1e-9 && std::abs(a.Y() - b.Y()) < 1e-9)
            rounded.Add(5, edge);
    }
    return BRepAlgoAPI_Cut(BRepAlgoAPI_Cut(plate, hole).Shape(), rounded.Shape()).Shape();
}

} // namespace holetest
