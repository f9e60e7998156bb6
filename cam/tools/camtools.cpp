/*
 * Fills two registries with the machining tools when registerCamTools() runs. A tool factory,
 * keyed by tool id, builds a tool with nothing but the canvas, for a new operation. An edit entry,
 * keyed by operation type, builds the same tool class around an existing operation and can send it
 * back to picking its geometry. The work happens later, when a registry calls one of the stored
 * lambdas; registration itself creates no tool and needs no canvas.
 */
#include "cam/tools/camtools.h"

#include <memory>

#include "cam/tools/cavitymilltool.h"
#include "cam/tools/contour3dtool.h"
#include "cam/tools/contourareatool.h"
#include "cam/tools/contourtool.h"
#include "cam/tools/drilltool.h"
#include "cam/tools/facingtool.h"
#include "cam/tools/flowcuttool.h"
#include "cam/tools/flowlinetool.h"
#include "cam/tools/operationtools.h"
#include "cam/tools/pockettool.h"
#include "cam/tools/restmilltool.h"
#include "cam/tools/tapercontourtool.h"
#include "cam/tools/threadtool.h"
#include "cam/tools/zleveltool.h"
#include "tools/toolregistry.h"

namespace {

// The edit tool of one operation class, re-chained through its own slot.
template <typename Tool, typename Op>
cam::OperationToolEntry editEntry()
{
    // Tool and Op are fixed by the template arguments and the lambdas capture nothing, so the
    // entry can be copied and kept after this call returns.
    cam::OperationToolEntry entry;
    entry.make = [](CanvasWidget* canvas, const std::shared_ptr<cam::Operation>& operation) -> std::unique_ptr<ToolBase> {
        auto typed = std::dynamic_pointer_cast<Op>(operation);
        // The registry key is only an enumerator, while this cast checks the real class. A null
        // operation or one of another class gives no tool, so a caller must accept null.
        if (!typed)
            return nullptr;
        return std::make_unique<Tool>(canvas, typed);
    };
    // A tool of another class is left untouched. For the cavity mill the slot drops the picked
    // faces and protection sheets and waits for new picks.
    entry.rechain = [](ToolBase& tool) {
        if (auto* typed = dynamic_cast<Tool*>(&tool))
            typed->onReselectGeometry();
    };
    return entry;
}

} // namespace

void registerCamTools()
{
    registerToolFactory(Tool_Contour, [](CanvasWidget* canvas) { return std::make_unique<ContourTool>(canvas); });
    // Engraving is the contour tool built with its flag set; it has no class of its own.
    registerToolFactory(Tool_Engraving,
                        [](CanvasWidget* canvas) { return std::make_unique<ContourTool>(canvas, true); });
    registerToolFactory(Tool_Facing, [](CanvasWidget* canvas) { return std::make_unique<FacingTool>(canvas); });
    registerToolFactory(Tool_Pocket, [](CanvasWidget* canvas) { return std::make_unique<PocketTool>(canvas); });
    registerToolFactory(Tool_TaperContour,
                        [](CanvasWidget* canvas) { return std::make_unique<TaperContourTool>(canvas); });
    registerToolFactory(Tool_Drill, [](CanvasWidget* canvas) { return std::make_unique<DrillTool>(canvas); });
    registerToolFactory(Tool_Thread, [](CanvasWidget* canvas) { return std::make_unique<ThreadTool>(canvas); });
    registerToolFactory(Tool_Contour3D, [](CanvasWidget* canvas) { return std::make_unique<Contour3DTool>(canvas); });
    registerToolFactory(Tool_CavityMill, [](CanvasWidget* canvas) { return std::make_unique<CavityMillTool>(canvas); });
    registerToolFactory(Tool_Flowline, [](CanvasWidget* canvas) { return std::make_unique<FlowlineTool>(canvas); });

    // Engraving operations are contours with their own defaults.
    cam::registerOperationTool(cam::OperationType::Contour, editEntry<ContourTool, cam::ContourOperation>());
    // This entry passes only the canvas and the operation, without the flag used by the engraving
    // factory above, so what sets engraving apart has to come from the operation itself.
    cam::registerOperationTool(cam::OperationType::Engraving, editEntry<ContourTool, cam::ContourOperation>());
    cam::registerOperationTool(cam::OperationType::Facing, editEntry<FacingTool, cam::FacingOperation>());
    cam::registerOperationTool(cam::OperationType::Pocket, editEntry<PocketTool, cam::PocketOperation>());
    cam::registerOperationTool(cam::OperationType::TaperContour,
                               editEntry<TaperContourTool, cam::TaperContourOperation>());
    cam::registerOperationTool(cam::OperationType::Drill, editEntry<DrillTool, cam::DrillOperation>());
    cam::registerOperationTool(cam::OperationType::Thread, editEntry<ThreadTool, cam::ThreadOperation>());
    cam::registerOperationTool(cam::OperationType::Contour3D, editEntry<Contour3DTool, cam::Contour3DOperation>());
    cam::registerOperationTool(cam::OperationType::CavityMill,
                               editEntry<CavityMillTool, cam::CavityMillOperation>());
    cam::registerOperationTool(cam::OperationType::Flowline, editEntry<FlowlineTool, cam::FlowlineOperation>());

    // From here each factory stands beside its edit entry. A new operation type needs both: with
    // the factory alone it could be created, but its type would have no edit entry.
    registerToolFactory(Tool_RestMill, [](CanvasWidget* canvas) { return std::make_unique<RestMillTool>(canvas); });
    cam::registerOperationTool(cam::OperationType::RestMill, editEntry<RestMillTool, cam::RestMillOperation>());
    registerToolFactory(Tool_ZLevel, [](CanvasWidget* canvas) { return std::make_unique<ZLevelTool>(canvas); });
    cam::registerOperationTool(cam::OperationType::ZLevelProfile,
                               editEntry<ZLevelTool, cam::ZLevelProfileOperation>());
    registerToolFactory(Tool_ContourArea,
                        [](CanvasWidget* canvas) { return std::make_unique<ContourAreaTool>(canvas); });
    cam::registerOperationTool(cam::OperationType::ContourArea,
                               editEntry<ContourAreaTool, cam::ContourAreaOperation>());
    registerToolFactory(Tool_Flowcut, [](CanvasWidget* canvas) { return std::make_unique<FlowcutTool>(canvas); });
    cam::registerOperationTool(cam::OperationType::Flowcut, editEntry<FlowcutTool, cam::FlowcutOperation>());
}
