#include "cam/tools/contourtool.h"

#include <stdexcept>

#include "cam/generation2d/contourgenerator.h"
#include "cam/generation2d/engravinggenerator.h"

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

ContourTool::ContourTool(CanvasWidget* canvas, std::shared_ptr<cam::ContourOperation> working,
                         std::shared_ptr<cam::ContourOperation> stored)
    : ChainOperationTool(canvas, working, std::move(stored), {}), m_contour(std::move(working))
{
}

bool ContourTool::isEngraving() const
{
    return m_contour->type == cam::OperationType::Engraving ||
           dynamic_cast<const cam::EngravingOperation*>(m_contour.get()) != nullptr;
}

void ContourTool::activated()
{
    if (m_contour->type == cam::OperationType::Engraving && chainingDialog()) {
        chainingDialog()->setWindowTitle(tr("Engraving strokes - Window to add, Ctrl+Window to remove"));
        chainingDialog()->setMode(cam::ChainingMode::Window);
    }
}

void ContourTool::runGenerator(const std::shared_ptr<cam::Tool>& cutter)
{
    if (isEngraving()) {
        auto engraving = std::dynamic_pointer_cast<cam::EngravingOperation>(m_contour);
        if (!engraving)
            throw std::runtime_error("Engraving needs an engraving operation.");
        cam::EngravingGenerator::generate(engraving, cutter);
    } else {
        // The contour generator leaves the flag as it found it; the caller
        // marks the fresh toolpath current.
        cam::ContourGenerator::generate(m_contour, cutter);
    }
}

QString ContourTool::failureTitle() const
{
    return tr("Toolpath generation stopped");
}
