#include "tools/edit/edittools.h"

#include <memory>

#include "tools/edit/mirrortool.h"
#include "tools/edit/movetoorigintool.h"
#include "tools/edit/rotatetool.h"
#include "tools/edit/scaletool.h"
#include "tools/edit/translatetool.h"
#include "tools/toolregistry.h"

void registerEditTools()
{
    registerToolFactory(Tool_Translate,
                        [](CanvasWidget* canvas) { return std::make_unique<TranslateTool>(canvas); });
    registerToolFactory(Tool_Rotate, [](CanvasWidget* canvas) { return std::make_unique<RotateTool>(canvas); });
    registerToolFactory(Tool_Mirror, [](CanvasWidget* canvas) { return std::make_unique<MirrorTool>(canvas); });
    registerToolFactory(Tool_Scale, [](CanvasWidget* canvas) { return std::make_unique<ScaleTool>(canvas); });
    registerToolFactory(Tool_MoveToOrigin,
                        [](CanvasWidget* canvas) { return std::make_unique<MoveToOriginTool>(canvas); });
}
