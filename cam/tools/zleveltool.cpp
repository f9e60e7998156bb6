/*
 * Runs a Z-level finishing operation from picking faces to a finished toolpath. Activation settles
 * the target body and restores the faces of an edited operation; each change of selection empties
 * the toolpath and updates the operation. Generation takes the body's shape from the canvas again,
 * checks cutter and heights, then runs in the background while m_generating blocks a second start.
 * A refusal or failure leads back to the parameters through refuse(), and a success hands the
 * operation over and ends the tool.
 */
#include "cam/tools/zleveltool.h"

#include <cmath>

#include <QPointer>

#include "cam/dialogs/camoperationdialog.h"
#include "cam/model/testrelease.h"
#include "cam/model/toollibrary.h"
#include "cam/tools/backgroundgeneration.h"
#include "cam/tools/facepicking.h"
#include "canvas/canvaswidget.h"
#include "ui/prompter.h"

namespace {

// Exact bounds carry no tolerance: a range that only touches the part
// still reaches it.
constexpr double kHeightTolerance = 1e-6;

// A height as typed: at most three decimals, no trailing zeros.
QString heightText(double z)
{
    // For example 12.3456 becomes 12346 thousandths and is shown as 12.346.
    const double rounded = std::round(z * 1000.0) / 1000.0;
    // A tiny negative such as -0.0004 rounds to negative zero, which equals 0.0 and is replaced by
    // it, so no "-0" is shown.
    return QString::number(rounded == 0.0 ? 0.0 : rounded, 'g', 12);
}

} // namespace

ZLevelTool::ZLevelTool(CanvasWidget* canvas) : ZLevelTool(canvas, nullptr) {}

// A null operation means a new one: a fresh object is made and m_editing stays false.
ZLevelTool::ZLevelTool(CanvasWidget* canvas, std::shared_ptr<cam::ZLevelProfileOperation> operation)
    : CAM3DToolBase(canvas, tr("Z-Level Profile (Steep Wall Finishing)")),
      m_operation(operation ? operation : std::make_shared<cam::ZLevelProfileOperation>()),
      m_editing(operation != nullptr)
{
    if (m_editing)
        holdEdit(m_operation);
}

bool ZLevelTool::refusedByGate() const
{
    return cam::unavailableInTestRelease(cam::OperationType::ZLevelProfile);
}

void ZLevelTool::invalidate()
{
    // The three fields change together, so an operation without a toolpath is also dirty and
    // carries no engine version from an earlier run.
    m_operation->toolpath.clear();
    m_operation->isDirty = true;
    m_operation->zLevelEngineVersion = 0;
}

QString ZLevelTool::heightsOutsideTarget() const
{
    const cam::ZLevelProfileOperation& op = *m_operation;
    double low = 0.0;
    double high = 0.0;
    // An inverted or unfinite range is the generator's to refuse.
    if (!(std::isfinite(op.topOfStock) && std::isfinite(op.depth) && op.topOfStock > op.depth)
        || op.targetShape.IsNull() || !cam::exactZRange(op.targetShape, low, high))
        return {};
    const QString top = heightText(op.topOfStock);
    const QString bottom = heightText(op.depth);
    const QString part = heightText(low);
    const QString partTop = heightText(high);
    // With a part from Z 0 to 20, a Bottom of 20 still passes because it touches the top face,
    // while a Bottom of 20.5 is refused. A range that reaches past the part at either end passes
    // as long as some of it meets the part.
    if (op.depth > high + kHeightTolerance)
        return tr("Z-Level: Top %1 / Bottom %2 lies above the part (Z %3 to %4). Set the Top and Bottom tool-tip Z "
                  "within the part.")
            .arg(top, bottom, part, partTop);
    if (op.topOfStock < low - kHeightTolerance)
        return tr("Z-Level: Top %1 / Bottom %2 lies below the part (Z %3 to %4). Set the Top and Bottom tool-tip Z "
                  "within the part.")
            .arg(top, bottom, part, partTop);
    return {};
}

void ZLevelTool::refuse(const QString& title, const QString& text)
{
    invalidate();
    ui::Prompter::warning(canvas, title, text);
    showParametersAgain();
}

void ZLevelTool::showParametersAgain()
{
    // The bar names the cutter now chosen, should the user go back to it.
    updateGuidanceDialogText();
    showOperationDialog();
}

void ZLevelTool::onActivate()
{
    // The gate is asked here, when the parameters open and when generation starts. Only this place
    // tells the user; the other two return silently. Returning here also skips the base's
    // activation.
    if (refusedByGate()) {
        ui::Prompter::information(canvas, tr("Z-Level - Under development"), cam::testReleaseUnavailableMessage());
        return;
    }
    // An edited operation keeps the bodies it machines.
    if (m_editing && !m_operation->targetShape.IsNull())
        setTargetSolid(m_operation->targetShape, m_operation->targetSolidIndex);
    autoDetectSolidAndBounds();
    // Reading the target back gives a new operation the detected body, and does the same for an
    // edited one that came without a shape.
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
    const QString cutter = cutterText(m_operation->toolId, QStringLiteral("Select a tool"));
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
        // With no face left the method returns before applyFaceHeights(), so this path does not
        // change the Top and Bottom already set.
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
    // The background run turns the event loop, so a second click can arrive during it;
    // m_generating stops that click here.
    if (m_generating || refusedByGate())
        return;
    const QString title = tr("Z-Level Profile");
    if (cam::refuseDuringPanelRun(canvas, title))
        return;

    autoDetectSolidAndBounds();
    const std::vector<ImportedSolidBody>& bodies = canvas->getImportedSolids();
    const int index = m_operation->targetSolidIndex;
    // A valid index fetches the shape the canvas holds now, in place of the copy kept since
    // picking. An index outside the list falls back to the tool's own target, and shape and index
    // are then replaced together.
    if (index >= 0 && index < static_cast<int>(bodies.size())) {
        m_operation->targetShape = bodies[static_cast<std::size_t>(index)].shape;
    } else {
        m_operation->targetShape = targetSolid();
        m_operation->targetSolidIndex = targetSolidIndex();
    }

    if (!cam::ToolLibrary::instance().getTool(m_operation->toolId)) {
        refuse(title, tr("Select a flat, ball or bull-nose end mill from the tool library."));
        return;
    }
    const QString outside = heightsOutsideTarget();
    if (!outside.isEmpty()) {
        refuse(title, outside);
        return;
    }

    const cam::BackgroundGeneration generation =
        backgroundGeneration(m_operation, title, tr("Calculating Z-Level cutter paths and checking clearance..."));
    const QPointer<ZLevelTool> self(this);
    // This share keeps the operation alive even if the tool is deleted during the run.
    const std::shared_ptr<cam::ZLevelProfileOperation> operation = m_operation;
    m_generating = true;
    const cam::BackgroundGenerationResult result = cam::runBackgroundGeneration(generation);
    // After the run no member may be touched before this test, not even m_generating, because the
    // tool may be gone.
    if (!self)
        return;
    m_generating = false;

    if (result.cancelled()) {
        // Cancelling only marks the operation dirty and reopens the parameters; unlike a failure
        // it shows no warning.
        operation->isDirty = true;
        showParametersAgain();
        return;
    }
    if (!result.succeeded()) {
        refuse(title, result.message);
        return;
    }
    handOver(operation, m_editing);
    if (operationDialog())
        operationDialog()->hide();
    hideGuidanceDialog();
    // Emitted last, so nothing here uses the tool after a listener has reacted.
    emit toolFinished();
}
