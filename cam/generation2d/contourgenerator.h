#pragma once

#include <memory>

#include "cam/model/chainoperations.h"
#include "cam/model/tool.h"

namespace cam {

// Follows each chain of a contour operation at the cutter offset (or the
// chamfer offset of a pointed cutter), in one or more radial passes with
// leads, at one or more Z levels or ramped down.
class ContourGenerator {
public:
    // Replaces the operation's toolpath; throws std::runtime_error with the
    // text for the user, leaving an empty toolpath. isDirty is not touched.
    static void generate(std::shared_ptr<ContourOperation> operation,
                         std::shared_ptr<Tool> cutter);
};

} // namespace cam
