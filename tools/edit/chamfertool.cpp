/*
 * Chamfers two picked lines in three steps held in m_step: first line, second line, then
 * adjustment of the values. Hovering finds the candidate line and, during the second pick, already
 * computes the chamfer into m_result, which the preview, the press and the commit all read. Once
 * both lines are fixed, panel edits recompute that result from the stored pick points. A press,
 * Return or the finish button commits it through applyChamfer(). The picks are held as indices
 * into the canvas's entity list, so picksCurrent() has to be checked before they are used.
 */
#include "tools/edit/chamfertool.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QWidget>

#include "canvas/canvaswidget.h"
#include "geometry/trimengine.h"
#include "tools/edit/editsupport.h"
#include "ui/calculatorspinbox.h"

namespace {

// Qt reports the main Return key and the keypad Enter key as different codes.
bool isReturn(const QKeyEvent* key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

} // namespace

ChamferTool::ChamferTool(CanvasWidget* canvas) : PairPickTool(canvas) {}

void ChamferTool::updateHoverState(const geom::Point& point)
{
    // Both lines are settled in this step, so hovering must not offer another one or overwrite
    // m_result.
    if (m_step == Adjust) {
        clearHover();
        return;
    }
    const std::vector<geom::Entity>& entities = canvas->getEntities();
    const std::string plane = edit::activePlane(canvas);
    // Dividing by the zoom keeps the pick reach constant on screen: 15 units at zoom 1, 5 units at
    // zoom 3.
    const double tolerance = 15.0 / canvas->getZoom();
    const geom::Point p = geom::to2D(point, plane);
    int best = -1;
    double bestDistance = 1e9;
    for (std::size_t i = 0; i < entities.size(); ++i) {
        const geom::Entity& entity = entities[i];
        // The first line is skipped during the second pick so that it cannot be chamfered with
        // itself. The type test also guarantees that the index kept in m_hover refers to a line,
        // which the std::get calls on the stored indices depend on.
        if (!std::holds_alternative<geom::Line>(entity) || !edit::onVisibleLevel(entity) ||
            edit::onReferencePlane(entity) || (m_step == PickSecond && static_cast<int>(i) == m_first.index))
            continue;
        const geom::Line line = std::get<geom::Line>(geom::entityTo2D(entity, plane));
        const double d = geom::distanceToLineSegment(p, line.start, line.end);
        // Being strictly closer is required, so of two lines at equal distance the one earlier in
        // the list wins.
        if (d < tolerance && d < bestDistance) {
            best = static_cast<int>(i);
            bestDistance = d;
        }
    }
    m_hover.set(entities, best);
    canvas->setHoveredEntity(best);
    if (best < 0) {
        // Without a candidate the earlier result is void; clearing it removes the preview.
        m_result.ok = false;
        return;
    }
    // The cursor stands in for the second pick point here, so the preview follows the side of the
    // line being pointed at.
    if (m_step == PickSecond)
        m_result = geom::calculateChamfer(std::get<geom::Line>(entities[m_first.index]),
                                          std::get<geom::Line>(entities[best]), m_firstPick, point, m_method,
                                          m_distance1, m_distance2, m_angle, plane);
}

void ChamferTool::mouseMoveEvent(const geom::Point& point, QMouseEvent*)
{
    if (!picksCurrent())
        return;
    updateHoverState(point);
    canvas->triggerUpdate();
}

void ChamferTool::mousePressEvent(const geom::Point& point, QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !picksCurrent())
        return;
    std::vector<geom::Entity>& entities = canvas->getEntities();
    // The list changed since the last move: the line under the press now
    // is the candidate.
    if (m_hover.isSet() && !m_hover.matches(entities))
        updateHoverState(point);
    if (m_step == PickFirst) {
        if (m_hover.isSet())
            pickFirst(point);
    } else if (m_step == PickSecond) {
        // A pair that yields no chamfer is refused, and the tool keeps waiting for another second
        // line.
        if (!m_hover.isSet() || !m_result.ok)
            return;
        m_second = m_hover;
        m_secondPick = point;
        m_step = Adjust;
        // The panel's hint and button text are chosen from m_step while it is built, so a step
        // change needs a new panel.
        reissuePanel();
        canvas->triggerUpdate();
    } else {
        // In the adjust step a left press anywhere on the canvas accepts the chamfer, whatever
        // lies under it.
        applyChamfer();
        reissuePanel();
        canvas->triggerUpdate();
    }
}

