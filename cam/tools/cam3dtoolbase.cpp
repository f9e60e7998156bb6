/*
 * Shared base for tools that pick faces of a solid and generate a 3D toolpath from them. Clicks
 * toggle faces in m_selectedFaces, and each change redraws the highlight, updates the guidance
 * panel and calls onFaceSelectionChanged. Activation finds the target solid, shows the panel and
 * switches the canvas to face picking; deactivation undoes the display but keeps the faces and
 * dialogs for a return. The parameters dialog takes over from the panel and sends its requests
 * back to the tool. An edit is held through holdEdit, then either restored by Escape or rejection,
 * or released by handOver.
 */
#include "cam/tools/cam3dtoolbase.h"

#include <algorithm>

#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRect>
#include <QToolTip>

#include "cam/dialogs/camoperationdialog.h"
#include "cam/model/partsolids.h"
#include "cam/model/toollibrary.h"
#include "cam/tools/facepicking.h"
#include "cam/tools/machiningboundary.h"
#include "canvas/canvaswidget.h"
#include "ui/prompter.h"

namespace {

// Segments per curved edge of the traced face boundaries.
constexpr int kCurveSegments = 32;

} // namespace

cam::GuidancePosition& CAM3DToolBase::guidancePosition()
{
    // One place for every face tool of the run: a new tool's dialog opens
    // where the user left the last one.
    static cam::GuidancePosition position(cam::GuidancePosition::Unset::AtOrigin);
    return position;
}

CAM3DToolBase::CAM3DToolBase(CanvasWidget* canvas, const QString& displayName)
    : ToolBase(canvas), m_displayName(displayName)
{
}

// deleteLater leaves the deletion to the event loop, so a dialog whose own signal is still being
// handled is not destroyed under it.
CAM3DToolBase::~CAM3DToolBase()
{
    CAM3DToolBase::clearFaceHighlights();
    if (m_guidanceDialog) {
        m_guidanceDialog->close();
        m_guidanceDialog->deleteLater();
        m_guidanceDialog = nullptr;
    }
    if (m_operationDialog) {
        m_operationDialog->close();
        m_operationDialog->deleteLater();
        m_operationDialog = nullptr;
    }
}

// A null shape makes autoDetectSolidAndBounds search again, and a negative index then lets it take
// the whole model.
void CAM3DToolBase::setTargetSolid(const TopoDS_Shape& shape, int index)
{
    m_targetSolid = shape;
    m_targetSolidIndex = index;
}

// A left click that hits no face leaves the selection as it is.
void CAM3DToolBase::mousePressEvent(const geom::Point&, QMouseEvent* event)
{
    if (!event || event->button() != Qt::LeftButton)
        return;
    const TopoDS_Face face = cam::detectFace(canvas, event);
    if (!face.IsNull())
        addOrToggleFace(face);
}

void CAM3DToolBase::mouseMoveEvent(const geom::Point&, QMouseEvent* event)
{
    if (!canvas || !event)
        return;
    const TopoDS_Face face = cam::detectFace(canvas, event);
    if (face.IsNull()) {
        canvas->setCursor(Qt::CrossCursor);
        return;
    }
    canvas->setCursor(Qt::PointingHandCursor);
    QToolTip::showText(event->globalPosition().toPoint(), tr("🎯 Click to select Face for %1").arg(m_displayName),
                       canvas, QRect());
}

void CAM3DToolBase::mouseReleaseEvent(const geom::Point&, QMouseEvent*) {}

void CAM3DToolBase::keyPressEvent(QKeyEvent* event)
{
    if (!event)
        return;
    switch (event->key()) {
    // Takes the same path as rejecting the parameters dialog: the held edit is restored, the
    // display is undone, and toolFinished comes last, when this tool has nothing left to do.
    case Qt::Key_Escape:
        m_edit.restore();
        onDeactivate();
        emit toolFinished();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // With the parameters shown, what they show is what is generated.
        if (m_operationDialog && m_operationDialog->isVisible())
            m_operationDialog->onGenerate();
        else
            onGenerateToolpath();
        break;
    default:
        break;
    }
}

