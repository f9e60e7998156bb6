#pragma once

#include <vector>

#include <TopoDS_Face.hxx>

#include "geometry/chain.h"

namespace cam {

// The boundary wires of faces as closed chains of straight lines, one chain
// per wire, each wire's edges in their stored order and followed the way the
// wire runs them. A straight edge gives 4 lines, any other `curvedSegments`.
// Null and degenerated edges, edges with a parameter range below 1e-6 and
// edges the kernel cannot evaluate give no line. With `sortByArea` the chains
// come largest XY area first and empty chains are dropped; otherwise they
// keep the faces' wire order, empty chains included.
std::vector<geom::GeometryChain> faceBoundaryChains(const std::vector<TopoDS_Face>& faces, int curvedSegments,
                                                    bool sortByArea);

// Drops empty chains and orders the rest largest XY area first.
void sortChainsByAreaXY(std::vector<geom::GeometryChain>& chains);

// Half the absolute shoelace sum over the chain's lines in XY; other
// entities add nothing.
double chainAreaXY(const geom::GeometryChain& chain);

} // namespace cam
