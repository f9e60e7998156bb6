#pragma once

// Small solids of the face-tool tests, built in memory, and the look-up of a
// face by a point on it.

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <ShapeUpgrade_UnifySameDomain.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Ax2.hxx>
#include <gp_Pnt.hxx>

namespace cam3dparts {

inline TopoDS_Shape box(double x0, double y0, double z0, double x1, double y1, double z1)
{
    return BRepPrimAPI_MakeBox(gp_Pnt(x0, y0, z0), gp_Pnt(x1, y1, z1)).Shape();
}

inline TopoDS_Shape unified(const TopoDS_Shape& shape)
{
    ShapeUpgrade_UnifySameDomain unify(shape, Standard_True, Standard_True, Standard_False);
    unify.Build();
    return unify.Shape();
}

// Plate (0,0,-20)-(60,40,-10) with the boss (15,10,-10)-(45,30,0) on it:
// 11 faces, the plate top at Z -10 with the boss's footprint as a hole.
inline TopoDS_Shape boss()
{
    return unified(BRepAlgoAPI_Fuse(box(0, 0, -20, 60, 40, -10), box(15, 10, -10, 45, 30, 0)).Shape());
}

// Block (0,0,-20)-(60,40,0) with the pocket (15,10,-10)-(45,30,0).
inline TopoDS_Shape pocketBlock()
{
    return unified(BRepAlgoAPI_Cut(box(0, 0, -20, 60, 40, 0), box(15, 10, -10, 45, 30, 1)).Shape());
}

// Block (0,0,-20)-(60,40,0) with a through hole of radius 5 at (30, 20).
inline TopoDS_Shape holedPlate()
{
    const TopoDS_Shape cylinder = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(30, 20, -21), gp::DZ()), 5.0, 22.0).Shape();
    return unified(BRepAlgoAPI_Cut(box(0, 0, -20, 60, 40, 0), cylinder).Shape());
}

// The face of the shape that the point lies on (within 1e-6), null when
// none does.
inline TopoDS_Face faceThrough(const TopoDS_Shape& shape, double x, double y, double z)
{
    const TopoDS_Shape vertex = BRepBuilderAPI_MakeVertex(gp_Pnt(x, y, z)).Shape();
    for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next()) {
        BRepExtrema_DistShapeShape distance(it.Current(), vertex);
        if (distance.IsDone() && distance.Value() < 1e-6)
            return TopoDS::Face(it.Current());
    }
    return TopoDS_Face();
}

inline int faceCount(const TopoDS_Shape& shape)
{
    int count = 0;
    for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next())
        ++count;
    return count;
}

// Named faces of the parts above.
inline TopoDS_Face bossTop(const TopoDS_Shape& boss) { return faceThrough(boss, 30, 20, 0); }
inline TopoDS_Face bossPlateTop(const TopoDS_Shape& boss) { return faceThrough(boss, 5, 5, -10); }
inline TopoDS_Face bossWallX15(const TopoDS_Shape& boss) { return faceThrough(boss, 15, 20, -5); }
inline TopoDS_Face pocketFloor(const TopoDS_Shape& block) { return faceThrough(block, 30, 20, -10); }
inline TopoDS_Face holedPlateTop(const TopoDS_Shape& plate) { return faceThrough(plate, 5, 5, 0); }
inline TopoDS_Face holeWall(const TopoDS_Shape& plate) { return faceThrough(plate, 35, 20, -10); }

} // namespace cam3dparts
