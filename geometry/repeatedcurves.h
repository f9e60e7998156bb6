#pragma once

#include <cstddef>
#include <optional>
#include <utility>

#include "geometry/chain.h"

namespace geom {

// Two entities that cover the same curve within 1e-4 mm, in the same or in
// the opposite direction: lines with the same ends, arcs with the same ends
// and middle (the two arcs between one pair of angles differ), circles and
// ellipses lying on each other, splines whose samples match. Points and
// dimensions are no curves and never match.
bool sameCurve(const Entity& a, const Entity& b);

// The first element of the chain that runs over a curve an earlier element
// already covered, as (earlier, later) element positions; none when every
// curve is run once. Curves shorter than 0.1 mm do not count.
std::optional<std::pair<std::size_t, std::size_t>> findRepeatedCurve(const GeometryChain& chain);

} // namespace geom
