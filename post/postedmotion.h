#pragma once

#include <vector>

#include "cam/model/operation.h"
#include "cam/model/tool.h"
#include "post/postsettings.h"
#include "services/machine.h"
#include "services/verification_model.h"

namespace cam {

class DrillOperation;

// The cycle time of a program as its post writes it. Each move is timed as
// it is posted: at the F it runs at (the feed the control holds when the
// block states none), arcs along their sweep, rapids at the machine's rate
// along them, a diagonal move the post splits as its two blocks, and a
// drilling cycle as the motions it stands for. Operations are timed in
// program order on one object, so that the feed the control holds carries
// over where the program's does.
class PostedMotion {
public:
    // Without a machine, rapids run at fallbackRapidRate (mm/min).
    PostedMotion(const PostConfig& config, const vortak::model::MachineDefinition* machine,
                 double fallbackRapidRate);

    // Seconds the posted body of `op` takes with `tool` (null: the post's
    // default feeds), from its first move on.
    double seconds(const Operation& op, const Tool* tool);

private:
    void formatMove(const Operation& op, const ToolpathMove& move, double cutting, double plunge);
    void drillCycle(const DrillOperation& op, const Tool* tool, double cutting);
    // A move to the position given, written words only.
    void add(int type, double x, double y, double z, double feed, const ToolpathMove* arc = nullptr);
    bool memorySet() const;

    PostConfig config;
    const vortak::model::MachineDefinition* machine;
    double fallbackRapidRate;
    std::vector<vortak::toolpath::Move> moves;
    double dwellSeconds = 0.0;
    // The control's modal state as the post tracks it.
    double lastX;
    double lastY;
    double lastZ;
    double lastF;
};

} // namespace cam
