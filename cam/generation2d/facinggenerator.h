#pragma once

#include <memory>

#include "cam/model/chainoperations.h"
#include "cam/model/stock.h"
#include "cam/model/tool.h"

namespace cam {

// Faces axis-aligned rectangles: the XY box of each chain, or the stock when
// the operation has no chain, at one or more Z levels in one of five styles.
class FacingGenerator {
public:
    // Rewrites the toolpath; throws std::runtime_error with the text for the
    // user (also for a null operation or cutter).
    static void generate(std::shared_ptr<FacingOperation> op, std::shared_ptr<Tool> tool,
                         const Stock& stock);
};

} // namespace cam
