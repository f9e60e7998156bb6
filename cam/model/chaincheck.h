#pragma once

#include <string>

#include "cam/model/operation.h"

namespace cam {

// A chain that runs over one curve twice (an edge copied into the drawing
// twice and chained there and back) makes the cutter follow that curve both
// ways and jump between wherever the chain goes on. Empty when every chain
// of the operation runs over each of its curves once; otherwise the message
// that refuses it, naming the chain, the curve and where it comes twice.
std::string repeatedCurveMessage(const Operation& operation);

} // namespace cam
