#include "tools/sketch/circletool.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "canvas/canvaswidget.h"
#include "tools/sketch/linetool.h"
#include "tools/sketch/sketchpanel.h"
#include "ui/calculatorspinbox.h"

CircleTool::CircleTool(CanvasWidget* canvas) : ToolBase(canvas) {}

double CircleTool::radiusFor(const geom::Point& q) const
{
    if (m_radiusLock && m_radiusLock->isChecked())
        return m_radiusField->value();
    if (m_diameterLock && m_diameterLock->isChecked())
        return m_diameterField->value() / 2.0;
    return m_center.distanceTo(q);
}

// A circle too small to see or pick is no shape: it is neither shown nor
// committed.
bool CircleTool::hasShape() const
{
    return m_state != Idle && m_radius > LineTool::kMinimumLength;
}

geom::Circle CircleTool::circle() const
{
    return geom::Circle(m_center, m_radius, geom::Point(0.0, 0.0, 1.0), geom::Point(1.0, 0.0, 0.0));
}

void CircleTool::mousePressEvent(const geom::Point& point, QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_state == Idle) {
        m_center = m_cursor = geom::Point(point.x, point.y, point.z);
        m_state = CenterPlaced;
    } else if (m_state == CenterPlaced) {
        m_secondPoint = point;
        m_radius = radiusFor(point);
        m_state = RadiusFixed;
        updateUIFromState();
    } else {
        commitCircle();
        if (m_state == Idle) {
            m_center = m_cursor = geom::Point(point.x, point.y, point.z);
            m_state = CenterPlaced;
        }
    }
    canvas->triggerUpdate();
}

void CircleTool::mouseMoveEvent(const geom::Point& point, QMouseEvent*)
{
    if (m_state == Idle)
        return;
    m_cursor = point;
    if (m_state == CenterPlaced) {
        m_radius = radiusFor(point);
        updateUIFromState();
    }
}

void CircleTool::keyPressEvent(QKeyEvent*) {}

void CircleTool::commitCircle()
{
    if (m_state == Idle)
        return;
    if (hasShape()) {
        canvas->pushUndoState();
        canvas->addEntity(circle());
    }
    m_state = Idle;
    canvas->triggerUpdate();
}

void CircleTool::updateUIFromState()
{
    if (!m_radiusField || !m_diameterField)
        return;
    const QSignalBlocker radiusBlock(m_radiusField);
    const QSignalBlocker diameterBlock(m_diameterField);
    m_radiusField->setValue(m_radius);
    m_diameterField->setValue(2.0 * m_radius);
}

void CircleTool::onDimensionUIChanged()
{
    if (m_state == Idle || !m_radiusField || !m_diameterField)
        return;
    if (sender() == m_diameterField)
        m_radius = m_diameterField->value() / 2.0;
    else
        m_radius = m_radiusField->value();
    updateUIFromState();
    canvas->triggerUpdate();
}

void CircleTool::resetTool()
{
    m_state = Idle;
    m_radius = 0.0;
    updateUIFromState();
    canvas->triggerUpdate();
}

void CircleTool::setMode(int mode)
{
    if (m_state == RadiusFixed)
        commitCircle();
    m_mode = mode;
    updateUIFromState();
    canvas->triggerUpdate();
}

void CircleTool::finish()
{
    if (m_state != Idle)
        commitCircle();
    emit toolFinished();
}

QWidget* CircleTool::getPropertiesPanel()
{
    auto* panel = new QWidget();
    auto* layout = new QVBoxLayout(panel);
    layout->setAlignment(Qt::AlignTop);
    layout->addWidget(sketchpanel::radioGroup(tr("Mode"), {tr("Center-Radius"), tr("Center-Diameter")}, m_mode,
                                              this, [this](int id) { setMode(id); }));

    auto* dimensions = new QGroupBox(tr("Dimensions"));
    auto* form = new QFormLayout(dimensions);
    m_radiusField = sketchpanel::numberField(0.0, 1000000.0);
    form->addRow(tr("Radius:"), sketchpanel::withLock(m_radiusField, m_radiusLock));
    m_diameterField = sketchpanel::numberField(0.0, 2000000.0);
    form->addRow(tr("Diameter:"), sketchpanel::withLock(m_diameterField, m_diameterLock));
    connect(m_radiusField, &QDoubleSpinBox::editingFinished, this, &CircleTool::onDimensionUIChanged);
    connect(m_diameterField, &QDoubleSpinBox::editingFinished, this, &CircleTool::onDimensionUIChanged);
    // Only one size can drive the circle: each lock shuts the other out.
    const auto exclude = [](QCheckBox* other) {
        return [other](bool on) {
            if (on)
                other->setChecked(false);
            other->setEnabled(!on);
        };
    };
    connect(m_radiusLock, &QCheckBox::toggled, this, exclude(m_diameterLock));
    connect(m_diameterLock, &QCheckBox::toggled, this, exclude(m_radiusLock));
    connect(panel, &QObject::destroyed, this, [this]() {
        m_radiusField = nullptr;
        m_diameterField = nullptr;
        m_radiusLock = nullptr;
        m_diameterLock = nullptr;
    });
    layout->addWidget(dimensions);
    layout->addWidget(
        sketchpanel::finishButton(tr("Commit the current circle and exit the tool"), this, [this] { finish(); }));
    updateUIFromState();
    return panel;
}

std::vector<geom::Entity> CircleTool::getPreviewEntities() const
{
    if (!hasShape())
        return {};
    return {circle()};
}

std::vector<geom::Entity> CircleTool::getSnapEntities() const
{
    if (m_state != RadiusFixed || !hasShape())
        return {};
    return {circle()};
}

const geom::Point* CircleTool::getSnapReferencePoint() const
{
    return m_state == Idle ? nullptr : &m_center;
}

bool CircleTool::isCircleTangentSnap() const
{
    return true;
}

bool CircleTool::isDrawing() const
{
    return m_state != Idle;
}
