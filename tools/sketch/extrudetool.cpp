/*
 * Turns clicks on sketch entities into an extrusion feature. Mouse moves keep the hovered index
 * current, a left click toggles that entity's selected flag and copies the canvas selection into
 * the profile, and the panel button hands profile and distance to the shared commit code. The
 * profile is a snapshot taken at the click: a selection changed elsewhere reaches it only with the
 * next toggle, and activation empties it.
 */
#include "tools/sketch/extrudetool.h"

#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>

#include "canvas/canvaswidget.h"
#include "tools/sketch/sketchpanel.h"
#include "tools/sketch/solidprofile.h"
#include "ui/calculatorspinbox.h"

ExtrudeTool::ExtrudeTool(CanvasWidget* canvas) : ToolBase(canvas) {}

void ExtrudeTool::onActivate()
{
    m_hoveredEntity = -1;
    m_profile.clear();
    solidprofile::resetSelection(canvas);
}

void ExtrudeTool::updateHoverState(const QPoint& widgetPoint)
{
    m_hoveredEntity = solidprofile::hoveredEntity(canvas, widgetPoint, false);
    canvas->setHoveredEntity(m_hoveredEntity);
}

void ExtrudeTool::mouseMoveEvent(const geom::Point&, QMouseEvent* event)
{
    updateHoverState(event->position().toPoint());
    canvas->triggerUpdate();
}

void ExtrudeTool::mousePressEvent(const geom::Point&, QMouseEvent* event)
{
    std::vector<geom::Entity>& entities = canvas->getEntities();
    // The entity list may have shrunk since the last mouse move, so the stored index is checked
    // against its present size.
    if (event->button() != Qt::LeftButton || m_hoveredEntity < 0 ||
        m_hoveredEntity >= static_cast<int>(entities.size()))
        return;
    std::visit([](auto& v) { v.selected = !v.selected; }, entities[m_hoveredEntity]);
    m_profile = canvas->getSelectedEntities();
    canvas->triggerUpdate();
}

void ExtrudeTool::applyExtrude()
{
    if (m_profile.empty())
        return;
    geom::SolidFeature feature;
    feature.kind = 0;
    feature.name = "Extrusion";
    feature.profile = m_profile;
    feature.distance = m_distanceField ? m_distanceField->value() : 10.0;
    // The build turns the event loop: the tool may be gone when it ends.
    const QPointer<QObject> self(this);
    if (solidprofile::commitFeature(canvas, feature, tr("Extrude")) && self)
        emit toolFinished();
}

QWidget* ExtrudeTool::getPropertiesPanel()
{
    solidprofile::PanelSpec spec;
    spec.title = tr("Extrude Solid");
    spec.hint = tr("Select one or more connected sketches to extrude.");
    spec.caption = tr("Extrude Distance:");
    spec.minimum = -1000.0;
    spec.maximum = 1000.0;
    spec.value = 10.0;
    spec.suffix = tr(" mm");
    spec.applyText = tr("Apply Extrude");
    QWidget* panel = solidprofile::buildPanel(spec, this, m_distanceField, m_applyButton, [this] {
        sketchpanel::guardedSlot("Extrude", [this] { applyExtrude(); });
    });
    // The panel can die before the tool. Clearing both pointers keeps applyExtrude from reading a
    // deleted field; it then falls back to 10.0.
    connect(panel, &QObject::destroyed, this, [this]() {
        m_distanceField = nullptr;
        m_applyButton = nullptr;
    });
    return panel;
}
