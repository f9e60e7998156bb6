#include "cam/tools/camtools.h"

#include <memory>

#include "cam/tools/contourtool.h"
#include "tools/toolregistry.h"

void registerCamTools()
{
    registerToolFactory(Tool_Contour, [](CanvasWidget* canvas) { return std::make_unique<ContourTool>(canvas); });
    registerToolFactory(Tool_Engraving,
                        [](CanvasWidget* canvas) { return std::make_unique<ContourTool>(canvas, true); });
}
