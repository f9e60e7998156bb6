#include "tools/sketch/ellipsetool.h"

#include <algorithm>
#include <cmath>

#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "canvas/canvaswidget.h"
#include "document/levelsmanager.h"
#include "tools/sketch/sketchpanel.h"
#include "ui/calculatorspinbox.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

QPushButton* button(const QString& text, const QString& colour, const QString& tip)
{
    auto* b = new QPushButton(text);
    b->setStyleSheet(QStringLiteral("background-color: %1; color: white; font-weight: bold; padding: 6px; "
                                    "border-radius: 4px;")
                         .arg(colour));
    b->setToolTip(tip);
    return b;
}

} // namespace

EllipseTool::EllipseTool(CanvasWidget* canvas) : ToolBase(canvas) {}

void EllipseTool::onActivate()
{
    resetState();
}

geom::Point EllipseTool::clickPoint(const geom::Point& p) const
{
    const geom::SnapResult& snap = canvas->getCurrentSnap();
    return snap.snapped ? snap.point : p;
}

// Measured in the active plane's own frame: on a side or front plane the
// model's x and y differences would miss the plane.
void EllipseTool::measureMajor(const geom::Point& p)
{
    const std::string plane = canvas->currentDrawingPlane().toStdString();
    const geom::Point c2 = geom::to2D(m_centerPoint, plane);
    const geom::Point p2 = geom::to2D(p, plane);
    const double dx = p2.x - c2.x;
    const double dy = p2.y - c2.y;
    m_majorRadius = std::sqrt(dx * dx + dy * dy);
    m_rotation = std::atan2(dy, dx);
}

void EllipseTool::measureMinor(const geom::Point& p)
{
    const std::string plane = canvas->currentDrawingPlane().toStdString();
    const geom::Point c2 = geom::to2D(m_centerPoint, plane);
    const geom::Point p2 = geom::to2D(p, plane);
    m_minorRadius = std::hypot(p2.x - c2.x, p2.y - c2.y);
}

void EllipseTool::mousePressEvent(const geom::Point& point, QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const geom::Point p = clickPoint(point);
    switch (m_state) {
    case WaitingForCenter:
        m_centerPoint = p;
        m_state = MajorAxis;
        break;
    case MajorAxis:
        measureMajor(p);
        m_state = MinorRadius;
        break;
    case MinorRadius:
        measureMinor(p);
        m_state = Defined;
        break;
    default:
        createEllipse();
        resetState();
        m_centerPoint = p;
        m_state = MajorAxis;
        break;
    }
    updateUIFromState();
    canvas->triggerUpdate();
}

void EllipseTool::mouseMoveEvent(const geom::Point& point, QMouseEvent*)
{
    const geom::Point p = clickPoint(point);
    if (m_state == MajorAxis)
        measureMajor(p);
    else if (m_state == MinorRadius)
        measureMinor(p);
    updateUIFromState();
    canvas->triggerUpdate();
}

void EllipseTool::mouseReleaseEvent(const geom::Point&, QMouseEvent*) {}

void EllipseTool::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return;
    if (m_state == WaitingForCenter)
        return;
    createEllipse();
    resetState();
}

std::vector<geom::Entity> EllipseTool::getPreviewEntities() const
{
    if (m_state == WaitingForCenter)
        return {};
    // Normal and x direction in the plane's own 2D frame: the kernel lifts
    // them with the plane for display, hit tests and solids.
    geom::Ellipse ellipse(m_centerPoint, std::max(kSmallestShown, m_majorRadius),
                          std::max(kSmallestShown, m_minorRadius), geom::Point(0.0, 0.0, 1.0),
                          geom::Point(std::cos(m_rotation), std::sin(m_rotation), 0.0));
    ellipse.plane = canvas->currentDrawingPlane().toStdString();
    ellipse.level = geom::LevelsManager::instance()->activeLevel();
    return {ellipse};
}

Quantity_NameOfColor EllipseTool::getPreviewColor() const
{
    return ToolBase::getPreviewColor();
}

Aspect_TypeOfLine EllipseTool::getPreviewLineType() const
{
    return ToolBase::getPreviewLineType();
}

bool EllipseTool::canCommit() const
{
    return m_state != WaitingForCenter && m_majorRadius > kMinimumRadius && m_minorRadius > kMinimumRadius;
}

void EllipseTool::createEllipse()
{
    if (!canCommit())
        return;
    canvas->pushUndoState();
    for (const geom::Entity& entity : getPreviewEntities())
        canvas->addEntity(entity);
    canvas->triggerUpdate();
}

void EllipseTool::resetState()
{
    m_state = WaitingForCenter;
    m_majorRadius = 10.0;
    m_minorRadius = 5.0;
    m_rotation = 0.0;
    updateUIFromState();
    canvas->triggerUpdate();
}

