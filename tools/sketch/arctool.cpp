/*
 * Turns clicks, cursor moves and typed values into one circular arc held in m_arc, which the
 * preview, the snap list and the commit read. m_state decides what a click means. The cursor and
 * the radius and direction controls shape the arc through buildArc, while typed angles are written
 * into it directly. After such a change updateUIFromState copies the arc back to the panel with
 * signals blocked, so that arc and panel do not keep triggering each other.
 */
#include "tools/sketch/arctool.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "canvas/canvaswidget.h"
#include "geometry/mathutils.h"
#include "tools/sketch/linetool.h"
#include "tools/sketch/sketchpanel.h"
#include "ui/calculatorspinbox.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

geom::Arc initialArc()
{
    return geom::Arc(geom::Point(0.0, 0.0, 0.0), 0.0, 0.0, 0.0, true, geom::Point(0.0, 0.0, 1.0),
                     geom::Point(1.0, 0.0, 0.0));
}

// Degrees into [0, 360). Reduced in degrees, so that 450 and 90 give the
// same angle exactly and not a full turn apart by a rounding.
double normalizedDegrees(double degrees)
{
    double a = std::fmod(degrees, 360.0);
    // fmod keeps the sign of its input, so -90 stays -90 here and is lifted to 270.
    if (a < 0.0)
        a += 360.0;
    // A tiny negative such as -1e-20 plus 360 rounds to exactly 360, which has to read as 0 to
    // stay in the range.
    return a >= 360.0 ? 0.0 : a;
}

// The angle the arc turns through, as geom::Arc reads its angles.
double sweepOf(const geom::Arc& arc)
{
    // Counter-clockwise from 350 to 10 degrees the end becomes 370 and the turn is 20; clockwise
    // from 10 to 350 the start becomes 370, again a turn of 20. Equal angles give 0, not a full
    // turn.
    double s = arc.startAngle;
    double e = arc.endAngle;
    if (arc.ccw && s > e)
        e += 2.0 * kPi;
    else if (!arc.ccw && e > s)
        s += 2.0 * kPi;
    return std::abs(e - s);
}

} // namespace

ArcTool::ArcTool(CanvasWidget* canvas) : ToolBase(canvas), m_arc(initialArc()) {}

double ArcTool::chordLength() const
{
    return m_start.distanceTo(m_end);
}

// The centre lies on the perpendicular through the middle of the chord, left of start-to-end for
// counter-clockwise and right for clockwise, so the arc turns through at most half a circle. Start
// (0,0), end (4,0), r 2.5 and counter-clockwise give an offset of 1.5, the centre (2,1.5) and a
// lowest point of (2,-1).
void ArcTool::buildArc(double r, bool ccw)
{
    const double dx = m_end.x - m_start.x;
    const double dy = m_end.y - m_start.y;
    const double d = std::hypot(dx, dy);
    if (d <= kMinimumChord)
        return;
    r = std::max(r, d / 2.0);
    const double s = ccw ? 1.0 : -1.0;
    // With r at half the chord, rounding can push the difference just below zero; the clamp keeps
    // sqrt from returning NaN.
    const double offset = s * std::sqrt(std::max(r * r - d * d / 4.0, 0.0));
    const double cx = (m_start.x + m_end.x) / 2.0 - offset * dy / d;
    const double cy = (m_start.y + m_end.y) / 2.0 + offset * dx / d;
    const double a1 = std::atan2(m_start.y - cy, m_start.x - cx);
    // The difference of two atan2 results can have either sign, so a full turn is added or taken
    // until the sign matches the direction.
    double sweep = std::atan2(m_end.y - cy, m_end.x - cx) - a1;
    if (ccw && sweep < 0.0)
        sweep += 2.0 * kPi;
    else if (!ccw && sweep > 0.0)
        sweep -= 2.0 * kPi;
    m_arc = geom::Arc(geom::Point(cx, cy, 0.0), r, a1, a1 + sweep, ccw, geom::Point(0.0, 0.0, 1.0),
                      geom::Point(1.0, 0.0, 0.0));
}

