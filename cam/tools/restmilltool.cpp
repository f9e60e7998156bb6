/*
 * Takes a rest milling operation from face picks and a parameter dialog to a background generation
 * that works from the stock left by earlier operations. Its starting values come from the nearest
 * usable cavity mill: a new operation inherits geometry and heights once, while an edited one
 * refreshes only the reference cutter and stock allowances. While a boundary is being picked,
 * mouse presses and moves, Escape and clear requests go to that pick instead of the base's face
 * selection. A run that fails or is cancelled returns to the dialog; a successful one hands the
 * operation over and finishes the tool.
 */
#include "cam/tools/restmilltool.h"

#include <algorithm>
#include <exception>
#include <iterator>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

#include "cam/generation3d/sheetprotection.h"
#include "cam/model/toollibrary.h"
#include "cam/tools/backgroundgeneration.h"
#include "cam/tools/facepicking.h"
#include "cam/tools/machiningboundary.h"
#include "canvas/canvaswidget.h"
#include "ui/prompter.h"

namespace {

const char* const kTitle = "Rest Milling";

} // namespace

RestMillTool::RestMillTool(CanvasWidget* canvas) : RestMillTool(canvas, nullptr) {}

// A given operation is worked on directly, with no copy made here. Null makes a new one and leaves
// m_editing false, which decides what activation inherits and how the result is handed over.
RestMillTool::RestMillTool(CanvasWidget* canvas, std::shared_ptr<cam::RestMillOperation> operation)
    : CAM3DToolBase(canvas, tr("Rest Milling (Secondary Roughing)")),
      m_operation(operation ? operation : std::make_shared<cam::RestMillOperation>()),
      m_editing(operation != nullptr)
{
    if (m_editing)
        holdEdit(m_operation);
}

Quantity_NameOfColor RestMillTool::getPreviewColor() const
{
    // The colour of the canvas's drafting previews.
    return static_cast<Quantity_NameOfColor>(61);
}

bool RestMillTool::handlesEscape() const
{
    return m_pickingBoundary;
}

void RestMillTool::onActivate()
{
    // The stored target is set before the detection below, and the result is written back
    // afterwards, so tool and operation name the same solid.
    if (m_editing && !m_operation->targetShape.IsNull())
        setTargetSolid(m_operation->targetShape, m_operation->targetSolidIndex);
    autoDetectSolidAndBounds();
    m_operation->targetShape = targetSolid();
    m_operation->targetSolidIndex = targetSolidIndex();

    // Once: activated again after a pick set it aside, it keeps its picks.
    if (!m_editing && !m_prepared) {
        m_prepared = true;
        double bottom = 0.0;
        double top = 0.0;
        const cam::WorkpieceManager& workpiece = canvas->getWorkpiece();
        // Without a part or a usable Z range both heights become 0, even if the failed call had
        // written one of them. A cavity mill found below overwrites these values.
        if (!workpiece.hasPart() || !cam::exactZRange(workpiece.getPartShape(), bottom, top))
            bottom = top = 0.0;
        m_operation->topOfStock = top;
        m_operation->depth = bottom;
        // Inheriting must come before the cutter choice, which looks for an end mill smaller than
        // the reference diameter set here.
        inheritFromLatestCavityMill();
        chooseCutter();
    }
    // The roughing may have been changed since: the bar and the parameters
    // show it as it is now.
    if (m_editing)
        if (const std::shared_ptr<cam::CavityMillOperation> cavity = latestCavityMill())
            takeReference(*cavity);
    // Done after the inheritance, which may just have filled the operation's faces from the cavity
    // mill.
    restoreSelectedFaces(m_operation->selectedFaces, m_operation->selectedFaceIndices);

    CAM3DToolBase::onActivate();
    if (guidanceDialog())
        guidanceDialog()->setToolTip(tr("Selected Sheet Surface caps protect material below them. Rest Mill "
                                        "inherits selected caps from the preceding Cavity Mill."));
}

