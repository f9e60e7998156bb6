#pragma once

#include "cam/model/operation.h"
#include "cam/model/tool.h"
#include "post/postsettings.h"
#include "services/machine.h"

namespace cam {

class DrillOperation;

// The cycle time of a program as its post writes it. Each move is timed as
// it is posted: at the F it runs at (the feed the control holds when the
// block states none), arcs along their sweep, rapids at the machine's rate
// along them, a diagonal move the post splits as its two blocks, and a
// drilling cycle as the motions it stands for. Operations are timed in
// program order on one object, so that the feed the control holds carries
// over where the program's does. The stored moves are timed: an arc filter
// or linearising post writes them within its tolerance.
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
    // A motion to the position given (the control's, words left out
    // included), of type 0 rapid, 1 feed, 2 or 3 arc about `arc`'s centre.
    void add(int type, double x, double y, double z, double feed, const ToolpathMove* arc = nullptr);

    PostConfig config;
    const vortak::model::MachineDefinition* machine;
    double fallbackRapidRate;
    double total = 0.0;
    bool started = false; // the control's position is known
    // The control's modal state as the post tracks it.
    double lastX;
    double lastY;
    double lastZ;
    double lastF;
};

} // namespace cam
