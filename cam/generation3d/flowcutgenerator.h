#pragma once

#include <functional>
#include <memory>

#include <TopoDS_Shape.hxx>

#include "cam/model/surfaceoperations.h"
#include "cam/model/tool.h"

namespace cam {

// Pencil finishing: at each level the part is sectioned and the band between
// the reference cutter's and this cutter's offsets is followed as contour
// passes, cleaning the fillets and valleys the reference cutter left.
class FlowcutGenerator {
public:
    // A missing operation or cutter, a cutter diameter of 0 or less or a null
    // part leaves the operation as it is. Otherwise the toolpath is rebuilt
    // and isDirty cleared when it holds moves (an empty result stays dirty).
    // Throws std::runtime_error for non-finite parameters, runaway sizes,
    // kernel failures and a stop from keepGoing (false stops; an empty
    // function never does); the toolpath is then empty and isDirty true.
    static void generate(std::shared_ptr<FlowcutOperation> operation, std::shared_ptr<Tool> cutter,
                         const TopoDS_Shape& part, const std::function<bool()>& keepGoing = {});
};

} // namespace cam
