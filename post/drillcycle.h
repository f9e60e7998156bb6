#pragma once

#include <vector>

#include "cam/generation2d/drillcycleplanes.h"
#include "cam/model/chainoperations.h"
#include "cam/model/tool.h"
#include "geometry/geometry.h"

namespace cam {

// What every post's drilling body takes from a drill operation, the canned
// cycle and the explicit moves alike, so that the two cannot disagree. The
// cycle's heights are drillCyclePlanes, shared with the drill toolpath.

// holePoints, else the points and the circle and arc centres of geometry.
std::vector<geom::Point> drillCycleHoles(const DrillOperation& op);

// The tool's plunge rate, else half the cutting feed; 200 below 1 mm/min.
double drillCycleFeed(const Tool* tool, double cuttingFeed);

} // namespace cam
