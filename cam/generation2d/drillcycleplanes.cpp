/*
 * Works out the start, R and bottom heights of a drilling cycle and replaces start and R heights
 * that are too low or not finite. One function reports a fault as a value; the other wraps it and
 * throws, so both callers get the same heights.
 */
#include "cam/generation2d/drillcycleplanes.h"

#include <cmath>
#include <stdexcept>

#include "cam/generation2d/drillgenerator.h"

namespace cam {

DrillPlanesFault findDrillCyclePlanes(const DrillOperation& op, const Tool* tool, DrillCyclePlanes& planes)
{
    const double top = op.topOfStock;
    if (!std::isfinite(op.depth) || !std::isfinite(top) || !(op.depth < top))
        return DrillPlanesFault::DepthNotBelowTop;
    const double tipComp =
        op.useTipComp && tool ? DrillGenerator::calculateTipCompensation(tool->diameter, op.tipAngle) : 0.0;
    DrillCyclePlanes found;
    // Breakthrough deepens the hole whatever its sign: depth -10 with a compensation of 3 and a
    // breakthrough of -1 gives -14.
    found.bottom = op.depth - tipComp - std::abs(op.breakthrough);
    // A non-finite tip angle or breakthrough would otherwise reach the
    // program as "nan".
    if (!std::isfinite(found.bottom))
        return DrillPlanesFault::BottomNotFinite;
    // R is settled before the start height, which is measured against it. With top at 0, a retract
    // height of -1 becomes 2, and a clearance height of 1.5 then becomes 22.
    found.r = op.retractHeight;
    if (!std::isfinite(found.r) || !(found.r > top))
        found.r = top + 2.0;
    found.initial = op.clearanceHeight;
    if (!std::isfinite(found.initial) || !(found.initial > found.r))
        found.initial = found.r + 20.0;
    planes = found;
    return DrillPlanesFault::None;
}

DrillCyclePlanes drillCyclePlanes(const DrillOperation& op, const Tool* tool)
{
    DrillCyclePlanes planes;
    if (findDrillCyclePlanes(op, tool, planes) != DrillPlanesFault::None)
        throw std::runtime_error(
            "Drill post: absolute Depth must be below Top of Stock. Regenerate after correcting the parameters.");
    return planes;
}

} // namespace cam
