#pragma once

#include <vector>

#include "cam/model/chainoperations.h"
#include "cam/model/tool.h"
#include "geometry/geometry.h"

namespace cam {

// What every post's drilling body takes from a drill operation, the canned
// cycle and the explicit moves alike, so that the two cannot disagree.

// holePoints, else the points and the circle and arc centres of geometry.
std::vector<geom::Point> drillCycleHoles(const DrillOperation& op);

struct DrillCyclePlanes {
    double initial = 0.0; // start and end height over the holes
    double r = 0.0;       // retract plane
    double bottom = 0.0;  // depth less tip compensation and breakthrough
};

// Throws std::runtime_error when depth or top of stock cannot be drilled.
// An R plane not above the top, or an initial height not above R, takes its
// safe value; so does one that is not finite.
DrillCyclePlanes drillCyclePlanes(const DrillOperation& op, const Tool* tool);

// The tool's plunge rate, else half the cutting feed; 200 below 1 mm/min.
double drillCycleFeed(const Tool* tool, double cuttingFeed);

} // namespace cam
