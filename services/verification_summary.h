#pragma once

#include "services/machine.h"
#include "services/mesh.h"
#include "services/verification_model.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vortak::simulation {

struct VerificationResult {
    bool passed = true;
    std::int32_t collisionCount = 0;
    std::int32_t gougeCount = 0; // feed moves that cut into the part
    // Whether there was a part to check for gouges; without one (a 2D
    // drawing) gougeCount says nothing.
    bool gougesChecked = false;
    bool safeHeightsValid = true;
    bool machineTravelOk = true;
    double estimatedCycleTime = 0.0; // seconds
    std::vector<std::string> blockingErrors;
    std::vector<std::string> warnings;
    std::string reportText;
    // The machine whose limits were checked, e.g. the fallback machine when
    // the controller family has none of its own.
    std::string machineName;
};

// How the part's mesh was made and how long the checks on it may run.
struct PartCheckOptions {
    double chordError = 0.0; // mm the mesh may stray from the part's surface
    // Asked now and then during the gouge check; false ends it, and the
    // result then has no gouges checked.
    std::function<bool()> keepGoing;
};

// The pass/fail gate run before G-code is written.
class VerificationSummaryEngine {
public:
    // Statistics of the toolpaths must already be computed. `mesh` is the
    // part; null when there is none, and then neither gouges nor the
    // shank and holder are checked.
    static VerificationResult verify(const std::vector<toolpath::Toolpath>& toolpaths, const model::Setup& setup,
                                     const model::MachineDefinition& machine, const toolpath::Mesh3D* mesh,
                                     const PartCheckOptions& part = {});

    // "id (vendor model)": how a report names a machine.
    static std::string machineName(const model::MachineDefinition& machine);
};

} // namespace vortak::simulation