std::vector<int> CAM3DToolBase::solidSelectionModes() const
{
    // In AIS_Shape's numbering, 4 selects faces and 0 the whole shape.
    return m_active ? std::vector<int>{4} : std::vector<int>{0};
}

// Returns true for a removal as well as an addition, and false only for a null face. Picking A, B
// and then A again leaves just B.
bool CAM3DToolBase::addOrToggleFace(const TopoDS_Face& face)
{
    if (face.IsNull())
        return false;
    // IsSame ignores orientation, so the same face met reversed still counts as already picked.
    const auto found = std::find_if(m_selectedFaces.begin(), m_selectedFaces.end(),
                                    [&face](const TopoDS_Face& picked) { return picked.IsSame(face); });
    if (found != m_selectedFaces.end())
        m_selectedFaces.erase(found);
    else
        m_selectedFaces.push_back(face);
    // The hook comes last, so an override sees the new list with highlight and panel text already
    // matching it.
    highlightSelectedFaces();
    updateGuidanceDialogText();
    onFaceSelectionChanged();
    return true;
}

// Empties the face list but leaves the target solid alone. onFaceSelectionChanged runs even if
// nothing was selected.
void CAM3DToolBase::clearFaceSelection()
{
    clearFaceHighlights();
    m_selectedFaces.clear();
    updateGuidanceDialogText();
    onFaceSelectionChanged();
    if (canvas)
        canvas->update();
}

// Calls onFaceSelectionChanged twice: first from clearFaceSelection, with the old target still
// set, then again once the new target is found. An override has to cope with both.
void CAM3DToolBase::selectFullSolid()
{
    clearFaceSelection();
    // The whole model, even where an edited operation named one body.
    setTargetSolid(TopoDS_Shape(), -1);
    autoDetectSolidAndBounds();
    updateGuidanceDialogText();
    onFaceSelectionChanged();
    if (canvas)
        canvas->update();
}

// Passes the whole list each time rather than the one face that changed, so m_faceHighlight stands
// for the full selection.
void CAM3DToolBase::highlightSelectedFaces()
{
    if (!canvas || canvas->getAISContext().IsNull())
        return;
    cam::showFaceHighlight(canvas->getAISContext(), m_faceHighlight, m_selectedFaces, cam::kFaceToolHighlight);
    canvas->update();
}

void CAM3DToolBase::clearFaceHighlights()
{
    if (!canvas)
        return;
    if (cam::removeFaceHighlight(canvas->getAISContext(), m_faceHighlight))
        canvas->update();
}

// A target that is already set is kept, so callers wanting a fresh search must clear it first.
// Otherwise the workpiece's part comes first, then the native imported shape if there are no
// bodies, and last the imported bodies.
void CAM3DToolBase::autoDetectSolidAndBounds()
{
    if (!canvas)
        return;
    const cam::WorkpieceManager& workpiece = canvas->getWorkpiece();
    const std::vector<ImportedSolidBody>& bodies = canvas->getImportedSolids();
    if (m_targetSolid.IsNull() && workpiece.hasPart()) {
        const cam::PartSolids part = cam::modelPartSolids(workpiece, bodies);
        m_targetSolid = part.shape;
        m_targetSolidIndex = cam::storedTargetIndex(part);
    } else if (bodies.empty()) {
        if (m_targetSolid.IsNull() && !canvas->getNativeImportedShape().IsNull())
            m_targetSolid = canvas->getNativeImportedShape();
    } else if (m_targetSolid.IsNull()) {
        // No index is the whole model, as the cavity mill takes it; a model
        // with no solid of its own still gets body 0.
        const cam::PartSolids model =
            m_targetSolidIndex < 0 ? cam::modelPartSolids(workpiece, bodies) : cam::PartSolids();
        if (!model.shape.IsNull()) {
            m_targetSolid = model.shape;
            m_targetSolidIndex = cam::storedTargetIndex(model);
            return;
        }
        // Out-of-range indices fall back to the first body: with three bodies, index 2 takes the
        // third, while 7 becomes 0. A negative index gets here only when the model gave no shape.
        if (m_targetSolidIndex < 0 || m_targetSolidIndex >= static_cast<int>(bodies.size()))
            m_targetSolidIndex = 0;
        m_targetSolid = bodies[static_cast<std::size_t>(m_targetSolidIndex)].shape;
    }
}

