/*
 * Lists the edges that bound a face and tells whether an edge is a seam. Both queries walk the
 * topology with an explorer and rely on the library's closed-on-face test.
 */
#include "geometry/faceedges.h"

#include <BRep_Tool.hxx>
#include <TopAbs_ShapeEnum.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>

namespace geom {

std::vector<TopoDS_Edge> faceBoundaryEdges(const TopoDS_Face& face)
{
    std::vector<TopoDS_Edge> out;
    // The map ignores orientation, so an edge met twice is listed once.
    TopTools_IndexedMapOfShape listed;
    for (TopExp_Explorer ex(face, TopAbs_EDGE); ex.More(); ex.Next()) {
        const TopoDS_Edge& edge = TopoDS::Edge(ex.Current());
        // On a cylinder's side face the explorer meets the seam as well as the two end circles;
        // only the circles pass.
        if (BRep_Tool::Degenerated(edge) || BRep_Tool::IsClosed(edge, face) || listed.Contains(edge))
            continue;
        listed.Add(edge);
        out.push_back(edge);
    }
    return out;
}

bool isSurfaceSeam(const TopoDS_Edge& edge, const TopoDS_Shape& shape)
{
    // Being closed is a relation between an edge and one particular face, so faces are tried until
    // one matches.
    for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next()) {
        if (BRep_Tool::IsClosed(edge, TopoDS::Face(ex.Current())))
            return true;
    }
    return false;
}

} // namespace geom
