/*
 * Drives interactive 3D roughing of a solid: the user picks faces or the full solid, adjusts
 * parameters in a dialog, and a background run turns the operation into a toolpath for the canvas.
 * The tool and the parameters dialog share one operation; the picked faces are kept here and
 * copied into it on each change. Activation must find a target shape before anything can be
 * picked. Two flags, for boundary and entry-point picking, redirect clicks and Escape until the
 * pick ends. An edited operation is held in a snapshot, which Escape and Cancel restore and a
 * successful generation releases.
 */
#include "cam/tools/cavitymilltool.h"

#include <algorithm>
#include <exception>

#include <QCursor>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolTip>

#include <AIS_InteractiveContext.hxx>
#include <SelectMgr_ViewerSelector.hxx>
#include <Standard_Failure.hxx>
#include <StdSelect_ViewerSelector3d.hxx>
#include <V3d_View.hxx>

#include "cam/dialogs/camoperationdialog.h"
#include "cam/generation3d/sheetprotection.h"
#include "cam/model/partsolids.h"
#include "cam/model/toollibrary.h"
#include "cam/tools/facepicking.h"
#include "cam/tools/guidancedialog.h"
#include "cam/tools/machiningboundary.h"
#include "canvas/canvaswidget.h"
#include "ui/prompter.h"

namespace {

// Where the user last left any cavity tool's guidance dialog; (0, 0) is unset.
cam::GuidancePosition& lastGuidancePosition()
{
    // One object for the whole program, made on first use, so a position left in one cavity tool
    // carries over to the next.
    static cam::GuidancePosition position(cam::GuidancePosition::Unset::AtOrigin);
    return position;
}

const char* const kStoppedTitle = "Cavity Mill - Generation Stopped";
const char* const kBoundaryPrompt = "Click a closed 2D drawing chain for the machining boundary. Esc cancels.";

} // namespace

// The new operation belongs to the tool alone at first; it is added to the canvas when
// onGenerateToolpath gets a non-empty toolpath.
CavityMillTool::CavityMillTool(CanvasWidget* canvas)
    : ToolBase(canvas), m_operation(std::make_shared<cam::CavityMillOperation>())
{
}

// A null operation falls back to a new one and counts as not editing, so its result is added to
// the canvas. The parameter is read again for m_editing, so it must stay copied, not moved, into
// m_operation.
CavityMillTool::CavityMillTool(CanvasWidget* canvas, std::shared_ptr<cam::CavityMillOperation> operation)
    : ToolBase(canvas), m_operation(operation ? operation : std::make_shared<cam::CavityMillOperation>()),
      m_editing(operation != nullptr)
{
    m_selectedFaces = m_operation->selectedFaces;
    // Held here, before onActivate, because activation may already write a target and heights into
    // the operation; a later snapshot would keep those changes after Cancel.
    if (m_editing)
        m_edit.hold(canvas, m_operation);
}

CavityMillTool::~CavityMillTool()
{
    // The dialogs go through deleteLater because the tool may end from within a signal of one of
    // them, such as the rejected handler; deleting the sender at once would pull it away from
    // under its own code.
    clearFaceHighlights();
    if (m_guidanceDialog)
        m_guidanceDialog->deleteLater();
    if (m_operationDialog)
        m_operationDialog->deleteLater();
}

cam::CamOperationDialog* CavityMillTool::operationDialog() const
{
    return m_operationDialog.data();
}

QDialog* CavityMillTool::guidanceDialog() const
{
    return m_guidanceDialog.data();
}

QWidget* CavityMillTool::getPropertiesPanel()
{
    return nullptr;
}

Quantity_NameOfColor CavityMillTool::getPreviewColor() const
{
    return static_cast<Quantity_NameOfColor>(61);
}

std::vector<int> CavityMillTool::solidSelectionModes() const
{
    // The same mode that onActivate sets on the bodies. Keep the two equal, or a body presented
    // again while the tool is active would be pickable in another way.
    return {4};
}

bool CavityMillTool::handlesEscape() const
{
    // True just while a pick is running, when keyPressEvent uses Escape to leave the pick and
    // return to the parameters. Otherwise Escape ends the whole tool.
    return m_pickingBoundary || m_pickingEntryPoint;
}

// --- Target and heights -----------------------------------------------------

