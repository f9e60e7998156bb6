#pragma once

#include "geometry/chain.h"

namespace geom {

// Offsets a chain sideways and rejoins its neighbours, in place. The 2D forms
// work on entities already mapped into a plane's 2D frame and leave the chain
// as far as they got on failure; the model-space forms map through the plane
// of the first element and leave the chain untouched on failure.
// leftSide: to the left of the direction of travel; a negative distance goes
// the other way. False when every element collapsed or a line turned over.
bool offsetChain2D(GeometryChain& chain, const Point& pickPoint, double distance);
bool offsetChain2D(GeometryChain& chain, bool leftSide, double distance);
bool offsetChain(GeometryChain& chain, const Point& pickPoint, double distance);
bool offsetChain(GeometryChain& chain, bool leftSide, double distance);

} // namespace geom
