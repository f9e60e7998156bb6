#pragma once

#include <memory>

#include "cam/model/chainoperations.h"
#include "cam/model/tool.h"

namespace cam {

// Pocket milling: the largest chain is the outer wall, every other chain an
// island. The walls are offset into rings, the depth is cut in levels with
// one of four roughing styles, and the walls can be finished at each level.
class PocketGenerator {
public:
    // Rewrites the toolpath and clears isDirty. Throws std::runtime_error with
    // the text for the user; a failure leaves the toolpath empty.
    static void generate(std::shared_ptr<PocketOperation> operation, std::shared_ptr<Tool> tool);
};

} // namespace cam