void CavityMillTool::autoDetectSolidAndBounds()
{
    // Looks for a target in a fixed order: the workpiece part, the body at the stored index, a
    // single body, then the model's solids together; without bodies, the imported shape. A target
    // already set is kept, so a caller that wants a new choice must nullify it first, as
    // onRoughFullSolid does.
    if (!canvas || !m_operation)
        return;
    cam::CavityMillOperation& op = *m_operation;
    const cam::WorkpieceManager& workpiece = canvas->getWorkpiece();
    const std::vector<ImportedSolidBody>& bodies = canvas->getImportedSolids();
    if (op.targetShape.IsNull() && workpiece.hasPart()) {
        const cam::PartSolids part = cam::modelPartSolids(workpiece, bodies);
        op.targetShape = part.shape;
        op.targetSolidIndex = cam::storedTargetIndex(part);
        // The part offset fills in only a missing wall stock: an offset of 0.3 turns 0 into 0.3,
        // but a wall stock of 0.5 stays 0.5.
        if (workpiece.getPartOffset() > 0.0 && op.stockToLeaveWalls <= 0.0)
            op.stockToLeaveWalls = workpiece.getPartOffset();
    }
    if (bodies.empty()) {
        if (op.targetShape.IsNull() && !canvas->getNativeImportedShape().IsNull())
            op.targetShape = canvas->getNativeImportedShape();
    } else if (op.targetShape.IsNull()) {
        // An index outside the list, such as 5 with three bodies, falls through to the cases below
        // instead of reading past the end. With one body it is then reset to 0.
        if (op.targetSolidIndex >= 0 && op.targetSolidIndex < static_cast<int>(bodies.size())) {
            op.targetShape = bodies[static_cast<std::size_t>(op.targetSolidIndex)].shape;
        } else if (bodies.size() == 1) {
            op.targetSolidIndex = 0;
            op.targetShape = bodies.front().shape;
        } else {
            // Sheet caps protect material; they are not what is roughed.
            const cam::PartSolids model = cam::modelPartSolids(workpiece, bodies);
            op.targetShape = model.shape;
            op.targetSolidIndex = cam::storedTargetIndex(model);
        }
    }
    if (op.targetShape.IsNull())
        return;
    double zMin = 0.0;
    double zMax = 0.0;
    if (!cam::exactZRange(op.targetShape, zMin, zMax))
        return;
    // A fresh operation, or the old default pair, takes the solid's extent.
    if (op.depth == 0.0 || (op.topOfStock == 0.0 && op.depth == -10.0)) {
        // Depth is measured from the top of stock and is negative downwards. A solid from Z -20 to
        // Z 5 gives a top of 5 and a depth of -25, so the bottom is 5 + (-25) = -20.
        op.topOfStock = zMax;
        op.depth = zMin - zMax;
    }
    // Done even when depth and top were kept, and with the target's real top, since the retract
    // and clearance heights have to suit the solid that is there now.
    cam::raiseSafeHeights(zMax, op.retractHeight, op.clearanceHeight);
}

bool CavityMillTool::addOrToggleFace(const TopoDS_Face& face)
{
    if (face.IsNull())
        return false;
    // IsSame compares the underlying face and its location but not its orientation, so picking the
    // same face again removes it even if it is reported reversed.
    const auto found = std::find_if(m_selectedFaces.begin(), m_selectedFaces.end(),
                                    [&face](const TopoDS_Face& f) { return f.IsSame(face); });
    if (found != m_selectedFaces.end())
        m_selectedFaces.erase(found);
    else
        m_selectedFaces.push_back(face);

    cam::CavityMillOperation& op = *m_operation;
    // The operation's list is a copy of the tool's. The references are rebuilt from nothing below,
    // so none can remain for a face that was dropped.
    op.selectedFaces = m_selectedFaces;
    op.selectedFaceIndices.clear();
    // The old toolpath stays for display but no longer fits the faces.
    op.isDirty = true;
    const std::vector<ImportedSolidBody>& bodies = canvas->getImportedSolids();
    if (m_selectedFaces.empty()) {
        op.chains.clear();
        op.geometry.clear();
    } else {
        // The floor is an absolute Z, taken before topOfStock changes, and is turned back into a
        // depth once the new top is known. With top 0 and depth -10 it is -10; if the target's top
        // is 5, the depth becomes -15 and the bottom stays put. Picked faces reaching down to -12
        // would give -17 instead.
        double floor = op.topOfStock + op.depth;
        double faceMin = 0.0;
        double faceMax = 0.0;
        if (cam::exactZRange(m_selectedFaces, faceMin, faceMax))
            floor = faceMin;
        double zMin = 0.0;
        double zMax = 0.0;
        if (cam::exactZRange(op.targetShape, zMin, zMax)) {
            op.topOfStock = zMax;
            cam::raiseSafeHeights(zMax, op.retractHeight, op.clearanceHeight);
        }
        op.depth = floor - op.topOfStock;
        op.selectedFaceIndices = cam::faceReferences(m_selectedFaces, bodies);
        // The last picked face on a body that is not a sheet decides the target index, as a sheet
        // only caps material. The index inside a reference points into the same bodies list that
        // was given to faceReferences, so both have to use one list.
        for (const cam::FaceReference& reference : op.selectedFaceIndices)
            if (!cam::isSheetBody(bodies[static_cast<std::size_t>(reference.first)].shape))
                op.targetSolidIndex = reference.first;
        cam::faceBoundaryGeometry(m_selectedFaces, 32, true, op.chains, op.geometry);
    }
    // Runs after the face lists are final, and for an empty selection too, so that dropping the
    // last sheet face is also seen.
    cam::captureRoughingSheets(op, bodies);
    highlightSelectedFaces();
    updateGuidanceDialogText();
    return true;
}

