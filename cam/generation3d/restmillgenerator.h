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

// Secondary roughing: a smaller flat end mill removes only what the
// preceding cavity and rest mills left. Neither call throws; `keepGoing`
// returns false to stop and may be empty.
class RestMillGenerator {
public:
    RestMillGenerator() = delete;

    // Rebuilds the workpiece by replaying, in list order, the generated
    // cavity and rest mill toolpaths before `current`. True when it holds
    // replayed material; otherwise `error` says why.
    static bool rebuildInputStock(IPWEngine& workpiece, const Stock& stock, const TopoDS_Shape& blank,
                                  const std::vector<std::shared_ptr<Operation>>& operations, const Operation* current,
                                  std::string& error, const std::function<bool()>& keepGoing);

    // Checks the operation and cuts the material the workpiece still holds
    // through a cavity mill run. The outcome is in the operation's toolpath,
    // errorMessage, isDirty, generatedToolDiameter and noResidualStock.
    static void generate(std::shared_ptr<RestMillOperation> operation, std::shared_ptr<Tool> tool,
                         const TopoDS_Shape& part, const Stock& stock, const IPWEngine& input,
                         const std::vector<TopoDS_Shape>& checkShapes, double fixtureClearance,
                         const TopoDS_Shape& blank, const std::function<bool()>& keepGoing);
};

} // namespace cam