// Without a usable cavity mill nothing changes, and the part's heights and detected solid stay in
// force.
void RestMillTool::inheritFromLatestCavityMill()
{
    if (const std::shared_ptr<cam::CavityMillOperation> cavity = latestCavityMill()) {
        cam::RestMillOperation& op = *m_operation;
        takeReference(*cavity);
        // A cavity mill without a target leaves the detected solid in place.
        if (!cavity->targetShape.IsNull()) {
            setTargetSolid(cavity->targetShape, cavity->targetSolidIndex);
            op.targetShape = cavity->targetShape;
            op.targetSolidIndex = cavity->targetSolidIndex;
        }
        op.topOfStock = cavity->topOfStock;
        // The cavity mill's depth is an offset from its top, while here depth is a Z level like
        // the part's bottom in onActivate(). A top of 20 and a depth of -15 give 5.
        op.depth = cavity->topOfStock + cavity->depth;
        op.selectedFaces = cavity->selectedFaces;
        op.selectedFaceIndices = cavity->selectedFaceIndices;
        op.protectionSheetFaces = cavity->protectionSheetFaces;
        op.protectionSheetIndices = cavity->protectionSheetIndices;
        op.chains = cavity->chains;
        op.geometry = cavity->geometry;
        op.useMachiningWindow = cavity->useMachiningWindow;
        op.windowXMin = cavity->windowXMin;
        op.windowXMax = cavity->windowXMax;
        op.windowYMin = cavity->windowYMin;
        op.windowYMax = cavity->windowYMax;
        op.useMachiningBoundary = cavity->useMachiningBoundary;
        op.machiningBoundary = cavity->machiningBoundary;
        setSelectedFaces(op.selectedFaces);
    }
}

// Copies only what describes the earlier cut, so an edited operation keeps its own heights, faces
// and boundary. The argument must come from latestCavityMill(), because the cutter is used without
// a null test.
void RestMillTool::takeReference(const cam::CavityMillOperation& cavity)
{
    cam::RestMillOperation& op = *m_operation;
    // latestCavityMill() found the cutter.
    const std::shared_ptr<cam::Tool> cutter = cam::ToolLibrary::instance().getTool(cavity.toolId);
    op.referenceToolDiameter = cutter->diameter;
    op.referenceStockToLeaveWalls = cavity.stockToLeaveWalls;
    op.referenceStockToLeaveFloors = cavity.stockToLeaveFloors;
}

std::shared_ptr<cam::CavityMillOperation> RestMillTool::latestCavityMill() const
{
    const std::vector<std::shared_ptr<cam::Operation>>& operations = canvas->getCamOperations();
    // An operation in the list rests on those before it; a new one on all.
    auto end = std::find(operations.rbegin(), operations.rend(), m_operation);
    // Searches backwards. In a list of cavity A, cavity B, this operation and cavity C, the search
    // starts at B; for a new operation, which is not in the list, it starts at C.
    for (auto it = end == operations.rend() ? operations.rbegin() : std::next(end); it != operations.rend(); ++it) {
        if (!*it || (*it)->type != cam::OperationType::CavityMill || (*it)->toolId.isEmpty())
            continue;
        const auto cavity = std::dynamic_pointer_cast<cam::CavityMillOperation>(*it);
        const std::shared_ptr<cam::Tool> cutter = cam::ToolLibrary::instance().getTool((*it)->toolId);
        // A cavity mill whose cutter is gone from the library or not above 0.1 in diameter is
        // passed over, and an older one may be returned instead.
        if (cavity && cutter && cutter->diameter > 0.1)
            return cavity;
    }
    return nullptr;
}

// Keeps a cutter that is already set. Otherwise the first match wins, not the closest size: with a
// reference of 10, document end mills from 2 up to but not including 10 qualify, then library ones
// from 4. If none fits, the id stays empty and the choice is left to the user.
void RestMillTool::chooseCutter()
{
    if (!m_operation->toolId.isEmpty())
        return;
    const double reference = m_operation->referenceToolDiameter;
    const auto smallerEndMill = [reference](const std::shared_ptr<cam::Tool>& tool, double smallest) {
        return tool && tool->type == cam::ToolType::EndMill && tool->diameter < reference &&
               tool->diameter >= smallest;
    };
    for (const std::shared_ptr<cam::Tool>& tool : canvas->getDocument()->getDocumentTools()) {
        if (smallerEndMill(tool, 2.0)) {
            m_operation->toolId = tool->id;
            return;
        }
    }
    // No stand-in beyond these: the library's first tool may be a drill.
    for (const std::shared_ptr<cam::Tool>& tool : cam::ToolLibrary::instance().getTools()) {
        if (smallerEndMill(tool, 4.0)) {
            m_operation->toolId = tool->id;
            return;
        }
    }
}