// --- Activation ---------------------------------------------------------------

void CavityMillTool::onActivate()
{
    autoDetectSolidAndBounds();
    if (m_operation->targetShape.IsNull()) {
        ui::Prompter::information(canvas, tr("Cavity Mill (3D Roughing)"),
                                  tr("No 3D solid model found in the workspace.\nPlease import a STEP or IGES "
                                     "solid model to use 3D Cavity Mill."));
        // The tool gives up before any dialog or selection mode is set up. Return right after the
        // signal, because its receiver may end the tool.
        emit toolFinished();
        return;
    }
    createGuidanceDialog();
    m_guidanceDialog->setToolTip(tr("Select machining faces and any Sheet Surface caps. Material below selected "
                                    "sheets is protected. Full Solid clears sheet selection."));
    updateGuidanceDialogText();
    // An edited operation without faces is a Full Solid one.
    if (m_editing && m_selectedFaces.empty())
        showFullSolidMode();
    showGuidanceDialog();
    cam::setBodySelectionMode(canvas, 4);
    if (!m_selectedFaces.empty())
        highlightSelectedFaces();
    canvas->setCursor(Qt::CrossCursor);
    canvas->setFocus();
    // Back from a set-up that set the tool aside: the parameters as they
    // were left.
    if (m_parametersShown && m_operationDialog) {
        // The guidance dialog was shown above, so it is hidden again to leave one dialog on
        // screen.
        m_guidanceDialog->hide();
        showOperationDialog();
    }
}

void CavityMillTool::onDeactivate()
{
    // Must be read before the dialog is hidden below, or it would be false each time and the
    // parameters would not come back on the next activation.
    m_parametersShown = m_operationDialog && m_operationDialog->isVisible();
    canvas->clearDraftingPreview();
    clearFaceHighlights();
    // Both dialogs are only hidden, so a later activation finds them with their contents and
    // connections; the destructor deletes them.
    if (m_guidanceDialog)
        m_guidanceDialog->hide();
    if (m_operationDialog)
        m_operationDialog->hide();
    cam::setBodySelectionMode(canvas, 0, false, false);
    canvas->setCursor(Qt::ArrowCursor);
}

// --- Guidance dialog ----------------------------------------------------------

void CavityMillTool::createGuidanceDialog()
{
    // Makes repeated calls harmless: activation and both pick requests call this without checking
    // first, and a second dialog would also mean second connections.
    if (m_guidanceDialog)
        return;
    const cam::GuidanceDialog g = cam::buildGuidanceDialog(
        canvas, QStringLiteral("⛏️ 3D Cavity Mill Selection"),
        tr("Click pocket floor or cavity face to machine (or click 'Full Solid' / 'Parameters' to rough entire "
           "model)."));
    m_guidanceDialog = g.dialog;
    m_guidanceLabel = g.instruction;
    m_fullSolidButton = cam::addSecondaryGuidanceButton(g, QStringLiteral("🌐 Rough Full Solid"), "#38bdf8", false);
    m_clearButton = cam::addSecondaryGuidanceButton(g, QStringLiteral("🗑️ Clear"), "#f87171", true);
    m_parametersButton = cam::addPrimaryGuidanceButton(g, QStringLiteral("⚙️ Parameters / Finish"));
    connect(m_fullSolidButton, &QPushButton::clicked, this, &CavityMillTool::onRoughFullSolid);
    connect(m_clearButton, &QPushButton::clicked, this, &CavityMillTool::onClearSelection);
    connect(m_parametersButton, &QPushButton::clicked, this, &CavityMillTool::onOpenParameters);
    m_guidanceDialog->adjustSize();
    // The filter keeps the address it is given, so the position must outlive the tool and the
    // dialog; the function-level static does.
    m_guidanceDialog->installEventFilter(new cam::DialogDragFilter(m_guidanceDialog, &lastGuidancePosition()));
}

