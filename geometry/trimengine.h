#pragma once

#include <string>
#include <vector>

#include "geometry/geometry.h"

namespace geom {

struct TrimResult {
    // The span the trim removes (the tool's preview).
    Entity removedSpan;
    // What replaces the trimmed entity; empty with ok true deletes it.
    std::vector<Entity> pieces;
    bool ok = false;
};

// Model-space trim of the entity at the click, cut by the others, in the
// named plane ("Top" when empty). Results lie at the entity's reference depth,
// except for a "3D" entity (model coordinates): its pieces keep their own
// depths and the plane "3D". Its circles and arcs are cut only when they lie
// in the plane.
TrimResult calculateTrim(const Entity& entity, const Point& clickPoint,
                         const std::vector<Entity>& others, float zoom, const std::string& plane);

// The same in plane coordinates.
TrimResult calculateTrim2D(const Entity& target, const Point& click,
                           const std::vector<Entity>& boundaries, float zoom);

// Crossings of two lines, circles or arcs, bounded to segments and arc spans.
std::vector<Point> getIntersections(const Entity& a, const Entity& b);

// Planar distance from p to the entity; 1e9 for kinds without a curve here.
double distanceToEntity(const Point& p, const Entity& e);

// Planar distance from p to the segment a-b.
double distanceToLineSegment(const Point& p, const Point& a, const Point& b);

} // namespace geom
