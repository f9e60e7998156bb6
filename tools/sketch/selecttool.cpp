/*
 * Sorts a left press into one of four actions: chain selection, toggling an entity, dragging a
 * dimension, or, where no entity is hit, picking a solid or opening a rubber band. The press
 * stores the drag or band state, moves update it and the release clears it, so the three handlers
 * depend on that order. With neither active, a move only refreshes the hover highlight. Entities
 * on hidden levels are skipped by both picking and hovering.
 */
#include "tools/sketch/selecttool.h"

#include <QMouseEvent>

#include "canvas/canvaswidget.h"
#include "document/levelsmanager.h"
#include "tools/sketch/chainselection.h"

namespace {

bool visible(const geom::Entity& entity)
{
    const int level = std::visit([](const auto& v) { return v.level; }, entity);
    return geom::LevelsManager::instance()->isLevelVisible(level);
}

geom::Point moved(const geom::Point& p, const geom::Point& delta)
{
    return geom::Point(p.x + delta.x, p.y + delta.y, p.z + delta.z);
}

} // namespace

SelectTool::SelectTool(CanvasWidget* canvas) : ToolBase(canvas) {}

int SelectTool::pickEntity(const QPoint& position) const
{
    const std::vector<geom::Entity>& entities = canvas->getEntities();
    const int count = static_cast<int>(entities.size());
    // A dimension's label lies over other geometry: it wins, then a
    // dimension's line work, then the first entity in list order.
    int candidate = -1;
    // The loop condition stops at the first hit, so of two overlapping labels the one earlier in
    // the list wins.
    for (int i = 0; i < count && candidate < 0; ++i) {
        const auto* d = std::get_if<geom::Dimension>(&entities[i]);
        if (d && visible(entities[i]) && canvas->dimensionLabelHit(*d, position))
            candidate = i;
    }
    for (int i = 0; i < count && candidate < 0; ++i) {
        if (std::holds_alternative<geom::Dimension>(entities[i]) && visible(entities[i]) &&
            canvas->entityScreenDistance(entities[i], position) < kPickTolerance)
            candidate = i;
    }
    if (candidate >= 0)
        return candidate;
    // Takes the first entity within tolerance, not the nearest: with distances 6 and 2 pixels, the
    // one at 6 is returned if it comes first.
    for (int i = 0; i < count; ++i)
        if (visible(entities[i]) && canvas->entityScreenDistance(entities[i], position) < kPickTolerance)
            return i;
    return -1;
}

void SelectTool::mousePressEvent(const geom::Point& point, QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint position = event->position().toPoint();
    std::vector<geom::Entity>& entities = canvas->getEntities();
    const int picked = pickEntity(position);
    if (picked >= 0) {
        geom::Entity& entity = entities[picked];
        // Chaining comes before the type tests, so in these modes a press on a dimension starts no
        // drag. A chaining method other than the two named leaves the selection as it is.
        if (canvas->isChainingActive()) {
            if (canvas->chainingMethod() == QLatin1String("Chain"))
                runChainingSelection(canvas, picked);
            else if (canvas->chainingMethod() == QLatin1String("Partial"))
                runPartialChainingSelection(canvas, picked);
        } else if (canvas->isChainSelectionMode()) {
            runChainingSelection(canvas, picked);
        } else if (!std::holds_alternative<geom::Dimension>(entity)) {
            std::visit([](auto& v) { v.selected = !v.selected; }, entity);
        } else {
            // The snapshot must precede the drag, because moves write straight into the dimension.
            canvas->pushUndoState();
            geom::Dimension& d = std::get<geom::Dimension>(canvas->getEntities()[picked]);
            m_dimensionDragActive = true;
            m_draggedIndex = picked;
            m_dragStart = point;
            // The positions at the press are saved so that each move works from them and not from
            // the previous move. With the text at x 50 and a press at x 10, cursor x 13 gives 53
            // and then x 15 gives 55, not 58.
            m_savedTextPosition = d.textPosition;
            m_savedDogleg = d.leaderDogleg;
            // The label wins where it covers the dogleg. A press on other line work leaves this
            // false and so drags the text.
            m_draggingDogleg = !canvas->dimensionLabelHit(d, position) && canvas->dimensionDoglegHit(d, position);
            d.selected = true;
        }
        canvas->emitSelectionChanged();
    } else {
        const opencascade::handle<AIS_InteractiveContext> context = canvas->getAISContext();
        const opencascade::handle<V3d_View> view = canvas->getAISView();
        bool solidSelected = false;
        if (!context.IsNull() && !view.IsNull() && !canvas->getImportedSolids().empty()) {
            const double ratio = canvas->devicePixelRatioF();
            // The viewer works in device pixels while Qt reports logical ones: at a ratio of 1.5,
            // (100, 40) becomes (150, 60). The final false postpones the redraw, which
            // triggerUpdate requests below.
            context->MoveTo(static_cast<int>(position.x() * ratio), static_cast<int>(position.y() * ratio), view,
                            false);
            // XOR toggles the detected solid and keeps the others selected.
            context->SelectDetected(AIS_SelectionScheme_XOR);
            solidSelected = context->NbSelected() > 0;
            canvas->emitSelectionChanged();
        }
        if (!solidSelected) {
            m_rubberBandActive = true;
            m_bandStart = m_bandEnd = position;
            canvas->showRubberBand(position.x(), position.y(), position.x(), position.y());
        }
    }
    canvas->triggerUpdate();
}