void CavityMillTool::positionGuidanceDialog()
{
    if (!m_guidanceDialog || !canvas)
        return;
    const QPoint origin = canvas->mapToGlobal(QPoint(0, 0));
    // Centred across the canvas, a little below its top edge. A canvas starting at x 100 and 1200
    // wide puts a 400 wide dialog at 100 + (1200 - 400) / 2 = 500. The width is meaningful because
    // createGuidanceDialog has already called adjustSize.
    const QPoint centred(origin.x() + (canvas->width() - m_guidanceDialog->width()) / 2, origin.y() + 25);
    lastGuidancePosition().place(*m_guidanceDialog, centred);
}

void CavityMillTool::showGuidanceDialog()
{
    if (!m_guidanceDialog)
        return;
    positionGuidanceDialog();
    cam::showRaised(m_guidanceDialog, false);
}

void CavityMillTool::setGuidanceText(const QString& text, const QString& style)
{
    if (!m_guidanceLabel)
        return;
    m_guidanceLabel->setText(text);
    m_guidanceLabel->setStyleSheet(style);
}

void CavityMillTool::updateGuidanceDialogText()
{
    if (!m_guidanceLabel)
        return;
    const bool any = !m_selectedFaces.empty();
    // The bottom is the top plus the negative depth: top 5 and depth -17 show a bottom of -12.
    if (any)
        setGuidanceText(QStringLiteral("✅ %1 Face(s) Selected | Bottom Z: %2 mm | Top Z: %3 mm")
                            .arg(m_selectedFaces.size())
                            .arg(m_operation->topOfStock + m_operation->depth, 0, 'f', 2)
                            .arg(m_operation->topOfStock, 0, 'f', 2),
                        cam::kGuidanceDoneStyle);
    else
        setGuidanceText(tr("Click pocket floor or cavity face to machine. Or click 'Rough Full Solid' to rough "
                           "entire model."),
                        cam::kGuidanceIdleStyle);
    // Without faces there is nothing to clear. A boundary pick enables the button separately,
    // because there it clears the boundary.
    if (m_clearButton)
        m_clearButton->setEnabled(any);
}

void CavityMillTool::showOperationDialog(bool activate)
{
    cam::showRaised(m_operationDialog, activate);
}

// --- Highlight ---------------------------------------------------------------

void CavityMillTool::highlightSelectedFaces()
{
    const auto context = canvas->getAISContext();
    if (context.IsNull())
        return;
    // One handle stands for the highlight of the whole selection, so after each toggle the full
    // list is passed again instead of just the changed face.
    cam::showFaceHighlight(context, m_faceHighlight, m_selectedFaces, cam::kCavityFaceHighlight);
    canvas->update();
}

void CavityMillTool::clearFaceHighlights()
{
    // The canvas is checked because the destructor comes through here as well.
    if (canvas)
        cam::removeFaceHighlight(canvas->getAISContext(), m_faceHighlight);
}

// --- Mouse and keys -----------------------------------------------------------

void CavityMillTool::mouseMoveEvent(const geom::Point&, QMouseEvent* event)
{
    if (!event)
        return;
    // Failures are dropped without a message, because hovering repeats with each mouse move and a
    // box for each would make the tool unusable. The same kinds of failure are reported on a
    // click.
    try {
        if (m_pickingBoundary) {
            geom::GeometryChain chain;
            QString message;
            // The click in mousePressEvent uses this same function, so the chain highlighted here
            // is the one a click at that spot takes.
            if (cam::pickMachiningBoundary(canvas, event->position().toPoint(), chain, message)) {
                canvas->setDraftingPreview(cam::machiningBoundaryPreview(chain));
                canvas->setCursor(Qt::PointingHandCursor);
                setGuidanceText((chain.elements.size() == 1
                                     ? tr("Closed 2D chain highlighted (%1 entity). Click to select it.")
                                     : tr("Closed 2D chain highlighted (%1 entities). Click to select it."))
                                    .arg(chain.elements.size()),
                                cam::kGuidanceModeStyle);
            } else {
                canvas->clearDraftingPreview();
                canvas->setCursor(Qt::CrossCursor);
                setGuidanceText(tr(kBoundaryPrompt), cam::kGuidanceModeStyle);
            }
            return;
        }
        if (!cam::detectFace(canvas, event).IsNull()) {
            canvas->setCursor(Qt::PointingHandCursor);
            QToolTip::showText(event->globalPosition().toPoint(),
                               QStringLiteral("🎯 Click to select Pocket Floor / Cavity Face"));
        } else {
            canvas->setCursor(Qt::CrossCursor);
        }
    } catch (const Standard_Failure&) {
    } catch (const std::exception&) {
    }
}

