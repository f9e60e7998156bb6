/*
 * Binds each sketch tool's id to a factory that can build the tool. The registry receives a small
 * function per id; calling it with a canvas makes a new tool and hands it over in a unique_ptr, so
 * the caller owns it. Registering creates no tool, and the factories keep no state between calls.
 */
#include "tools/sketch/sketchtools.h"

#include <memory>

#include "tools/sketch/arctool.h"
#include "tools/sketch/boltcircletool.h"
#include "tools/sketch/boundingboxtool.h"
#include "tools/sketch/circletool.h"
#include "tools/sketch/curveonedgetool.h"
#include "tools/sketch/ellipsetool.h"
#include "tools/sketch/extrudetool.h"
#include "tools/sketch/linetool.h"
#include "tools/sketch/pointtool.h"
#include "tools/sketch/polygontool.h"
#include "tools/sketch/recttool.h"
#include "tools/sketch/revolvetool.h"
#include "tools/sketch/selecttool.h"
#include "tools/sketch/sheetsurfacetool.h"
#include "tools/sketch/splinetool.h"
#include "tools/sketch/texttool.h"
#include "tools/toolregistry.h"

// Adding a tool takes two steps here: include its header, because make_unique needs the complete
// class, and add one entry with its id. Every id below appears once.
void registerSketchTools()
{
    // The lambda captures nothing and gets the canvas only when it is called, so it can outlive
    // this function and serve more than one canvas. It returns a pointer to the concrete class,
    // which must convert to the type the registry expects.
    registerToolFactory(Tool_Select,
                        [](CanvasWidget* canvas) { return std::make_unique<SelectTool>(canvas); });
    registerToolFactory(Tool_Line, [](CanvasWidget* canvas) { return std::make_unique<LineTool>(canvas); });
    registerToolFactory(Tool_Spline, [](CanvasWidget* canvas) { return std::make_unique<SplineTool>(canvas); });
    registerToolFactory(Tool_Ellipse, [](CanvasWidget* canvas) { return std::make_unique<EllipseTool>(canvas); });
    registerToolFactory(Tool_BoltCircle,
                        [](CanvasWidget* canvas) { return std::make_unique<BoltCircleTool>(canvas); });
    registerToolFactory(Tool_Text, [](CanvasWidget* canvas) { return std::make_unique<TextTool>(canvas); });
    registerToolFactory(Tool_Circle, [](CanvasWidget* canvas) { return std::make_unique<CircleTool>(canvas); });
    registerToolFactory(Tool_Rect, [](CanvasWidget* canvas) { return std::make_unique<RectTool>(canvas); });
    registerToolFactory(Tool_Arc, [](CanvasWidget* canvas) { return std::make_unique<ArcTool>(canvas); });
    registerToolFactory(Tool_Polygon, [](CanvasWidget* canvas) { return std::make_unique<PolygonTool>(canvas); });
    registerToolFactory(Tool_Point, [](CanvasWidget* canvas) { return std::make_unique<PointTool>(canvas); });
    registerToolFactory(Tool_Extrude, [](CanvasWidget* canvas) { return std::make_unique<ExtrudeTool>(canvas); });
    registerToolFactory(Tool_Revolve, [](CanvasWidget* canvas) { return std::make_unique<RevolveTool>(canvas); });
    registerToolFactory(Tool_CurveOnEdge,
                        [](CanvasWidget* canvas) { return std::make_unique<CurveOnEdgeTool>(canvas); });
    registerToolFactory(Tool_BoundingBox,
                        [](CanvasWidget* canvas) { return std::make_unique<BoundingBoxTool>(canvas); });
    registerToolFactory(Tool_SheetSurface,
                        [](CanvasWidget* canvas) { return std::make_unique<SheetSurfaceTool>(canvas); });
}
