/*
 * Keeps one pending rectangle as an anchor, direction signs, a size and a radius, and turns it
 * into lines and arcs on demand. Until the second click the size follows the cursor through
 * applySizingRule; afterwards moves leave it alone, though panel edits still change it. Preview,
 * snapping and commit share placement, so the committed geometry matches the preview.
 * commitRectangle ends in Idle, which the third click relies on to start the next rectangle.
 */
#include "tools/sketch/recttool.h"

#include <algorithm>
#include <cmath>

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

namespace {

constexpr double kPi = 3.14159265358979323846;

// Angles are in radians from +X towards +Y, and callers pass `to` greater than `from`.
geom::Arc cornerArc(double cx, double cy, double r, double from, double to)
{
    return geom::Arc(geom::Point(cx, cy, 0.0), r, from, to, true, geom::Point(0.0, 0.0, 1.0),
                     geom::Point(1.0, 0.0, 0.0));
}

} // namespace

RectTool::RectTool(CanvasWidget* canvas) : ToolBase(canvas) {}

void RectTool::applySizingRule(const geom::Point& p)
{
    // The signs are kept apart because the sizes are absolute. Anchor (10, 10) and p (4, 15) give
    // signs -1 and 1 and, from a corner, sizes 6 and 5.
    m_xDirection = p.x < m_anchor.x ? -1.0 : 1.0;
    m_yDirection = p.y < m_anchor.y ? -1.0 : 1.0;
    // From the centre the cursor marks half a side: anchor x 10 and cursor x 14 give width 8.
    const double factor = m_anchorToCenter ? 2.0 : 1.0;
    // A checked lock takes the size from its field, while the direction still follows the cursor.
    // Lock and field are set and cleared together, so testing the lock covers both.
    m_width = m_widthLock && m_widthLock->isChecked() ? m_widthField->value() : std::abs(p.x - m_anchor.x) * factor;
    m_height =
        m_heightLock && m_heightLock->isChecked() ? m_heightField->value() : std::abs(p.y - m_anchor.y) * factor;
}

// A rectangle with a side too short to see or pick is no shape: it is
// neither shown nor committed.
bool RectTool::hasShape() const
{
    return m_state != Idle && m_width > LineTool::kMinimumLength && m_height > LineTool::kMinimumLength;
}

std::vector<geom::Entity> RectTool::placement(bool allSides) const
{
    double x0 = 0.0;
    double y0 = 0.0;
    if (m_anchorToCenter) {
        x0 = m_anchor.x - m_width / 2.0;
        y0 = m_anchor.y - m_height / 2.0;
    } else {
        // Yields the corner with the smallest coordinates whichever way the drag went: anchor x
        // 10, width 6 and direction -1 give x0 = 4 and x1 = 10.
        x0 = m_xDirection > 0.0 ? m_anchor.x : m_anchor.x - m_width;
        y0 = m_yDirection > 0.0 ? m_anchor.y : m_anchor.y - m_height;
    }
    const double x1 = x0 + m_width;
    const double y1 = y0 + m_height;
    const auto at = [](double x, double y) { return geom::Point(x, y, 0.0); };
    // Limited to half the shorter side so that neighbouring arcs cannot overlap. m_cornerRadius
    // keeps the entered value for a later, larger size.
    const double r = std::min(m_cornerRadius, std::min(m_width / 2.0, m_height / 2.0));
    if (r <= 1e-9)
        return {geom::Line(at(x0, y0), at(x1, y0)), geom::Line(at(x1, y0), at(x1, y1)),
                geom::Line(at(x1, y1), at(x0, y1)), geom::Line(at(x0, y1), at(x0, y0))};

    std::vector<geom::Entity> entities;
    // A side used up by its arcs is dropped unless allSides is set. For 10 by 4 with r = 2, the
    // horizontal sides keep a length of 6 and the vertical ones have none left.
    const bool horizontal = allSides || x0 + r + LineTool::kMinimumLength < x1 - r;
    const bool vertical = allSides || y0 + r + LineTool::kMinimumLength < y1 - r;
    if (horizontal)
        entities.push_back(geom::Line(at(x0 + r, y0), at(x1 - r, y0)));
    if (vertical)
        entities.push_back(geom::Line(at(x1, y0 + r), at(x1, y1 - r)));
    if (horizontal)
        entities.push_back(geom::Line(at(x1 - r, y1), at(x0 + r, y1)));
    if (vertical)
        entities.push_back(geom::Line(at(x0, y1 - r), at(x0, y0 + r)));
    // Ends at 2 pi rather than 0 so that the end angle stays above the start angle.
    entities.push_back(cornerArc(x1 - r, y0 + r, r, 3.0 * kPi / 2.0, 2.0 * kPi));
    entities.push_back(cornerArc(x1 - r, y1 - r, r, 0.0, kPi / 2.0));
    entities.push_back(cornerArc(x0 + r, y1 - r, r, kPi / 2.0, kPi));
    entities.push_back(cornerArc(x0 + r, y0 + r, r, kPi, 3.0 * kPi / 2.0));
    return entities;
}

