#pragma once

#include <QString>

#include "cam/model/operation.h"

namespace cam {

// Operation types that this release can hold in a project but must not
// generate or post.
bool unavailableInTestRelease(OperationType type);

// The notice shown (or thrown) wherever such a type is refused.
QString testReleaseUnavailableMessage();

} // namespace cam
