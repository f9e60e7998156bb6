#pragma once

#include <memory>
#include <vector>

#include "cam/model/chainoperations.h"
#include "cam/model/tool.h"

namespace cam {

// Drilling toolpaths shaped like the operation's canned cycle. The hole order
// and the tip compensation are also used by the drill canvas tool and the
// posts, so that the preview and the program agree.
class DrillGenerator {
public:
    // Rewrites the toolpath; does nothing when either pointer is empty.
    // Throws std::runtime_error with the text for the user.
    static void generate(std::shared_ptr<DrillOperation> op, std::shared_ptr<Tool> tool);

    static std::vector<geom::Point> sortHoles(const std::vector<geom::Point>& holes,
                                              HoleSortMethod method);

    // Extra depth that brings the full diameter of a pointed drill down to
    // the programmed depth; 0 for unusable inputs.
    static double calculateTipCompensation(double diameter, double tipAngleDegrees);
};

} // namespace cam
