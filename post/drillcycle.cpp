#include "post/drillcycle.h"

#include "cam/generation2d/holepoints.h"

namespace cam {

std::vector<geom::Point> drillCycleHoles(const DrillOperation& op)
{
    std::vector<geom::Point> holes = op.holePoints;
    if (holes.empty())
        appendHoleCentres(op.geometry, holes);
    return holes;
}

double drillCycleFeed(const Tool* tool, double cuttingFeed)
{
    const double feed = tool && tool->plungeRate > 0.001 ? tool->plungeRate : 0.5 * cuttingFeed;
    return feed < 1.0 ? 200.0 : feed;
}

} // namespace cam