void RestMillTool::onDeactivate()
{
    // A pick left on would send the clicks of the next activation to the boundary instead of the
    // faces.
    m_pickingBoundary = false;
    canvas->clearDraftingPreview();
    CAM3DToolBase::onDeactivate();
}

void RestMillTool::updateGuidanceDialogText()
{
    const QString reference = QString::number(m_operation->referenceToolDiameter, 'f', 1);
    if (selectedFaces().empty()) {
        setGuidanceText(
            QStringLiteral("<b>Rest Milling</b>: Click Pocket Floor Face(s) or 'Full Solid' (Ref: Ø%1mm)").arg(reference));
        return;
    }
    // Names, not ids: the roughing it rests on and the cutter it takes.
    const std::shared_ptr<cam::CavityMillOperation> cavity = latestCavityMill();
    const QString cutter = cutterText(m_operation->toolId, QStringLiteral("Default"));
    // The last three strings go in through one arg() call, so a percent sign followed by a digit
    // in an operation or cutter name is not taken for a placeholder.
    setGuidanceText(QStringLiteral("<b>Rest Milling</b> | Selected: <b style='color:#38bdf8;'>%1 Face(s)</b> "
                                   "(Ref: %2Ø%3mm → %4)")
                        .arg(selectedFaces().size())
                        .arg(cavity ? cavity->name + QLatin1Char(' ') : QString(), reference, cutter));
}

// Brings the operation in line with the base's current face selection. Heights, face references
// and chains are all derived from the faces, so they are renewed together.
void RestMillTool::onFaceSelectionChanged()
{
    cam::RestMillOperation& op = *m_operation;
    op.selectedFaces = selectedFaces();
    if (!selectedFaces().empty()) {
        applyFaceHeights(op);
        op.selectedFaceIndices = selectedFaceReferences(op.targetSolidIndex, true);
        extractChainsFromSelectedFaces(op.chains, op.geometry);
    } else {
        // With no faces left, the references and chains taken from them must go too. The heights
        // keep their last values.
        op.selectedFaceIndices.clear();
        op.chains.clear();
        op.geometry.clear();
    }
    cam::captureRoughingSheets(op, canvas->getImportedSolids());
    // The old toolpath stays for display but no longer matches the faces.
    op.isDirty = true;
}

void RestMillTool::onOpenParameters()
{
    // The signal is connected only when the dialog is made, so opening the parameters again does
    // not add a second connection.
    if (!operationDialog()) {
        cam::CamOperationDialog* dialog = ensureOperationDialog(m_operation);
        connect(dialog, &cam::CamOperationDialog::pickMachiningBoundaryRequested, this,
                &RestMillTool::onPickMachiningBoundaryRequested);
    }
    openOperationDialog();
}

void RestMillTool::onPickMachiningBoundaryRequested()
{
    m_pickingBoundary = true;
    // A boundary chosen earlier is shown at once, so the user sees what a new pick would replace.
    if (m_operation->machiningBoundary.isClosed)
        canvas->setDraftingPreview(cam::machiningBoundaryPreview(m_operation->machiningBoundary));
    setGuidanceText(tr("Click a closed 2D drawing chain for the Rest Mill boundary. Esc cancels."));
    showGuidanceDialog();
    focusCanvas(Qt::CrossCursor);
}