void CavityMillTool::mousePressEvent(const geom::Point& point, QMouseEvent* event)
{
    if (!event || event->button() != Qt::LeftButton)
        return;
    try {
        // The boundary pick is tested first, then the entry pick, then faces. Both pick branches
        // return, so a click made during a pick cannot also toggle a face.
        if (m_pickingBoundary) {
            geom::GeometryChain chain;
            QString message;
            // A miss shows the picker's reason and leaves the pick running, so the user can click
            // again; the stored boundary is not touched.
            if (!cam::pickMachiningBoundary(canvas, event->position().toPoint(), chain, message)) {
                ui::Prompter::information(canvas, tr("Machining Boundary"), message);
                return;
            }
            m_operation->machiningBoundary = chain;
            canvas->setDraftingPreview(cam::machiningBoundaryPreview(chain));
            // The boundary and the machining window exclude each other here: taking one switches
            // the other off.
            m_operation->useMachiningBoundary = true;
            m_operation->useMachiningWindow = false;
            m_operation->isDirty = true;
            m_pickingBoundary = false;
            if (m_guidanceDialog)
                m_guidanceDialog->hide();
            // The dialog is refreshed before it is shown, so it comes up with the new chain.
            if (m_operationDialog)
                m_operationDialog->refreshMachiningBoundarySelection();
            showOperationDialog();
            canvas->triggerUpdate();
            return;
        }
        if (m_pickingEntryPoint) {
            geom::Point entry(point.x, point.y, m_operation->depth != 0.0 ? m_operation->depth : point.z);
            const auto context = canvas->getAISContext();
            const auto view = canvas->getAISView();
            if (!context.IsNull() && !view.IsNull()) {
                // Qt gives the mouse position in logical pixels, while the viewer expects device
                // pixels. At a ratio of 1.5, position (200, 100) becomes (300, 150); without this
                // a scaled display would pick the wrong spot.
                const double ratio = canvas->devicePixelRatioF();
                context->MoveTo(static_cast<int>(event->position().x() * ratio),
                                static_cast<int>(event->position().y() * ratio), view, Standard_True);
                // Detected points are ranked from 1, the front one first, so the count has to be
                // checked before asking for rank 1. The point hit on the model then replaces the
                // estimate taken from the canvas position.
                if (context->HasDetected() && context->MainSelector()->NbPicked() > 0) {
                    const gp_Pnt hit = context->MainSelector()->PickedPoint(1);
                    entry = geom::Point(hit.X(), hit.Y(), hit.Z());
                }
            }
            // Everything is stored before updateFromOperation, since the dialog reads its values
            // from the operation.
            m_operation->useManualEntryPoint = true;
            m_operation->manualEntryPoint = entry;
            m_operation->isDirty = true;
            m_pickingEntryPoint = false;
            if (m_operationDialog)
                m_operationDialog->updateFromOperation();
            showOperationDialog();
            updateGuidanceDialogText();
            canvas->update();
            return;
        }
        const TopoDS_Face face = cam::detectFace(canvas, event);
        if (!face.IsNull())
            addOrToggleFace(face);
    } catch (const Standard_Failure& e) {
        ui::Prompter::warning(canvas, tr("Cavity Mill (3D Roughing)"), QString::fromUtf8(e.GetMessageString()));
    } catch (const std::exception& e) {
        ui::Prompter::warning(canvas, tr("Cavity Mill (3D Roughing)"), QString::fromUtf8(e.what()));
    }
}

void CavityMillTool::mouseReleaseEvent(const geom::Point&, QMouseEvent*) {}

void CavityMillTool::endBoundaryPick()
{
    // Ends only the picking. A boundary stored earlier remains in the operation; just its preview
    // disappears.
    m_pickingBoundary = false;
    canvas->clearDraftingPreview();
    if (m_guidanceDialog)
        m_guidanceDialog->hide();
    showOperationDialog(false);
}

void CavityMillTool::endEntryPick()
{
    m_pickingEntryPoint = false;
    showOperationDialog();
    updateGuidanceDialogText();
}

