#pragma once

#include <QPainterPath>

#include <vector>

#include "geometry/geometry.h"

namespace lettering {

// The path as drawing entities in plane coordinates (z = 0): each straight
// piece a line, each cubic piece a cubic Bezier spline. Pieces shorter than
// 1e-9 mm are dropped. Convert only a layout that reported no error.
std::vector<geom::Entity> toEntities(const QPainterPath& path);

} // namespace lettering
