#pragma once

#include <functional>
#include <memory>

#include "tools/tooltype.h"

class CanvasWidget;
class ToolBase;

// The process-wide table from tool value to the code that makes the tool.
// Each tool library fills it with one registration function, called by the
// program's main before the main window exists and by tests in their
// fixtures; nothing registers itself. GUI thread only.
using ToolFactory = std::function<std::unique_ptr<ToolBase>(CanvasWidget*)>;
// A value that runs something instead of installing a tool of its own.
using ToolAction = std::function<void(CanvasWidget*)>;

// Both return what was registered before (empty when nothing was), so a test
// can put a fake in and the original back; an empty function unregisters.
ToolFactory registerToolFactory(ToolType type, ToolFactory factory);
ToolAction registerToolAction(ToolType type, ToolAction action);

// Empty when nothing is registered for the value.
ToolFactory toolFactory(ToolType type);
ToolAction toolAction(ToolType type);
