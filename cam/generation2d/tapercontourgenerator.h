#pragma once

#include <memory>

#include "cam/model/chainoperations.h"
#include "cam/model/tool.h"

namespace cam {

// Cuts a drafted wall with a flat cutter: at each Z level the single chain is
// offset by the cutter radius plus tan(angle) times the depth below the top.
class TaperContourGenerator {
public:
    // Rewrites the toolpath; does nothing when either pointer is empty.
    // Throws std::runtime_error with the text for the user.
    static void generate(std::shared_ptr<TaperContourOperation> op, std::shared_ptr<Tool> tool);
};

} // namespace cam
