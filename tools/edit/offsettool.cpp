/*
 * Turns the canvas's selection flags into offset geometry in three steps: select, pick a side,
 * adjust. The flags are copied into a snapshot, the snapshot is grouped into chains on first use,
 * and the chains are offset towards the side point by the current distance. The preview and the
 * apply share that one computation and differ only in how they treat a chain that fails. Whatever
 * replaces the snapshot must also mark the chains invalid. The panel is built anew whenever the
 * step or the selection changes, so its widgets hold no state that has to last.
 */
#include "tools/edit/offsettool.h"

#include <algorithm>
#include <cmath>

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
#include "canvas/entitypresentation.h"
#include "geometry/mathutils.h"
#include "geometry/offsetengine.h"
#include "tools/edit/editsupport.h"
#include "tools/edit/entitypick.h"
#include "ui/calculatorspinbox.h"
#include "ui/prompter.h"

OffsetTool::OffsetTool(CanvasWidget* canvas) : ToolBase(canvas) {}

// Resets distance, mode and step, so nothing carries over from an earlier use. The selection is
// read last because it decides whether the tool opens at the first step or goes straight to the
// side.
void OffsetTool::onActivate()
{
    m_selectedEntities.clear();
    m_chainsValid = false;
    m_step = Select;
    m_windowDragging = false;
    m_copyMode = true;
    m_offsetDistance = 10.0;
    canvas->setHoveredEntity(-1);
    collectSelection();
    // A selection made before the tool started counts as accepted.
    if (!m_selectedEntities.empty())
        m_step = PickSide;
}

// The cached chains were grouped from the previous snapshot, so they are dropped with it; the next
// preview or apply groups again.
void OffsetTool::collectSelection()
{
    m_selectedEntities = canvas->getSelectedEntities();
    m_chainsValid = false;
}

// Compares in list order, so the same entities in another order count as changed. The sizes are
// checked first because this form of std::equal reads as many elements from the second range as
// the first one has.
bool OffsetTool::selectionUnchanged() const
{
    const std::vector<geom::Entity> flagged = canvas->getSelectedEntities();
    return flagged.size() == m_selectedEntities.size() &&
           std::equal(flagged.begin(), flagged.end(), m_selectedEntities.begin(), sameEntity);
}

// Maps the point and the entity into the entity's own plane and measures there in two dimensions;
// an empty plane name counts as Top. The tolerance shrinks as the zoom grows: at zoom 2 it is 5 /
// 2 = 2.5 model units. Kinds other than point, line, circle and arc are never hit.
bool OffsetTool::hits(const geom::Entity& entity, const geom::Point& point) const
{
    const std::string& name = canvas::entityPlane(entity);
    const std::string plane = name.empty() ? std::string("Top") : name;
    const double tolerance = 5.0 / canvas->getZoom();
    const geom::Point p = geom::to2D(point, plane);
    const geom::Entity local = geom::entityTo2D(entity, plane);
    if (const auto* q = std::get_if<geom::Point>(&local))
        return p.distanceTo(*q) < tolerance;
    // The second condition keeps the hit near the ends. For a line from (0, 0) to (10, 0), the
    // point (11, 0) gives 11 + 1 - 10 = 2 and passes a tolerance of 2.5, while (12, 0) gives 12 +
    // 2 - 10 = 4 and fails.
    if (const auto* line = std::get_if<geom::Line>(&local))
        return geom::MathUtils::distancePointToLine(p, *line) < tolerance &&
               p.distanceTo(line->start) + p.distanceTo(line->end) - line->length() < tolerance;
    if (const auto* circle = std::get_if<geom::Circle>(&local))
        return std::abs(p.distanceTo(circle->center) - circle->radius) < tolerance;
    // Being near the full circle is not enough: the direction from the centre, in radians from
    // atan2, must also lie within the arc's sweep.
    if (const auto* arc = std::get_if<geom::Arc>(&local))
        return std::abs(p.distanceTo(arc->center) - arc->radius) < tolerance &&
               arc->containsAngle(std::atan2(p.y - arc->center.y, p.x - arc->center.x));
    return false;
}

