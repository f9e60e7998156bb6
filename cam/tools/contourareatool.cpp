/*
 * Runs face picking, parameter entry and generation for a steep and shallow finishing operation on
 * a target solid. The face selection kept by the base class is the working set, and
 * onFaceSelectionChanged carries it into the operation along with the face references. While the
 * boundary flag is set, clicks pick a machining boundary instead of faces. Generation first
 * rebinds the operation to the imported solids, then runs a worker and hands the operation over.
 * Because events are handled during that run, the code guards against a second start and against
 * the tool being deleted meanwhile.
 */
#include "cam/tools/contourareatool.h"

#include <exception>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include "cam/generation3d/contourareabinding.h"
#include "cam/model/testrelease.h"
#include "cam/model/toollibrary.h"
#include "cam/tools/backgroundgeneration.h"
#include "cam/tools/facepicking.h"
#include "canvas/canvaswidget.h"
#include "ui/prompter.h"

namespace {

// The list follows the explorer's order; a null shape gives an empty list.
std::vector<TopoDS_Face> facesOfShape(const TopoDS_Shape& shape)
{
    std::vector<TopoDS_Face> faces;
    if (shape.IsNull())
        return faces;
    for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next())
        faces.push_back(TopoDS::Face(it.Current()));
    return faces;
}

std::shared_ptr<cam::ContourAreaOperation> newOperation()
{
    auto operation = std::make_shared<cam::ContourAreaOperation>();
    // Nothing picked yet means no surface, not the whole target.
    operation->areaSelectionCleared = true;
    return operation;
}

} // namespace

ContourAreaTool::ContourAreaTool(CanvasWidget* canvas) : ContourAreaTool(canvas, nullptr) {}

// The argument, not m_operation, decides whether this is an edit, because m_operation is filled in
// both cases. An edit works on the very object passed in.
ContourAreaTool::ContourAreaTool(CanvasWidget* canvas, std::shared_ptr<cam::ContourAreaOperation> operation)
    : CAM3DToolBase(canvas, tr("Contour Area (Steep / Shallow Finishing)")),
      m_operation(operation ? operation : newOperation()), m_editing(operation != nullptr)
{
    if (m_editing)
        holdEdit(m_operation);
}

// Asked again before the parameters open and before generation, because a refused activation
// merely returns and leaves the tool object in place.
bool ContourAreaTool::refusedByGate() const
{
    return cam::unavailableInTestRelease(cam::OperationType::ContourArea);
}

// Escape is claimed just while a boundary is being picked, where it ends that pick; otherwise
// keyPressEvent leaves it to the base class.
bool ContourAreaTool::handlesEscape() const
{
    return m_pickingBoundary;
}

void ContourAreaTool::onActivate()
{
    if (refusedByGate()) {
        ui::Prompter::information(canvas, tr("Contour Area - Under development"), cam::testReleaseUnavailableMessage());
        return;
    }
    // An edit puts its stored target in place before detection runs. Whatever target stands
    // afterwards is written back to the operation, and the stored faces are restored last, against
    // that target.
    if (m_editing)
        setTargetSolid(m_operation->targetShape, m_operation->targetSolidIndex);
    autoDetectSolidAndBounds();
    m_operation->targetShape = targetSolid();
    m_operation->targetSolidIndex = targetSolidIndex();
    if (m_editing)
        restoreSelectedFaces(m_operation->selectedFaces, m_operation->selectedFaceIndices);
    CAM3DToolBase::onActivate();
    if (m_editing)
        onOpenParameters();
}

void ContourAreaTool::onDeactivate()
{
    m_pickingBoundary = false;
    canvas->clearDraftingPreview();
    CAM3DToolBase::onDeactivate();
}

void ContourAreaTool::updateGuidanceDialogText()
{
    if (selectedFaces().empty()) {
        setGuidanceText(QStringLiteral("<b>Contour Area</b>: Select machining surfaces or Full Solid; choose Shallow, "
                                       "Steep or Combined in parameters."));
        return;
    }
    const QString cutter = m_operation->toolId.isEmpty() ? QStringLiteral("Not selected") : m_operation->toolId;
    setGuidanceText(
        QStringLiteral("<b>Contour Area</b> | Selected: <b style='color:#38bdf8;'>%1 Surface(s)</b> (Cutter: %2)")
            .arg(selectedFaces().size())
            .arg(cutter));
}

