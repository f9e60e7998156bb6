#pragma once

#include "cam/model/chainoperations.h"
#include "cam/model/tool.h"

namespace cam {

// The heights a drilling cycle runs between, as the posts write them into the
// program and as the drill toolpath follows them, so that the two agree: a
// controller pecks from the R plane, not from the top of stock.
struct DrillCyclePlanes {
    double initial = 0.0; // start and end height over the holes
    double r = 0.0;       // retract plane
    double bottom = 0.0;  // depth less tip compensation and breakthrough
};

enum class DrillPlanesFault {
    None,
    DepthNotBelowTop, // depth or top of stock not finite, or depth not below top
    BottomNotFinite,  // a broken tip angle or breakthrough
};

// Fills `planes` unless a fault is returned. An R plane not above the top,
// or an initial height not above R, takes its safe value; so does one that is
// not finite. The tip compensation needs the tool; without one there is none.
DrillPlanesFault findDrillCyclePlanes(const DrillOperation& op, const Tool* tool, DrillCyclePlanes& planes);

// The same for the posts: throws std::runtime_error with the post's message
// when the operation cannot be drilled.
DrillCyclePlanes drillCyclePlanes(const DrillOperation& op, const Tool* tool);

} // namespace cam