void OffsetTool::reissuePanel()
{
    emit propertiesPanelChanged(getPropertiesPanel());
}

void OffsetTool::setStep(int step)
{
    m_step = step;
    reissuePanel();
    canvas->triggerUpdate();
}

void OffsetTool::mousePressEvent(const geom::Point& point, QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The first press fixes the side and opens the adjust step. A press while adjusting goes back
    // to picking, where the side follows the cursor again, so presses alternate between the two.
    if (m_step == PickSide || m_step == Adjust) {
        m_sidePoint = point;
        setStep(m_step == PickSide ? Adjust : PickSide);
        return;
    }
    std::vector<geom::Entity>& entities = canvas->getEntities();
    bool hit = false;
    // There is no break, so where several entities overlap at the point, each of them is toggled
    // by the one click.
    for (geom::Entity& entity : entities) {
        if (hits(entity, point)) {
            edit::setSelected(entity, !edit::isSelected(entity));
            hit = true;
        }
    }
    if (hit) {
        canvas->emitSelectionChanged();
        collectSelection();
        reissuePanel();
        canvas->triggerUpdate();
        return;
    }
    // A press that hits nothing starts a window. The band opens with both corners on the press
    // position and grows with the moves.
    m_windowDragging = true;
    m_dragStart = event->position().toPoint();
    canvas->showRubberBand(m_dragStart.x(), m_dragStart.y(), m_dragStart.x(), m_dragStart.y());
    canvas->triggerUpdate();
}

void OffsetTool::mouseMoveEvent(const geom::Point& point, QMouseEvent* event)
{
    if (m_step == PickSide) {
        m_sidePoint = point;
        canvas->triggerUpdate();
        return;
    }
    if (m_step != Select)
        return;
    // The drag may run in any direction, so the corners are sorted. From (50, 80) to (20, 90) the
    // band spans x 20 to 50 and y 80 to 90.
    if (m_windowDragging) {
        const QPoint at = event->position().toPoint();
        canvas->showRubberBand(std::min(m_dragStart.x(), at.x()), std::min(m_dragStart.y(), at.y()),
                               std::max(m_dragStart.x(), at.x()), std::max(m_dragStart.y(), at.y()));
        canvas->triggerUpdate();
        return;
    }
    const std::vector<geom::Entity>& entities = canvas->getEntities();
    int hovered = -1;
    // Stops at the first hit, so the lowest index wins under overlap, unlike the click, which
    // toggles all of them. No hit leaves -1, which clears the highlight.
    for (std::size_t i = 0; i < entities.size() && hovered < 0; ++i)
        if (hits(entities[i], point))
            hovered = static_cast<int>(i);
    if (hovered != canvas->getHoveredEntity())
        canvas->setHoveredEntity(hovered);
    canvas->triggerUpdate();
}

void OffsetTool::mouseReleaseEvent(const geom::Point&, QMouseEvent* event)
{
    // Only a press on empty space sets the dragging flag, so the release after a toggle or a side
    // click ends here.
    if (event->button() != Qt::LeftButton || !m_windowDragging)
        return;
    m_windowDragging = false;
    canvas->hideRubberBand();
    m_dragEnd = event->position().toPoint();
    const bool add = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    canvas->selectEntitiesInBox(std::min(m_dragStart.x(), m_dragEnd.x()), std::min(m_dragStart.y(), m_dragEnd.y()),
                                std::max(m_dragStart.x(), m_dragEnd.x()), std::max(m_dragStart.y(), m_dragEnd.y()),
                                !add);
    canvas->emitSelectionChanged();
    collectSelection();
    reissuePanel();
    canvas->triggerUpdate();
}

// Enter moves the tool on by one stage: it accepts the selection in the first step and applies the
// offset in the later ones.
void OffsetTool::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return;
    if (m_step == Select)
        acceptSelection();
    else
        applyOffset();
}

