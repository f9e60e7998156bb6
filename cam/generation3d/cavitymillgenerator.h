#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <TopoDS_Shape.hxx>

#include "cam/generation3d/ipwengine.h"
#include "cam/model/operations.h"
#include "cam/model/stock.h"
#include "cam/model/tool.h"

namespace cam {

// 3D roughing in horizontal levels: concentric loops between the stock (or
// what an input workpiece says is left of it) and the part grown by the wall
// allowance, entered by a verified helix or a zig-zag ramp. Never throws:
// either the operation's toolpath holds the roughing and errorMessage is
// empty, or the toolpath is empty and errorMessage says why. A null
// operation or cutter, or a cutter diameter that is not positive, changes
// nothing. The output workpiece, when given, loses each level's swept area
// only after a successful run.
class CavityMillGenerator {
public:
    CavityMillGenerator() = delete;

    // progress(level from 1, level count, text) runs before each level and
    // cancels by returning false; an empty function never cancels.
    static void generate(std::shared_ptr<CavityMillOperation> operation, std::shared_ptr<Tool> tool,
                         const Stock& stock, IPWEngine* output,
                         std::function<bool(int, int, const std::string&)> progress,
                         const std::vector<TopoDS_Shape>& checkShapes, double fixtureClearance,
                         const TopoDS_Shape& blank, const IPWEngine* input);
};

} // namespace cam