void CavityMillTool::keyPressEvent(QKeyEvent* event)
{
    if (!event)
        return;
    if (event->key() == Qt::Key_Escape) {
        if (m_pickingBoundary) {
            endBoundaryPick();
        } else if (m_pickingEntryPoint) {
            endEntryPick();
        } else {
            // Restoring comes first, so an edited operation is back in its held state before
            // anyone hears that the tool is done. The signal goes last because its receiver may
            // delete the tool.
            m_edit.restore();
            onDeactivate();
            emit toolFinished();
        }
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        onOpenParameters();
    }
}

// --- Slots --------------------------------------------------------------------

void CavityMillTool::onRoughFullSolid()
{
    m_selectedFaces.clear();
    cam::CavityMillOperation& op = *m_operation;
    op.selectedFaces.clear();
    op.selectedFaceIndices.clear();
    // The face lists are emptied first, so the sheets are captured for a selection without faces.
    cam::captureRoughingSheets(op, canvas->getImportedSolids());
    op.useContainmentBoundary = false;
    op.chains.clear();
    op.geometry.clear();
    op.isDirty = true;
    // The whole model, not the body of a face picked before.
    op.targetShape.Nullify();
    // A leftover index of 2 would make autoDetectSolidAndBounds settle for body 2 when the
    // workpiece has no part. Shape and index both have to be reset before the call, since it keeps
    // a shape that is already set.
    op.targetSolidIndex = -1;
    autoDetectSolidAndBounds();
    clearFaceHighlights();
    showFullSolidMode();
    canvas->update();
}

void CavityMillTool::showFullSolidMode()
{
    // Changes only what the dialog shows, not the operation, so onActivate can use it for an
    // edited operation as well.
    setGuidanceText(tr("🌐 Rough Full Solid mode active (Machines whole stock from Z Top to Bottom)."),
                    cam::kGuidanceModeStyle);
    if (m_clearButton)
        m_clearButton->setEnabled(false);
    if (m_parametersButton)
        m_parametersButton->setEnabled(true);
}

void CavityMillTool::onClearSelection()
{
    // Clear means something else during a boundary pick: it drops the boundary, leaves the picked
    // faces alone and keeps the pick running for another chain.
    if (m_pickingBoundary) {
        m_operation->machiningBoundary = geom::GeometryChain();
        m_operation->useMachiningBoundary = false;
        m_operation->isDirty = true;
        canvas->clearDraftingPreview();
        if (m_operationDialog)
            m_operationDialog->refreshMachiningBoundarySelection();
        setGuidanceText(tr("Boundary cleared. Click a closed 2D drawing chain for the machining boundary."),
                        cam::kGuidanceModeStyle);
        canvas->triggerUpdate();
        return;
    }
    // Unlike onRoughFullSolid, this keeps the target shape, its index and the containment setting,
    // and returns to the picking prompt.
    m_selectedFaces.clear();
    cam::CavityMillOperation& op = *m_operation;
    op.selectedFaces.clear();
    op.selectedFaceIndices.clear();
    cam::captureRoughingSheets(op, canvas->getImportedSolids());
    op.chains.clear();
    op.geometry.clear();
    op.isDirty = true;
    clearFaceHighlights();
    updateGuidanceDialogText();
    canvas->update();
}

void CavityMillTool::onPickEntryPointRequested()
{
    // The parameters are hidden so that the canvas is free for the click; the end of the pick, by
    // click or Escape, shows them again.
    if (m_operationDialog)
        m_operationDialog->hide();
    m_pickingEntryPoint = true;
    canvas->setCursor(Qt::CrossCursor);
    createGuidanceDialog();
    setGuidanceText(tr("📍 Click on pocket floor or canvas to set Entry Point (Esc to cancel)"),
                    cam::kGuidanceModeStyle);
    showGuidanceDialog();
}

void CavityMillTool::onPickMachiningBoundaryRequested()
{
    m_pickingBoundary = true;
    createGuidanceDialog();
    // Enabled even with no face picked, because during this pick the button clears the boundary.
    if (m_clearButton)
        m_clearButton->setEnabled(true);
    // A boundary chosen earlier is shown at the start, so the user sees what a new click would
    // replace.
    if (m_operation->machiningBoundary.isClosed)
        canvas->setDraftingPreview(cam::machiningBoundaryPreview(m_operation->machiningBoundary));
    showGuidanceDialog();
    setGuidanceText(tr(kBoundaryPrompt), cam::kGuidanceModeStyle);
    canvas->setCursor(Qt::CrossCursor);
    canvas->setFocus();
}