// Appends to `out` chain by chain, so after a false return it may already hold the offsets of the
// chains before the failing one; a caller must then discard it.
bool OffsetTool::offsetChains(std::vector<geom::Entity>& out, bool skipFailed) const
{
    if (!m_chainsValid) {
        m_chains = geom::groupIntoChains(m_selectedEntities);
        m_chainsValid = true;
    }
    for (const geom::GeometryChain& grouped : m_chains) {
        // Offsetting changes the chain it is given. Working on a copy keeps the cached one at its
        // source geometry, otherwise every preview would offset the result of the one before.
        geom::GeometryChain chain = grouped;
        if (!geom::offsetChain(chain, m_sidePoint, m_offsetDistance)) {
            if (skipFailed)
                continue;
            return false;
        }
        for (const geom::ChainElement& element : chain.elements)
            out.push_back(element.entity);
    }
    return true;
}

// Chains that cannot be offset are skipped, so the others stay visible while the distance or side
// is being changed. The apply is stricter and refuses the whole set.
std::vector<geom::Entity> OffsetTool::getPreviewEntities() const
{
    std::vector<geom::Entity> preview;
    if (m_step == Select)
        return preview;
    edit::guarded("Offset preview", [&] { offsetChains(preview, true); });
    return preview;
}

void OffsetTool::acceptSelection()
{
    if (m_selectedEntities.empty())
        return;
    setStep(PickSide);
}

void OffsetTool::startReselectSide()
{
    setStep(PickSide);
}

void OffsetTool::applyOffset()
{
    if (m_step != PickSide && m_step != Adjust)
        return;
    edit::guarded("Offset", [this] {
        // In place replaces what is flagged by offsets of the snapshot: an
        // undo or a deletion since then would replace other entities.
        if (!m_copyMode && !selectionUnchanged()) {
            // Nothing is applied in this case. The snapshot is taken again from the current flags
            // and the preview follows it, so the user sees the new set and has to apply once more.
            // With nothing flagged the tool returns to selecting.
            collectSelection();
            if (m_selectedEntities.empty())
                m_step = Select;
            reissuePanel();
            canvas->triggerUpdate();
            return;
        }
        std::vector<geom::Entity> offsets;
        // All offsets are computed before the undo state is pushed and before the list is touched,
        // so a failure leaves the model and the undo history as they were.
        if (!offsetChains(offsets, false)) {
            ui::Prompter::warning(canvas, tr("Invalid Offset"),
                                  tr("The offset distance is too large for the selected geometry."));
            return;
        }
        for (geom::Entity& entity : offsets)
            edit::setSelected(entity, false);
        canvas->pushUndoState();
        // The indices are gathered in one pass and handed over together, since erasing one at a
        // time would shift the later ones. This comes before the offsets are added, while the list
        // holds only the existing entities.
        if (!m_copyMode) {
            std::vector<std::size_t> flagged;
            const std::vector<geom::Entity>& entities = canvas->getEntities();
            for (std::size_t i = 0; i < entities.size(); ++i)
                if (edit::isSelected(entities[i]))
                    flagged.push_back(i);
            canvas->eraseEntities(std::move(flagged));
        }
        canvas->addModelEntities(std::move(offsets));
        // Copy mode leaves the source entities in place, so only a replacement calls for this
        // check.
        if (!m_copyMode)
            canvas->validateCamOperationsGeometry();
        edit::clearSelection(canvas->getEntities());
        m_selectedEntities.clear();
        m_chainsValid = false;
        m_step = Select;
        canvas->setHoveredEntity(-1);
        canvas->triggerUpdate();
        reissuePanel();
    });
}

// Applies a pending offset before ending. A completed apply sets the step back to Select; if the
// step is still a later one, because the distance was refused or the selection had changed, the
// tool stays open so the user can correct it.
void OffsetTool::finishTool()
{
    if (m_step == PickSide || m_step == Adjust) {
        applyOffset();
        if (m_step != Select)
            return;
    }
    edit::clearSelection(canvas->getEntities());
    m_selectedEntities.clear();
    m_chainsValid = false;
    canvas->triggerUpdate();
    emit toolFinished();
}

