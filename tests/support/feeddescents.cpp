/*
 * Times a toolpath's feed moves and picks out the straight descents among them. The walk takes
 * each move's start from the end of the move before, and one flag carried from move to move joins
 * consecutive downward pieces into a single descent. Rapids add no time, but they end a descent.
 */
#include "tests/support/feeddescents.h"

#include "services/verification_model.h"

#include <algorithm>
#include <cmath>

namespace feeddescents {

double feedSeconds(const cam::MovePoint& from, const cam::ToolpathMove& move, const Options& options)
{
    const cam::MovePoint& to = move.position;
    vortak::toolpath::Move timed;
    timed.type = move.isArc ? (move.isCW ? 2 : 3) : 1;
    timed.position = {to.x, to.y, to.z};
    timed.center = {move.center.x, move.center.y, move.center.z};
    const double length = vortak::toolpath::moveLength({from.x, from.y, from.z}, timed);
    const double rate = move.isPlunge || move.isHelix ? options.plungeRate : options.cuttingRate;
    return length / (rate / 60.0);
}

Figures measure(const cam::Toolpath& toolpath, double topOfStock, const Options& options)
{
    Figures figures;
    bool descending = false;
    for (std::size_t i = 1; i < toolpath.size(); ++i) {
        const cam::ToolpathMove& move = toolpath[i];
        if (move.rapid) {
            descending = false;
            continue;
        }
        const cam::MovePoint& from = toolpath[i - 1].position;
        const cam::MovePoint& to = move.position;
        const double seconds = feedSeconds(from, move, options);
        figures.feedSeconds += seconds;

        const bool straightDown = !move.isArc && to.z < from.z - 1e-6
            && std::hypot(to.x - from.x, to.y - from.y) <= options.xyTravel;
        if (!straightDown) {
            descending = false;
            continue;
        }
        figures.descentSeconds += seconds;
        if (descending)
            continue; // the same descent, fed in pieces
        // With the top at 0 and `above` at 1, feeds from 5 to 2 and on to -1 make one descent
        // starting at 5; both pieces add to descentSeconds.
        descending = true;
        ++figures.descents;
        const double over = from.z - topOfStock;
        if (over > options.above + 1e-6)
            ++figures.fromAbove;
        // The first descent is taken whatever its height: a start below the top is negative and
        // would lose to the initial 0.
        if (figures.descents == 1 || over > figures.highestStart)
            figures.highestStart = over;
    }
    return figures;
}

} // namespace feeddescents