bool SelectTool::draggedDimensionValid() const
{
    const std::vector<geom::Entity>& entities = canvas->getEntities();
    // The list can change during a drag, and std::get throws if the index now holds another kind
    // of entity.
    return m_draggedIndex >= 0 && m_draggedIndex < static_cast<int>(entities.size()) &&
           std::holds_alternative<geom::Dimension>(entities[m_draggedIndex]);
}

void SelectTool::mouseMoveEvent(const geom::Point& point, QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    if (m_dimensionDragActive && draggedDimensionValid()) {
        geom::Dimension& d = std::get<geom::Dimension>(canvas->getEntities()[m_draggedIndex]);
        const geom::Point delta(point.x - m_dragStart.x, point.y - m_dragStart.y, point.z - m_dragStart.z);
        if (!m_draggingDogleg) {
            d.textPosition = moved(m_savedTextPosition, delta);
            switch (d.dimType) {
            case geom::PointCoordinates:
            case geom::ChamferCallout:
            case geom::RadiusCallout:
            case geom::TurningOrdinate:
                // These types have their dogleg recomputed from the text: halfway to p1 in x,
                // level with the text in y, so the last leg stays horizontal. p1.x = 10 and text
                // (30, 20) put it at (20, 20).
                d.leaderDogleg =
                    geom::Point((d.p1.x + d.textPosition.x) / 2.0, d.textPosition.y, d.textPosition.z);
                break;
            default:
                // Other types shift the dogleg by the same delta as the text, so the leader keeps
                // its shape between the two.
                d.leaderDogleg = moved(m_savedDogleg, delta);
                break;
            }
        } else {
            d.leaderDogleg = moved(m_savedDogleg, delta);
        }
        // Only the dragged dimension's display object is refreshed; the return below also skips
        // hover picking during the drag.
        canvas->updateAISObject(static_cast<std::size_t>(m_draggedIndex));
        canvas->triggerUpdate();
        return;
    }
    if (m_rubberBandActive) {
        m_bandEnd = position;
        canvas->showRubberBand(m_bandStart.x(), m_bandStart.y(), m_bandEnd.x(), m_bandEnd.y());
    } else {
        const std::vector<geom::Entity>& entities = canvas->getEntities();
        int hovered = -1;
        for (int i = 0; i < static_cast<int>(entities.size()) && hovered < 0; ++i)
            if (visible(entities[i]) && canvas->entityScreenDistance(entities[i], position) < kPickTolerance)
                hovered = i;
        if (hovered != canvas->getHoveredEntity())
            canvas->setHoveredEntity(hovered);
    }
    canvas->triggerUpdate();
}

void SelectTool::mouseReleaseEvent(const geom::Point&, QMouseEvent* event)
{
    if (m_dimensionDragActive) {
        // The snapshot taken at the press covers the move.
        m_dimensionDragActive = false;
        m_draggingDogleg = false;
        m_draggedIndex = -1;
    } else if (event->button() == Qt::LeftButton && m_rubberBandActive) {
        m_rubberBandActive = false;
        canvas->hideRubberBand();
        // Corners are sorted so that the drag direction does not matter: from (200, 150) to (120,
        // 40) the box is 120, 40, 200, 150.
        canvas->selectEntitiesInBox(std::min(m_bandStart.x(), m_bandEnd.x()), std::min(m_bandStart.y(), m_bandEnd.y()),
                                    std::max(m_bandStart.x(), m_bandEnd.x()),
                                    std::max(m_bandStart.y(), m_bandEnd.y()), false);
    }
    canvas->triggerUpdate();
}

void SelectTool::paint(QPainter&, float) {}

QWidget* SelectTool::getPropertiesPanel()
{
    return nullptr;
}

std::vector<geom::Entity> SelectTool::getPreviewEntities() const
{
    return {};
}

Quantity_NameOfColor SelectTool::getPreviewColor() const
{
    return Quantity_NOC_BLUE1;
}

Aspect_TypeOfLine SelectTool::getPreviewLineType() const
{
    return Aspect_TOL_DASH;
}