// Builds a new panel for the current step. The first step returns early with only the selection
// count and buttons, so the distance field and the radio buttons are created in the later steps
// alone.
QWidget* OffsetTool::getPropertiesPanel()
{
    QVBoxLayout* layout = nullptr;
    QWidget* panel = edit::newPanel(tr("Offset Tool"), layout);
    if (m_step == Select) {
        if (m_selectedEntities.empty()) {
            layout->addWidget(new QLabel(
                QStringLiteral("<font color='#8a909d'>%1</font>").arg(tr("Select entities on canvas to offset."))));
        } else {
            const std::size_t count = m_selectedEntities.size();
            layout->addWidget(
                new QLabel((count == 1 ? tr("Selected: <b>%1</b> entity") : tr("Selected: <b>%1</b> entities")).arg(count)));
            auto* accept = new QPushButton(QStringLiteral("\u2714 ") + tr("Accept Selection"));
            connect(accept, &QPushButton::clicked, this, &OffsetTool::acceptSelection);
            layout->addWidget(accept);
        }
        auto* finish = new QPushButton(QStringLiteral("\u2714 ") + tr("Finish"));
        connect(finish, &QPushButton::clicked, this, &OffsetTool::finishTool);
        layout->addWidget(finish);
        return panel;
    }

    auto* reselect = new QPushButton(QStringLiteral("\U0001F3AF ") + tr("Reselect Side"));
    connect(reselect, &QPushButton::clicked, this, &OffsetTool::startReselectSide);
    layout->addWidget(reselect);

    auto* settings = new QGroupBox(tr("Offset Settings"));
    auto* form = new QFormLayout(settings);
    m_distanceField = new ui::CalculatorDoubleSpinBox();
    // Range and decimals are set before the value because a spin box clamps and rounds what it is
    // given. With Qt's default maximum of 99.99, a stored distance of 250 would be cut down.
    m_distanceField->setRange(0.001, 100000.0);
    m_distanceField->setDecimals(3);
    m_distanceField->setSuffix(QStringLiteral(" mm"));
    m_distanceField->setValue(m_offsetDistance);
    // The distance is taken over when editing ends, not at each keystroke, so the preview never
    // uses a half-typed number. The pointer check covers a field that is already gone.
    connect(m_distanceField, &QDoubleSpinBox::editingFinished, this, [this]() {
        if (!m_distanceField)
            return;
        m_offsetDistance = m_distanceField->value();
        canvas->triggerUpdate();
    });
    form->addRow(tr("Distance:"), m_distanceField);
    layout->addWidget(settings);

    auto* operation = new QGroupBox(tr("Operation"));
    auto* operationLayout = new QVBoxLayout(operation);
    m_inPlaceRadio = new QRadioButton(tr("Offset (in place)"));
    m_copyRadio = new QRadioButton(tr("Offset Copy"));
    // Both buttons are set before their signals are connected, so building the panel does not run
    // the handlers. Later, a switch toggles both buttons, and only the one turned on acts.
    m_inPlaceRadio->setChecked(!m_copyMode);
    m_copyRadio->setChecked(m_copyMode);
    connect(m_inPlaceRadio, &QRadioButton::toggled, this, [this](bool on) {
        if (!on)
            return;
        m_copyMode = false;
        canvas->triggerUpdate();
    });
    connect(m_copyRadio, &QRadioButton::toggled, this, [this](bool on) {
        if (!on)
            return;
        m_copyMode = true;
        canvas->triggerUpdate();
    });
    operationLayout->addWidget(m_inPlaceRadio);
    operationLayout->addWidget(m_copyRadio);
    layout->addWidget(operation);

    auto* apply = new QPushButton(QStringLiteral("\u2714 ") + tr("Apply"));
    connect(apply, &QPushButton::clicked, this, &OffsetTool::applyOffset);
    layout->addWidget(apply);
    QPushButton* finish = edit::finishButton(tr("Finish"), false);
    connect(finish, &QPushButton::clicked, this, &OffsetTool::finishTool);
    layout->addWidget(finish);
    return panel;
}