void CavityMillTool::onOpenParameters()
{
    if (m_guidanceDialog)
        m_guidanceDialog->hide();
    // The dialog is built and connected once and reused after that. Connecting again on each
    // opening would run the slots several times for one click.
    if (!m_operationDialog) {
        m_operationDialog = new cam::CamOperationDialog(m_operation, canvas);
        m_operationDialog->hide();
        connect(m_operationDialog, &cam::CamOperationDialog::reselectGeometryRequested, this,
                &CavityMillTool::onReselectGeometry);
        connect(m_operationDialog, &cam::CamOperationDialog::pickMachiningBoundaryRequested, this,
                &CavityMillTool::onPickMachiningBoundaryRequested);
        connect(m_operationDialog, &cam::CamOperationDialog::pickEntryPointRequested, this,
                &CavityMillTool::onPickEntryPointRequested);
        connect(m_operationDialog, &cam::CamOperationDialog::generateToolpathRequested, this,
                &CavityMillTool::onGenerateToolpath);
        // Cancel takes the same three steps as Escape outside a pick. Passing this as the context
        // ends the connection with the tool, so the lambda cannot run on a deleted one.
        connect(m_operationDialog, &QDialog::rejected, this, [this] {
            m_edit.restore();
            onDeactivate();
            emit toolFinished();
        });
    }
    // Repeated on each opening, because picks made in between may have changed the heights and
    // chains that the dialog shows.
    m_operationDialog->updateFromOperation();
    m_operationDialog->refreshChainsTable();
    showOperationDialog();
}

void CavityMillTool::onReselectGeometry()
{
    if (m_operationDialog)
        m_operationDialog->hide();
    m_selectedFaces.clear();
    cam::CavityMillOperation& op = *m_operation;
    op.selectedFaces.clear();
    op.selectedFaceIndices.clear();
    // The sheet lists are emptied directly here instead of being captured again, so no protection
    // remains from the earlier picks.
    op.protectionSheetFaces.clear();
    op.protectionSheetIndices.clear();
    op.chains.clear();
    op.geometry.clear();
    op.isDirty = true;
    clearFaceHighlights();
    cam::setBodySelectionMode(canvas, 4, true, true);
    // The dialog may not exist yet, as this slot can also be reached through the edit entry's
    // rechain.
    if (m_guidanceDialog) {
        updateGuidanceDialogText();
        showGuidanceDialog();
    }
    canvas->setCursor(Qt::CrossCursor);
    canvas->setFocus();
}

// --- Generation ---------------------------------------------------------------

void CavityMillTool::generationStopped(const QString& text)
{
    // Common ending for a run that was refused, cancelled or failed. The tool stays active and the
    // parameters return, so the user can change something and try again.
    m_operation->isDirty = true;
    ui::Prompter::warning(canvas, tr(kStoppedTitle), text);
    showOperationDialog();
}

cam::BackgroundGenerationResult CavityMillTool::runGeneration()
{
    const cam::WorkpieceManager& workpiece = canvas->getWorkpiece();
    cam::BackgroundGeneration generation;
    generation.parent = canvas;
    generation.operation = m_operation;
    generation.stock = workpiece.getStock();
    generation.checkShapes = workpiece.getCheckShapes();
    const TopoDS_Shape blank = workpiece.getBlankShape();
    // The blank is fetched here and copied into the lambda, but the workpiece is captured by
    // reference and its stock is read when the lambda runs, so the canvas's workpiece must stay
    // alive until then.
    generation.prepare = [&workpiece, blank](cam::ToolpathWorker& worker) {
        worker.setCavityWorkpiece(workpiece.getStock(), blank);
    };
    generation.commit = cam::BackgroundGeneration::Commit::OnSuccess;
    generation.title = QStringLiteral("VORTAK CAM - 3D Volume Roughing");
    generation.label = tr("Analyzing 3D geometry & slicing blank volume...");
    generation.maximum = 100;
    generation.initialValue = 5;
    generation.styleSheet = QStringLiteral(
        "QProgressDialog { background-color: #0f172a; color: #f8fafc; border: 1px solid #334155; border-radius: "
        "8px; font-family: 'Segoe UI', sans-serif; min-width: 380px; }QLabel { color: #38bdf8; font-size: 13px; "
        "font-weight: bold; margin-bottom: 8px; }QProgressBar { border: 1px solid #334155; border-radius: 6px; "
        "text-align: center; background-color: #1e293b; color: #ffffff; font-weight: bold; min-height: 22px; "
        "font-size: 11px; }QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 "
        "#0284c7, stop:1 #38bdf8); border-radius: 5px; }QPushButton { background-color: #334155; color: #f8fafc; "
        "border: 1px solid #475569; border-radius: 6px; padding: 6px 16px; font-weight: bold; min-width: 80px; "
        "}QPushButton:hover { background-color: #ef4444; border-color: #dc2626; color: #ffffff; }");
    // The level's own text once the generator reports one.
    generation.labelText = [](int value, const QString& text, long long) {
        return value >= 0 ? text : QString();
    };
    return cam::runBackgroundGeneration(generation);
}

