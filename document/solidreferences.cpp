/*
 * Keeps stored solid numbers pointing at the right bodies after the list of solids changes, and
 * turns such numbers back into shapes. followSolids compares the old and new lists and yields a
 * map from old index to new, with -1 for a body that is gone; the remap functions apply that map
 * to single indices, lists and whole operations. Negative indices name no body and pass through
 * unchanged. The remaining functions resolve references to faces and target shapes, and test
 * whether chains or sub-shapes belong to a shape.
 */
#include "document/solidreferences.h"

#include <set>

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>

#include "cam/generation3d/contourareabinding.h"
#include "cam/model/surfaceoperations.h"

namespace core {

namespace {

// Renumbers a reference list; true when it changed.
bool remapReferences(std::vector<cam::FaceReference>& references, const std::vector<int>& map)
{
    std::vector<cam::FaceReference> kept;
    kept.reserve(references.size());
    for (const cam::FaceReference& ref : references) {
        const int solid = remapSolidIndex(ref.first, map);
        // Drops a reference only when its body is gone; one that was negative from the start
        // stays. With the map {1, -1}, the references (0,4), (1,2), (-1,7) become (1,4), (-1,7).
        if (solid < 0 && ref.first >= 0)
            continue;
        kept.emplace_back(solid, ref.second);
    }
    if (kept == references)
        return false;
    references = std::move(kept);
    return true;
}

// A target whose body is gone becomes -1, which counts as a change.
bool remapTarget(int& target, const std::vector<int>& map)
{
    const int next = target < 0 ? target : remapSolidIndex(target, map);
    if (next == target)
        return false;
    target = next;
    return true;
}

// Both results are stored before they are combined; joining the calls with || would skip the
// target whenever the references had changed.
template <class Op>
bool remapFaceOperation(Op& op, const std::vector<int>& map)
{
    const bool refs = remapReferences(op.selectedFaceIndices, map);
    const bool target = remapTarget(op.targetSolidIndex, map);
    return refs || target;
}

// Sampled edge points sit on the curve to rounding; an edge's own tolerance
// widens that.
constexpr double kOnEdgeTolerance = 1e-4;

// An edge prepared for many point tests. The box is already widened by `tolerance`, so a point
// outside it is too far from the edge.
struct BoxedEdge {
    TopoDS_Edge edge;
    Bnd_Box box;
    double tolerance;
};

// All the points lie on one edge: a line sampled from an edge has both ends
// on it, a line across a face has not.
bool onOneEdge(const std::vector<geom::Point>& points, const std::vector<BoxedEdge>& edges)
{
    for (const BoxedEdge& candidate : edges) {
        bool onIt = true;
        for (std::size_t i = 0; onIt && i < points.size(); ++i) {
            const gp_Pnt point(points[i].x, points[i].y, points[i].z);
            // The box test is cheap and rules out most edges before the costly exact distance is
            // computed.
            if (candidate.box.IsOut(point)) {
                onIt = false;
                continue;
            }
            BRepExtrema_DistShapeShape distance(BRepBuilderAPI_MakeVertex(point).Vertex(), candidate.edge);
            onIt = distance.IsDone() && distance.Value() <= candidate.tolerance;
        }
        if (onIt)
            return true;
    }
    return false;
}

// The element's ends; false for anything a body edge pick does not make.
bool elementEnds(const geom::Entity& entity, std::vector<geom::Point>& ends)
{
    // The ends replace the previous contents of `ends`, so the caller can reuse one vector for all
    // elements.
    if (const auto* line = std::get_if<geom::Line>(&entity)) {
        ends = {line->start, line->end};
        return true;
    }
    if (const auto* point = std::get_if<geom::Point>(&entity)) {
        ends = {*point};
        return true;
    }
    return false;
}

} // namespace

// Matches bodies in three passes, from the surest evidence to the weakest: same shape at the same
// position, same shape elsewhere, then position alone. For [A, B, C] becoming [A, C], A stays at
// 0, C is found at 1, and B finds position 1 taken, giving {0, -1, 1}. `taken` keeps two old
// bodies from claiming the same new one.
std::vector<int> followSolids(const std::vector<ImportedSolidBody>& before,
                              const std::vector<ImportedSolidBody>& after)
{
    std::vector<int> map(before.size(), -1);
    std::vector<bool> taken(after.size(), false);
    // Unmoved bodies are settled first, so that two entries sharing one shape keep their own
    // places instead of being swapped or merged by the search below.
    for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) {
        if (!before[i].shape.IsNull() && after[i].shape.IsSame(before[i].shape)) {
            map[i] = static_cast<int>(i);
            taken[i] = true;
        }
    }
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (map[i] >= 0 || before[i].shape.IsNull())
            continue;
        for (std::size_t j = 0; j < after.size(); ++j) {
            if (!taken[j] && after[j].shape.IsSame(before[i].shape)) {
                map[i] = static_cast<int>(j);
                taken[j] = true;
                break;
            }
        }
    }
    // A body left over here whose position is still free is taken as edited in place: [A, B]
    // becoming [A, B'] maps 1 to 1. Old bodies with a null shape can be matched only this way.
    for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) {
        if (map[i] < 0 && !taken[i]) {
            map[i] = static_cast<int>(i);
            taken[i] = true;
        }
    }
    return map;
}

