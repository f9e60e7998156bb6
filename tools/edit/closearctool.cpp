/*
 * Turns a picked arc into the full circle it lies on. A pointer move measures the visible arcs and
 * stores the nearest one within tolerance in m_hover; the preview draws that arc's circle, and a
 * left press writes the circle into the arc's slot. m_hover holds an index into the canvas list,
 * so press and preview check it against the current list before using it.
 */
#include "tools/edit/closearctool.h"

#include <cmath>

#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWidget>

#include "canvas/canvaswidget.h"
#include "tools/edit/editsupport.h"

CloseArcTool::CloseArcTool(CanvasWidget* canvas) : ToolBase(canvas) {}

// Example: ratio 2 at zoom 4 gives 2 * 10 / 4 = 5 model units. Zooming in shrinks the distance, so
// the reach on screen stays the same.
double CloseArcTool::pickTolerance(double devicePixelRatio, float zoom)
{
    return devicePixelRatio * 10.0 / static_cast<double>(zoom);
}

// Carries over centre, radius, frame and plane but not the level, which mousePressEvent sets on
// the circle it stores.
geom::Circle CloseArcTool::fullCircle(const geom::Arc& arc)
{
    const bool world = arc.plane == "3D";
    geom::Circle circle(arc.center, arc.radius, world ? arc.normal : geom::Point(0.0, 0.0, 1.0),
                        world ? arc.xDir : geom::Point(1.0, 0.0, 0.0));
    circle.plane = arc.plane;
    return circle;
}

void CloseArcTool::onActivate()
{
    m_hover.clear();
    canvas->setHoveredEntity(-1);
    canvas->triggerUpdate();
}

void CloseArcTool::updateHoverState(const geom::Point& point)
{
    const std::vector<geom::Entity>& entities = canvas->getEntities();
    const double tolerance = pickTolerance(canvas->devicePixelRatioF(), canvas->getZoom());
    int best = -1;
    double bestDistance = 1e9;
    for (std::size_t i = 0; i < entities.size(); ++i) {
        const auto* arc = std::get_if<geom::Arc>(&entities[i]);
        if (!arc || !edit::onVisibleLevel(entities[i]))
            continue;
        // Each arc is measured in its own plane, "Reference" included.
        const std::string plane = arc->plane.empty() ? std::string("Top") : arc->plane;
        const geom::Point p = geom::to2D(point, plane);
        const geom::Arc local = std::get<geom::Arc>(geom::entityTo2D(*arc, plane));
        const double d = std::abs(p.distanceTo(local.center) - local.radius);
        // The angle test leaves out the open gap, where the radius alone would match. The strict
        // comparison with bestDistance keeps the lower index when two arcs are equally near.
        if (d < tolerance && local.containsAngle(std::atan2(p.y - local.center.y, p.x - local.center.x)) &&
            d < bestDistance) {
            best = static_cast<int>(i);
            bestDistance = d;
        }
    }
    m_hover.set(entities, best);
    canvas->setHoveredEntity(best);
}

void CloseArcTool::mouseMoveEvent(const geom::Point& point, QMouseEvent*)
{
    updateHoverState(point);
    canvas->triggerUpdate();
}

void CloseArcTool::mousePressEvent(const geom::Point& point, QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    std::vector<geom::Entity>& entities = canvas->getEntities();
    // The list changed since the last move: only the arc under the press
    // now may be closed.
    if (m_hover.isSet() && !m_hover.matches(entities))
        updateHoverState(point);
    if (!m_hover.isSet())
        return;
    // A copy, because the assignment below overwrites the variant that holds the arc. The undo
    // state is pushed before that assignment so that it records the arc.
    const geom::Arc arc = std::get<geom::Arc>(entities[m_hover.index]);
    canvas->pushUndoState();
    geom::Circle circle = fullCircle(arc);
    circle.level = arc.level;
    entities[m_hover.index] = circle;
    m_hover.clear();
    canvas->setHoveredEntity(-1);
    canvas->triggerUpdate();
}

void CloseArcTool::mouseReleaseEvent(const geom::Point&, QMouseEvent*) {}

void CloseArcTool::keyPressEvent(QKeyEvent*) {}

std::vector<geom::Entity> CloseArcTool::getPreviewEntities() const
{
    const std::vector<geom::Entity>& entities = canvas->getEntities();
    if (!m_hover.matches(entities))
        return {};
    return {fullCircle(std::get<geom::Arc>(entities[m_hover.index]))};
}

QWidget* CloseArcTool::getPropertiesPanel()
{
    QVBoxLayout* layout = nullptr;
    QWidget* panel = edit::newPanel(tr("Close Arc Tool"), layout);
    layout->addWidget(edit::stepLabel(tr("Click on any circular Arc on the canvas to convert it to a full Circle.")));
    return panel;
}
