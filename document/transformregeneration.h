#pragma once

#include <memory>
#include <vector>

#include "cam/model/operation.h"

namespace core {

// Rebuilds every toolpath transform of the list, in list order, from its
// sources; a transform that cannot be rebuilt is left dirty with no toolpath
// and no copies.
void regenerateTransforms(const std::vector<std::shared_ptr<cam::Operation>>& operations);

} // namespace core