void ContourAreaTool::selectFullSolid()
{
    clearFaceSelection();
    // The null shape and index -1 drop the earlier target, so detection starts without it.
    setTargetSolid(TopoDS_Shape(), -1);
    autoDetectSolidAndBounds();
    // Every face of the target as an explicit surface row.
    setSelectedFaces(facesOfShape(targetSolid()));
    onFaceSelectionChanged();
    highlightSelectedFaces();
    updateGuidanceDialogText();
}

void ContourAreaTool::onFaceSelectionChanged()
{
    cam::ContourAreaOperation& op = *m_operation;
    op.selectedFaces = selectedFaces();
    // An empty face list alone is ambiguous: with this flag set it means no surface, with it clear
    // displayGeometry takes it as the whole target.
    op.areaSelectionCleared = selectedFaces().empty();
    cam::invalidateContourArea(op);
    if (selectedFaces().empty()) {
        op.selectedFaceIndices.clear();
    } else {
        applyFaceHeights(op);
        // The references must stay one for each selected face, because generate() compares the two
        // counts and refuses to run when they differ.
        op.selectedFaceIndices = selectedFaceReferences(op.targetSolidIndex, false);
    }
    if (operationDialog())
        operationDialog()->refreshChainsTable();
    canvas->updateToolpathAIS();
}

void ContourAreaTool::onOpenParameters()
{
    if (refusedByGate())
        return;
    // The signals are connected only when the dialog is created; doing it on each opening would
    // run every handler several times.
    if (!operationDialog()) {
        cam::CamOperationDialog* dialog = ensureOperationDialog(m_operation);
        connect(dialog, &cam::CamOperationDialog::addChainRequested, this, &ContourAreaTool::onAddChain);
        connect(dialog, &cam::CamOperationDialog::displayGeometryRequested, this, &ContourAreaTool::displayGeometry);
        // Here the data flows the other way: the dialog has changed the operation's faces, and the
        // tool's selection is brought into line with them.
        connect(dialog, &cam::CamOperationDialog::chainModified, this, [this] {
            setSelectedFaces(m_operation->selectedFaces);
            updateGuidanceDialogText();
            displayGeometry();
            canvas->updateToolpathAIS();
        });
        connect(dialog, &cam::CamOperationDialog::pickMachiningBoundaryRequested, this, [this] {
            m_pickingBoundary = true;
            setGuidanceText(tr("Click a closed 2D boundary chain. Esc cancels."));
            showGuidanceDialog();
            focusCanvas(Qt::CrossCursor);
        });
    }
    openOperationDialog();
}

void ContourAreaTool::onAddChain()
{
    if (operationDialog())
        operationDialog()->hide();
    // Mode 4 of AIS_Shape makes faces selectable.
    cam::setBodySelectionMode(canvas, 4, false);
    if (guidanceDialog()) {
        updateGuidanceDialogText();
        showGuidanceDialog();
    }
    highlightSelectedFaces();
    focusCanvas(Qt::CrossCursor);
}

void ContourAreaTool::displayGeometry()
{
    // Borrows the selection for highlighting and puts it back. With five faces and row 2 chosen,
    // the third face alone is highlighted, then all five are selected again. Without a valid row,
    // an empty selection that was not cleared shows every face of the target. Leaving out the
    // restore would shrink the user's picks to what was displayed.
    const std::vector<TopoDS_Face> kept = selectedFaces();
    const int row = operationDialog() ? operationDialog()->getSelectedChainIndex() : -1;
    if (row >= 0 && row < static_cast<int>(m_operation->selectedFaces.size()))
        setSelectedFaces({m_operation->selectedFaces[static_cast<std::size_t>(row)]});
    else if (!m_operation->areaSelectionCleared && kept.empty())
        setSelectedFaces(facesOfShape(m_operation->targetShape));
    highlightSelectedFaces();
    setSelectedFaces(kept);
    canvas->triggerUpdate();
}

void ContourAreaTool::mousePressEvent(const geom::Point& point, QMouseEvent* event)
{
    if (!m_pickingBoundary) {
        CAM3DToolBase::mousePressEvent(point, event);
        return;
    }
    if (!event || event->button() != Qt::LeftButton)
        return;
    geom::GeometryChain chain;
    // A failed pick keeps the boundary flag set, so the next click tries again; the boundary held
    // so far is not touched.
    if (!pickBoundaryChain(event, tr("Machining boundary"), chain))
        return;
    m_operation->machiningBoundary = std::move(chain);
    m_operation->useMachiningBoundary = true;
    m_operation->isDirty = true;
    m_pickingBoundary = false;
    if (operationDialog())
        operationDialog()->refreshMachiningBoundarySelection();
    returnToOperationDialog();
}

