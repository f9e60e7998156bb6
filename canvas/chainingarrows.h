#pragma once

#include <array>
#include <optional>
#include <vector>

#include <QString>

#include "geometry/geometry.h"

// The flat arrow glyphs that mark a chain's direction of travel. Pure.
namespace canvas {

struct ArrowGlyph {
    // Shaft from the point to the tip, then the two barbs from the tip.
    std::array<std::pair<geom::Point, geom::Point>, 3> edges;
};

// The glyph at `point` along `direction`, sized by `factor`, lying in the
// plane of `plane`; none for a direction shorter than 0.0001 or one that
// gives no side vector.
std::optional<ArrowGlyph> arrowGlyph(const geom::Point& point, const geom::Point& direction, double factor,
                                     const QString& plane);

// The one-chain arrows of entities taken in chain order: the chain's start
// and end points, the directions of travel there as in-plane tangents, and
// whether the end arrow shows (start and end at least 0.5 mm apart in the
// plane).
struct ChainEnds {
    geom::Point startPoint{0.0, 0.0, 0.0};
    geom::Point startDirection{1.0, 0.0, 0.0};
    geom::Point endPoint{0.0, 0.0, 0.0};
    geom::Point endDirection{1.0, 0.0, 0.0};
    bool open = false;
};
ChainEnds chainEnds(const geom::Entity& first, const geom::Entity& last);

// Unit in-plane tangent of travel at the start (or end) of a stroke, lifted
// to model space; (1, 0, 0) where there is none.
geom::Point travelDirection(const geom::Entity& entity, bool atEnd);

} // namespace canvas
