#include "tools/sketch/sketchtools.h"

#include <memory>

#include "tools/sketch/linetool.h"
#include "tools/sketch/selecttool.h"
#include "tools/toolregistry.h"

void registerSketchTools()
{
    registerToolFactory(Tool_Select,
                        [](CanvasWidget* canvas) { return std::make_unique<SelectTool>(canvas); });
    registerToolFactory(Tool_Line, [](CanvasWidget* canvas) { return std::make_unique<LineTool>(canvas); });
}