// An index outside the map comes back unchanged, so -1 from a non-negative index means that the
// body is gone.
int remapSolidIndex(int index, const std::vector<int>& map)
{
    if (index < 0 || index >= static_cast<int>(map.size()))
        return index;
    return map[index];
}

// With the map {0, -1, 1}, the list {2, 1, -1} becomes {1, -1}: body 1 is dropped, while the
// original -1 is kept.
std::vector<int> remapSolidIndices(const std::vector<int>& indices, const std::vector<int>& map)
{
    std::vector<int> kept;
    kept.reserve(indices.size());
    for (int index : indices) {
        const int next = remapSolidIndex(index, map);
        if (next >= 0 || index < 0)
            kept.push_back(next);
    }
    return kept;
}

// Each remap call stands before `|| changed`, so it runs even when something has already changed.
// The protection sheets are handled for every operation, the other references by its class.
bool remapSolidReferences(cam::Operation& operation, const std::vector<int>& map)
{
    bool changed = remapReferences(operation.protectionSheetIndices, map);
    if (auto* op = dynamic_cast<cam::FlowlineOperation*>(&operation)) {
        changed = remapReferences(op->selectedFaceIndices, map) || changed;
    } else if (auto* op = dynamic_cast<cam::ContourAreaOperation*>(&operation)) {
        // Must be read before the renumbering; afterwards a selection that lost all its bodies
        // looks the same as one never made.
        const bool hadSelection = !op->selectedFaceIndices.empty() || op->targetSolidIndex >= 0;
        if (remapFaceOperation(*op, map)) {
            changed = true;
            // Nothing left of the user's choice: refuse rather than machine every body.
            if (hadSelection && op->selectedFaceIndices.empty() && op->targetSolidIndex < 0)
                op->areaSelectionCleared = true;
        }
    } else if (auto* op = dynamic_cast<cam::CavityMillOperation*>(&operation)) {
        changed = remapFaceOperation(*op, map) || changed;
    } else if (auto* op = dynamic_cast<cam::RestMillOperation*>(&operation)) {
        changed = remapFaceOperation(*op, map) || changed;
    } else if (auto* op = dynamic_cast<cam::ZLevelProfileOperation*>(&operation)) {
        changed = remapFaceOperation(*op, map) || changed;
    } else if (auto* op = dynamic_cast<cam::FlowcutOperation*>(&operation)) {
        changed = remapFaceOperation(*op, map) || changed;
    }
    return changed;
}

bool isValidSolidIndex(int index, const std::vector<ImportedSolidBody>& solids)
{
    return index >= 0 && index < static_cast<int>(solids.size()) && !solids[index].shape.IsNull();
}

