#pragma once

#include "geometry/geometry.h"

namespace cam {

// One hole the drill and thread tools offer: found in the drawing or on an
// imported body, or kept from an operation when the model no longer shows it.
struct HoleCandidate {
    geom::Point center = geom::Point(0.0, 0.0, 0.0);
    double diameter = 0.0;
    double topZ = 0.0;
    double bottomZ = 0.0;
    bool selected = false;
    // The list length when the candidate was appended.
    int orderIndex = -1;
    // A stored hole that matches no circle or bore any more.
    bool missingFromModel = false;
};

} // namespace cam
