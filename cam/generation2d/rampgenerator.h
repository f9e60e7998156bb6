#pragma once

#include <vector>

#include "cam/generation2d/contourmoves.h"

namespace cam {

// Heights and settings of the contour's ramp type, resolved and checked by
// the contour generator before any pass is ramped.
struct RampSettings {
    double topOfStock = 0.0;
    double depth = 0.0;
    double retract = 0.0;
    double feedPlane = 0.0;
    double step = 0.0;     // descent per lap, above 0.001
    bool zigzag = false;   // open chains ramp forwards and backwards in turn
    bool wear = false;     // compensation flags on the leads
};

// Laps needed to descend from the top of stock to the depth.
int rampLapCount(const RampSettings& settings);

// Emits the passes of one chain: closed loops spiral down lap after lap and
// finish with one flat lap at depth; open paths go back to the start for each
// lap (one way) or ramp back and forth (zig-zag), then cut once at depth.
void emitRampPasses(ContourMoveWriter& writer, const std::vector<ContourPass>& passes,
                    bool closed, const RampSettings& settings);

} // namespace cam
