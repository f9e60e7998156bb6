/*
 * Builds a regular polygon from a centre, radius, rotation and side count, and adds it to the
 * canvas as separate lines. Clicks lead from centre to fixed to committed, while mouse moves,
 * panel fields and setters change the numbers and rebuild the side list. Preview and snapping read
 * that list; committing rebuilds it before adding the sides.
 */
#include "tools/sketch/polygontool.h"

#include <cmath>

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "canvas/canvaswidget.h"
#include "tools/sketch/linetool.h"
#include "tools/sketch/sketchpanel.h"
#include "ui/calculatorspinbox.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

} // namespace

PolygonTool::PolygonTool(CanvasWidget* canvas) : ToolBase(canvas) {}

// The middle of a side is nearer the centre than its ends by the factor cos(pi / sides), so a
// circumscribed radius is divided by it: 6 sides and radius 50 put the vertices at about 57.74. At
// 2 sides the cosine is practically zero, which is why callers test the count first.
double PolygonTool::vertexDistance() const
{
    return m_inscribed ? m_radius : m_radius / std::cos(kPi / m_sides);
}

// A polygon too small to see or pick is no shape: it is neither shown nor
// committed.
bool PolygonTool::hasShape() const
{
    return m_state != Idle && m_sides > 2 && vertexDistance() > LineTool::kMinimumLength;
}

void PolygonTool::updatePolygonPreview()
{
    m_sideList.clear();
    if (m_sides <= 2)
        return;
    const double r = vertexDistance();
    const double theta = m_rotation * kPi / 180.0;
    std::vector<geom::Point> vertices;
    vertices.reserve(m_sides);
    for (int i = 0; i < m_sides; ++i) {
        // With 4 sides, inscribed radius 10 and rotation 0, the vertices are (10, 0), (0, 10),
        // (-10, 0) and (0, -10) from the centre; the modulo below then closes the outline from
        // vertex 3 to vertex 0.
        const double a = 2.0 * kPi * i / m_sides + theta;
        vertices.emplace_back(m_center.x + r * std::cos(a), m_center.y + r * std::sin(a), 0.0);
    }
    for (int i = 0; i < m_sides; ++i)
        m_sideList.emplace_back(vertices[i], vertices[(i + 1) % m_sides]);
}

void PolygonTool::refreshSides()
{
    if (m_state == Idle)
        return;
    updatePolygonPreview();
    canvas->triggerUpdate();
}

void PolygonTool::mousePressEvent(const geom::Point& point, QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_state == Idle) {
        m_center = m_cursor = geom::Point(point.x, point.y, point.z);
        m_state = CenterPlaced;
    } else if (m_state == CenterPlaced) {
        // The position of this click is not read; radius and rotation stay as they were last set.
        m_state = PolygonFixed;
        updateUIFromState();
    } else {
        commitPolygon();
        m_center = m_cursor = geom::Point(point.x, point.y, point.z);
        m_state = CenterPlaced;
    }
    canvas->triggerUpdate();
}

void PolygonTool::mouseMoveEvent(const geom::Point& point, QMouseEvent*)
{
    m_cursor = point;
    if (m_state != CenterPlaced)
        return;
    // The locks work separately: with the radius locked the cursor still turns the polygon, and
    // with the rotation locked it still sets the size.
    if (m_radiusLock && m_radiusLock->isChecked())
        m_radius = m_radiusField->value();
    else
        m_radius = m_center.distanceTo(point);
    if (m_rotationLock && m_rotationLock->isChecked())
        m_rotation = m_rotationField->value();
    else
        m_rotation = std::atan2(point.y - m_center.y, point.x - m_center.x) * 180.0 / kPi;
    updatePolygonPreview();
    updateUIFromState();
    canvas->triggerUpdate();
}

void PolygonTool::commitPolygon()
{
    if (m_state == Idle)
        return;
    if (hasShape()) {
        // Pushed once, before the loop, so the sides share one undo state.
        canvas->pushUndoState();
        // The list can still be empty here, for instance when no mouse move followed the centre
        // click.
        updatePolygonPreview();
        for (const geom::Line& side : m_sideList)
            canvas->addEntity(side);
    }
    m_sideList.clear();
    m_state = Idle;
    canvas->triggerUpdate();
}

void PolygonTool::updateUIFromState()
{
    if (!m_radiusField || !m_rotationField || !m_sidesField || !m_inscribedButton)
        return;
    // Without the blocks, the writes below could call setSides and setInscribed through their
    // signals and rebuild the sides in the middle of this update.
    const QSignalBlocker sidesBlock(m_sidesField);
    const QSignalBlocker radiusBlock(m_radiusField);
    const QSignalBlocker rotationBlock(m_rotationField);
    const QSignalBlocker inscribedBlock(m_inscribedButton);
    const QSignalBlocker circumscribedBlock(m_circumscribedButton);
    double rotation = m_rotation;
    // Wrapped for display only: 270 shows as -90, the same direction, while m_rotation keeps 270.
    while (rotation > 180.0)
        rotation -= 360.0;
    while (rotation < -180.0)
        rotation += 360.0;
    m_radiusField->setValue(m_radius);
    m_rotationField->setValue(rotation);
    m_sidesField->setValue(m_sides);
    (m_inscribed ? m_inscribedButton : m_circumscribedButton)->setChecked(true);
}