// Takes the cursor's distance h from the chord line as the height of the arc: a chord of 4 and an
// h of 1 give (1 + 4) / 2 = 2.5. A locked radius replaces that result, but the cursor still sets
// the direction.
void ArcTool::applyBulge()
{
    const double d = chordLength();
    if (d <= kMinimumChord)
        return;
    const double h = geom::MathUtils::distancePointToLine(m_cursor, geom::Line(m_start, m_end));
    m_ccw = geom::MathUtils::isCounterClockwise(m_start, m_cursor, m_end);
    // As h nears zero the formula runs off to infinity, so below 0.01 this fixed radius gives a
    // nearly flat arc instead.
    double r = 10000.0;
    if (m_radiusLock && m_radiusLock->isChecked())
        r = m_radiusField->value();
    else if (h >= 0.01)
        r = (h * h + d * d / 4.0) / (2.0 * h);
    m_radius = std::max(r, d / 2.0);
    buildArc(m_radius, m_ccw);
}

// An arc too small to see or pick, or one that turns through no angle (its
// angle fields name one direction), is no shape.
bool ArcTool::hasShape() const
{
    // m_arc keeps the last arc after a commit; the state test keeps it out of the preview once the
    // next start is placed.
    return (m_state == EndPlaced || m_state == ArcFixed) && m_arc.radius > LineTool::kMinimumLength &&
           m_arc.radius * sweepOf(m_arc) > LineTool::kMinimumLength;
}

void ArcTool::mousePressEvent(const geom::Point& point, QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    switch (m_state) {
    case Idle:
        m_start = m_cursor = geom::Point(point.x, point.y, point.z);
        m_state = StartPlaced;
        break;
    case StartPlaced: {
        // On the start itself the click gives no arc: the tool waits for an
        // end point, and no earlier arc can stand in for one.
        const geom::Point end(point.x, point.y, point.z);
        if (m_start.distanceTo(end) <= kMinimumChord)
            break;
        m_end = end;
        m_radius = 0.75 * chordLength();
        buildArc(m_radius, m_ccw);
        m_state = EndPlaced;
        updateUIFromState();
        break;
    }
    case EndPlaced:
        m_state = ArcFixed;
        updateUIFromState();
        break;
    case ArcFixed:
        // commitArc ends in Idle, so the new start and state have to be set after it.
        commitArc();
        m_start = m_cursor = geom::Point(point.x, point.y, point.z);
        m_state = StartPlaced;
        break;
    }
    canvas->triggerUpdate();
}

void ArcTool::mouseMoveEvent(const geom::Point& point, QMouseEvent*)
{
    m_cursor = point;
    if (m_state == EndPlaced) {
        applyBulge();
        updateUIFromState();
    }
}

void ArcTool::commitArc()
{
    if (m_state != EndPlaced && m_state != ArcFixed)
        return;
    // An arc without a shape leaves no undo step, yet the state still returns to Idle.
    if (hasShape()) {
        canvas->pushUndoState();
        canvas->addEntity(m_arc);
    }
    m_state = Idle;
    canvas->triggerUpdate();
}

void ArcTool::updateUIFromState()
{
    if (!m_radiusField || !m_startAngleField || !m_endAngleField || !m_directionBox)
        return;
    const QSignalBlocker radiusBlock(m_radiusField);
    const QSignalBlocker startBlock(m_startAngleField);
    const QSignalBlocker endBlock(m_endAngleField);
    // Without this block setChecked would call setCounterClockwise, which rebuilds the arc and
    // comes back here.
    const QSignalBlocker directionBlock(m_directionBox);
    m_radiusField->setValue(m_arc.radius);
    m_startAngleField->setValue(normalizedDegrees(m_arc.startAngle * 180.0 / kPi));
    m_endAngleField->setValue(normalizedDegrees(m_arc.endAngle * 180.0 / kPi));
    m_directionBox->setChecked(m_arc.ccw);
}

