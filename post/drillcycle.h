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

// One motion a drilling cycle stands for: a rapid across to the next hole at
// the height reached, a rapid or a feed in Z, or a dwell at the bottom.
struct DrillCycleStep {
    enum class Kind { Across, RapidZ, FeedZ, Dwell };
    Kind kind = Kind::RapidZ;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double seconds = 0.0; // of a dwell
};

// How far above the depth reached a peck re-enters at rapid, and how far a
// chip-breaking peck backs off.
constexpr double kPeckClearance = 0.5;

// The motions of a cycle over `holes` (in machining order), from the
// initial height over the first hole to the initial height over the last:
// what a control runs for the canned cycle and what the posts without one
// write. A Z rapid to the height the tool is at is left out.
std::vector<DrillCycleStep> drillCycleSteps(const DrillOperation& op, const std::vector<geom::Point>& holes,
                                            const DrillCyclePlanes& planes);

} // namespace cam