void ChamferTool::keyPressEvent(QKeyEvent* event)
{
    if (!isReturn(event) || m_step != Adjust || !picksCurrent() || !m_result.ok)
        return;
    applyChamfer();
    reissuePanel();
    canvas->triggerUpdate();
}

// Handles Return while a panel control has the focus, the counterpart of keyPressEvent(). In the
// adjust step the key is consumed even if no chamfer could be made, so the focused control does
// not act on it as well; on the finish button it applies the chamfer without ending the tool.
bool ChamferTool::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return PairPickTool::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (isReturn(key) && m_step == Adjust) {
        edit::guarded("Chamfer", [&] {
            // A value typed but not yet committed counts: the field takes
            // it (recomputing the preview) before the chamfer is made.
            if (auto* field = qobject_cast<ui::CalculatorDoubleSpinBox*>(watched)) {
                field->interpretText();
                onDimensionUIChanged();
            }
            // Tested after the field was read, because the value just typed may have made the
            // chamfer impossible.
            if (picksCurrent() && m_result.ok) {
                applyChamfer();
                reissuePanel();
                canvas->triggerUpdate();
            }
        });
        return true;
    }
    return PairPickTool::eventFilter(watched, event);
}

// Uses the pick points stored at the two presses, not the cursor. The indices are not checked
// here, so callers must have tested picksCurrent() first.
void ChamferTool::recompute()
{
    if (!m_first.isSet() || !m_second.isSet())
        return;
    const std::vector<geom::Entity>& entities = canvas->getEntities();
    m_result = geom::calculateChamfer(std::get<geom::Line>(entities[m_first.index]),
                                      std::get<geom::Line>(entities[m_second.index]), m_firstPick, m_secondPick,
                                      m_method, m_distance1, m_distance2, m_angle, edit::activePlane(canvas));
}

void ChamferTool::onDimensionUIChanged()
{
    // The values are stored before the picks are tested, so one changed while lines are still
    // being picked is used by the next hover calculation.
    if (m_distance1Field)
        m_distance1 = m_distance1Field->value();
    if (m_distance2Field)
        m_distance2 = m_distance2Field->value();
    if (m_angleField)
        m_angle = m_angleField->value();
    if (!m_first.isSet() || !m_second.isSet() || !picksCurrent())
        return;
    // A panel slot: nothing the computation raises may leave it.
    if (!edit::guarded("Chamfer preview", [this] { recompute(); }))
        m_result.ok = false;
    canvas->triggerUpdate();
}

void ChamferTool::applyChamfer()
{
    if (!m_result.ok || !picksCurrent() || !m_first.isSet() || !m_second.isSet())
        return;
    // Pushed only after all conditions hold, so a refused chamfer leaves no undo step, and before
    // the commit, so undo returns to the unchamfered lines.
    canvas->pushUndoState();
    commitPair(m_result.chamferLine, m_result.trimmed1, m_result.trimmed2, m_trimEntities);
}

void ChamferTool::finishTool()
{
    edit::guarded("Chamfer", [this] {
        // Finishing before both lines are picked commits nothing and just ends the tool.
        if (m_step == Adjust && picksCurrent() && m_result.ok)
            applyChamfer();
        deselectFirst();
        canvas->triggerUpdate();
    });
    emit toolFinished();
}

std::vector<geom::Entity> ChamferTool::getPreviewEntities() const
{
    // Shows the new line alone, both while hovering over a second line and while adjusting.
    if (m_step == PickFirst || !m_result.ok)
        return {};
    return {m_result.chamferLine};
}

