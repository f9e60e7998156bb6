#pragma once

#include <memory>
#include <vector>

#include "cam/model/chainoperations.h"
#include "cam/model/tool.h"
#include "geometry/chain.h"

namespace cam {

// Follows 3D wireframe chains with the cutter, tracing them or breaking their
// edge with a pointed cutter, with an optional lateral offset and lateral
// passes, short tangential leads and safe heights that rise with each chain.
// Heights are used as stored (no 2.5D resolution). All moves are straight.
class Contour3DGenerator {
public:
    // Empty pointers leave the toolpath as it is; otherwise the toolpath is
    // replaced (empty when there is nothing to cut). Throws std::runtime_error
    // when a chamfer cannot be reached by the cutter or the path would grow
    // past the generation limits; the toolpath is then empty.
    static void generate(std::shared_ptr<Contour3DOperation> operation,
                         std::shared_ptr<Tool> cutter);
};

// The chain as one polyline; neighbouring elements are turned to meet.
std::vector<geom::Point> extractPointsFromChain(const geom::GeometryChain& chain);
// At most `step` between points; open keeps both ends, closed does not repeat
// the first point at the end.
std::vector<geom::Point> resamplePoints(const std::vector<geom::Point>& points, double step);
std::vector<geom::Point> resampleClosedPoints(const std::vector<geom::Point>& points, double step);

} // namespace cam
