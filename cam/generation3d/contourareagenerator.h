#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QString>

#include <TopoDS_Shape.hxx>

#include "cam/model/stock.h"
#include "cam/model/surfaceoperations.h"
#include "cam/model/tool.h"

namespace cam {

// For a point, the lowest Z at or above `low` to which the operation's
// cutter may come straight down in rapid there, clear of the material the
// program's earlier operations leave of the stock.
using RapidFloor = std::function<double(double x, double y, double low)>;

// Finishes the selected faces of a model (or the whole model) with a ball end
// mill: shallow areas by passes planned in XY, steep areas by constant-Z
// passes, linked with the tool kept down where a checked link exists and
// every move checked against the model, the check bodies and the tool
// assembly. Stateless.
class ContourAreaGenerator {
public:
    ContourAreaGenerator() = delete;

    // Rewrites the operation's toolpath; on failure throws std::runtime_error
    // with the user message and keeps no toolpath. `target` is the
    // operation's target after rebinding; `stock` is not read; `checkShapes`
    // are further bodies to keep clear of. A body that is the same shape as
    // `blank` (the workpiece's solid-model blank) stays in the operation's
    // other bodies but is never tested for collisions. `progress` (may be
    // empty) receives texts on the calling thread; `cancel` returning false
    // stops the run. Each entry comes down in rapid to no lower than 1 mm
    // over `rapidFloor` (asked on the calling thread; without one, to the
    // feed height or the pass) and feeds on from there.
    static void generate(std::shared_ptr<ContourAreaOperation> op, std::shared_ptr<Tool> tool,
                         const TopoDS_Shape& target, const Stock& stock,
                         const std::vector<TopoDS_Shape>& checkShapes,
                         const std::function<void(const QString&)>& progress,
                         const TopoDS_Shape& blank = {}, const std::function<bool()>& cancel = {},
                         const RapidFloor& rapidFloor = {});
};

} // namespace cam
