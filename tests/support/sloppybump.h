#pragma once

// A slab 40 x 40 x 10 bent into a gentle free-form bump: its top is
// z = 40 u(1 - u) v(1 - v) with u = x / 40 and v = y / 40 (2.5 high in the
// middle, level along its straight edges), its bottom the same 10 lower.
// The bump's edges and vertices carry a loose tolerance of 0.2 mm, as
// imported parts often do: OpenCASCADE's mesher then meshes a free-form face
// like this to twice that tolerance unless told not to.

#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRep_Builder.hxx>
#include <Geom_BezierSurface.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>

namespace testsupport {

// The bump's height at (x, y).
inline double bumpHeight(double x, double y)
{
    const double u = x / 40.0, v = y / 40.0;
    return 40.0 * u * (1.0 - u) * v * (1.0 - v);
}

inline TopoDS_Shape sloppyBump()
{
    const double edgeTolerance = 0.2;
    TColgp_Array2OfPnt poles(1, 3, 1, 3);
    for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 3; ++j)
            poles(i, j) = gp_Pnt(20.0 * (i - 1), 20.0 * (j - 1), i == 2 && j == 2 ? 10.0 : 0.0);
    }
    const TopoDS_Face top = BRepBuilderAPI_MakeFace(new Geom_BezierSurface(poles), 1e-7).Face();
    const TopoDS_Shape block = BRepPrimAPI_MakePrism(top, gp_Vec(0, 0, -10)).Shape();
    BRep_Builder builder;
    for (TopExp_Explorer face(block, TopAbs_FACE); face.More(); face.Next()) {
        if (BRepAdaptor_Surface(TopoDS::Face(face.Current())).GetType() != GeomAbs_BezierSurface)
            continue;
        for (TopExp_Explorer ex(face.Current(), TopAbs_EDGE); ex.More(); ex.Next()) {
            const TopoDS_Edge edge = TopoDS::Edge(ex.Current());
            builder.UpdateEdge(edge, edgeTolerance);
            builder.UpdateVertex(TopExp::FirstVertex(edge), edgeTolerance);
            builder.UpdateVertex(TopExp::LastVertex(edge), edgeTolerance);
        }
    }
    return block;
}

} // namespace testsupport
