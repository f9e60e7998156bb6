/*
 * Writes the face selection straight into a flowcut operation, together with the depth and heights
 * read from those faces. An edited operation is changed in place and not copied, so the
 * constructor hands it to holdEdit() before anything is written. Activation and selection changes
 * both return early while the operation type is reported as unavailable.
 */
#include "cam/tools/flowcuttool.h"

#include "cam/model/testrelease.h"
#include "canvas/canvaswidget.h"
#include "ui/prompter.h"

FlowcutTool::FlowcutTool(CanvasWidget* canvas) : FlowcutTool(canvas, nullptr) {}

FlowcutTool::FlowcutTool(CanvasWidget* canvas, std::shared_ptr<cam::FlowcutOperation> operation)
    : CAM3DToolBase(canvas, tr("Flowcut / Pencil (Fillet & Valley Cleanup)")),
      m_operation(operation ? operation : std::make_shared<cam::FlowcutOperation>()),
      m_editing(operation != nullptr)
{
    if (m_editing)
        holdEdit(m_operation);
}

void FlowcutTool::mousePressEvent(const geom::Point&, QMouseEvent*) {}

void FlowcutTool::mouseMoveEvent(const geom::Point&, QMouseEvent*) {}

std::vector<int> FlowcutTool::solidSelectionModes() const
{
    return {0};
}

void FlowcutTool::onActivate()
{
    if (cam::unavailableInTestRelease(cam::OperationType::Flowcut)) {
        ui::Prompter::information(canvas, tr("Flowcut - Under development"), cam::testReleaseUnavailableMessage());
        return;
    }
    CAM3DToolBase::onActivate();
}

void FlowcutTool::onFaceSelectionChanged()
{
    // A re-pick (Clear, the re-chain command) must not rewrite an operation
    // that cannot be generated.
    if (cam::unavailableInTestRelease(cam::OperationType::Flowcut))
        return;
    m_operation->selectedFaces = selectedFaces();
    // With nothing selected only the references are cleared; depth and heights keep their last
    // values.
    if (selectedFaces().empty()) {
        m_operation->selectedFaceIndices.clear();
        return;
    }
    calculateDepthAndStockTop(m_operation->depth, m_operation->topOfStock);
    // Both heights are set outright from the new top and replace earlier values, even higher ones:
    // a top of 12 gives 17 and 32.
    m_operation->retractHeight = m_operation->topOfStock + 5.0;
    m_operation->clearanceHeight = m_operation->topOfStock + 20.0;
    m_operation->selectedFaceIndices = selectedFaceReferences(m_operation->targetSolidIndex, false);
}

void FlowcutTool::onGenerateToolpath()
{
    // Held back in this release; nothing to generate.
}

void FlowcutTool::onOpenParameters() {}
