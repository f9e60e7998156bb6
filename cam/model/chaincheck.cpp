/*
 * Builds the text that tells a user which chain of an operation covers one curve twice. The chains
 * are searched in order until geom::findRepeatedCurve reports a pair, and the helpers then word
 * that pair's first element by its type and coordinates.
 */
#include "cam/model/chaincheck.h"

#include <cstdio>
#include <type_traits>

#include "geometry/repeatedcurves.h"

namespace cam {

namespace {

std::string number(double value)
{
    char text[64];
    // Rounds to three decimals, so 12.34567 reads 12.346; output too long for the buffer is cut
    // but still terminated.
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

std::string point(const geom::Point& p)
{
    return "(" + number(p.x) + ", " + number(p.y) + ", " + number(p.z) + ")";
}

// "line from (..) to (..)" and the like: what the user finds in the drawing.
std::string describe(const geom::Entity& entity)
{
    return std::visit(
        [](const auto& e) -> std::string {
            using T = std::decay_t<decltype(e)>;
            // The branches are chosen at compile time, so each may use members that only its own
            // type has. The spline branch needs at least one control point.
            if constexpr (std::is_same_v<T, geom::Line>)
                return "line from " + point(e.start) + " to " + point(e.end);
            else if constexpr (std::is_same_v<T, geom::Arc>)
                return "arc of radius " + number(e.radius) + " about " + point(e.center) + " from "
                    + point(e.startPoint()) + " to " + point(e.endPoint());
            else if constexpr (std::is_same_v<T, geom::Circle>)
                return "circle of radius " + number(e.radius) + " about " + point(e.center);
            else if constexpr (std::is_same_v<T, geom::Spline>)
                return "spline from " + point(e.controlPoints.front()) + " to " + point(e.controlPoints.back());
            else if constexpr (std::is_same_v<T, geom::Ellipse>)
                return "ellipse of radii " + number(e.majorRadius) + " and " + number(e.minorRadius) + " about "
                    + point(e.center);
            else
                return "entity";
        },
        entity);
}

} // namespace

std::string repeatedCurveMessage(const Operation& operation)
{
    for (std::size_t c = 0; c < operation.chains.size(); ++c) {
        const geom::GeometryChain& chain = operation.chains[c];
        const auto repeated = geom::findRepeatedCurve(chain);
        if (!repeated)
            continue;
        // Indices count from 0 and the message from 1: c = 0 with the pair 1 and 4 gives chain 1,
        // elements 2 and 5.
        return "Chain " + std::to_string(c + 1) + " runs over the same curve twice, the "
            + describe(chain.elements[repeated->first].entity) + " (elements "
            + std::to_string(repeated->first + 1) + " and " + std::to_string(repeated->second + 1)
            + "). Delete the copy from the drawing and pick the chain again.";
    }
    // An empty string means no chain had a repeat.
    return {};
}

} // namespace cam