// Depth is the lowest Z of the picked faces, and stockTop the highest Z of the target solid, not
// of the stock. Faces from -10 to -2 on a solid from -25 to 0 give about -10 and 0. Each output
// keeps its incoming value when its geometry is absent or has no range, so the caller must
// initialise both.
void CAM3DToolBase::calculateDepthAndStockTop(double& depth, double& stockTop) const
{
    // Exact geometry with its tolerance: a floor at Z -10 gives depth
    // -10.0000001, so a flat face's depth and top never meet exactly.
    double low = 0.0;
    double high = 0.0;
    if (!m_selectedFaces.empty() && cam::exactZRange(m_selectedFaces, low, high, true))
        depth = low;
    if (!m_targetSolid.IsNull() && cam::exactZRange(m_targetSolid, low, high, true))
        stockTop = high;
}

void CAM3DToolBase::extractChainsFromSelectedFaces(std::vector<geom::GeometryChain>& chains,
                                                   std::vector<geom::Entity>& entities) const
{
    cam::faceBoundaryGeometry(m_selectedFaces, kCurveSegments, true, chains, entities);
}

// Built once; later activations reuse the same panel, and the call does nothing without a canvas.
void CAM3DToolBase::createGuidanceDialog()
{
    if (m_guidanceDialog || !canvas)
        return;
    auto* dialog = new QDialog(canvas, Qt::Tool | Qt::FramelessWindowHint);
    // Showing the panel must not take the keyboard from the canvas, which focusCanvas gives it.
    dialog->setAttribute(Qt::WA_ShowWithoutActivating);
    dialog->setFocusPolicy(Qt::NoFocus);
    // A frameless window has no title bar to drag, so the cursor marks the panel itself as
    // movable; the drag filter installed below does the moving.
    dialog->setCursor(Qt::SizeAllCursor);
    dialog->setStyleSheet(
        "QDialog { background-color: rgba(15, 23, 42, 0.95); border: 2px solid #0284c7; border-radius: 8px; }"
        "QLabel { color: #f8fafc; font-family: 'Segoe UI', Arial; font-size: 13px; }"
        "QPushButton { font-family: 'Segoe UI', Arial; font-size: 12px; font-weight: bold; border-radius: 4px; "
        "padding: 6px 14px; }");
    auto* layout = new QHBoxLayout(dialog);
    layout->setContentsMargins(14, 8, 14, 8);
    layout->setSpacing(10);
    m_guidanceLabel = new QLabel(dialog);
    m_guidanceLabel->setCursor(Qt::SizeAllCursor);
    layout->addWidget(m_guidanceLabel);

    const auto addButton = [&](const QString& text, const char* style, void (CAM3DToolBase::*slot)()) {
        auto* button = new QPushButton(text, dialog);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QString::fromLatin1(style));
        // Through a lambda, so the subclass's override runs.
        connect(button, &QPushButton::clicked, this, [this, slot] { (this->*slot)(); });
        layout->addWidget(button);
        return button;
    };
    m_fullSolidButton = addButton(tr("🌐 Full Solid"),
                                  "QPushButton { background-color: #0369a1; color: white; border: none; } "
                                  "QPushButton:hover { background-color: #0284c7; }",
                                  &CAM3DToolBase::selectFullSolid);
    m_clearButton = addButton(tr("✕ Clear"),
                              "QPushButton { background-color: #475569; color: white; border: none; } "
                              "QPushButton:hover { background-color: #64748b; }",
                              &CAM3DToolBase::clearFaceSelection);
    m_parametersButton = addButton(tr("⚙ Parameters..."),
                                   "QPushButton { background-color: #0284c7; color: white; border: none; } "
                                   "QPushButton:hover { background-color: #38bdf8; }",
                                   &CAM3DToolBase::onOpenParameters);
    m_generateButton = addButton(tr("✓ Generate Toolpath"),
                                 "QPushButton { background-color: #10b981; color: white; border: none; } "
                                 "QPushButton:hover { background-color: #34d399; }",
                                 &CAM3DToolBase::onGenerateToolpath);
    // Set before the text and position calls below, because positionGuidanceDialog returns early
    // while this is null.
    m_guidanceDialog = dialog;
    dialog->adjustSize();
    // The filter is a child of the dialog and dies with it, and it is given the position shared by
    // the face tools.
    dialog->installEventFilter(new cam::DialogDragFilter(dialog, &guidancePosition()));
    updateGuidanceDialogText();
    positionGuidanceDialog();
}

