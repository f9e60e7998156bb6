/*
 * Keeps a centre, pitch diameter, hole diameter, hole count and start angle, and derives the ring
 * of circles in m_holes from them. Clicks step m_state from Idle to Following to Fixed, and the
 * cursor changes the pattern only while Following. Cursor moves and panel edits both store their
 * values first and then call updatePreview. The commit recomputes the ring once more, adds it to
 * the canvas and returns to Idle.
 */
#include "tools/sketch/boltcircletool.h"

#include <cmath>

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "canvas/canvaswidget.h"
#include "geometry/mathutils.h"
#include "tools/sketch/linetool.h"
#include "tools/sketch/sketchpanel.h"
#include "ui/calculatorspinbox.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The row has no parent yet; the form's addRow takes it over together with both widgets.
QHBoxLayout* withLock(QWidget* box, QCheckBox* lock)
{
    auto* row = new QHBoxLayout();
    row->addWidget(box);
    row->addWidget(lock);
    return row;
}

} // namespace

BoltCircleTool::BoltCircleTool(CanvasWidget* canvas) : ToolBase(canvas) {}

void BoltCircleTool::updatePreview()
{
    m_holes.clear();
    // The count is the divisor of the step below, so zero has to stop here with an empty ring.
    if (m_holeCount <= 0)
        return;
    const double r = m_pitchDiameter / 2.0;
    const double holeRadius = m_holeDiameter / 2.0;
    const double a0 = geom::MathUtils::degToRad(m_startAngle);
    const double step = 2.0 * kPi / m_holeCount;
    m_holes.reserve(static_cast<std::size_t>(m_holeCount));
    for (int i = 0; i < m_holeCount; ++i) {
        // The first hole sits at the start angle and the others follow counter-clockwise. Four
        // holes, a pitch diameter of 100 and an angle of 0 around the origin give (50,0), (0,50),
        // (-50,0) and (0,-50).
        const double a = a0 + i * step;
        m_holes.emplace_back(geom::Point(m_centerPoint.x + r * std::cos(a), m_centerPoint.y + r * std::sin(a), 0.0),
                             holeRadius, geom::Point(0.0, 0.0, 1.0), geom::Point(1.0, 0.0, 0.0));
    }
}

void BoltCircleTool::mousePressEvent(const geom::Point& point, QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_state == Idle) {
        m_centerPoint = point;
        m_state = Following;
        return;
    }
    if (m_state == Following) {
        m_state = Fixed;
        updateUIFromState();
    } else {
        // The commit computes the holes from m_centerPoint, so the new centre may only be stored
        // after it. The same click thus ends one pattern and begins the next.
        commitBoltCircle();
        m_centerPoint = point;
        m_state = Following;
    }
    canvas->triggerUpdate();
}

void BoltCircleTool::mouseMoveEvent(const geom::Point& point, QMouseEvent*)
{
    if (m_state != Following)
        return;
    // The cursor marks the centre of the first hole: with the pattern centred on (10,10) and the
    // cursor at (10,40), d is 30, the pitch diameter 60 and the start angle 90 degrees. A ticked
    // lock takes the field's value instead, each one on its own.
    const double d = std::hypot(point.x - m_centerPoint.x, point.y - m_centerPoint.y);
    const double direction = std::atan2(point.y - m_centerPoint.y, point.x - m_centerPoint.x);
    m_pitchDiameter = m_pitchLock && m_pitchLock->isChecked() && m_pitchField ? m_pitchField->value() : 2.0 * d;
    m_startAngle = m_angleLock && m_angleLock->isChecked() && m_angleField ? m_angleField->value()
                                                                            : geom::MathUtils::radToDeg(direction);
    updatePreview();
    updateUIFromState();
    canvas->triggerUpdate();
}

void BoltCircleTool::keyPressEvent(QKeyEvent*) {}

void BoltCircleTool::commitBoltCircle()
{
    if (m_state == Idle)
        return;
    // Needed when no move came between the clicks: m_holes is then still empty, and the ring is
    // built from the stored values.
    updatePreview();
    // A pattern with every hole on the centre would stack identical circles
    // on one spot: it adds nothing, and the state moves on as after a commit.
    if (m_pitchDiameter > LineTool::kMinimumLength && !m_holes.empty()) {
        // One undo state is pushed ahead of the whole ring, not one per hole.
        canvas->pushUndoState();
        canvas->addEntities(std::vector<geom::Entity>(m_holes.begin(), m_holes.end()));
    }
    m_holes.clear();
    m_state = Idle;
}

void BoltCircleTool::finish()
{
    if (m_state != Idle) {
        commitBoltCircle();
        canvas->triggerUpdate();
    }
    emit toolFinished();
}

