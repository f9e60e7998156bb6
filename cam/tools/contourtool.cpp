/*
 * Supplies ChainOperationTool with a contour or an engraving operation: both public constructors
 * end in the private one, which takes the operation to work on and the stored one, null when the
 * operation is new.
 */
#include "cam/tools/contourtool.h"

namespace {

std::shared_ptr<cam::ContourOperation> newOperation(bool engraving)
{
    if (engraving)
        return std::make_shared<cam::EngravingOperation>();
    return std::make_shared<cam::ContourOperation>();
}

} // namespace

ContourTool::ContourTool(CanvasWidget* canvas, bool engraving) : ContourTool(canvas, newOperation(engraving), nullptr)
{
}

ContourTool::ContourTool(CanvasWidget* canvas, std::shared_ptr<cam::ContourOperation> operation)
    : ContourTool(canvas, editableCopy(operation), operation)
{
}

// The base is initialised before the member, so it must get a copy of the pointer; moving it there
// would leave m_contour null.
ContourTool::ContourTool(CanvasWidget* canvas, std::shared_ptr<cam::ContourOperation> working,
                         std::shared_ptr<cam::ContourOperation> stored)
    : ChainOperationTool(canvas, working, std::move(stored), {}), m_contour(std::move(working))
{
}

void ContourTool::activated()
{
    if (m_contour->type == cam::OperationType::Engraving && chainingDialog()) {
        chainingDialog()->setWindowTitle(tr("Engraving strokes - Window to add, Ctrl+Window to remove"));
        chainingDialog()->setMode(cam::ChainingMode::Window);
    }
}

QString ContourTool::failureTitle() const
{
    return tr("Toolpath generation stopped");
}
