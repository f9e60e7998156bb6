#pragma once

#include <memory>
#include <vector>

#include "cam/model/surfaceoperations.h"
#include "cam/model/tool.h"

namespace cam {

// The checks by which posting decides that a generated toolpath still
// belongs to its operation.

// Engine version 6, a stored signature, and that signature equal to the
// fingerprint of the operation as it is now; false (never a throw) when the
// fingerprint cannot be computed.
bool contourAreaToolpathCurrent(const ContourAreaOperation& op, const Tool& tool);

// The transform's generated copies are still valid for the listed
// operations (its sources unchanged since generation).
bool transformCopiesCurrent(const TransformOperation& transform,
                            const std::vector<std::shared_ptr<Operation>>& operations);

} // namespace cam
