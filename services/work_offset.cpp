/*
 * Merges the bounds of all toolpaths into one box and finds for each axis the shift that brings it
 * into the machine's travel. The bounds come from each path's statistics, so those must be
 * computed first.
 */
#include "services/work_offset.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vortak::model {

namespace {

double shiftInto(double low, double high, const AxisTravel& travel)
{
    // With no moves at all, low is still +inf and high -inf; such a range, or NaN, gives no shift.
    if (!(low <= high) || !std::isfinite(low) || !std::isfinite(high))
        return 0.0;
    // The upper limit wins when both ends overhang: -100 to 550 in a travel of 0 to 500 shifts by
    // -50.
    if (high > travel.max)
        return travel.max - high;
    if (low < travel.min)
        return travel.min - low;
    return 0.0;
}

} // namespace

core::Vec3 workOffsetWithinTravel(const std::vector<toolpath::Toolpath>& toolpaths,
                                  const MachineDefinition& machine)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    core::Vec3 low{inf, inf, inf};
    core::Vec3 high{-inf, -inf, -inf};
    for (const toolpath::Toolpath& path : toolpaths) {
        if (path.moves.empty())
            continue;
        low = {std::min(low.x, path.stats.boundsMin.x), std::min(low.y, path.stats.boundsMin.y),
               std::min(low.z, path.stats.boundsMin.z)};
        high = {std::max(high.x, path.stats.boundsMax.x), std::max(high.y, path.stats.boundsMax.y),
                std::max(high.z, path.stats.boundsMax.z)};
    }
    return {shiftInto(low.x, high.x, machine.travelX), shiftInto(low.y, high.y, machine.travelY),
            shiftInto(low.z, high.z, machine.travelZ)};
}

} // namespace vortak::model