void CavityMillTool::onGenerateToolpath()
{
    // The run below spins a nested event loop, in which another Generate click can arrive; the
    // flag keeps a second run from starting inside the first.
    if (m_generating)
        return;
    if (cam::refuseDuringPanelRun(canvas, tr(kStoppedTitle)))
        return;
    cam::CavityMillOperation& op = *m_operation;
    QString rebindError;
    try {
        cam::rebindRoughingSheets(op, canvas->getImportedSolids());
    } catch (const std::exception& e) {
        rebindError = QString::fromUtf8(e.what());
    } catch (const Standard_Failure& e) {
        rebindError = QString::fromUtf8(e.GetMessageString());
    }
    // Goes further than generationStopped: the old toolpath is removed too, and the display
    // updated before the warning, because its protecting sheets could not be matched to the
    // present bodies.
    if (!rebindError.isEmpty()) {
        op.toolpath.clear();
        op.isDirty = true;
        canvas->updateToolpathAIS();
        ui::Prompter::warning(canvas, tr("Sheet Surface Protection"), rebindError);
        return;
    }
    // Never a stand-in cutter: the library's first tool may be a drill.
    const std::shared_ptr<cam::Tool> cutter = cam::ToolLibrary::instance().getTool(op.toolId);
    if (!cutter) {
        generationStopped(tr("Select a cutter before generating."));
        return;
    }

    m_generating = true;
    // Becomes null when this object is destroyed. It is a local variable because, after such an
    // end, reading a member to find out would touch freed memory.
    const QPointer<CavityMillTool> alive(this);
    cam::BackgroundGenerationResult result;
    // An exception's text is carried in the result rather than shown here, so the warning appears
    // only after m_generating has been reset.
    try {
        result = runGeneration();
    } catch (const Standard_Failure& e) {
        result.message = QString::fromUtf8(e.GetMessageString());
    } catch (const std::exception& e) {
        result.message = QString::fromUtf8(e.what());
    }
    // The nested loop may have ended the tool.
    if (!alive)
        return;
    // Reset before the outcomes are told apart, so the ones that keep the tool open allow another
    // run.
    m_generating = false;

    if (result.cancelled()) {
        generationStopped(tr("Generation cancelled; no partial toolpath was retained."));
        return;
    }
    if (!result.succeeded()) {
        generationStopped(result.message);
        return;
    }
    if (!op.toolpath.empty()) {
        // Released before the tool finishes, so ending it can no longer put the old state back
        // over the new result.
        m_edit.release();
        // An edited operation is already on the canvas; adding it again would list it twice.
        if (!m_editing)
            canvas->addCamOperation(m_operation);
        canvas->updateToolpathAIS();
        // Stock a check solid kept the cutter from: said, not refused.
        if (!op.generationNote.empty()) {
            ui::Prompter::information(canvas, tr("Cavity Mill - Stock Left"),
                                      QString::fromStdString(op.generationNote));
            // The message box also runs a nested loop, so the tool may be gone before the signal
            // below.
            if (!alive)
                return;
        }
        emit toolFinished();
        return;
    }
    // An empty result is no current toolpath.
    op.isDirty = true;
    canvas->updateToolpathAIS();
    ui::Prompter::warning(
        canvas, tr("3D Cavity Mill - No Toolpath Generated"),
        tr("No toolpath could be generated with the current parameters.\n\nPossible causes:\n1. Tool diameter "
           "(Ø%1 mm + Wall Stock %2 mm) is too large to fit in the pocket or channel.\n   👉 Try selecting a "
           "smaller tool (e.g. 5mm or 3mm Flat End Mill) in the Tool tab.\n2. Cutting depth (%3 mm) is at or "
           "above top of stock (%4 mm).\n3. Reduce 'Stock to Leave Walls' parameter.")
            .arg(cutter->diameter, 0, 'f', 2)
            .arg(op.stockToLeaveWalls, 0, 'f', 2)
            .arg(op.depth, 0, 'f', 2)
            .arg(op.topOfStock, 0, 'f', 2));
    // The tool remains open and the snapshot is still held, so Cancel or Escape can yet put an
    // edited operation back.
    showOperationDialog();
}