void EllipseTool::applyNext()
{
    if (!canCommit())
        return;
    createEllipse();
    resetState();
}

void EllipseTool::finish()
{
    if (canCommit())
        createEllipse();
    emit toolFinished();
}

void EllipseTool::cancel()
{
    resetState();
    emit toolFinished();
}

void EllipseTool::applyDimensionEdit()
{
    if (m_majorField)
        m_majorRadius = m_majorField->value();
    if (m_minorField)
        m_minorRadius = m_minorField->value();
    if (m_rotationField)
        m_rotation = m_rotationField->value() * kPi / 180.0;
    if (m_state == MajorAxis || m_state == MinorRadius)
        m_state = Defined;
    updateUIFromState();
    canvas->triggerUpdate();
}

void EllipseTool::updateUIFromState()
{
    const std::pair<ui::CalculatorDoubleSpinBox*, double> values[] = {
        {m_majorField, m_majorRadius}, {m_minorField, m_minorRadius}, {m_rotationField, m_rotation * 180.0 / kPi}};
    for (const auto& [box, value] : values) {
        if (!box)
            continue;
        const QSignalBlocker block(box);
        box->setValue(value);
    }
    if (m_instruction) {
        static const char* const texts[] = {
            "<font color='#3b82f6'>1. Click center point on canvas.</font>",
            "<font color='#3b82f6'>2. Select major axis endpoint.</font>",
            "<font color='#3b82f6'>3. Select minor axis radius.</font>",
            "<font color='#16a34a'>\u2714 Ellipse ready. Edit values or click Finish.</font>",
        };
        m_instruction->setText(tr(texts[std::clamp(m_state, 0, 3)]));
    }
    const bool active = m_state != WaitingForCenter;
    const bool sizesValid = m_majorRadius > 0.001 && m_minorRadius > 0.001;
    if (m_applyButton)
        m_applyButton->setEnabled(active && sizesValid);
    if (m_finishButton)
        m_finishButton->setEnabled(!active || sizesValid);
    if (m_cancelButton)
        m_cancelButton->setEnabled(true);
}

QWidget* EllipseTool::getPropertiesPanel()
{
    auto* panel = new QWidget();
    auto* layout = new QVBoxLayout(panel);
    layout->setAlignment(Qt::AlignTop);
    layout->addWidget(new QLabel(tr("<b>Ellipse Tool</b>")));
    m_instruction = new QLabel();
    m_instruction->setWordWrap(true);
    layout->addWidget(m_instruction);

    auto* dimensions = new QGroupBox(tr("Dimensions"));
    auto* form = new QFormLayout(dimensions);
    m_majorField = sketchpanel::numberField(0.001, 100000.0);
    m_minorField = sketchpanel::numberField(0.001, 100000.0);
    m_rotationField = sketchpanel::numberField(-360.0, 360.0);
    form->addRow(tr("Major Radius:"), m_majorField);
    form->addRow(tr("Minor Radius:"), m_minorField);
    form->addRow(tr("Rotation (\u00b0):"), m_rotationField);
    for (ui::CalculatorDoubleSpinBox* box : {m_majorField.data(), m_minorField.data(), m_rotationField.data()}) {
        connect(box, &QDoubleSpinBox::valueChanged, this, [this](double) { applyDimensionEdit(); });
        connect(box, &QDoubleSpinBox::editingFinished, this, &EllipseTool::applyDimensionEdit);
    }
    layout->addWidget(dimensions);

    m_applyButton = button(QStringLiteral("\u2795 ") + tr("Apply / Next"), QStringLiteral("#2563eb"),
                           tr("Commit this ellipse and start drawing another one (or press Enter)"));
    m_finishButton = button(QStringLiteral("\u2714 ") + tr("Finish"), QStringLiteral("#16a34a"),
                            tr("Commit this ellipse and exit tool (or press Escape)"));
    m_cancelButton = button(QStringLiteral("\u2716 ") + tr("Cancel"), QStringLiteral("#475569"),
                            tr("Discard current ellipse and exit tool"));
    connect(m_applyButton, &QPushButton::clicked, this,
            [this] { sketchpanel::guardedSlot("Adding an ellipse", [this] { applyNext(); }); });
    connect(m_finishButton, &QPushButton::clicked, this,
            [this] { sketchpanel::guardedSlot("Adding an ellipse", [this] { finish(); }); });
    connect(m_cancelButton, &QPushButton::clicked, this, &EllipseTool::cancel);
    layout->addWidget(m_applyButton);
    layout->addWidget(m_finishButton);
    layout->addWidget(m_cancelButton);
    updateUIFromState();
    return panel;
}