void ArcTool::onDimensionUIChanged()
{
    if ((m_state != EndPlaced && m_state != ArcFixed) || !m_radiusField || !m_startAngleField || !m_endAngleField)
        return;
    // A typed angle slides the end points along the present circle. A typed radius keeps the end
    // points and rebuilds the arc through them.
    if (sender() == m_startAngleField || sender() == m_endAngleField) {
        const double a1 = normalizedDegrees(m_startAngleField->value()) * kPi / 180.0;
        const double a2 = normalizedDegrees(m_endAngleField->value()) * kPi / 180.0;
        m_arc.startAngle = a1;
        m_arc.endAngle = a2;
        const geom::Point& c = m_arc.center;
        // The end points follow the angles, so that a later change of radius or direction starts
        // from the chord now shown.
        m_start = geom::Point(c.x + m_arc.radius * std::cos(a1), c.y + m_arc.radius * std::sin(a1), 0.0);
        m_end = geom::Point(c.x + m_arc.radius * std::cos(a2), c.y + m_arc.radius * std::sin(a2), 0.0);
    } else {
        m_radius = std::max(m_radiusField->value(), chordLength() / 2.0);
        buildArc(m_radius, m_ccw);
    }
    updateUIFromState();
    canvas->triggerUpdate();
}

void ArcTool::setCounterClockwise(bool ccw)
{
    m_ccw = ccw;
    m_arc.ccw = ccw;
    if (chordLength() > kMinimumChord) {
        // Only the centre and the angles move across the chord.
        const double radius = m_arc.radius;
        buildArc(m_radius, ccw);
        m_arc.radius = radius;
    }
    updateUIFromState();
    canvas->triggerUpdate();
}

void ArcTool::resetTool()
{
    m_state = Idle;
    m_radius = 0.0;
    m_arc = initialArc();
    updateUIFromState();
    canvas->triggerUpdate();
}

void ArcTool::finish()
{
    commitArc();
    emit toolFinished();
}

QWidget* ArcTool::getPropertiesPanel()
{
    auto* panel = new QWidget();
    auto* layout = new QVBoxLayout(panel);
    layout->setAlignment(Qt::AlignTop);

    auto* direction = new QGroupBox(tr("Direction"));
    auto* directionLayout = new QVBoxLayout(direction);
    m_directionBox = new QCheckBox(tr("Counter-Clockwise"));
    m_directionBox->setChecked(m_ccw);
    connect(m_directionBox, &QCheckBox::toggled, this, &ArcTool::setCounterClockwise);
    directionLayout->addWidget(m_directionBox);
    layout->addWidget(direction);

    auto* dimensions = new QGroupBox(tr("Dimensions"));
    auto* form = new QFormLayout(dimensions);
    m_radiusField = sketchpanel::numberField(0.0, 1000000.0);
    form->addRow(tr("Radius:"), sketchpanel::withLock(m_radiusField, m_radiusLock));
    m_startAngleField = sketchpanel::numberField(-720.0, 720.0);
    form->addRow(tr("Start Angle:"), m_startAngleField);
    m_endAngleField = sketchpanel::numberField(-720.0, 720.0);
    form->addRow(tr("End Angle:"), m_endAngleField);
    for (auto* field : {m_radiusField, m_startAngleField, m_endAngleField})
        connect(field, &QDoubleSpinBox::editingFinished, this, &ArcTool::onDimensionUIChanged);
    // The fields are plain pointers to widgets that go with the panel. Once they are null,
    // updateUIFromState and onDimensionUIChanged return early and applyBulge ignores the lock.
    connect(panel, &QObject::destroyed, this, [this]() {
        m_radiusField = nullptr;
        m_startAngleField = nullptr;
        m_endAngleField = nullptr;
        m_radiusLock = nullptr;
        m_directionBox = nullptr;
    });
    layout->addWidget(dimensions);
    layout->addWidget(
        sketchpanel::finishButton(tr("Commit the current arc and exit the tool"), this, [this] { finish(); }));
    updateUIFromState();
    return panel;
}

std::vector<geom::Entity> ArcTool::getPreviewEntities() const
{
    if (m_state == StartPlaced)
        return {geom::Line(m_start, m_cursor)};
    if (!hasShape())
        return {};
    return {m_arc};
}

std::vector<geom::Entity> ArcTool::getSnapEntities() const
{
    // Until it is fixed the arc still follows the cursor, so it is not offered as a snap target.
    if (m_state != ArcFixed || !hasShape())
        return {};
    return {m_arc};
}

const geom::Point* ArcTool::getSnapReferencePoint() const
{
    return m_state == EndPlaced || m_state == ArcFixed ? &m_start : nullptr;
}

bool ArcTool::isDrawing() const
{
    return m_state != Idle;
}
