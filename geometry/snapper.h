#pragma once

#include <string>
#include <vector>

#include "geometry/geometry.h"

namespace geom {

// A characteristic point of the drawing that the cursor was pulled onto.
struct SnapResult {
    Point point{0.0, 0.0, 0.0};
    // "origin", "point", "endpoint", "midpoint", "center", "quadrant",
    // "tangent" or "intersection"; empty when nothing snapped.
    std::string type;
    bool snapped = false;
    // Index of the producing entity in the searched list; -1 for none and
    // for the origin.
    int index = -1;
};

// Searches the entities, already in plane coordinates, for the candidate
// nearest the cursor within the tolerance. Ties keep the earlier candidate.
// The winning entity's index goes to hitIndex; the result's own index stays -1.
SnapResult snap2D(const Point& cursor, const std::vector<Entity>& entities, double tolerance,
                  const Point* referencePoint, bool circleTangentSnap, int& hitIndex);

class Snapper {
public:
    // Snap radius in logical screen pixels; the canvas sizes its tolerance
    // from it. snap() itself does not read it.
    float snapRadius = 20.0f;

    // Model-space snap: maps into the plane, searches there and lifts the
    // point back at the depth of the entity that produced it.
    SnapResult snap(const Point& cursor, const std::vector<Entity>& entities, double tolerance,
                    const std::string& plane, const Point* referencePoint,
                    bool circleTangentSnap);
};

} // namespace geom
