#include "cam/tools/zleveltool.h"

#include <QPointer>

#include "cam/dialogs/camoperationdialog.h"
#include "cam/model/testrelease.h"
#include "cam/model/toollibrary.h"
#include "cam/tools/backgroundgeneration.h"
#include "canvas/canvaswidget.h"
#include "ui/prompter.h"

ZLevelTool::ZLevelTool(CanvasWidget* canvas) : ZLevelTool(canvas, nullptr) {}

ZLevelTool::ZLevelTool(CanvasWidget* canvas, std::shared_ptr<cam::ZLevelProfileOperation> operation)
    : CAM3DToolBase(canvas, tr("Z-Level Profile (Steep Wall Finishing)")),
      m_operation(operation ? operation : std::make_shared<cam::ZLevelProfileOperation>()),
      m_editing(operation != nullptr)
{
}

bool ZLevelTool::refusedByGate() const
{
    return cam::unavailableInTestRelease(cam::OperationType::ZLevelProfile);
}

void ZLevelTool::invalidate()
{
    m_operation->toolpath.clear();
    m_operation->isDirty = true;
    m_operation->zLevelEngineVersion = 0;
}

void ZLevelTool::onActivate()
{
    if (refusedByGate()) {
        ui::Prompter::information(canvas, tr("Z-Level - Under development"), cam::testReleaseUnavailableMessage());
        return;
    }
    // An edited operation keeps the bodies it machines.
    if (m_editing && !m_operation->targetShape.IsNull())
        setTargetSolid(m_operation->targetShape, m_operation->targetSolidIndex);
    autoDetectSolidAndBounds();
    m_operation->targetShape = targetSolid();
    m_operation->targetSolidIndex = targetSolidIndex();
    if (m_editing)
        restoreSelectedFaces(m_operation->selectedFaces, m_operation->selectedFaceIndices);
    CAM3DToolBase::onActivate();
}

void ZLevelTool::updateGuidanceDialogText()
{
    if (selectedFaces().empty()) {
        setGuidanceText(
            QStringLiteral("<b>Z-Level Profile</b>: Click Steep Wall Face(s) or 'Full Solid' (30°-90° default range)"));
        return;
    }
    const QString cutter = m_operation->toolId.isEmpty() ? QStringLiteral("Select a tool") : m_operation->toolId;
    setGuidanceText(
        QStringLiteral("<b>Z-Level Profile</b> | Steep Walls: <b style='color:#38bdf8;'>%1 Face(s)</b> (Cutter: %2)")
            .arg(selectedFaces().size())
            .arg(cutter));
}

void ZLevelTool::onFaceSelectionChanged()
{
    // A changed selection makes the old toolpath wrong at once.
    invalidate();
    m_operation->selectedFaces = selectedFaces();
    if (selectedFaces().empty()) {
        m_operation->selectedFaceIndices.clear();
        // No face is the tool's target, not the body of the last pick.
        m_operation->targetShape = targetSolid();
        m_operation->targetSolidIndex = targetSolidIndex();
        return;
    }
    applyFaceHeights(*m_operation);
    m_operation->selectedFaceIndices = selectedFaceReferences(m_operation->targetSolidIndex, false);
}

void ZLevelTool::onOpenParameters()
{
    if (refusedByGate())
        return;
    ensureOperationDialog(m_operation);
    openOperationDialog();
}

void ZLevelTool::onGenerateToolpath()
{
    if (m_generating || refusedByGate())
        return;
    const QString title = tr("Z-Level Profile");
    if (cam::refuseDuringPanelRun(canvas, title))
        return;

    autoDetectSolidAndBounds();
    const std::vector<ImportedSolidBody>& bodies = canvas->getImportedSolids();
    const int index = m_operation->targetSolidIndex;
    if (index >= 0 && index < static_cast<int>(bodies.size())) {
        m_operation->targetShape = bodies[static_cast<std::size_t>(index)].shape;
    } else {
        m_operation->targetShape = targetSolid();
        m_operation->targetSolidIndex = targetSolidIndex();
    }

    if (!cam::ToolLibrary::instance().getTool(m_operation->toolId)) {
        invalidate();
        ui::Prompter::warning(canvas, title, tr("Select a flat, ball or bull-nose end mill from the tool library."));
        showOperationDialog();
        return;
    }

    const cam::BackgroundGeneration generation =
        backgroundGeneration(m_operation, title, tr("Calculating Z-Level cutter paths and checking clearance..."));
    const QPointer<ZLevelTool> self(this);
    const std::shared_ptr<cam::ZLevelProfileOperation> operation = m_operation;
    m_generating = true;
    const cam::BackgroundGenerationResult result = cam::runBackgroundGeneration(generation);
    if (!self)
        return;
    m_generating = false;

    if (result.cancelled()) {
        operation->isDirty = true;
        showOperationDialog();
        return;
    }
    if (!result.succeeded()) {
        invalidate();
        ui::Prompter::warning(canvas, title, result.message);
        // Back to the values entered, to change them and generate again.
        showOperationDialog();
        return;
    }
    handOver(operation, m_editing);
    if (operationDialog())
        operationDialog()->hide();
    hideGuidanceDialog();
    emit toolFinished();
}
