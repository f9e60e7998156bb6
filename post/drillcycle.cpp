/*
 * Works out the holes, the feed and the explicit motions of a drill operation. The motions are
 * built by one pass over the holes that carries the current position along, so each step knows the
 * height the last one left. Settings out of range are replaced before the pass starts.
 */
#include "post/drillcycle.h"

#include "cam/generation2d/holepoints.h"

#include <algorithm>
#include <cmath>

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
    // Without a usable plunge rate, a cutting feed of 300 gives 150; a cutting feed of 1.5 gives
    // 0.75, which is below 1 and becomes 200.
    const double feed = tool && tool->plungeRate > 0.001 ? tool->plungeRate : 0.5 * cuttingFeed;
    return feed < 1.0 ? 200.0 : feed;
}

std::vector<DrillCycleStep> drillCycleSteps(const DrillOperation& op, const std::vector<geom::Point>& holes,
                                            const DrillCyclePlanes& planes)
{
    using Kind = DrillCycleStep::Kind;
    const double r = planes.r;
    const double bottom = planes.bottom;
    const int type = op.cycleType >= 0 && op.cycleType <= 5 ? op.cycleType : 0;
    // The lower limit also makes the peck loop below end: each pass has to get deeper.
    const double peck = op.peckAmount > 0.01 ? op.peckAmount : 2.0;
    const double dwell = op.dwellSeconds > 0.001 ? op.dwellSeconds : 1.0;
    // Return to the initial height between holes (G98) or to R (G99).
    const double returnZ = op.useClearanceReturn ? planes.initial : r;

    std::vector<DrillCycleStep> steps;
    double x = holes.empty() ? 0.0 : holes.front().x;
    double y = holes.empty() ? 0.0 : holes.front().y;
    double z = planes.initial;
    // Only rapids are dropped when the height is already reached; a feed is written regardless.
    // The position variables are captured by reference, so z follows every step.
    const auto step = [&](Kind kind, double target) {
        if (kind == Kind::RapidZ && std::abs(target - z) <= 1e-9)
            return;
        steps.push_back({kind, x, y, target, 0.0});
        z = target;
    };
    for (std::size_t i = 0; i < holes.size(); ++i) {
        if (i > 0) {
            x = holes[i].x;
            y = holes[i].y;
            steps.push_back({Kind::Across, x, y, z, 0.0});
        }
        step(Kind::RapidZ, r);
        switch (type) {
        case 2: // deep hole: out to R after every peck
        case 3: { // chip breaking: back off a little after every peck
            double reached = r;
            // With R at 2, bottom at -3 and a peck of 2, the feeds end at 0, -2 and -3. Chip
            // breaking rapids to 0.5 and -1.5 in between; a deep hole rapids to 2 each time, then
            // back down to 0.5 and -1.5.
            while (reached > bottom) {
                const double next = std::max(reached - peck, bottom);
                if (reached < r)
                    step(Kind::RapidZ, std::min(reached + kPeckClearance, r));
                step(Kind::FeedZ, next);
                reached = next;
                if (reached > bottom)
                    step(Kind::RapidZ, type == 2 ? r : std::min(reached + kPeckClearance, r));
            }
            break;
        }
        case 4: // tapping and boring: fed out as fed in
        case 5:
            step(Kind::FeedZ, bottom);
            step(Kind::FeedZ, r);
            break;
        case 1: // spot drilling: dwell at the bottom
            step(Kind::FeedZ, bottom);
            steps.push_back({Kind::Dwell, x, y, z, dwell});
            break;
        default:
            step(Kind::FeedZ, bottom);
            break;
        }
        step(Kind::RapidZ, returnZ);
    }
    // Needed after a return to R; otherwise the tool is already there and nothing is added, so no
    // holes give no steps.
    step(Kind::RapidZ, planes.initial);
    return steps;
}

} // namespace cam
