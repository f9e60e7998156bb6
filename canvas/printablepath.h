#pragma once

#include <QPainterPath>
#include <QString>

#include "geometry/geometry.h"

namespace canvas {

// The entity's line work in the 2D frame of `plane` (millimetres, y up), as
// the canvas draws it: a point as a 1.4 mm circle, every other kind one open
// subpath per edge of its presentation, straight edges as one segment and
// curves in 96 equal parameter steps. Dimensions at their model arrow size and
// without text. Empty for an entity that has no presentation.
QPainterPath printableEntityPath(const geom::Entity& entity, const QString& plane);

} // namespace canvas
