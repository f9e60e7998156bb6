#pragma once

#include <QList>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cam/model/operation.h"
#include "cam/model/tool.h"
#include "cam/model/workpiecemanager.h"
#include "post/postsettings.h"
#include "services/machine.h"
#include "services/verification_model.h"

namespace cam {

// What the pre-post safety checks see of the operations to post: one
// toolpath per clean operation with moves, carrying its cutter, feeds, type
// and heights, and, for engravings, thread milling and tapping, that they
// cut into the modelled part by design. Cutters are found as the post finds
// them: the project's tools first, the library only when the project has
// none; an operation without one is checked with the default cutter. The
// estimated time of each is that of its body as `post` writes it, rapids at
// the machine's rates when one is given (PostedMotion). With `list`, the
// operations of the Toolpaths list, each toolpath carries its operation's
// number there (a transform's copies that of the transform).
std::vector<vortak::toolpath::Toolpath> verificationToolpaths(
    const std::vector<std::shared_ptr<Operation>>& operations, const QList<std::shared_ptr<Tool>>& documentTools,
    const PostConfig& post = PostConfig(), const vortak::model::MachineDefinition* machine = nullptr,
    const std::vector<std::shared_ptr<Operation>>* list = nullptr);

// The cutter record of the checks for a tool of ours, its holder starting
// at its overall length; the default record for none. End mills, ball and
// bull nose mills keep their shape; drills, chamfer mills and engraving
// tools of their standard outline are cones (kConeCutterType); any other
// tool, and none, is kOtherCutterType.
vortak::model::Tool verificationCutter(const Tool* tool);

// The machine a controller family is checked against.
std::string verificationMachineId(MachineDialect dialect);
// That machine from the machine library, or the default machine when the
// library has none of that id.
vortak::model::MachineDefinition verificationMachine(MachineDialect dialect);

// The box of the project's stock (its final block, cylinder or solid blank)
// as the checks see it; empty when it has no extent.
std::optional<vortak::model::Stock> verificationStock(const WorkpieceManager& workpiece);

// The setup the checks run on. Rapids are judged against the project's
// stock when one is given, as the simulation judges them; only without one
// against a box built around the toolpaths with its top at their highest top
// of stock. With a machine, the work offset places program zero where the
// whole program lies within its travel, as the operator would touch off.
vortak::model::Setup verificationSetup(const std::vector<vortak::toolpath::Toolpath>& toolpaths,
                                       double fixtureSafeZ,
                                       const std::optional<vortak::model::Stock>& projectStock = std::nullopt,
                                       const vortak::model::MachineDefinition* machine = nullptr);

} // namespace cam