void PolygonTool::onDimensionUIChanged()
{
    if (m_state == Idle || !m_radiusField || !m_rotationField)
        return;
    // Both fields are read, whichever was edited. The state stays, so until the polygon is fixed
    // the next mouse move replaces a value that is not locked.
    m_radius = m_radiusField->value();
    m_rotation = m_rotationField->value();
    updatePolygonPreview();
    updateUIFromState();
    canvas->triggerUpdate();
}

void PolygonTool::setSides(int sides)
{
    m_sides = sides;
    refreshSides();
}

void PolygonTool::setInscribed(bool inscribed)
{
    m_inscribed = inscribed;
    refreshSides();
}

// Drops a pending polygon without committing it and restores the starting radius and rotation; the
// side count and the inscribed choice are kept.
void PolygonTool::resetTool()
{
    m_state = Idle;
    m_radius = 50.0;
    m_rotation = 0.0;
    m_sideList.clear();
    updateUIFromState();
    canvas->triggerUpdate();
}

void PolygonTool::finish()
{
    commitPolygon();
    emit toolFinished();
}

QWidget* PolygonTool::getPropertiesPanel()
{
    auto* panel = new QWidget();
    auto* layout = new QVBoxLayout(panel);
    layout->setAlignment(Qt::AlignTop);

    auto* method = new QGroupBox(tr("Method"));
    auto* methodLayout = new QVBoxLayout(method);
    m_inscribedButton = new QRadioButton(tr("Inscribed (Vertex to Circle)"));
    m_circumscribedButton = new QRadioButton(tr("Circumscribed (Flat to Circle)"));
    (m_inscribed ? m_inscribedButton : m_circumscribedButton)->setChecked(true);
    // One connection is enough: the two radio buttons exclude each other, so choosing the other
    // one emits toggled(false) here.
    connect(m_inscribedButton, &QRadioButton::toggled, this, &PolygonTool::setInscribed);
    methodLayout->addWidget(m_inscribedButton);
    methodLayout->addWidget(m_circumscribedButton);
    layout->addWidget(method);

    auto* parameters = new QGroupBox(tr("Parameters"));
    auto* form = new QFormLayout(parameters);
    m_sidesField = new ui::CalculatorSpinBox();
    // The range must come first: a QSpinBox starts with 0 to 99, which would cut 100 sides to 99.
    m_sidesField->setRange(3, 100);
    m_sidesField->setValue(m_sides);
    connect(m_sidesField, qOverload<int>(&QSpinBox::valueChanged), this, &PolygonTool::setSides);
    form->addRow(tr("Sides:"), m_sidesField);
    m_radiusField = sketchpanel::numberField(0.0, 1000000.0);
    form->addRow(tr("Radius:"), sketchpanel::withLock(m_radiusField, m_radiusLock));
    m_rotationField = sketchpanel::numberField(-720.0, 720.0);
    form->addRow(tr("Rotation:"), sketchpanel::withLock(m_rotationField, m_rotationLock));
    connect(m_radiusField, &QDoubleSpinBox::editingFinished, this, &PolygonTool::onDimensionUIChanged);
    connect(m_rotationField, &QDoubleSpinBox::editingFinished, this, &PolygonTool::onDimensionUIChanged);
    connect(panel, &QObject::destroyed, this, [this]() {
        m_sidesField = nullptr;
        m_radiusField = nullptr;
        m_rotationField = nullptr;
        m_radiusLock = nullptr;
        m_rotationLock = nullptr;
        m_inscribedButton = nullptr;
        m_circumscribedButton = nullptr;
    });
    layout->addWidget(parameters);
    layout->addWidget(
        sketchpanel::finishButton(tr("Commit the current polygon and exit the tool"), this, [this] { finish(); }));
    updateUIFromState();
    return panel;
}

std::vector<geom::Entity> PolygonTool::getPreviewEntities() const
{
    if (!hasShape())
        return {};
    return {m_sideList.begin(), m_sideList.end()};
}

std::vector<geom::Entity> PolygonTool::getSnapEntities() const
{
    // The sides are offered for snapping only once fixed; until then they follow the cursor.
    if (m_state != PolygonFixed || !hasShape())
        return {};
    return {m_sideList.begin(), m_sideList.end()};
}

const geom::Point* PolygonTool::getSnapReferencePoint() const
{
    return m_state == Idle ? nullptr : &m_center;
}

bool PolygonTool::isDrawing() const
{
    return m_state != Idle;
}
