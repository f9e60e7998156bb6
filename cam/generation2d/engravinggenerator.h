#pragma once

#include <memory>

#include "cam/model/chainoperations.h"
#include "cam/model/tool.h"

namespace cam {

// Follows each stroke chain on its centre line at one depth, or in equal depth
// passes; no cutter compensation and no leads.
class EngravingGenerator {
public:
    // Replaces the toolpath; throws std::runtime_error with the text for the
    // user. The forced contour settings stay in the operation also on failure.
    static void generate(const std::shared_ptr<EngravingOperation>& op,
                         const std::shared_ptr<Tool>& tool);
};

} // namespace cam
