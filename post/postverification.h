#pragma once

#include <QList>

#include <memory>
#include <string>
#include <vector>

#include "cam/model/operation.h"
#include "cam/model/tool.h"
#include "post/postsettings.h"
#include "services/machine.h"
#include "services/verification_model.h"

namespace cam {

// What the pre-post safety checks see of the operations to post: one
// toolpath per clean operation with moves, carrying its cutter, feeds, type
// and heights. Cutters are found as the post finds them: the project's
// tools first, the library only when the project has none; an operation
// without one is checked with the default cutter.
std::vector<vortak::toolpath::Toolpath> verificationToolpaths(
    const std::vector<std::shared_ptr<Operation>>& operations, const QList<std::shared_ptr<Tool>>& documentTools);

// The cutter record of the checks for a tool of ours; the default record
// for none.
vortak::model::Tool verificationCutter(const Tool* tool);

// The machine a controller family is checked against.
std::string verificationMachineId(MachineDialect dialect);
// That machine from the machine library, or the default machine when the
// library has none of that id.
vortak::model::MachineDefinition verificationMachine(MachineDialect dialect);

// A setup whose stock box is built around the toolpaths with its top at
// their highest top of stock, so rapids down to the retract plane above the
// part do not read as plunges into material.
vortak::model::Setup verificationSetup(const std::vector<vortak::toolpath::Toolpath>& toolpaths,
                                       double fixtureSafeZ);

} // namespace cam
