/*
 * Fills the tool registry: each edit tool type is tied to a factory that builds its tool for a
 * given canvas.
 */
#include "tools/edit/edittools.h"

#include <memory>

#include "tools/edit/chamfertool.h"
#include "tools/edit/closearctool.h"
#include "tools/edit/deletetool.h"
#include "tools/edit/extendtool.h"
#include "tools/edit/fillettool.h"
#include "tools/edit/offsettool.h"
#include "tools/edit/trimtool.h"
#include "tools/toolregistry.h"

namespace {

// Registering builds no tool; the factory does so when it is called. Tool needs a constructor
// taking a CanvasWidget pointer.
template <class Tool>
void registerTool(ToolType type)
{
    registerToolFactory(type, [](CanvasWidget* canvas) { return std::make_unique<Tool>(canvas); });
}

} // namespace

void registerEditTools()
{
    registerTool<OffsetTool>(Tool_Offset);
    registerTool<TrimTool>(Tool_Trim);
    registerTool<ExtendTool>(Tool_Extend);
    registerTool<DeleteTool>(Tool_Delete);
    registerTool<ChamferTool>(Tool_Chamfer);
    registerTool<FilletTool>(Tool_Fillet);
    registerTool<CloseArcTool>(Tool_CloseArc);
}
