#pragma once

// A 130 x 130 x 20 block with an 11 x 11 grid of posts, every post rim and
// foot filleted: about 500 faces, most of them curved. Shared by the 3D
// benchmarks that want a realistically faceted part.

#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Tool.hxx>
#include <Geom_Circle.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <gp_Ax2.hxx>

namespace bench {

inline TopoDS_Shape filletedBlock()
{
    TopoDS_Shape shape = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 130, 130, 20).Shape();
    TopTools_ListOfShape posts;
    for (int i = 0; i < 11; ++i) {
        for (int j = 0; j < 11; ++j) {
            const gp_Ax2 axis(gp_Pnt(15 + i * 10.0, 15 + j * 10.0, 20), gp_Dir(0, 0, 1));
            posts.Append(BRepPrimAPI_MakeCylinder(axis, 3.0, 10.0).Shape());
        }
    }
    BRepAlgoAPI_Fuse fuse;
    TopTools_ListOfShape args;
    args.Append(shape);
    fuse.SetArguments(args);
    fuse.SetTools(posts);
    fuse.Build();
    shape = fuse.Shape();

    BRepFilletAPI_MakeFillet fillet(shape);
    for (TopExp_Explorer ex(shape, TopAbs_EDGE); ex.More(); ex.Next()) {
        const TopoDS_Edge& edge = TopoDS::Edge(ex.Current());
        double f, l;
        Handle(Geom_Curve) c = BRep_Tool::Curve(edge, f, l);
        if (!c.IsNull() && c->DynamicType() == STANDARD_TYPE(Geom_Circle))
            fillet.Add(0.8, edge);
    }
    fillet.Build();
    return fillet.IsDone() ? fillet.Shape() : shape;
}

} // namespace bench
