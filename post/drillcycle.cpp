#include "post/drillcycle.h"

#include <cmath>
#include <stdexcept>

#include "cam/generation2d/drillgenerator.h"
#include "cam/generation2d/holepoints.h"

namespace cam {

std::vector<geom::Point> drillCycleHoles(const DrillOperation& op)
{
    std::vector<geom::Point> holes = op.holePoints;
    if (holes.empty())
        appendHoleCentres(op.geometry, holes);
    return holes;
}

DrillCyclePlanes drillCyclePlanes(const DrillOperation& op, const Tool* tool)
{
    const char* const unusable =
        "Drill post: absolute Depth must be below Top of Stock. Regenerate after correcting the parameters.";
    const double top = op.topOfStock;
    if (!std::isfinite(op.depth) || !std::isfinite(top) || !(op.depth < top))
        throw std::runtime_error(unusable);
    const double tipComp =
        op.useTipComp && tool ? DrillGenerator::calculateTipCompensation(tool->diameter, op.tipAngle) : 0.0;
    DrillCyclePlanes planes;
    planes.bottom = op.depth - tipComp - std::abs(op.breakthrough);
    // A non-finite breakthrough would otherwise reach the program as "nan".
    if (!std::isfinite(planes.bottom))
        throw std::runtime_error(unusable);
    planes.r = op.retractHeight;
    if (!std::isfinite(planes.r) || !(planes.r > top))
        planes.r = top + 2.0;
    planes.initial = op.clearanceHeight;
    if (!std::isfinite(planes.initial) || !(planes.initial > planes.r))
        planes.initial = planes.r + 20.0;
    return planes;
}

double drillCycleFeed(const Tool* tool, double cuttingFeed)
{
    const double feed = tool && tool->plungeRate > 0.001 ? tool->plungeRate : 0.5 * cuttingFeed;
    return feed < 1.0 ? 200.0 : feed;
}

} // namespace cam