void BoltCircleTool::onDimensionUIChanged()
{
    // While Idle there is no centre to draw around, so edits of these three fields are not taken
    // over.
    if (m_state == Idle || !m_pitchField || !m_holeField || !m_angleField)
        return;
    // All three values are read whichever field was edited. The count is left out because its own
    // handler stores it at once.
    m_pitchDiameter = m_pitchField->value();
    m_holeDiameter = m_holeField->value();
    m_startAngle = m_angleField->value();
    updatePreview();
    updateUIFromState();
    canvas->triggerUpdate();
}

void BoltCircleTool::updateUIFromState()
{
    if (!m_pitchField || !m_holeField || !m_countField || !m_angleField)
        return;
    // The blocks keep setValue from acting like user input; the count field would otherwise run
    // its valueChanged handler from here.
    const QSignalBlocker pitchBlock(m_pitchField.data());
    const QSignalBlocker holeBlock(m_holeField.data());
    const QSignalBlocker countBlock(m_countField.data());
    const QSignalBlocker angleBlock(m_angleField.data());
    m_pitchField->setValue(m_pitchDiameter);
    m_holeField->setValue(m_holeDiameter);
    m_countField->setValue(m_holeCount);
    // Only the shown value is folded into -180 to 180, and m_startAngle keeps its own: 270 appears
    // as -90, and 540 as 180.
    double shown = m_startAngle;
    while (shown < -180.0)
        shown += 360.0;
    while (shown > 180.0)
        shown -= 360.0;
    m_angleField->setValue(shown);
}

QWidget* BoltCircleTool::getPropertiesPanel()
{
    auto* panel = new QWidget();
    auto* layout = new QVBoxLayout(panel);
    layout->setAlignment(Qt::AlignTop);
    layout->addWidget(new QLabel(tr("<b>Bolt Circle Tool</b>")));

    auto* group = new QGroupBox(tr("Parameters"));
    auto* form = new QFormLayout(group);
    m_pitchField = sketchpanel::numberField(0.001, 1000000.0);
    m_pitchLock = new QCheckBox(tr("Lock"));
    form->addRow(tr("PCD:"), withLock(m_pitchField, m_pitchLock));
    m_holeField = sketchpanel::numberField(0.001, 1000000.0);
    form->addRow(tr("Hole Dia:"), m_holeField);
    m_countField = new ui::CalculatorSpinBox();
    m_countField->setRange(1, 1000);
    form->addRow(tr("Holes Count:"), m_countField);
    m_angleField = sketchpanel::numberField(-720.0, 720.0);
    m_angleLock = new QCheckBox(tr("Lock"));
    form->addRow(tr("Start Angle:"), withLock(m_angleField, m_angleLock));
    layout->addWidget(group);

    for (ui::CalculatorDoubleSpinBox* box : {m_pitchField.data(), m_holeField.data(), m_angleField.data()})
        connect(box, &QDoubleSpinBox::editingFinished, this, &BoltCircleTool::onDimensionUIChanged);
    // The count is stored even while Idle, so it applies to the next pattern; the ring is rebuilt
    // only when one is under way.
    connect(m_countField, &QSpinBox::valueChanged, this, [this](int count) {
        m_holeCount = count;
        if (m_state != Idle) {
            updatePreview();
            canvas->triggerUpdate();
        }
    });

    auto* finishButton = new QPushButton(QStringLiteral("\u2714 ") + tr("Finish"));
    finishButton->setToolTip(tr("Commit the holes and exit the tool"));
    connect(finishButton, &QPushButton::clicked, this,
            [this] { sketchpanel::guardedSlot("Adding a bolt circle", [this] { finish(); }); });
    layout->addWidget(finishButton);
    // Fills the new fields from the stored values. The blocked signals matter here: the count
    // field starts at the low end of its range and must not overwrite m_holeCount.
    updateUIFromState();
    return panel;
}

std::vector<geom::Entity> BoltCircleTool::getPreviewEntities() const
{
    if (m_state == Idle)
        return {};
    return std::vector<geom::Entity>(m_holes.begin(), m_holes.end());
}

std::vector<geom::Entity> BoltCircleTool::getSnapEntities() const
{
    // While Following the holes move with the cursor, so they become snap targets only once fixed.
    if (m_state != Fixed)
        return {};
    return std::vector<geom::Entity>(m_holes.begin(), m_holes.end());
}

const geom::Point* BoltCircleTool::getSnapReferencePoint() const
{
    return m_state == Idle ? nullptr : &m_centerPoint;
}

bool BoltCircleTool::isDrawing() const
{
    return m_state != Idle;
}
