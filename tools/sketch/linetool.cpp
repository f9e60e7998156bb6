/*
 * Turns clicks, mouse moves, Enter and typed dimensions into line entities on the canvas. A first
 * click sets the start, moves keep a corrected cursor end, and a second click or an edited field
 * fixes the end, which stays pending until a further action commits it. Connected lines are
 * committed on the second click and go on from the last end. Preview, panel and commit share the
 * same start, cursor end and fixed end, and the state decides which end counts.
 */
#include "tools/sketch/linetool.h"

#include <cmath>

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "canvas/canvaswidget.h"
#include "tools/sketch/sketchpanel.h"
#include "ui/calculatorspinbox.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

double planarDistance(const geom::Point& a, const geom::Point& b)
{
    return std::hypot(b.x - a.x, b.y - a.y);
}

} // namespace

LineTool::LineTool(CanvasWidget* canvas) : ToolBase(canvas) {}

// The entity type comes first, then the angle lock, then rounding to an axis. A horizontal or
// vertical line takes one coordinate from the cursor and ignores both locks. A point closer than
// kMinimumLength gives no usable direction and is returned as it came.
geom::Point LineTool::calculateSnappedPoint(const geom::Point& p) const
{
    const double d = planarDistance(m_startPoint, p);
    if (d < kMinimumLength)
        return p;
    double a = std::atan2(p.y - m_startPoint.y, p.x - m_startPoint.x);
    // atan2 yields -180 to 180 degrees; shifting the negatives makes straight down 270 instead of
    // -90, as the test below expects.
    if (a < 0.0)
        a += 2.0 * kPi;
    if (m_entityType == Horizontal)
        return geom::Point(p.x, m_startPoint.y, 0.0);
    if (m_entityType == Vertical)
        return geom::Point(m_startPoint.x, p.y, 0.0);
    if (m_angleLock && m_angleLock->isChecked()) {
        a = m_angleField->value() * kPi / 180.0;
    } else if (!canvas->getCurrentSnap().snapped) {
        // An angle typed or drawn exactly 3 degrees off stays: the margin
        // keeps the conversion's rounding from pulling it in.
        const double degrees = a * 180.0 / kPi;
        const double window = 3.0 - 1e-9;
        // Rounding turns the point about the start and keeps its distance: from (0, 0), the point
        // (10, 0.3) lies at about 1.72 degrees and becomes (10.0045, 0). Zero needs two tests
        // because 358 degrees is as near to it as 2.
        if (degrees < window || degrees > 360.0 - window)
            a = 0.0;
        else if (std::abs(degrees - 90.0) < window)
            a = kPi / 2.0;
        else if (std::abs(degrees - 180.0) < window)
            a = kPi;
        else if (std::abs(degrees - 270.0) < window)
            a = 3.0 * kPi / 2.0;
    }
    double length = d;
    // In midpoint mode the field holds the whole line, but the start point is its middle: a locked
    // 40 puts the end 20 away.
    if (m_lengthLock && m_lengthLock->isChecked())
        length = m_method == Midpoint ? m_lengthField->value() / 2.0 : m_lengthField->value();
    return geom::Point(m_startPoint.x + std::cos(a) * length, m_startPoint.y + std::sin(a) * length, p.z);
}

// For a midpoint line the start is the end mirrored through the first click: middle (5, 5) and end
// (8, 6) give (2, 4).
geom::Point LineTool::lineStart(const geom::Point& end) const
{
    if (m_method == Midpoint)
        return geom::Point(2.0 * m_startPoint.x - end.x, 2.0 * m_startPoint.y - end.y, end.z);
    return m_startPoint;
}

void LineTool::mousePressEvent(const geom::Point& point, QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_state == Idle) {
        m_startPoint = m_cursorEnd = point;
        m_state = StartPlaced;
    } else if (m_state == StartPlaced) {
        m_fixedEnd = calculateSnappedPoint(point);
        if (m_method == MultiLine) {
            if (planarDistance(m_startPoint, m_fixedEnd) > kMinimumLength)
                commitLine();
        } else {
            m_state = EndFixed;
            updateUIFromState();
        }
    } else {
        commitLine();
        // After a single line the same click also begins the next one. In multi-line mode
        // commitLine has already moved the start to the fixed end, so the click only commits.
        if (m_state == Idle) {
            m_startPoint = m_cursorEnd = point;
            m_state = StartPlaced;
        }
    }
    canvas->triggerUpdate();
}

void LineTool::mouseMoveEvent(const geom::Point& point, QMouseEvent*)
{
    if (m_state == Idle)
        return;
    m_cursorEnd = calculateSnappedPoint(point);
    if (m_state == StartPlaced)
        updateUIFromState();
    canvas->triggerUpdate();
}

void LineTool::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return;
    // Enter accepts the end under the cursor without a second click; an end already fixed is kept.
    if (m_state == StartPlaced)
        m_fixedEnd = m_cursorEnd;
    if (m_state != Idle)
        commitLine();
}

void LineTool::commitLine()
{
    const geom::Point start = lineStart(m_fixedEnd);
    // A line whose ends meet in the plane would break wires and offsets
    // later: it adds nothing, and the state moves on as after a commit.
    if (planarDistance(start, m_fixedEnd) > kMinimumLength) {
        canvas->pushUndoState();
        canvas->addEntity(geom::Line(start, m_fixedEnd));
    }
    if (m_method == MultiLine) {
        m_startPoint = m_fixedEnd;
        m_state = StartPlaced;
    } else {
        m_state = Idle;
    }
    canvas->triggerUpdate();
}

