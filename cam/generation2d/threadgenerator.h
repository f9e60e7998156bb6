#pragma once

#include <memory>

#include "cam/model/chainoperations.h"
#include "cam/model/tool.h"

namespace cam {

// Helical thread milling: per hole centre quarter-turn arcs entered and left
// through tangent arcs, repeated for radial roughing and spring passes.
class ThreadGenerator {
public:
    // Rewrites the toolpath and, for a non-zero compensation, sets the side
    // that matches climb or conventional cutting. Does nothing when either
    // pointer is empty; throws std::runtime_error with the text for the user.
    static void generate(std::shared_ptr<ThreadOperation> op, std::shared_ptr<Tool> tool);
};

} // namespace cam
