/*
 * Drives a two-click extend of a line or arc. The first left click turns the hovered pick into the
 * source and stores the click point; from then on updateHoverState looks for a boundary and
 * computes a candidate result, which the preview shows and the second click writes into the
 * source. Both picks are checked against the canvas list before they are used, because the list
 * can change between events. After the second click the source is dropped whether or not anything
 * was applied, and the search starts again for the next one.
 */
#include "tools/edit/extendtool.h"

#include <cmath>

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include "canvas/canvaswidget.h"
#include "tools/edit/editsupport.h"

namespace {

geom::Point cross(const geom::Point& a, const geom::Point& b)
{
    return geom::Point(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

double dot(const geom::Point& a, const geom::Point& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

} // namespace

ExtendTool::ExtendTool(CanvasWidget* canvas) : ToolBase(canvas) {}

double ExtendTool::arcAngleOf(const geom::Arc& arc, const geom::Point& point)
{
    const geom::Point c = geom::to2D(arc.center, arc.plane);
    const geom::Point e = geom::to2D(point, arc.plane);
    const geom::Point v(e.x - c.x, e.y - c.y, e.z - c.z);
    // The offset is measured along xDir and along normal × xDir, so the angle is 0 on xDir and
    // grows counterclockwise about the normal, in the range -π to π. With normal (0, 0, 1) and
    // xDir (1, 0, 0), an offset of (0, 5, 0) gives atan2(5, 0) = π/2.
    return std::atan2(dot(v, cross(arc.normal, arc.xDir)), dot(v, arc.xDir));
}

void ExtendTool::onActivate()
{
    m_source.clear();
    m_hover.clear();
    m_result = geom::ExtendResult();
    canvas->setHoveredEntity(-1);
    edit::clearSelection(canvas->getEntities());
    canvas->triggerUpdate();
}

void ExtendTool::dropSource()
{
    std::vector<geom::Entity>& entities = canvas->getEntities();
    if (m_source.matches(entities))
        edit::setSelected(entities[m_source.index], false);
    m_source.clear();
    m_hover.clear();
    // Clearing the flag is enough to hide the preview and block the next apply, since both test it
    // before they read the rest of the result.
    m_result.ok = false;
    canvas->setHoveredEntity(-1);
}

void ExtendTool::updateHoverState(const geom::Point& point)
{
    std::vector<geom::Entity>& entities = canvas->getEntities();
    // This must come before picking is worked out: dropping a stale source puts the search back to
    // looking for a line or arc, and m_source.index is not used on a changed list.
    if (m_source.isSet() && !m_source.matches(entities))
        dropSource();
    const std::string plane = edit::activePlane(canvas);
    const edit::PlaneFrame frame(plane);
    // The pick reach is 15 divided by the zoom, so it shrinks in model units as the view zooms in:
    // 7.5 at zoom 2, 1.5 at zoom 10.
    const double tolerance = 15.0 / static_cast<double>(canvas->getZoom());
    const geom::Point p = geom::to2D(point, plane);
    const bool picking = !m_source.isSet();
    int best = -1;
    double bestDistance = 1e9;
    for (std::size_t i = 0; i < entities.size(); ++i) {
        const geom::Entity& entity = entities[i];
        if (!edit::onVisibleLevel(entity) || edit::onReferencePlane(entity))
            continue;
        const bool sourceKind = std::holds_alternative<geom::Line>(entity) || std::holds_alternative<geom::Arc>(entity);
        // Without a source, lines and arcs qualify; with one, every kind may serve as the boundary
        // except the source itself.
        if (picking ? !sourceKind : static_cast<int>(i) == m_source.index)
            continue;
        const double d = edit::pickDistance(p, entity, frame);
        // A negative distance is not taken as a hit. The strict comparison keeps the earlier
        // entity when two are equally near.
        if (d >= 0.0 && d < tolerance && d < bestDistance) {
            best = static_cast<int>(i);
            bestDistance = d;
        }
    }
    // The old result is invalidated before the early returns, so moving off a boundary also
    // removes its preview.
    m_result.ok = false;
    if (best < 0) {
        m_hover.clear();
        canvas->setHoveredEntity(-1);
        return;
    }
    m_hover.set(entities, best);
    canvas->setHoveredEntity(best);
    if (picking)
        return;
    // The end nearer the click that picked the source is the one extended,
    // as the panel tells the user.
    m_result = geom::calculateExtendToBoundary(entities[m_source.index], entities[best], m_sourceClick, plane);
}

void ExtendTool::mouseMoveEvent(const geom::Point& point, QMouseEvent*)
{
    updateHoverState(point);
    canvas->triggerUpdate();
}

void ExtendTool::mousePressEvent(const geom::Point& point, QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    std::vector<geom::Entity>& entities = canvas->getEntities();
    if (m_source.isSet() && !m_source.matches(entities)) {
        // The source went or moved underneath: nothing is applied and the
        // tool starts over.
        dropSource();
        // This click picks nothing; it refreshes the hover so that the next click can pick a new
        // source.
        updateHoverState(point);
        canvas->triggerUpdate();
        return;
    }
    if (!m_source.isSet()) {
        // The list may have changed since the last move, so a stale hover is searched again at the
        // click point.
        if (m_hover.isSet() && !m_hover.matches(entities))
            updateHoverState(point);
        if (!m_hover.isSet())
            return;
        m_source = m_hover;
        m_sourceClick = point;
        edit::setSelected(entities[m_source.index], true);
        m_hover.clear();
        canvas->setHoveredEntity(-1);
        // With the source now set, this second search looks for boundaries, so one already under
        // the cursor is found without a mouse move.
        updateHoverState(point);
        canvas->triggerUpdate();
        return;
    }
    if (m_hover.isSet() && !m_hover.matches(entities))
        updateHoverState(point);
    // A click without a valid boundary result changes no geometry, yet the source is still
    // released below.
    if (m_hover.isSet() && m_result.ok)
        applyExtension();
    dropSource();
    updateHoverState(point);
    canvas->triggerUpdate();
}

void ExtendTool::applyExtension()
{
    // The undo state is pushed before the end is written, so that it holds the old geometry.
    canvas->pushUndoState();
    geom::Entity& source = canvas->getEntities()[m_source.index];
    // A line takes the new end point directly, while an arc stores angles and needs the point
    // converted into its own frame.
    if (auto* line = std::get_if<geom::Line>(&source)) {
        (m_result.extendStart ? line->start : line->end) = m_result.newEnd;
    } else if (auto* arc = std::get_if<geom::Arc>(&source)) {
        (m_result.extendStart ? arc->startAngle : arc->endAngle) = arcAngleOf(*arc, m_result.newEnd);
    }
    // The copy is refreshed because the entity has just changed. Without this, matches() would
    // fail in dropSource and the extended entity would stay selected.
    m_source.entity = source;
}

void ExtendTool::mouseReleaseEvent(const geom::Point&, QMouseEvent*) {}

void ExtendTool::keyPressEvent(QKeyEvent*) {}

std::vector<geom::Entity> ExtendTool::getPreviewEntities() const
{
    if (!m_source.isSet() || !m_result.ok)
        return {};
    return {m_result.entity};
}

Quantity_NameOfColor ExtendTool::getPreviewColor() const
{
    return static_cast<Quantity_NameOfColor>(356);
}

QWidget* ExtendTool::getPropertiesPanel()
{
    QVBoxLayout* layout = nullptr;
    QWidget* panel = edit::newPanel(tr("Extend Tool (Boundary Extend)"), layout);
    layout->addWidget(edit::hintLabel(tr("1. Click the Line or Arc near the endpoint you want to extend.") +
                                      QStringLiteral("<br><br>") +
                                      tr("2. Click the boundary line, arc, or circle you want to extend to.")));
    QPushButton* finish = edit::finishButton(tr("Finish"));
    connect(finish, &QPushButton::clicked, this, &ExtendTool::finishTool);
    layout->addWidget(finish);
    return panel;
}

void ExtendTool::finishTool()
{
    emit toolFinished();
}
