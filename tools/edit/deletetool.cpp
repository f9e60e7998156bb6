/*
 * Erases bodies and drawing entities, by a single click or as a box selection. A left press tries
 * a solid under the cursor first, then the hovered entity, and otherwise starts a box drag; the
 * release hands the box to the canvas to select, and deleteSelected removes what carries the
 * selected flag. m_hover refers to a position in the entity list, so it is cleared or recomputed
 * around removals. The panel shows a count taken when it was built, hence the reissuePanel calls
 * after changes.
 */
#include "tools/edit/deletetool.h"

#include <algorithm>
#include <cmath>

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include "canvas/canvaswidget.h"
#include "tools/edit/editsupport.h"

DeleteTool::DeleteTool(CanvasWidget* canvas) : ToolBase(canvas) {}

void DeleteTool::onActivate()
{
    m_hover.clear();
    m_dragging = false;
    canvas->setHoveredEntity(-1);
    // Marks left from before would otherwise be counted here and go with the first Enter.
    edit::clearSelection(canvas->getEntities());
    canvas->triggerUpdate();
}

int DeleteTool::getSelectedCount() const
{
    const std::vector<geom::Entity>& entities = canvas->getEntities();
    return static_cast<int>(std::count_if(entities.begin(), entities.end(), edit::isSelected));
}

void DeleteTool::updateHoverState(const QPoint& position)
{
    const std::vector<geom::Entity>& entities = canvas->getEntities();
    int best = -1;
    double bestDistance = 1e9;
    for (std::size_t i = 0; i < entities.size(); ++i) {
        if (!edit::onVisibleLevel(entities[i]))
            continue;
        const double d = canvas->entityScreenDistance(entities[i], position);
        // Example: distances 5, 3 and 3 at indices 0, 1 and 2 pick index 1; 8 or more is out of
        // reach.
        if (d < 8.0 && d < bestDistance) {
            best = static_cast<int>(i);
            bestDistance = d;
        }
    }
    m_hover.set(entities, best);
    canvas->setHoveredEntity(best);
}

void DeleteTool::mouseMoveEvent(const geom::Point&, QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    if (m_dragging) {
        m_dragCurrent = position;
        // The drag may run in any direction, so the corners are sorted: from (50, 80) to (20, 100)
        // the band gets 20, 80, 50, 100.
        canvas->showRubberBand(std::min(m_dragStart.x(), position.x()), std::min(m_dragStart.y(), position.y()),
                               std::max(m_dragStart.x(), position.x()), std::max(m_dragStart.y(), position.y()));
    } else {
        updateHoverState(position);
    }
    canvas->triggerUpdate();
}

bool DeleteTool::removeClickedSolid(const QPoint& position)
{
    const opencascade::handle<AIS_InteractiveContext> context = canvas->getAISContext();
    const opencascade::handle<V3d_View> view = canvas->getAISView();
    std::vector<ImportedSolidBody>& solids = canvas->getImportedSolids();
    if (context.IsNull() || view.IsNull() || solids.empty())
        return false;
    const double ratio = canvas->devicePixelRatioF();
    // The viewer works in device pixels while the position is logical: (100, 40) at ratio 1.5
    // becomes (150, 60). The false argument leaves out an immediate redraw.
    context->MoveTo(static_cast<int>(position.x() * ratio), static_cast<int>(position.y() * ratio), view, false);
    context->SelectDetected(AIS_SelectionScheme_XOR);
    if (context->NbSelected() == 0)
        return false;
    for (std::size_t i = 0; i < solids.size(); ++i) {
        const opencascade::handle<AIS_Shape> shape = solids[i].aisShape;
        if (shape.IsNull() || !context->IsSelected(shape))
            continue;
        // Undo comes first, while the body is still in the list. The rebuild, the operation check
        // and the level counts follow the erase so that they see the remaining bodies, and the
        // return ends the loop because the list it walks has just changed.
        canvas->pushUndoState();
        context->ClearSelected(false);
        context->ClearDetected(false);
        canvas->eraseSolidBody(static_cast<int>(i));
        canvas->rebuildSolidSnapEntities();
        canvas->validateCamOperationsGeometry();
        canvas->updateLevelCounts();
        return true;
    }
    return false;
}

void DeleteTool::mousePressEvent(const geom::Point&, QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint position = event->position().toPoint();
    if (removeClickedSolid(position)) {
        m_hover.clear();
        canvas->setHoveredEntity(-1);
        canvas->triggerUpdate();
        reissuePanel();
        return;
    }
    // The list changed since the last move: only what lies under the press
    // now may go.
    if (m_hover.isSet() && !m_hover.matches(canvas->getEntities()))
        updateHoverState(position);
    if (m_hover.isSet()) {
        if (const opencascade::handle<AIS_InteractiveContext> context = canvas->getAISContext(); !context.IsNull()) {
            context->ClearDetected(false);
            context->ClearSelected(false);
        }
        // The index is saved because m_hover is cleared before the list shrinks. Afterwards the
        // hover is computed again, since entities behind the removed one have moved down and
        // another may now lie under the cursor.
        const int index = m_hover.index;
        m_hover.clear();
        canvas->setHoveredEntity(-1);
        canvas->removeEntity(index);
        reissuePanel();
        updateHoverState(position);
        canvas->triggerUpdate();
        return;
    }
    // Nothing was hit, so a box starts. Both corners begin at the press, and a release without a
    // move passes a box of zero size.
    m_dragging = true;
    m_dragStart = m_dragCurrent = position;
    canvas->showRubberBand(position.x(), position.y(), position.x(), position.y());
}