// All or nothing: a single reference that does not resolve empties the result, so a caller never
// gets part of a selection. An empty list of references gives the same empty result.
std::vector<TopoDS_Face> resolveFaceReferences(const std::vector<cam::FaceReference>& references,
                                               const std::vector<ImportedSolidBody>& solids)
{
    std::vector<TopoDS_Face> faces;
    for (const cam::FaceReference& ref : references) {
        if (!isValidSolidIndex(ref.first, solids))
            return {};
        const TopoDS_Face face = cam::faceAtPosition(solids[ref.first].shape, ref.second);
        if (face.IsNull())
            return {};
        faces.push_back(face);
    }
    return faces;
}

// The bodies named by the references win, and the target index counts only when none of them is
// valid. The set removes repeats: references (2,0), (0,5), (2,3) give a compound of bodies 0 and
// 2, whatever the target.
TopoDS_Shape rebuildTargetShape(const std::vector<cam::FaceReference>& references, int targetSolidIndex,
                                const std::vector<ImportedSolidBody>& solids, const TopoDS_Shape& fallback)
{
    std::set<int> indices;
    for (const cam::FaceReference& ref : references) {
        if (isValidSolidIndex(ref.first, solids))
            indices.insert(ref.first);
    }
    if (indices.empty() && isValidSolidIndex(targetSolidIndex, solids))
        indices.insert(targetSolidIndex);
    if (indices.empty())
        return fallback;
    // A single body is returned as it is, without a compound around it, so it still compares as
    // the same shape as the one in the list.
    if (indices.size() == 1)
        return solids[*indices.begin()].shape;
    BRep_Builder builder;
    TopoDS_Compound compound;
    builder.MakeCompound(compound);
    for (int index : indices)
        builder.Add(compound, solids[index].shape);
    return compound;
}

// True only when there is at least one element and each one has its ends on a single edge of the
// shape. A failure raised by the geometry toolkit counts as no.
bool chainsOnEdges(const std::vector<geom::GeometryChain>& chains, const TopoDS_Shape& shape)
{
    if (chains.empty() || shape.IsNull())
        return false;
    try {
        TopTools_IndexedMapOfShape map;
        // The map holds an edge shared by two faces once, and its indices start at 1.
        TopExp::MapShapes(shape, TopAbs_EDGE, map);
        std::vector<BoxedEdge> edges;
        edges.reserve(static_cast<std::size_t>(map.Extent()));
        for (int i = 1; i <= map.Extent(); ++i) {
            const TopoDS_Edge& edge = TopoDS::Edge(map(i));
            // A degenerated edge, such as the pole of a sphere, has no curve in space to measure a
            // distance to.
            if (BRep_Tool::Degenerated(edge))
                continue;
            BoxedEdge boxed{edge, Bnd_Box(), kOnEdgeTolerance + BRep_Tool::Tolerance(edge)};
            // Standard_False takes the box from the geometry itself, not from a mesh that may
            // deviate from it. Widening it afterwards keeps points within tolerance from being
            // rejected early.
            BRepBndLib::Add(edge, boxed.box, Standard_False);
            boxed.box.Enlarge(boxed.tolerance);
            edges.push_back(std::move(boxed));
        }
        std::vector<geom::Point> ends;
        bool any = false;
        for (const geom::GeometryChain& chain : chains) {
            for (const geom::ChainElement& element : chain.elements) {
                if (!elementEnds(element.entity, ends) || !onOneEdge(ends, edges))
                    return false;
                any = true;
            }
        }
        // Chains without elements pass the loops untested, so they must not count as lying on
        // edges.
        return any;
    } catch (const Standard_Failure&) {
        return false;
    }
}

// Searches depth first, and a shape contains itself. IsSame ignores orientation but compares
// location, which is why the iterator accumulates the parents' locations into each sub-shape.
bool shapeContains(const TopoDS_Shape& a, const TopoDS_Shape& b)
{
    if (a.IsNull() || b.IsNull())
        return false;
    if (a.IsSame(b))
        return true;
    for (TopoDS_Iterator it(a, Standard_True, Standard_True); it.More(); it.Next()) {
        // Sub-shapes of a simpler type than B cannot be B.
        if (it.Value().ShapeType() > b.ShapeType())
            continue;
        if (shapeContains(it.Value(), b))
            return true;
    }
    return false;
}

} // namespace core