void RestMillTool::mouseMoveEvent(const geom::Point& point, QMouseEvent* event)
{
    if (!m_pickingBoundary) {
        CAM3DToolBase::mouseMoveEvent(point, event);
        return;
    }
    if (!event)
        return;
    geom::GeometryChain chain;
    QString message;
    // Hovering only previews: the chain is local and the operation stays untouched until a click.
    // The failure reason in message is dropped in favour of the standing prompt, since a miss is
    // normal while the mouse moves.
    if (cam::pickMachiningBoundary(canvas, event->position().toPoint(), chain, message)) {
        canvas->setDraftingPreview(cam::machiningBoundaryPreview(chain));
        canvas->setCursor(Qt::PointingHandCursor);
        setGuidanceText((chain.elements.size() == 1 ? tr("Closed 2D chain highlighted (%1 entity). Click to select it.")
                                                    : tr("Closed 2D chain highlighted (%1 entities). Click to select it."))
                            .arg(chain.elements.size()));
    } else {
        canvas->clearDraftingPreview();
        canvas->setCursor(Qt::CrossCursor);
        setGuidanceText(tr("Click a closed 2D drawing chain for the Rest Mill boundary. Esc cancels."));
    }
}

void RestMillTool::mousePressEvent(const geom::Point& point, QMouseEvent* event)
{
    if (!m_pickingBoundary) {
        CAM3DToolBase::mousePressEvent(point, event);
        return;
    }
    if (!event || event->button() != Qt::LeftButton)
        return;
    geom::GeometryChain chain;
    // A failed pick leaves the mode on and the previous boundary in place, so the user can simply
    // click again.
    if (!pickBoundaryChain(event, tr("Machining Boundary"), chain))
        return;
    m_operation->machiningBoundary = std::move(chain);
    canvas->setDraftingPreview(cam::machiningBoundaryPreview(m_operation->machiningBoundary));
    // Boundary and window exclude each other here, so picking one switches the other off.
    m_operation->useMachiningBoundary = true;
    m_operation->useMachiningWindow = false;
    m_operation->isDirty = true;
    m_pickingBoundary = false;
    hideGuidanceDialog();
    if (operationDialog()) {
        // Refreshed before it is shown, so the dialog appears with the new boundary.
        operationDialog()->refreshMachiningBoundarySelection();
        showOperationDialog();
    }
    canvas->triggerUpdate();
}

void RestMillTool::keyPressEvent(QKeyEvent* event)
{
    // Escape ends the pick without touching the boundary: one picked earlier stays, and one
    // cleared during this pick stays cleared.
    if (m_pickingBoundary && event && event->key() == Qt::Key_Escape) {
        m_pickingBoundary = false;
        returnToOperationDialog();
        return;
    }
    CAM3DToolBase::keyPressEvent(event);
}

// During a boundary pick, clearing removes the boundary and leaves the faces alone. The pick mode
// stays on for another click, and a machining window switched off by an earlier pick is not
// switched on again.
void RestMillTool::clearFaceSelection()
{
    if (!m_pickingBoundary) {
        CAM3DToolBase::clearFaceSelection();
        return;
    }
    m_operation->machiningBoundary = geom::GeometryChain();
    m_operation->useMachiningBoundary = false;
    m_operation->isDirty = true;
    canvas->clearDraftingPreview();
    if (operationDialog())
        operationDialog()->refreshMachiningBoundarySelection();
    setGuidanceText(tr("Boundary cleared. Click a closed 2D drawing chain for the Rest Mill boundary."));
    canvas->triggerUpdate();
}

// The common ending of runs that hand nothing over. The dialog is reloaded from the operation
// before it is shown, because the run may have changed the operation; without a dialog the
// guidance comes back instead.
void RestMillTool::showRunFinished()
{
    updateGuidanceDialogText();
    if (operationDialog()) {
        operationDialog()->updateFromOperation();
        operationDialog()->show();
        operationDialog()->raise();
    } else {
        showGuidanceDialog();
    }
}

