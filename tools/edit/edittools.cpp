#include "tools/edit/edittools.h"

#include <memory>

#include "tools/edit/chamfertool.h"
#include "tools/edit/closearctool.h"
#include "tools/edit/deletetool.h"
#include "tools/edit/extendtool.h"
#include "tools/edit/fillettool.h"
#include "tools/edit/mirrortool.h"
#include "tools/edit/movetoorigintool.h"
#include "tools/edit/offsettool.h"
#include "tools/edit/rotatetool.h"
#include "tools/edit/scaletool.h"
#include "tools/edit/translatetool.h"
#include "tools/edit/trimtool.h"
#include "tools/toolregistry.h"

namespace {

template <class Tool>
void registerTool(ToolType type)
{
    registerToolFactory(type, [](CanvasWidget* canvas) { return std::make_unique<Tool>(canvas); });
}

} // namespace

void registerEditTools()
{
    registerTool<TranslateTool>(Tool_Translate);
    registerTool<RotateTool>(Tool_Rotate);
    registerTool<MirrorTool>(Tool_Mirror);
    registerTool<ScaleTool>(Tool_Scale);
    registerTool<MoveToOriginTool>(Tool_MoveToOrigin);
    registerTool<OffsetTool>(Tool_Offset);
    registerTool<TrimTool>(Tool_Trim);
    registerTool<ExtendTool>(Tool_Extend);
    registerTool<DeleteTool>(Tool_Delete);
    registerTool<ChamferTool>(Tool_Chamfer);
    registerTool<FilletTool>(Tool_Fillet);
    registerTool<CloseArcTool>(Tool_CloseArc);
}