void CAM3DToolBase::positionGuidanceDialog()
{
    if (!m_guidanceDialog || !canvas)
        return;
    // The size must be settled first, as centring uses the width. A 600 wide panel over a 1000
    // wide canvas at global (200, 100) gets x = 200 + 400 / 2 = 400 and y = 125.
    m_guidanceDialog->adjustSize();
    const QPoint corner = canvas->mapToGlobal(QPoint(0, 0));
    const QPoint centred(corner.x() + (canvas->width() - m_guidanceDialog->width()) / 2, corner.y() + 25);
    guidancePosition().place(*m_guidanceDialog, centred);
}

void CAM3DToolBase::updateGuidanceDialogText()
{
    if (!m_guidanceLabel)
        return;
    if (m_selectedFaces.empty())
        setGuidanceText(QStringLiteral("<b>%1</b>: Click Floor/Wall Face(s) or 'Full Solid'").arg(m_displayName));
    else
        setGuidanceText(QStringLiteral("<b>%1</b> | Selected: <b style='color:#38bdf8;'>%2 Face(s)</b>")
                            .arg(m_displayName)
                            .arg(m_selectedFaces.size()));
}

// Does nothing until the panel exists, so it may be called at any time. The panel is resized to
// fit the new text.
void CAM3DToolBase::setGuidanceText(const QString& text)
{
    if (!m_guidanceLabel)
        return;
    m_guidanceLabel->setText(text);
    if (m_guidanceDialog)
        m_guidanceDialog->adjustSize();
}

// Empty by default; called after every change to the picked faces and again when the full solid is
// chosen.
void CAM3DToolBase::onFaceSelectionChanged() {}

void CAM3DToolBase::showGuidanceDialog()
{
    if (!m_guidanceDialog)
        return;
    m_guidanceDialog->show();
    m_guidanceDialog->raise();
}

void CAM3DToolBase::hideGuidanceDialog()
{
    if (m_guidanceDialog)
        m_guidanceDialog->hide();
}

// Activates the window, unlike the guidance panel, so that the user can type into it at once.
void CAM3DToolBase::showOperationDialog()
{
    if (!m_operationDialog)
        return;
    m_operationDialog->show();
    m_operationDialog->raise();
    m_operationDialog->activateWindow();
}

void CAM3DToolBase::focusCanvas(Qt::CursorShape cursor)
{
    if (!canvas)
        return;
    canvas->setCursor(cursor);
    canvas->setFocus();
}

