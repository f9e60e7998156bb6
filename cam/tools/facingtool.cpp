/*
 * Sets up the chain tool base for facing, with its own picking options and either a new operation
 * or an editable copy of a stored one.
 */
#include "cam/tools/facingtool.h"

#include "canvas/canvaswidget.h"

namespace {

cam::ChainPickingOptions facingOptions()
{
    cam::ChainPickingOptions options;
    options.sampledSplineEquality = false;
    // A drag shows the rubber band only; a first Partial pick confirmed
    // alone still bounds a facing area.
    options.windowSelectsStrokes = false;
    options.confirmClosesPending = true;
    return options;
}

} // namespace

FacingTool::FacingTool(CanvasWidget* canvas)
    : FacingTool(canvas, std::make_shared<cam::FacingOperation>(), nullptr)
{
}

FacingTool::FacingTool(CanvasWidget* canvas, std::shared_ptr<cam::FacingOperation> operation)
    : FacingTool(canvas, editableCopy(operation), operation)
{
}

// The base and m_facing share one working operation. The base is built first, so the pointer is
// copied there and may be moved only into the member.
FacingTool::FacingTool(CanvasWidget* canvas, std::shared_ptr<cam::FacingOperation> working,
                       std::shared_ptr<cam::FacingOperation> stored)
    : ChainOperationTool(canvas, working, std::move(stored), facingOptions()), m_facing(std::move(working))
{
}

QString FacingTool::failureTitle() const
{
    return tr("Facing generation stopped");
}