void RectTool::mousePressEvent(const geom::Point& point, QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_state == Idle) {
        m_anchor = m_current = geom::Point(point.x, point.y, point.z);
        m_state = AnchorPlaced;
    } else if (m_state == AnchorPlaced) {
        m_current = point;
        applySizingRule(point);
        m_state = SizeFixed;
        updateUIFromState();
    } else {
        commitRectangle();
        if (m_state == Idle) {
            m_anchor = m_current = geom::Point(point.x, point.y, point.z);
            m_state = AnchorPlaced;
        }
    }
    canvas->triggerUpdate();
}

void RectTool::mouseMoveEvent(const geom::Point& point, QMouseEvent*)
{
    if (m_state == Idle)
        return;
    m_current = point;
    if (m_state == AnchorPlaced) {
        applySizingRule(point);
        updateUIFromState();
    }
}

void RectTool::commitRectangle()
{
    if (m_state == Idle)
        return;
    if (hasShape()) {
        // Taken once before the first addEntity, so a single undo step covers the whole rectangle;
        // one without a shape leaves no step.
        canvas->pushUndoState();
        for (const geom::Entity& entity : placement(false))
            canvas->addEntity(entity);
    }
    m_state = Idle;
    canvas->triggerUpdate();
}

void RectTool::updateUIFromState()
{
    if (!m_widthField || !m_heightField || !m_radiusField)
        return;
    const QSignalBlocker widthBlock(m_widthField);
    const QSignalBlocker heightBlock(m_heightField);
    const QSignalBlocker radiusBlock(m_radiusField);
    m_widthField->setValue(m_width);
    m_heightField->setValue(m_height);
    m_radiusField->setValue(m_cornerRadius);
}

void RectTool::onDimensionUIChanged()
{
    if (m_state == Idle || !m_widthField || !m_heightField || !m_radiusField)
        return;
    // The three fields share this slot, so all are read back. While the size still follows the
    // cursor, the next move replaces a typed width or height unless it is locked; the radius
    // stays.
    m_width = m_widthField->value();
    m_height = m_heightField->value();
    m_cornerRadius = m_radiusField->value();
    updateUIFromState();
    canvas->triggerUpdate();
}

void RectTool::resetTool()
{
    m_state = Idle;
    m_width = m_height = m_cornerRadius = 0.0;
    updateUIFromState();
    canvas->triggerUpdate();
}

void RectTool::setAnchorToCenter(bool on)
{
    // Must come before the flag changes: placement reads the flag, so a fixed rectangle would
    // otherwise jump to a new position around its anchor.
    if (m_state == SizeFixed)
        commitRectangle();
    m_anchorToCenter = on;
    updateUIFromState();
    canvas->triggerUpdate();
}

void RectTool::finish()
{
    if (m_state != Idle)
        commitRectangle();
    emit toolFinished();
}

QWidget* RectTool::getPropertiesPanel()
{
    auto* panel = new QWidget();
    auto* layout = new QVBoxLayout(panel);
    layout->setAlignment(Qt::AlignTop);

    auto* anchor = new QGroupBox(tr("Anchor"));
    auto* anchorLayout = new QVBoxLayout(anchor);
    auto* centered = new QCheckBox(tr("Anchor to Center"));
    centered->setChecked(m_anchorToCenter);
    connect(centered, &QCheckBox::toggled, this, &RectTool::setAnchorToCenter);
    anchorLayout->addWidget(centered);
    layout->addWidget(anchor);

    auto* dimensions = new QGroupBox(tr("Dimensions"));
    auto* form = new QFormLayout(dimensions);
    m_widthField = sketchpanel::numberField(0.0, 1000000.0);
    form->addRow(tr("Width:"), sketchpanel::withLock(m_widthField, m_widthLock));
    m_heightField = sketchpanel::numberField(0.0, 1000000.0);
    form->addRow(tr("Height:"), sketchpanel::withLock(m_heightField, m_heightLock));
    m_radiusField = sketchpanel::numberField(0.0, 1000000.0);
    form->addRow(tr("Corner Radius:"), m_radiusField);
    for (auto* field : {m_widthField, m_heightField, m_radiusField})
        connect(field, &QDoubleSpinBox::editingFinished, this, &RectTool::onDimensionUIChanged);
    // The panel can go before the tool. Clearing the pointers lets the null tests elsewhere skip
    // the widgets instead of touching deleted ones.
    connect(panel, &QObject::destroyed, this, [this]() {
        m_widthField = nullptr;
        m_heightField = nullptr;
        m_radiusField = nullptr;
        m_widthLock = nullptr;
        m_heightLock = nullptr;
    });
    layout->addWidget(dimensions);
    layout->addWidget(
        sketchpanel::finishButton(tr("Commit the current rectangle and exit the tool"), this, [this] { finish(); }));
    updateUIFromState();
    return panel;
}

std::vector<geom::Entity> RectTool::getPreviewEntities() const
{
    if (!hasShape())
        return {};
    return placement(false);
}

std::vector<geom::Entity> RectTool::getSnapEntities() const
{
    if (m_state != SizeFixed || !hasShape())
        return {};
    return placement(true);
}

const geom::Point* RectTool::getSnapReferencePoint() const
{
    // Points into the tool itself, so it is valid only while the tool lives and shows later anchor
    // changes.
    return m_state == Idle ? nullptr : &m_anchor;
}

bool RectTool::isDrawing() const
{
    return m_state != Idle;
}
