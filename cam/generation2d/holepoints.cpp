/*
 * Gathers hole centres for drilling and threading and sorts hole lists. Both lookups try their
 * sources in a fixed order and use a later one only when the earlier ones gave nothing, so sources
 * are never merged. Neither lookup sorts; that is a separate step for the caller.
 */
#include "cam/generation2d/holepoints.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <variant>

namespace cam {

namespace {

void appendHoleCentre(const geom::Entity& entity, std::vector<geom::Point>& out)
{
    std::visit(
        [&out](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            // Other entity kinds add nothing, so a list made only of lines counts as empty and the
            // next source is tried.
            if constexpr (std::is_same_v<T, geom::Point>)
                out.push_back(e);
            else if constexpr (std::is_same_v<T, geom::Circle> || std::is_same_v<T, geom::Arc>)
                out.push_back(e.center);
        },
        entity);
}

double holeSortKey(double v)
{
    // Two NaN keys both become infinity and compare equal, which lets the other axis decide.
    return std::isnan(v) ? std::numeric_limits<double>::infinity() : v;
}

} // namespace

void sortHolesByAxes(std::vector<geom::Point>& holes, bool yFirst)
{
    std::sort(holes.begin(), holes.end(), [yFirst](const geom::Point& a, const geom::Point& b) {
        const double a1 = holeSortKey(yFirst ? a.y : a.x);
        const double b1 = holeSortKey(yFirst ? b.y : b.x);
        if (a1 != b1)
            return a1 < b1;
        return holeSortKey(yFirst ? a.x : a.y) < holeSortKey(yFirst ? b.x : b.y);
    });
}

void appendHoleCentres(const std::vector<geom::Entity>& entities, std::vector<geom::Point>& out)
{
    for (const geom::Entity& e : entities)
        appendHoleCentre(e, out);
}

std::vector<geom::Point> drillHoles(const DrillOperation& op)
{
    std::vector<geom::Point> holes = op.holePoints;
    if (holes.empty())
        appendHoleCentres(op.geometry, holes);
    if (holes.empty())
        for (const geom::GeometryChain& chain : op.chains)
            for (const geom::ChainElement& element : chain.elements)
                appendHoleCentre(element.entity, holes);
    return holes;
}

std::vector<geom::Point> threadHoles(const ThreadOperation& op)
{
    std::vector<geom::Point> holes = op.holeCenters;
    if (holes.empty())
        appendHoleCentres(op.geometry, holes);
    // The single centre is the last resort, so the result holds at least one hole.
    if (holes.empty())
        holes.push_back(op.center);
    return holes;
}

} // namespace cam