void CAM3DToolBase::onActivate()
{
    // Set before the selection mode is switched, because solidSelectionModes answers from this
    // flag.
    m_active = true;
    autoDetectSolidAndBounds();
    createGuidanceDialog();
    updateGuidanceDialogText();
    positionGuidanceDialog();
    showGuidanceDialog();
    cam::setBodySelectionMode(canvas, 4);
    // Deactivation removed the highlight but kept the faces, so a returning tool draws them again.
    if (!m_selectedFaces.empty())
        highlightSelectedFaces();
    focusCanvas(Qt::CrossCursor);
    // Back from a set-up that set the tool aside: the parameters as they
    // were left.
    if (m_parametersShown && m_operationDialog) {
        // The guidance panel was shown above and gives way here to the parameters dialog.
        hideGuidanceDialog();
        showOperationDialog();
    }
}

void CAM3DToolBase::onDeactivate()
{
    // Must be read before the dialog is hidden below, or onActivate would never reopen it. After a
    // rejection the dialog is already hidden, so this becomes false.
    m_parametersShown = m_operationDialog && m_operationDialog->isVisible();
    clearFaceHighlights();
    hideGuidanceDialog();
    if (m_operationDialog)
        m_operationDialog->hide();
    m_active = false;
    cam::setBodySelectionMode(canvas, 0, false);
    if (canvas)
        canvas->setCursor(Qt::ArrowCursor);
}

// Hides the dialog rather than rejecting it, so the held edit stays in place and the tool stays
// active. The earlier faces are dropped, but the target solid is kept.
void CAM3DToolBase::onReselectGeometry()
{
    if (m_operationDialog)
        m_operationDialog->hide();
    clearFaceSelection();
    cam::setBodySelectionMode(canvas, 4, false, true);
    if (m_guidanceDialog) {
        updateGuidanceDialogText();
        positionGuidanceDialog();
        showGuidanceDialog();
    }
    focusCanvas(Qt::CrossCursor);
}

// The operation's own heights go in as the starting values, so they survive when there are no
// faces or no target. The safe heights come second because they are raised from the new top.
void CAM3DToolBase::applyFaceHeights(cam::Operation& operation) const
{
    calculateDepthAndStockTop(operation.depth, operation.topOfStock);
    cam::raiseSafeHeights(operation.topOfStock, operation.retractHeight, operation.clearanceHeight);
}

// targetIndex is changed only if a reference qualifies, and the last one wins. With faces on
// bodies 0 and 2 it becomes 2; if body 2 is a sheet and skipSheets is set, it becomes 0. The
// returned list still includes the faces on sheets.
std::vector<cam::FaceReference> CAM3DToolBase::selectedFaceReferences(int& targetIndex, bool skipSheets) const
{
    if (!canvas)
        return {};
    const std::vector<ImportedSolidBody>& bodies = canvas->getImportedSolids();
    const std::vector<cam::FaceReference> references = cam::faceReferences(m_selectedFaces, bodies);
    for (const cam::FaceReference& reference : references) {
        if (!skipSheets || !cam::isSheetBody(bodies[static_cast<std::size_t>(reference.first)].shape))
            targetIndex = reference.first;
    }
    return references;
}

std::vector<TopoDS_Face> CAM3DToolBase::facesOf(const std::vector<cam::FaceReference>& references) const
{
    return canvas ? cam::facesFromReferences(references, canvas->getImportedSolids()) : std::vector<TopoDS_Face>{};
}

// Creates the dialog on the first call and connects its requests to this tool. Later calls return
// that same dialog and ignore the operation passed in.
cam::CamOperationDialog* CAM3DToolBase::ensureOperationDialog(const std::shared_ptr<cam::Operation>& operation)
{
    if (m_operationDialog)
        return m_operationDialog;
    m_operationDialog = new cam::CamOperationDialog(operation, canvas);
    m_operationDialog->hide();
    connect(m_operationDialog, &cam::CamOperationDialog::reselectGeometryRequested, this,
            &CAM3DToolBase::onReselectGeometry);
    connect(m_operationDialog, &cam::CamOperationDialog::generateToolpathRequested, this,
            [this] { onGenerateToolpath(); });
    // Closing the parameters by rejection ends the whole tool, just as Escape does on the canvas.
    connect(m_operationDialog, &QDialog::rejected, this, [this] {
        m_edit.restore();
        onDeactivate();
        emit toolFinished();
    });
    return m_operationDialog;
}

