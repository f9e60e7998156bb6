#include "post/partmesh.h"

#include <BRepBuilderAPI_Copy.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_Tool.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>

namespace cam {

using vortak::core::Vec3;

TopoDS_Shape meshableCopy(const TopoDS_Shape& shape)
{
    if (shape.IsNull())
        return shape;
    return BRepBuilderAPI_Copy(shape, true, false).Shape();
}

vortak::toolpath::Mesh3D triangulatedFaces(const TopoDS_Shape& shape, double deflection)
{
    vortak::toolpath::Mesh3D mesh;
    if (shape.IsNull() || !(deflection > 0.0))
        return mesh;
    IMeshTools_Parameters parameters;
    parameters.Deflection = deflection;
    parameters.Angle = 0.5;
    parameters.InParallel = Standard_True;
    parameters.ForceFaceDeflection = Standard_True;
    BRepMesh_IncrementalMesh(shape, parameters);
    for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next()) {
        TopLoc_Location location;
        const Handle(Poly_Triangulation) triangulation = BRep_Tool::Triangulation(TopoDS::Face(ex.Current()), location);
        if (triangulation.IsNull())
            continue;
        const gp_Trsf placement = location.Transformation();
        auto node = [&](int i) {
            const gp_Pnt p = triangulation->Node(i).Transformed(placement);
            return Vec3(p.X(), p.Y(), p.Z());
        };
        for (int i = 1; i <= triangulation->NbTriangles(); ++i) {
            int a = 0, b = 0, c = 0;
            triangulation->Triangle(i).Get(a, b, c);
            mesh.addTriangle(vortak::toolpath::Triangle3D(node(a), node(b), node(c)));
        }
    }
    return mesh;
}

} // namespace cam
