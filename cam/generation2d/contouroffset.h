#pragma once

#include <TopoDS_Wire.hxx>

#include "cam/generation2d/chainpreparation.h"

namespace cam {

// Offsets a closed contour loop by a signed distance (positive grows the
// loop), keeping arcs as arcs. Tries in turn the kernel's wire offset with arc
// joins, with intersection joins, the offset of a wire of the loop's lines
// only, and the drawing's own chain offset; empty when all of them fail.
// `base` is the loop's own entity list, `chain` the chain it came from and
// `leftOfTravel` the side the offset lies on, seen along the chain.
EntityList offsetClosedContour(const TopoDS_Wire& wire, const EntityList& base,
                               const geom::GeometryChain& chain, double signedDistance,
                               bool leftOfTravel);

} // namespace cam
