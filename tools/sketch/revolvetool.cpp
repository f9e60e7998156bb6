/*
 * Collects copies of the selected entities as a profile and of one line as an axis, then hands
 * both to solidprofile::commitFeature. Hovering drives picking: a move stores the index under the
 * cursor and a press acts on that index. The phase goes forward on Return or Enter and back only
 * through onActivate.
 */
#include "tools/sketch/revolvetool.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>

#include "canvas/canvaswidget.h"
#include "tools/sketch/sketchpanel.h"
#include "tools/sketch/solidprofile.h"
#include "ui/calculatorspinbox.h"

RevolveTool::RevolveTool(CanvasWidget* canvas) : ToolBase(canvas) {}

void RevolveTool::onActivate()
{
    m_hoveredEntity = -1;
    m_profile.clear();
    m_axisPicked = false;
    m_phase = PickProfile;
    solidprofile::resetSelection(canvas);
}

void RevolveTool::updateHoverState(const QPoint& widgetPoint)
{
    // The last argument tells the helper whether an axis is being picked.
    m_hoveredEntity = solidprofile::hoveredEntity(canvas, widgetPoint, m_phase == PickAxis);
    canvas->setHoveredEntity(m_hoveredEntity);
}

void RevolveTool::mouseMoveEvent(const geom::Point&, QMouseEvent* event)
{
    updateHoverState(event->position().toPoint());
    canvas->triggerUpdate();
}

void RevolveTool::mousePressEvent(const geom::Point&, QMouseEvent* event)
{
    std::vector<geom::Entity>& entities = canvas->getEntities();
    // The index dates from the last mouse move and the list may have shrunk since, so it is
    // checked again before use.
    if (event->button() != Qt::LeftButton || m_hoveredEntity < 0 ||
        m_hoveredEntity >= static_cast<int>(entities.size()))
        return;
    geom::Entity& hovered = entities[m_hoveredEntity];
    if (m_phase == PickProfile) {
        std::visit([](auto& v) { v.selected = !v.selected; }, hovered);
        // Rebuilt from the whole selection after each toggle, so deselecting an entity also
        // removes it from the profile.
        m_profile = canvas->getSelectedEntities();
    } else if (const auto* line = std::get_if<geom::Line>(&hovered)) {
        // Stored by value; clicking another line replaces the axis, and a click on anything else
        // is ignored.
        m_axis = *line;
        m_axisPicked = true;
    }
    canvas->triggerUpdate();
}

void RevolveTool::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && m_phase == PickProfile && !m_profile.empty()) {
        m_phase = PickAxis;
        canvas->triggerUpdate();
    }
}

void RevolveTool::applyRevolve()
{
    if (m_profile.empty() || !m_axisPicked)
        return;
    geom::SolidFeature feature;
    feature.kind = 1;
    feature.name = "Revolve";
    feature.profile = m_profile;
    feature.axis = m_axis;
    // Degrees to radians: 180 becomes about 3.14159. Without a panel a full turn is used.
    feature.angle = (m_angleField ? m_angleField->value() : 360.0) * 0.017453292519943295;
    // The build turns the event loop: the tool may be gone when it ends.
    const QPointer<QObject> self(this);
    // The commit has to run before `self` is tested, since the tool can be deleted during it.
    if (solidprofile::commitFeature(canvas, feature, tr("Revolve")) && self)
        emit toolFinished();
}

QWidget* RevolveTool::getPropertiesPanel()
{
    solidprofile::PanelSpec spec;
    spec.title = tr("Revolve Solid");
    spec.hint = tr("Select profile sketches, then select an axis line.");
    spec.caption = tr("Revolve Angle:");
    spec.minimum = -360.0;
    spec.maximum = 360.0;
    spec.value = 360.0;
    spec.suffix = tr(" deg");
    spec.applyText = tr("Apply Revolve");
    QWidget* panel = solidprofile::buildPanel(spec, this, m_angleField, m_applyButton, [this] {
        sketchpanel::guardedSlot("Revolve", [this] { applyRevolve(); });
    });
    connect(panel, &QObject::destroyed, this, [this]() {
        m_angleField = nullptr;
        m_applyButton = nullptr;
    });
    return panel;
}