// Checks, prepares and runs the generation, then sorts its outcome into cancelled, failed or
// succeeded. Only success reaches handOver() and toolFinished(); the other outcomes keep the tool
// active for another try.
void RestMillTool::onGenerateToolpath()
{
    // A second request can arrive while a run is going on and is ignored.
    if (m_generating)
        return;
    const QString title = QString::fromLatin1(kTitle);
    // The run would read the operations a panel run is committing into.
    if (cam::refuseDuringPanelRun(canvas, title))
        return;

    canvas->validateCamOperationsGeometry();
    cam::RestMillOperation& op = *m_operation;
    try {
        // If the protecting sheets cannot be matched to the imported solids, the run stops here
        // rather than cut without them.
        cam::rebindRoughingSheets(op, canvas->getImportedSolids());
    } catch (const std::exception& e) {
        op.toolpath.clear();
        op.isDirty = true;
        ui::Prompter::warning(canvas, tr("Sheet Surface Protection"), QString::fromUtf8(e.what()));
        showRunFinished();
        return;
    }
    // Cleared before the cutter check, so that exit too leaves no moves computed from older
    // settings.
    op.toolpath.clear();
    op.isDirty = true;
    op.errorMessage.clear();
    // Detected again because the solids may have changed since the tool was activated.
    autoDetectSolidAndBounds();
    op.targetShape = targetSolid();
    op.targetSolidIndex = targetSolidIndex();

    if (!cam::ToolLibrary::instance().getTool(op.toolId)) {
        ui::Prompter::warning(canvas, title, QStringLiteral("Select a valid flat end mill from the tool library."));
        showRunFinished();
        return;
    }

    const cam::WorkpieceManager& workpiece = canvas->getWorkpiece();
    cam::BackgroundGeneration generation = backgroundGeneration(m_operation, tr("Rest Mill - Generating Toolpath"),
                                                                tr("Rebuilding stock from preceding operations..."));
    generation.stock = workpiece.getStock();
    // Upstream toolpaths are cloned here, on the GUI thread: a snapshot the
    // run replays while the live list may change.
    const std::vector<std::shared_ptr<cam::Operation>> history = canvas->getCamOperations();
    const cam::Stock stock = workpiece.getStock();
    const TopoDS_Shape blank = workpiece.getBlankShape();
    // Captures locals by reference, which holds only because the run below returns its result
    // before this method ends. It must not be kept for later use.
    generation.prepare = [&history, &stock, &blank](cam::ToolpathWorker& worker) {
        worker.setOperationHistory(history);
        worker.setCavityWorkpiece(stock, blank);
    };
    generation.commit = cam::BackgroundGeneration::Commit::UnlessCancelled;
    generation.minimumWidth = 420;
    const QString cutting = tr("Calculating residual-stock toolpath and checking clearance...");
    generation.labelText = [cutting](int phase, const QString&, long long) {
        return phase >= 1 ? cutting : QString();
    };

    // The tool can be destroyed during the run. Until self has been tested no member may be
    // touched, and the local pointer keeps the operation alive whatever happens to the tool.
    const QPointer<RestMillTool> self(this);
    const std::shared_ptr<cam::RestMillOperation> operation = m_operation;
    m_generating = true;
    const cam::BackgroundGenerationResult result = cam::runBackgroundGeneration(generation);
    if (!self)
        return;
    m_generating = false;

    // A cancel is the user's own choice, so no warning appears. The operation stays dirty because
    // its old moves were cleared before the run.
    if (result.cancelled()) {
        operation->isDirty = true;
        showRunFinished();
        return;
    }
    // The commit setting holds results back only on a cancel, so moves from a failed run are
    // cleared here. The operation's own error text is preferred, and the run's message fills in
    // when there is none.
    if (!result.succeeded()) {
        operation->toolpath.clear();
        operation->isDirty = true;
        if (operation->errorMessage.empty())
            operation->errorMessage = result.message.toStdString();
        ui::Prompter::warning(canvas, title, QString::fromStdString(operation->errorMessage));
        // Back to the values entered and the picks, to change them and
        // generate again.
        showRunFinished();
        return;
    }
    // No moves is still a success: the user is told, and the operation is handed over like any
    // other.
    if (operation->toolpath.empty())
        ui::Prompter::information(canvas, title,
                                  QStringLiteral("No residual stock at the requested cut levels and selected area. "
                                                 "No cutting moves were generated."));
    handOver(operation, m_editing);
    emit toolFinished();
}