// An empty id gives the caller's "none" text, and an id the library does not know is shown as it
// stands.
QString CAM3DToolBase::cutterText(const QString& toolId, const QString& none)
{
    if (toolId.isEmpty())
        return none;
    const std::shared_ptr<cam::Tool> tool = cam::ToolLibrary::instance().getTool(toolId);
    return tool ? tool->name : toolId;
}

void CAM3DToolBase::openOperationDialog()
{
    hideGuidanceDialog();
    if (!m_operationDialog)
        return;
    // Refreshed before it is shown, so the fields hold the operation's present values.
    m_operationDialog->updateFromOperation();
    showOperationDialog();
}

void CAM3DToolBase::refreshDisplays()
{
    if (!canvas)
        return;
    canvas->updateToolpathAIS();
    canvas->triggerUpdate();
}

// Faces kept in the operation win; references are resolved only when there are none, and the
// result is written back so the operation has them next time. Nothing is drawn here: onActivate
// highlights a selection that is not empty.
void CAM3DToolBase::restoreSelectedFaces(std::vector<TopoDS_Face>& operationFaces,
                                         const std::vector<cam::FaceReference>& references)
{
    m_selectedFaces = operationFaces;
    if (m_selectedFaces.empty() && !references.empty()) {
        m_selectedFaces = facesOf(references);
        operationFaces = m_selectedFaces;
    }
}

// The chain may be used only when this returns true. A missed pick tells the user why, while a
// null event fails silently.
bool CAM3DToolBase::pickBoundaryChain(const QMouseEvent* event, const QString& missTitle,
                                      geom::GeometryChain& chain) const
{
    if (!event)
        return false;
    QString message;
    if (cam::pickMachiningBoundary(canvas, event->position().toPoint(), chain, message))
        return true;
    ui::Prompter::information(canvas, missTitle, message);
    return false;
}

// Unlike openOperationDialog, this does not reload the fields, so values typed before the pick are
// still there. Needs a canvas.
void CAM3DToolBase::returnToOperationDialog()
{
    canvas->clearDraftingPreview();
    hideGuidanceDialog();
    if (m_operationDialog) {
        m_operationDialog->show();
        m_operationDialog->raise();
    }
}

// Fills in what the face tools share; range, style and callbacks are left for the caller. The
// canvas has to be the parent, because runGeneration reaches the document through it to announce
// the new toolpath. Needs a canvas.
cam::BackgroundGeneration CAM3DToolBase::backgroundGeneration(const std::shared_ptr<cam::Operation>& operation,
                                                              const QString& title, const QString& label) const
{
    cam::BackgroundGeneration generation;
    generation.parent = canvas;
    generation.operation = operation;
    generation.stock = canvas->getStock();
    generation.checkShapes = canvas->getWorkpiece().getCheckShapes();
    generation.title = title;
    generation.label = label;
    return generation;
}

// Pairs with m_edit.restore() on Escape or rejection, and with the release in handOver once the
// operation is accepted.
void CAM3DToolBase::holdEdit(const std::shared_ptr<cam::Operation>& operation)
{
    m_edit.hold(canvas, operation);
}

// Ends the hold, then passes the operation to the canvas. An edited operation is expected to be in
// the list already, so the list is set again as it is; adding it would list it twice.
void CAM3DToolBase::handOver(const std::shared_ptr<cam::Operation>& operation, bool editing)
{
    m_edit.release();
    if (editing)
        canvas->setCamOperations(canvas->getCamOperations());
    else
        canvas->addCamOperation(operation);
    refreshDisplays();
}
