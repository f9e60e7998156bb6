#pragma once

#include <memory>
#include <vector>

#include "cam/model/operation.h"

namespace cam {

// Marks for regeneration the operations whose toolpath reads the stock
// (stockChanged: Facing, Cavity Mill, Rest Mill, Contour Area) or the part,
// check and blank solids (solidsChanged: Cavity Mill, Rest Mill, Z-Level
// Profile, Flowline, Contour Area). Never clears a flag; returns how many
// were newly marked.
int markStockDependentOperations(const std::vector<std::shared_ptr<Operation>>& operations, bool stockChanged,
                                 bool solidsChanged);

} // namespace cam