void LineTool::updateUIFromState()
{
    if (!m_lengthField || !m_angleField)
        return;
    const geom::Point& p = m_state == EndFixed ? m_fixedEnd : m_cursorEnd;
    const double len = planarDistance(m_startPoint, p);
    double angle = 0.0;
    if (len > kMinimumLength) {
        angle = std::atan2(p.y - m_startPoint.y, p.x - m_startPoint.x) * 180.0 / kPi;
        if (angle < 0.0)
            angle += 360.0;
    }
    const QSignalBlocker lengthBlock(m_lengthField);
    const QSignalBlocker angleBlock(m_angleField);
    // A locked field is input for calculateSnappedPoint, so writing the measured value into it
    // would undo the lock.
    if (!m_lengthLock->isChecked())
        m_lengthField->setValue(m_method == Midpoint ? 2.0 * len : len);
    if (!m_angleLock->isChecked())
        m_angleField->setValue(angle);
}

void LineTool::onDimensionUIChanged()
{
    if (m_state == Idle || !m_lengthField || !m_angleField)
        return;
    const double length = m_method == Midpoint ? m_lengthField->value() / 2.0 : m_lengthField->value();
    const double a = m_angleField->value() * kPi / 180.0;
    // The end is fixed at once from both fields, with no axis rounding, and later mouse moves no
    // longer change it.
    m_fixedEnd.x = m_startPoint.x + length * std::cos(a);
    m_fixedEnd.y = m_startPoint.y + length * std::sin(a);
    m_state = EndFixed;
    canvas->triggerUpdate();
}

void LineTool::setEntityType(int type)
{
    if (m_state == EndFixed)
        commitLine();
    m_entityType = type;
    updateUIFromState();
    canvas->triggerUpdate();
}

void LineTool::setMethod(int method)
{
    // Must come before m_method changes: commitLine and lineStart read it, so a fixed two-endpoint
    // line would otherwise be committed as a midpoint line twice as long.
    if (m_state == EndFixed)
        commitLine();
    m_method = method;
    updateUIFromState();
    canvas->triggerUpdate();
}

void LineTool::finish()
{
    // With no mouse move since the first click, the cursor end equals the start and commitLine
    // adds nothing.
    if (m_state == StartPlaced)
        m_fixedEnd = m_cursorEnd;
    if (m_state != Idle)
        commitLine();
    emit toolFinished();
}

QWidget* LineTool::getPropertiesPanel()
{
    auto* panel = new QWidget();
    auto* layout = new QVBoxLayout(panel);
    layout->setAlignment(Qt::AlignTop);
    layout->addWidget(sketchpanel::radioGroup(tr("Entity Type"), {tr("Freeform"), tr("Horizontal"), tr("Vertical")},
                                              m_entityType, this, [this](int id) { setEntityType(id); }));
    layout->addWidget(sketchpanel::radioGroup(tr("Method"), {tr("Two endpoints"), tr("Midpoint"), tr("Multi-line")},
                                              m_method, this, [this](int id) { setMethod(id); }));

    auto* dimensions = new QGroupBox(tr("Dimensions"));
    auto* form = new QFormLayout(dimensions);
    m_lengthField = sketchpanel::numberField(0.0, 1000000.0);
    form->addRow(tr("Length:"), sketchpanel::withLock(m_lengthField, m_lengthLock));
    m_angleField = sketchpanel::numberField(-360.0, 360.0);
    form->addRow(tr("Angle:"), sketchpanel::withLock(m_angleField, m_angleLock));
    // editingFinished comes on Enter or loss of focus, not per keystroke, so a half-typed number
    // does not fix the line.
    connect(m_lengthField, &QDoubleSpinBox::editingFinished, this, &LineTool::onDimensionUIChanged);
    connect(m_angleField, &QDoubleSpinBox::editingFinished, this, &LineTool::onDimensionUIChanged);
    // The panel belongs to whoever shows it; fields that go with it must not
    // be used afterwards.
    connect(panel, &QObject::destroyed, this, [this]() {
        m_lengthField = nullptr;
        m_angleField = nullptr;
        m_lengthLock = nullptr;
        m_angleLock = nullptr;
    });
    layout->addWidget(dimensions);
    layout->addWidget(
        sketchpanel::finishButton(tr("Commit the current line and exit the tool"), this, [this] { finish(); }));
    return panel;
}

std::vector<geom::Entity> LineTool::getPreviewEntities() const
{
    if (m_state == Idle)
        return {};
    const geom::Point& end = m_state == EndFixed ? m_fixedEnd : m_cursorEnd;
    geom::Point start = lineStart(end);
    if (m_method == Midpoint)
        start.z = 0.0;
    return {geom::Line(start, end)};
}

std::vector<geom::Entity> LineTool::getSnapEntities() const
{
    if (m_state != EndFixed)
        return {};
    return {geom::Line(m_startPoint, m_fixedEnd)};
}

// The pointer refers to the member itself, so the value behind it changes when the next line
// starts.
const geom::Point* LineTool::getSnapReferencePoint() const
{
    return m_state == Idle ? nullptr : &m_startPoint;
}

bool LineTool::isDrawing() const
{
    return m_state != Idle;
}
