#pragma once

#include "services/machine.h"
#include "services/vec3.h"
#include "services/verification_model.h"

#include <vector>

namespace vortak::model {

// The work offset a machinist would set for this program on this machine:
// program zero (the stock top) is touched off where the whole program lies
// inside the travel. Per axis: no shift when the program's extent already
// fits, else the least shift that brings its overhanging end to the limit.
// A program longer than the travel still overhangs at its other end, which
// the travel check then reports. Statistics must be computed.
core::Vec3 workOffsetWithinTravel(const std::vector<toolpath::Toolpath>& toolpaths,
                                  const MachineDefinition& machine);

} // namespace vortak::model
