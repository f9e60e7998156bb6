#pragma once

#include <vector>

#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>

#include "cam/model/operation.h"
#include "geometry/chain.h"
#include "geometry/importedsolidbody.h"

namespace core {

// Where each body of `before` sits in `after` (-1 when it is gone): the
// same shape first at its old position, then anywhere else; a body whose
// shape is nowhere in `after` but whose position was not taken by another
// body counts as replaced in place.
std::vector<int> followSolids(const std::vector<ImportedSolidBody>& before,
                              const std::vector<ImportedSolidBody>& after);

// The new index of `index` under `map`; indices outside the map name no body
// before or after and stay as they are.
int remapSolidIndex(int index, const std::vector<int>& map);
// Every index renumbered by `map`; those of bodies that are gone are dropped.
std::vector<int> remapSolidIndices(const std::vector<int>& indices, const std::vector<int>& map);

// Renumbers every solid and face reference of the operation by `map` and
// drops references to bodies that are gone. A contour-area selection left
// without any reference is marked cleared so that it does not fall back to
// machining every body. True when anything changed.
bool remapSolidReferences(cam::Operation& operation, const std::vector<int>& map);

// Valid index: in range and the body's shape is not null.
bool isValidSolidIndex(int index, const std::vector<ImportedSolidBody>& solids);

// Faces of (solid, face) references, all or nothing.
std::vector<TopoDS_Face> resolveFaceReferences(const std::vector<cam::FaceReference>& references,
                                               const std::vector<ImportedSolidBody>& solids);

// The bodies the references name (or the target body), one shape or a
// compound in index order; `fallback` when none is valid.
TopoDS_Shape rebuildTargetShape(const std::vector<cam::FaceReference>& references, int targetSolidIndex,
                                const std::vector<ImportedSolidBody>& solids, const TopoDS_Shape& fallback);

// Chains picked from the shape's edges: there is a chain, and both ends of
// every element lie on one edge of the shape. Arcs, circles and curves are
// drawing picks and never count.
bool chainsOnEdges(const std::vector<geom::GeometryChain>& chains, const TopoDS_Shape& shape);

// A is B, or a sub-shape of A (recursively) is B.
bool shapeContains(const TopoDS_Shape& a, const TopoDS_Shape& b);

} // namespace core
