#pragma once

#include <QString>

#include "geometry/geometry.h"

// The text a dimension shows beside its line work: numbers in fixed notation
// with the dimension's decimal places and "." as decimal point, a non-empty
// label replacing the whole text.
namespace canvas {

// With `preview` a point-coordinate dimension always shows its two values,
// as a dimension still being placed does.
QString dimensionLabelText(const geom::Dimension& dimension, bool preview = false);

// Screen pixels: the text height when positive, else 10.
double dimensionLabelHeight(const geom::Dimension& dimension);

} // namespace canvas
