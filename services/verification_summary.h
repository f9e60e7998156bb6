#pragma once

#include "services/machine.h"
#include "services/mesh.h"
#include "services/verification_model.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vortak::simulation {

struct VerificationResult {
    bool passed = true;
    std::int32_t collisionCount = 0;
    std::int32_t gougeCount = 0;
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

// The pass/fail gate run before G-code is written.
class VerificationSummaryEngine {
public:
    // Statistics of the toolpaths must already be computed; mesh may be null.
    static VerificationResult verify(const std::vector<toolpath::Toolpath>& toolpaths, const model::Setup& setup,
                                     const model::MachineDefinition& machine, const toolpath::Mesh3D* mesh);

    // "id (vendor model)": how a report names a machine.
    static std::string machineName(const model::MachineDefinition& machine);
};

} // namespace vortak::simulation
