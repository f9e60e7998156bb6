#pragma once

#include <functional>
#include <memory>

#include "cam/model/operation.h"

class CanvasWidget;
class ToolBase;

namespace cam {

// How the program edits and re-chains a stored operation of one type: the
// tool made on that operation, and the call that starts picking its
// geometry again.
struct OperationToolEntry {
    // Null when the operation is not of the type's class.
    std::function<std::unique_ptr<ToolBase>(CanvasWidget*, const std::shared_ptr<Operation>&)> make;
    std::function<void(ToolBase&)> rechain;
};

// Returns the entry that was registered for the type before.
OperationToolEntry registerOperationTool(OperationType type, OperationToolEntry entry);
// Empty when no tool edits the type.
OperationToolEntry operationTool(OperationType type);

} // namespace cam
