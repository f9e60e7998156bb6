#pragma once

// All fifteen operation types.
#include "cam/model/chainoperations.h"
#include "cam/model/operation.h"
#include "cam/model/surfaceoperations.h"

namespace cam {

// Copies every field of source into target, id and toolpath included, when
// both are of the same concrete type; otherwise returns false and changes
// nothing. Used to commit a clone generated elsewhere into the live object.
bool assignOperation(Operation& target, const Operation& source);

} // namespace cam