// Distance 1 takes part in every method, the other two fields in one each. A disabled field keeps
// its value for when its method is chosen again.
void ChamferTool::applyFieldEnabling()
{
    if (m_distance1Field)
        m_distance1Field->setEnabled(true);
    if (m_distance2Field)
        m_distance2Field->setEnabled(m_method == geom::ChamferMethod::TwoDistances);
    if (m_angleField)
        m_angleField->setEnabled(m_method == geom::ChamferMethod::DistanceAndAngle);
}

// An event filter sees only what is delivered to the object it is installed on, so the controls
// are watched one by one besides the panel.
void ChamferTool::watch(QObject* object)
{
    object->installEventFilter(this);
}

QWidget* ChamferTool::getPropertiesPanel()
{
    QVBoxLayout* layout = nullptr;
    QWidget* panel = edit::newPanel(tr("Chamfer Tool"), layout);
    watch(panel);
    const QString hints[] = {tr("Select the first line on the canvas to chamfer."),
                             tr("Select the second line on the canvas."),
                             tr("Adjust dimensions and click Apply & Finish.")};
    // The step indexes the array, so the hints must stay in the order of the step values.
    layout->addWidget(edit::stepLabel(hints[m_step]));

    auto* methodBox = new QGroupBox(tr("Method"));
    auto* methodLayout = new QVBoxLayout(methodBox);
    auto* group = new QButtonGroup(methodBox);
    // The position in this list is the button id, which is cast back to ChamferMethod below; the
    // order must match that enum.
    const QString methods[] = {tr("1 Distance"), tr("2 Distances"), tr("Distance and angle")};
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(methods[i]);
        radio->setChecked(static_cast<int>(m_method) == i);
        group->addButton(radio, i);
        methodLayout->addWidget(radio);
        watch(radio);
    }
    connect(group, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        // Switching methods raises the signal twice, once for the button going off and once for
        // the one going on; only the latter carries the new method.
        if (!on)
            return;
        m_method = static_cast<geom::ChamferMethod>(id);
        applyFieldEnabling();
        onDimensionUIChanged();
    });
    layout->addWidget(methodBox);

    auto* dimensions = new QGroupBox(tr("Dimensions"));
    auto* form = new QFormLayout(dimensions);
    // The slot keeps a reference to target after this call has returned, so target must be a
    // member of the tool, never a local. Range and decimals precede setValue(), which clamps and
    // rounds to them, and connecting last keeps the initial fill from triggering a recompute.
    const auto field = [&](double minimum, double maximum, int decimals, double value, double& target) {
        auto* box = new ui::CalculatorDoubleSpinBox();
        box->setRange(minimum, maximum);
        box->setDecimals(decimals);
        box->setValue(value);
        connect(box, &QDoubleSpinBox::valueChanged, this, [this, &target](double v) {
            target = v;
            onDimensionUIChanged();
        });
        watch(box);
        return box;
    };
    m_distance1Field = field(0.001, 1000000.0, 3, m_distance1, m_distance1);
    m_distance2Field = field(0.001, 1000000.0, 3, m_distance2, m_distance2);
    m_angleField = field(0.1, 89.9, 2, m_angle, m_angle);
    form->addRow(tr("Distance 1:"), m_distance1Field);
    form->addRow(tr("Distance 2:"), m_distance2Field);
    form->addRow(tr("Angle:"), m_angleField);
    layout->addWidget(dimensions);
    applyFieldEnabling();

    auto* settings = new QGroupBox(tr("Settings"));
    auto* settingsLayout = new QVBoxLayout(settings);
    m_trimBox = new QCheckBox(tr("Trim entities"));
    m_trimBox->setChecked(m_trimEntities);
    connect(m_trimBox, &QCheckBox::toggled, this, [this](bool on) {
        // Trimming is no input of the chamfer calculation; the flag is read at commit, so nothing
        // is recomputed.
        m_trimEntities = on;
        canvas->triggerUpdate();
    });
    watch(m_trimBox);
    settingsLayout->addWidget(m_trimBox);
    layout->addWidget(settings);

    QPushButton* finish = edit::finishButton(m_step == Adjust ? tr("Apply & Finish") : tr("Finish"));
    connect(finish, &QPushButton::clicked, this, &ChamferTool::finishTool);
    watch(finish);
    layout->addWidget(finish);
    return panel;
}
