#pragma once

#include <string>
#include <vector>

#include "geometry/geometry.h"

namespace geom {

struct ExtendResult {
    // Only the added piece: a line from the old to the new end, or an arc
    // over the added sweep.
    Entity entity;
    Point newEnd{0.0, 0.0, 0.0};
    bool ok = false;
    // The start moves (a line's start or an arc's startAngle); false: the end.
    bool extendStart = false;
};

// Model-space extend of a line or arc to a boundary in the named plane
// ("Top" when empty). Results lie at the entity's reference depth.
ExtendResult calculateExtendToBoundary(const Entity& entity, const Entity& boundary,
                                       const Point& clickPoint, const std::string& plane);

// The same in plane coordinates.
ExtendResult calculateExtendToBoundary2D(const Entity& entity, const Entity& boundary,
                                         const Point& clickPoint);

// Where the entity's infinite line or full circle meets the boundary's.
std::vector<Point> getInfiniteBoundaryIntersections(const Entity& entity, const Entity& boundary);

} // namespace geom
