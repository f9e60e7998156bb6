#pragma once

// The triangulations a shape's faces carry, to tell whether showing a body
// meshed it again.

#include <vector>

#include <BRep_Tool.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shape.hxx>

namespace facemeshes {

// One per face, in explorer order; null where a face has none.
inline std::vector<opencascade::handle<Poly_Triangulation>> meshes(const TopoDS_Shape& shape)
{
    std::vector<opencascade::handle<Poly_Triangulation>> found;
    for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next()) {
        TopLoc_Location location;
        found.push_back(BRep_Tool::Triangulation(TopoDS::Face(it.Current()), location));
    }
    return found;
}

inline std::vector<int> nodeCounts(const TopoDS_Shape& shape)
{
    std::vector<int> counts;
    for (const opencascade::handle<Poly_Triangulation>& mesh : meshes(shape))
        counts.push_back(mesh.IsNull() ? 0 : mesh->NbNodes());
    return counts;
}

} // namespace facemeshes