void ContourAreaTool::keyPressEvent(QKeyEvent* event)
{
    if (!event)
        return;
    // Cancelling leaves any boundary chosen earlier, and its use flag, unchanged.
    if (m_pickingBoundary && event->key() == Qt::Key_Escape) {
        m_pickingBoundary = false;
        returnToOperationDialog();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        onOpenParameters();
        return;
    }
    CAM3DToolBase::keyPressEvent(event);
}

void ContourAreaTool::onGenerateToolpath()
{
    // A second Generate arriving through the progress dialog's event loop
    // must not disturb the running one.
    if (m_generating)
        return;
    // generate() handles events and ends by emitting toolFinished, and either may delete this
    // tool. The flag is therefore reset only through a pointer that turns null on deletion.
    const QPointer<ContourAreaTool> self(this);
    m_generating = true;
    generate();
    if (self)
        m_generating = false;
}

void ContourAreaTool::generate()
{
    if (refusedByGate())
        return;
    if (!operationDialog()) {
        onOpenParameters();
        return;
    }
    const QString title = tr("Contour Area");
    if (cam::refuseDuringPanelRun(canvas, title))
        return;
    // After the warning the parameters come back as entered, the picks
    // still lit, to change them and generate again.
    const auto fail = [this, &title](const QString& text) {
        ui::Prompter::warning(canvas, title, text);
        updateGuidanceDialogText();
        showOperationDialog();
    };
    cam::ContourAreaOperation& op = *m_operation;
    // Five faces with four references stop here, before any rebinding. An empty selection has no
    // references to compare and goes on.
    if (!selectedFaces().empty() && selectedFaces().size() != op.selectedFaceIndices.size()) {
        fail(tr("Selected faces no longer match the imported models; reselect geometry."));
        return;
    }
    try {
        cam::rebindContourAreaGeometry(op, canvas->getImportedSolids());
    } catch (const std::exception& e) {
        fail(QString::fromUtf8(e.what()));
        return;
    } catch (const Standard_Failure& e) {
        // Kernel failures have their own handler beside the standard exceptions, so both reach the
        // user as a warning with the parameters shown again.
        fail(QString::fromUtf8(e.GetMessageString()));
        return;
    }
    if (!cam::ToolLibrary::instance().getTool(op.toolId)) {
        fail(tr("Select a standard ball end mill from the tool library."));
        return;
    }

    cam::BackgroundGeneration generation = backgroundGeneration(m_operation, tr("Contour Area - Generating Toolpath"),
                                                                tr("Preparing Contour Area geometry..."));
    // As the Toolpaths panel generates it: its entries come down over what
    // the operations before it leave of the stock.
    const std::vector<std::shared_ptr<cam::Operation>> history = canvas->getCamOperations();
    const cam::WorkpieceManager& workpiece = canvas->getWorkpiece();
    const TopoDS_Shape blank = workpiece.getBlankShape();
    // The captures are references to locals of this function and to the canvas's workpiece. That
    // holds because the run returns its result within this frame; a run that outlived the call
    // would need copies.
    generation.prepare = [&history, &workpiece, &blank](cam::ToolpathWorker& worker) {
        worker.setOperationHistory(history);
        worker.setCavityWorkpiece(workpiece.getStock(), blank);
    };
    generation.labelText = [](int, const QString& status, long long elapsed) {
        // Integer division turns milliseconds into whole seconds: 12900 shows as 12.
        return tr("%1\nElapsed: %2 s").arg(status).arg(elapsed / 1000);
    };
    const QPointer<ContourAreaTool> self(this);
    // A share of its own keeps the operation alive should the tool be deleted during the run;
    // after that, no member may be touched until self has been checked.
    const std::shared_ptr<cam::ContourAreaOperation> operation = m_operation;
    const cam::BackgroundGenerationResult result = cam::runBackgroundGeneration(generation);
    if (!self)
        return;
    // Cancelling is no failure: the operation is marked dirty and the parameters return without a
    // warning.
    if (result.cancelled()) {
        operation->isDirty = true;
        showOperationDialog();
        return;
    }
    if (!result.succeeded()) {
        fail(result.message);
        return;
    }
    // An empty toolpath after a successful run is reported for information, and the operation is
    // still handed over.
    if (operation->toolpath.empty())
        ui::Prompter::information(canvas, title,
                                  QStringLiteral("No shallow areas (0°-") +
                                      QString::number(operation->maxShallowAngle, 'g', 6) +
                                      QStringLiteral("°) detected with current settings."));
    handOver(operation, m_editing);
    // Reset before the signal, because a receiver may delete the tool and no member may be written
    // after that.
    m_generating = false;
    emit toolFinished();
}
