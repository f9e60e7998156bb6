/*
 * Ties tool identifiers to the code that starts them. Interactive tools get a factory that builds
 * a fresh object for the given canvas and passes ownership to the caller, while automatic
 * dimensioning gets an action that runs a dialog and leaves no tool object behind. One class
 * serves several identifiers, told apart by the dimension kind its factory captures.
 */
#include "tools/dimension/dimensiontools.h"

#include <memory>

#include "canvas/canvaswidget.h"
#include "tools/dimension/autodimensiondialog.h"
#include "tools/dimension/callouttools.h"
#include "tools/dimension/measure3dtool.h"
#include "tools/dimension/ordinatedimensiontool.h"
#include "tools/dimension/smartdimensiontool.h"
#include "tools/dimension/symmetricdimensiontool.h"
#include "tools/toolregistry.h"

void registerDimensionTools()
{
    const struct {
        ToolType type;
        geom::DimensionType kind;
    } smart[] = {{Tool_SmartDimension, geom::Smart},         {Tool_HorizontalDimension, geom::Horizontal},
                 {Tool_VerticalDimension, geom::Vertical},   {Tool_ParallelDimension, geom::Parallel},
                 {Tool_CircularDimension, geom::Circular},   {Tool_AngularDimension, geom::Angular},
                 {Tool_PointDimension, geom::PointCoordinates}};
    for (const auto& entry : smart) {
        // The factory is called after this function has returned, so it captures the kind by
        // value; a reference to the table entry would dangle.
        const geom::DimensionType kind = entry.kind;
        registerToolFactory(entry.type, [kind](CanvasWidget* canvas) {
            return std::make_unique<SmartDimensionTool>(canvas, kind);
        });
    }
    registerToolFactory(Tool_OrdinateDimension,
                        [](CanvasWidget* canvas) { return std::make_unique<OrdinateDimensionTool>(canvas); });
    registerToolFactory(Tool_SymmetricDimension,
                        [](CanvasWidget* canvas) { return std::make_unique<SymmetricDimensionTool>(canvas); });
    registerToolFactory(Tool_ChamferCallout,
                        [](CanvasWidget* canvas) { return std::make_unique<ChamferCalloutTool>(canvas); });
    registerToolFactory(Tool_RadiusCallout,
                        [](CanvasWidget* canvas) { return std::make_unique<RadiusCalloutTool>(canvas); });
    registerToolAction(Tool_AutoDimension, [](CanvasWidget* canvas) {
        // exec() blocks until the dialog is closed, so the dialog can live on the stack and is
        // destroyed before the action returns.
        AutoDimensionDialog dialog(canvas, canvas);
        dialog.exec();
    });
    registerToolFactory(Tool_Measure3D, [](CanvasWidget* canvas) { return std::make_unique<Measure3DTool>(canvas); });
}
