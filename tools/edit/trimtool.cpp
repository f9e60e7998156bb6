/*
 * Deletes the stretch of an entity under the cursor between its crossings with other geometry.
 * Each mouse move picks the nearest eligible entity, gathers the lines, circles and arcs that
 * could cut it, and stores the outcome of the trim calculation. The preview draws the stored
 * removed span, and a left click swaps the entity for the stored pieces. Hover and result form one
 * candidate: they are cleared together and refilled together, so a press acts on what was last
 * previewed unless the entity list has changed since.
 */
#include "tools/edit/trimtool.h"

#include <cmath>

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include "canvas/canvaswidget.h"
#include "tools/edit/editsupport.h"

namespace {

// The in-plane bounds of a line, circle or arc (an arc's whole circle); false
// for the kinds that never cut.
struct Bounds {
    double minX, minY, maxX, maxY;
    // Touching boxes count as overlapping, and the margin admits small gaps: with 0.01, a box
    // ending at x = 10 still meets one starting at 10.005.
    bool overlaps(const Bounds& o, double margin) const
    {
        return minX <= o.maxX + margin && o.minX <= maxX + margin && minY <= o.maxY + margin &&
               o.minY <= maxY + margin;
    }
};

bool planeBounds(const geom::Entity& entity, const edit::PlaneFrame& frame, Bounds& bounds)
{
    // Each endpoint gets its own store, so mapping the second cannot overwrite the first while
    // both are being compared.
    geom::Point storeA, storeB;
    if (const auto* line = std::get_if<geom::Line>(&entity)) {
        const geom::Point& a = frame.map(line->start, storeA);
        const geom::Point& b = frame.map(line->end, storeB);
        bounds = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
        return true;
    }
    const geom::Point* centre = nullptr;
    double radius = 0.0;
    if (const auto* circle = std::get_if<geom::Circle>(&entity)) {
        centre = &circle->center;
        radius = circle->radius;
    } else if (const auto* arc = std::get_if<geom::Arc>(&entity)) {
        centre = &arc->center;
        radius = arc->radius;
    } else {
        return false;
    }
    const geom::Point& c = frame.map(*centre, storeA);
    // A centre at (5, 5) with radius 2 gives 3, 3, 7, 7. For an arc this may be larger than
    // needed, which can admit an extra boundary but not lose one.
    bounds = {c.x - radius, c.y - radius, c.x + radius, c.y + radius};
    return true;
}

} // namespace

TrimTool::TrimTool(CanvasWidget* canvas) : ToolBase(canvas) {}

void TrimTool::clearCandidate()
{
    m_hover.clear();
    m_result = geom::TrimResult();
}

void TrimTool::onActivate()
{
    clearCandidate();
    canvas->setHoveredEntity(-1);
    edit::clearSelection(canvas->getEntities());
    canvas->triggerUpdate();
}

// Rebuilds the candidate from scratch for the given point; when nothing is in reach, it stays
// cleared.
void TrimTool::updateHoverState(const geom::Point& point)
{
    const std::vector<geom::Entity>& entities = canvas->getEntities();
    const std::string plane = edit::activePlane(canvas);
    const edit::PlaneFrame frame(plane);
    // Dividing by the zoom keeps the pick reach steady on screen: at zoom 3 it is 5 model units.
    const double tolerance = 15.0 / static_cast<double>(canvas->getZoom());
    const geom::Point p = geom::to2D(point, plane);
    int best = -1;
    double bestDistance = 1e9;
    for (std::size_t i = 0; i < entities.size(); ++i) {
        const geom::Entity& entity = entities[i];
        if (!edit::onVisibleLevel(entity) || edit::onReferencePlane(entity))
            continue;
        const double d = edit::pickDistance(p, entity, frame);
        // Negative distances are rejected, and the strict comparison leaves a tie with the entity
        // that comes first in the list.
        if (d >= 0.0 && d < tolerance && d < bestDistance) {
            best = static_cast<int>(i);
            bestDistance = d;
        }
    }
    clearCandidate();
    if (best < 0)
        return;
    m_hover.set(entities, best);
    // Reference geometry cuts although it is never trimmed itself. Only
    // lines, circles and arcs cut, and only where their bounds meet the
    // candidate's: the engine is handed just those.
    std::vector<geom::Entity> boundaries;
    Bounds reach{};
    // A candidate without bounds still goes to the trim calculation, with an empty boundary list.
    if (planeBounds(entities[best], frame, reach)) {
        constexpr double kMargin = 0.01;
        for (std::size_t i = 0; i < entities.size(); ++i) {
            Bounds other{};
            if (static_cast<int>(i) != best && planeBounds(entities[i], frame, other) &&
                reach.overlaps(other, kMargin) && edit::onVisibleLevel(entities[i]))
                boundaries.push_back(entities[i]);
        }
    }
    m_result = geom::calculateTrim(entities[best], point, boundaries, canvas->getZoom(), plane);
}

void TrimTool::mouseMoveEvent(const geom::Point& point, QMouseEvent*)
{
    updateHoverState(point);
    canvas->triggerUpdate();
}

void TrimTool::mousePressEvent(const geom::Point& point, QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The list changed since the last move: only what lies under the press
    // now may be trimmed.
    if (m_hover.isSet() && !m_hover.matches(canvas->getEntities()))
        updateHoverState(point);
    // A hovered entity alone is not enough; without a successful result the click leaves the
    // drawing untouched.
    if (!m_hover.isSet() || !m_result.ok)
        return;
    // Works on a copy so that the pieces can be deselected and then moved into the canvas.
    std::vector<geom::Entity> pieces = m_result.pieces;
    for (geom::Entity& piece : pieces)
        edit::setSelected(piece, false);
    // The hover index is only good for the list as it stands before this removal, so the candidate
    // is dropped once the pieces are in.
    canvas->removeEntity(m_hover.index);
    canvas->addModelEntities(std::move(pieces));
    clearCandidate();
    canvas->updateLevelCounts();
    // Picks again at the same point, so a further click can trim without the mouse having to move
    // first.
    updateHoverState(point);
    canvas->triggerUpdate();
}

void TrimTool::mouseReleaseEvent(const geom::Point&, QMouseEvent*) {}

void TrimTool::keyPressEvent(QKeyEvent*) {}

std::vector<geom::Entity> TrimTool::getPreviewEntities() const
{
    if (!m_hover.isSet() || !m_result.ok)
        return {};
    return {m_result.removedSpan};
}

Quantity_NameOfColor TrimTool::getPreviewColor() const
{
    return static_cast<Quantity_NameOfColor>(407);
}

Aspect_TypeOfLine TrimTool::getPreviewLineType() const
{
    return Aspect_TOL_DASH;
}

QWidget* TrimTool::getPropertiesPanel()
{
    QVBoxLayout* layout = nullptr;
    QWidget* panel = edit::newPanel(tr("Trim Tool (Quick Trim)"), layout);
    layout->addWidget(edit::hintLabel(
        tr("Hover over any segment cut by intersections. The active portion highlights in red. Click to delete it.")));
    QPushButton* finish = edit::finishButton(tr("Finish"));
    connect(finish, &QPushButton::clicked, this, &TrimTool::finishTool);
    layout->addWidget(finish);
    return panel;
}

void TrimTool::finishTool()
{
    emit toolFinished();
}