void DeleteTool::mouseReleaseEvent(const geom::Point&, QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_dragging)
        return;
    m_dragging = false;
    canvas->hideRubberBand();
    // Without Shift or Ctrl the last argument below is true. The box ends at the last move's
    // position, not at the release event's.
    const bool add = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    canvas->selectEntitiesInBox(std::min(m_dragStart.x(), m_dragCurrent.x()),
                                std::min(m_dragStart.y(), m_dragCurrent.y()),
                                std::max(m_dragStart.x(), m_dragCurrent.x()),
                                std::max(m_dragStart.y(), m_dragCurrent.y()), !add);
    canvas->triggerUpdate();
    reissuePanel();
}

void DeleteTool::keyPressEvent(QKeyEvent* event)
{
    // deleteSelected pushes an undo state without looking at the count, so the check here keeps
    // Enter from adding an empty step.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && getSelectedCount() > 0)
        deleteSelected();
}

void DeleteTool::deleteSelected()
{
    // A failure inside the body skips the steps after it, while the panel below is reissued either
    // way.
    edit::guarded("Deleting the selection", [this] {
        canvas->pushUndoState();
        // Indices are gathered first and handed over in one call; erasing inside the loop would
        // shift the entities still to be visited.
        std::vector<std::size_t> doomed;
        const std::vector<geom::Entity>& entities = canvas->getEntities();
        for (std::size_t i = 0; i < entities.size(); ++i)
            if (edit::isSelected(entities[i]))
                doomed.push_back(i);
        canvas->eraseEntities(std::move(doomed));
        if (canvas->eraseSelectedSolidBodies())
            canvas->rebuildSolidSnapEntities();
        m_hover.clear();
        canvas->setHoveredEntity(-1);
        canvas->validateCamOperationsGeometry();
        canvas->updateLevelCounts();
        canvas->triggerUpdate();
    });
    reissuePanel();
}

void DeleteTool::clearSelection()
{
    edit::clearSelection(canvas->getEntities());
    canvas->triggerUpdate();
    reissuePanel();
}

void DeleteTool::finishTool()
{
    clearSelection();
    emit toolFinished();
}

// Builds a whole new panel without a parent, so whoever receives the signal has to take ownership
// of it.
void DeleteTool::reissuePanel()
{
    emit propertiesPanelChanged(getPropertiesPanel());
}

std::vector<geom::Entity> DeleteTool::getPreviewEntities() const
{
    // While a box is dragged the rubber band alone shows it.
    if (m_dragging || !m_hover.matches(canvas->getEntities()))
        return {};
    return {m_hover.entity};
}

Quantity_NameOfColor DeleteTool::getPreviewColor() const
{
    // The number is cast unchecked, so its colour depends on the order of Quantity_NameOfColor in
    // the OpenCASCADE headers.
    return static_cast<Quantity_NameOfColor>(407);
}

QWidget* DeleteTool::getPropertiesPanel()
{
    QVBoxLayout* layout = nullptr;
    QWidget* panel = edit::newPanel(tr("Delete Tool (Eraser)"), layout);
    layout->addWidget(edit::hintLabel(tr("Hover over any entity to highlight it in red and click to delete it. "
                                         "Alternatively, click and drag to select multiple entities for deletion.")));
    // Read once while building: the frame with its buttons exists only when the count is above
    // zero, and neither follows later changes.
    const int count = getSelectedCount();
    if (count > 0) {
        auto* frame = new QFrame();
        frame->setFrameShape(QFrame::StyledPanel);
        frame->setStyleSheet(
            QStringLiteral("background-color: #1e293b; border-radius: 4px; padding: 6px; margin-top: 10px;"));
        auto* frameLayout = new QVBoxLayout(frame);
        auto* countLabel = new QLabel(
            (count == 1 ? tr("<b>Selected: %1 entity</b>") : tr("<b>Selected: %1 entities</b>")).arg(count));
        countLabel->setStyleSheet(QStringLiteral("color: #ef4444;"));
        frameLayout->addWidget(countLabel);
        auto* deleteButton = new QPushButton(QStringLiteral("\U0001F5D1 ") + tr("Delete Selected"));
        deleteButton->setStyleSheet(QStringLiteral(
            "background-color: #dc2626; color: white; font-weight: bold; padding: 6px; margin-top: 4px;"));
        connect(deleteButton, &QPushButton::clicked, this, &DeleteTool::deleteSelected);
        frameLayout->addWidget(deleteButton);
        auto* cancelButton = new QPushButton(tr("Cancel Selection"));
        cancelButton->setStyleSheet(
            QStringLiteral("background-color: #475569; color: white; padding: 4px; margin-top: 4px;"));
        connect(cancelButton, &QPushButton::clicked, this, &DeleteTool::clearSelection);
        frameLayout->addWidget(cancelButton);
        layout->addWidget(frame);
    }
    QPushButton* finish = edit::finishButton(tr("Finish"));
    connect(finish, &QPushButton::clicked, this, &DeleteTool::finishTool);
    layout->addWidget(finish);
    return panel;
}
