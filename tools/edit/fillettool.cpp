/*
 * Joins two picked lines, arcs or circles with a tangent arc. While picking, mouse moves update
 * the hover and, once the first entity is chosen, recompute m_result for the hovered pair; the
 * second press fixes the pair and enters Adjust, where radius changes recompute the same result.
 * Applying pushes an undo state, erases an earlier fillet of the corner and hands the arc and the
 * trimmed pieces to commitPair. m_result.ok links these steps: the preview and the apply both
 * depend on it, and a failure during hover, pick or radius change clears it.
 */
#include "tools/edit/fillettool.h"

#include <cmath>

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include "canvas/canvaswidget.h"
#include "geometry/mathutils.h"
#include "tools/edit/editsupport.h"
#include "ui/calculatorspinbox.h"
#include "ui/prompter.h"

namespace {

// Slack shared by the end and tangency tests of isFilletOf. The comparisons are strict, so a gap
// of exactly 1.0 does not count as touching.
constexpr double kReplaceTolerance = 1.0;

bool filletKind(const geom::Entity& entity)
{
    return std::holds_alternative<geom::Line>(entity) || std::holds_alternative<geom::Arc>(entity) ||
           std::holds_alternative<geom::Circle>(entity);
}

// Distance from a point to an entity for the replacement test (2D frame).
double endDistance(const geom::Point& p, const geom::Entity& entity)
{
    if (const auto* line = std::get_if<geom::Line>(&entity))
        return std::min({geom::MathUtils::distancePointToLine(p, *line), p.distanceTo(line->start),
                         p.distanceTo(line->end)});
    if (const auto* circle = std::get_if<geom::Circle>(&entity))
        return std::abs(p.distanceTo(circle->center) - circle->radius);
    if (const auto* arc = std::get_if<geom::Arc>(&entity))
        return std::min({std::abs(p.distanceTo(arc->center) - arc->radius), p.distanceTo(arc->startPoint()),
                         p.distanceTo(arc->endPoint())});
    // Other kinds get a distance far beyond the tolerance, so an arc end cannot be taken to lie on
    // them.
    return 1e9;
}

// Whether a circle of radius r about c touches the entity as a fillet does.
bool tangentTo(const geom::Point& c, double r, const geom::Entity& entity)
{
    // A line is tangent when its distance from the fillet's centre equals the fillet's radius.
    if (const auto* line = std::get_if<geom::Line>(&entity))
        return std::abs(geom::MathUtils::distancePointToLine(c, *line) - r) < kReplaceTolerance;
    geom::Point centre;
    double radius = 0.0;
    if (const auto* circle = std::get_if<geom::Circle>(&entity)) {
        centre = circle->center;
        radius = circle->radius;
    } else if (const auto* arc = std::get_if<geom::Arc>(&entity)) {
        centre = arc->center;
        radius = arc->radius;
    } else {
        return false;
    }
    // Two circles touch from outside when their centres are the sum of the radii apart, and from
    // inside when they are the difference apart. A fillet of radius 10 therefore fits a circle of
    // radius 50 at a centre distance of about 60 or about 40.
    const double d = c.distanceTo(centre);
    return std::abs(d - (radius + r)) < kReplaceTolerance || std::abs(d - std::abs(radius - r)) < kReplaceTolerance;
}

void filletUnavailable(CanvasWidget* canvas, const QString& text)
{
    ui::Prompter::information(canvas, QObject::tr("Fillet unavailable"), text);
}

} // namespace

FilletTool::FilletTool(CanvasWidget* canvas) : PairPickTool(canvas) {}

bool FilletTool::isFilletOf(const geom::Arc& arc, const geom::Entity& first, const geom::Entity& second,
                            const std::string& plane)
{
    // std::get relies on an arc still being an arc after the mapping to 2D; another kind would
    // throw std::bad_variant_access.
    const geom::Arc local = std::get<geom::Arc>(geom::entityTo2D(arc, plane));
    const geom::Entity e1 = geom::entityTo2D(first, plane);
    const geom::Entity e2 = geom::entityTo2D(second, plane);
    const geom::Point s = local.startPoint();
    const geom::Point e = local.endPoint();
    // Both pairings are tried, because the arc may start on either the first or the second entity.
    const bool endsOnBoth = (endDistance(s, e1) < kReplaceTolerance && endDistance(e, e2) < kReplaceTolerance) ||
                            (endDistance(s, e2) < kReplaceTolerance && endDistance(e, e1) < kReplaceTolerance);
    // The end test alone would accept an arc that merely bridges the two entities at an angle, so
    // tangency to each is required as well.
    return endsOnBoth && tangentTo(local.center, local.radius, e1) && tangentTo(local.center, local.radius, e2);
}

bool FilletTool::hasValidPair() const
{
    const std::vector<geom::Entity>& entities = canvas->getEntities();
    // The order matters: matches() proves both indices are in range before filletKind reads the
    // entities at them.
    return m_first.matches(entities) && m_second.matches(entities) && m_first.index != m_second.index &&
           filletKind(entities[m_first.index]) && filletKind(entities[m_second.index]);
}

void FilletTool::updateHoverState(const geom::Point& point)
{
    // In Adjust the pair is fixed. Searching on would replace m_result with one computed for
    // whatever lies under the cursor.
    if (m_step == Adjust) {
        clearHover();
        return;
    }
    const std::vector<geom::Entity>& entities = canvas->getEntities();
    // The first pick is indexed further down when the fillet is calculated, so a stale one ends
    // the search here and drops the preview.
    if (m_step == PickSecond && !m_first.matches(entities)) {
        m_result.ok = false;
        clearHover();
        return;
    }
    const std::string plane = edit::activePlane(canvas);
    // Pointer reach in model units, which shrinks as the view zooms in: at zoom 3 it is 5.
    const double tolerance = 15.0 / canvas->getZoom();
    const geom::Point p = geom::to2D(point, plane);
    int best = -1;
    double bestDistance = 1e9;
    for (std::size_t i = 0; i < entities.size(); ++i) {
        const geom::Entity& entity = entities[i];
        if (!filletKind(entity) || !edit::onVisibleLevel(entity) || edit::onReferencePlane(entity) ||
            (m_step == PickSecond && static_cast<int>(i) == m_first.index))
            continue;
        const geom::Entity local = geom::entityTo2D(entity, plane);
        double d = 1e9;
        if (const auto* line = std::get_if<geom::Line>(&local)) {
            const double dx = line->end.x - line->start.x;
            const double dy = line->end.y - line->start.y;
            const double length2 = dx * dx + dy * dy;
            // The squared length is the divisor below, so a line of about 0.001 or shorter is
            // skipped.
            if (length2 <= 1e-6)
                continue;
            // t is the position of the pointer's projection along the line, 0 at the start and 1
            // at the end. For a line from (0, 0) to (10, 0) and a pointer at (12, 1), t is 1.2 and
            // the line is passed over although the distance to its extension is 1.
            const double t = ((p.x - line->start.x) * dx + (p.y - line->start.y) * dy) / length2;
            if (t < 0.0 || t > 1.0)
                continue;
            d = geom::MathUtils::distancePointToLine(p, *line);
        } else if (const auto* circle = std::get_if<geom::Circle>(&local)) {
            d = std::abs(p.distanceTo(circle->center) - circle->radius);
        } else if (const auto* arc = std::get_if<geom::Arc>(&local)) {
            // The radius test below measures against the full circle, so a pointer outside the
            // arc's sweep has to be rejected first.
            if (!arc->containsAngle(std::atan2(p.y - arc->center.y, p.x - arc->center.x)))
                continue;
            d = std::abs(p.distanceTo(arc->center) - arc->radius);
        }
        if (d < tolerance && d < bestDistance) {
            best = static_cast<int>(i);
            bestDistance = d;
        }
    }
    if (best < 0) {
        clearHover();
        m_result.ok = false;
        return;
    }
    m_hover.set(entities, best);
    canvas->setHoveredEntity(best);
    // The cursor position stands in for the second pick, so the arc is shown before that pick is
    // made. While the first entity is still being picked there is no pair to calculate.
    if (m_step == PickSecond)
        m_result = geom::calculateFillet(entities[m_first.index], entities[best], m_firstPick, point, m_radius, plane);
}

void FilletTool::mouseMoveEvent(const geom::Point& point, QMouseEvent*)
{
    // When the guarded work fails, the previous result is invalidated, so an arc from an earlier
    // position does not stay on screen.
    if (!edit::guarded("Fillet hover", [&] {
            if (picksCurrent())
                updateHoverState(point);
        }))
        m_result.ok = false;
    canvas->triggerUpdate();
}

void FilletTool::mousePressEvent(const geom::Point& point, QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (!edit::guarded("Fillet pick", [&] { handlePress(point); })) {
        m_result.ok = false;
        filletUnavailable(canvas, tr("This fillet could not be created. Choose another edge or radius."));
    }
}

void FilletTool::handlePress(const geom::Point& point)
{
    if (!picksCurrent())
        return;
    std::vector<geom::Entity>& entities = canvas->getEntities();
    // An undo or delete since the last move can leave the hover pointing at another entity, so it
    // is searched again before it is used as a pick.
    if (m_step != Adjust && m_hover.isSet() && !m_hover.matches(entities))
        updateHoverState(point);
    if (m_step == PickFirst) {
        if (m_hover.isSet())
            pickFirst(point);
    } else if (m_step == PickSecond) {
        if (!m_hover.isSet())
            return;
        // The step stays at PickSecond after this message, so another edge can be clicked or the
        // radius changed without picking the first entity again.
        if (m_hover.index == m_first.index || !m_result.ok) {
            filletUnavailable(canvas, tr("A fillet is not possible for these entities at this radius. Choose another "
                                         "edge or change the radius."));
            return;
        }
        // The pick and the step are stored before the panel is reissued, because the hint and the
        // Apply button are built from m_step and m_result.
        m_second = m_hover;
        m_secondPick = point;
        m_step = Adjust;
        reissuePanel();
        canvas->triggerUpdate();
    }
}

void FilletTool::keyPressEvent(QKeyEvent* event)
{
    // Enter takes over the radius and recalculates; it does not apply the fillet.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        onDimensionUIChanged();
}

void FilletTool::onDimensionUIChanged()
{
    // The radius is stored even before there is a pair, so the next hover already uses it. The
    // pointer is a QPointer and reads as null once the panel's field has been destroyed.
    if (m_radiusField)
        m_radius = m_radiusField->value();
    if (!edit::guarded("Fillet radius", [this] {
            if (!picksCurrent())
                return;
            if (!hasValidPair()) {
                // In Adjust a lost pair makes the result invalid. In the picking steps there is no
                // complete pair yet, and the hover's result is left as it is.
                if (m_step == Adjust) {
                    m_result.ok = false;
                    canvas->triggerUpdate();
                }
                return;
            }
            const std::vector<geom::Entity>& entities = canvas->getEntities();
            // Both stored click points are passed again, so the recalculation depends on the
            // original picks and not on where the cursor is now.
            m_result = geom::calculateFillet(entities[m_first.index], entities[m_second.index], m_firstPick,
                                             m_secondPick, m_radius, edit::activePlane(canvas));
        }))
        m_result.ok = false;
    canvas->triggerUpdate();
}

void FilletTool::applyFillet()
{
    if (!m_result.ok || !picksCurrent() || !hasValidPair())
        return;
    // m_result holds its own arc and trimmed pieces, so the erase below does not affect it; the
    // two pick indices do need correcting.
    canvas->pushUndoState();
    std::vector<geom::Entity>& entities = canvas->getEntities();
    const std::string plane = edit::activePlane(canvas);
    // An earlier fillet of this corner goes within the same undo step.
    for (std::size_t i = 0; i < entities.size(); ++i) {
        const auto* arc = std::get_if<geom::Arc>(&entities[i]);
        const int index = static_cast<int>(i);
        // Either picked entity may itself be an arc, so both are excluded from the search.
        if (!arc || index == m_first.index || index == m_second.index ||
            !isFilletOf(*arc, entities[m_first.index], entities[m_second.index], plane))
            continue;
        // Erasing moves later entries down by one, and the picks have to follow. Removing entry 3
        // turns a pick at 5 into 4, while a pick at 2 stays.
        canvas->eraseEntities({i});
        if (m_first.index > index)
            --m_first.index;
        if (m_second.index > index)
            --m_second.index;
        // The loop has to stop after an erase, since arc pointed into the list that has just
        // changed. One earlier fillet is replaced per apply.
        break;
    }
    commitPair(m_result.arc, m_result.trimmed1, m_result.trimmed2, m_trimEntities);
}

void FilletTool::applyAndContinue()
{
    edit::guarded("Fillet", [this] {
        if (m_step != Adjust || !m_result.ok)
            return;
        applyFillet();
        reissuePanel();
    });
}

void FilletTool::finishTool()
{
    edit::guarded("Fillet", [this] {
        // Finish commits a valid fillet that is still pending. Otherwise it just releases the
        // first pick, and toolFinished is emitted in either case.
        if (m_step == Adjust && m_result.ok)
            applyFillet();
        deselectFirst();
        canvas->triggerUpdate();
    });
    emit toolFinished();
}

std::vector<geom::Entity> FilletTool::getPreviewEntities() const
{
    if (m_step == PickFirst || !m_result.ok)
        return {};
    return {m_result.arc};
}

QWidget* FilletTool::getPropertiesPanel()
{
    QVBoxLayout* layout = nullptr;
    QWidget* panel = edit::newPanel(tr("Fillet Tool"), layout);
    panel->installEventFilter(this);
    // The array is indexed by m_step, so its order must follow the numeric order of PickFirst,
    // PickSecond and Adjust.
    const QString hints[] = {tr("Select the first line on the canvas to fillet."),
                             tr("Select the second line on the canvas."),
                             tr("Adjust radius; Apply starts the next fillet, Finish closes the tool.")};
    layout->addWidget(edit::stepLabel(hints[m_step]));

    auto* dimensions = new QGroupBox(tr("Dimensions"));
    auto* form = new QFormLayout(dimensions);
    m_radiusField = new ui::CalculatorDoubleSpinBox();
    m_radiusField->setRange(0.001, 1000000.0);
    m_radiusField->setDecimals(3);
    // The value is set before the signal is connected, so building the panel does not trigger a
    // recalculation.
    m_radiusField->setValue(m_radius);
    connect(m_radiusField, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        m_radius = value;
        onDimensionUIChanged();
    });
    m_radiusField->installEventFilter(this);
    form->addRow(tr("Radius:"), m_radiusField);
    layout->addWidget(dimensions);

    auto* settings = new QGroupBox(tr("Settings"));
    auto* settingsLayout = new QVBoxLayout(settings);
    m_trimBox = new QCheckBox(tr("Trim entities"));
    m_trimBox->setChecked(m_trimEntities);
    // Trimming matters at commit time and not in the calculation, so m_result stays valid when the
    // box changes.
    connect(m_trimBox, &QCheckBox::toggled, this, [this](bool on) {
        m_trimEntities = on;
        canvas->triggerUpdate();
    });
    m_trimBox->installEventFilter(this);
    settingsLayout->addWidget(m_trimBox);
    layout->addWidget(settings);

    auto* apply = new QPushButton(QStringLiteral("\u2714 ") + tr("Apply"));
    // The button's state is taken when the panel is built. The radius can change afterwards, which
    // is why applyAndContinue tests the step and the result again.
    apply->setEnabled(m_step == Adjust && m_result.ok);
    connect(apply, &QPushButton::clicked, this, &FilletTool::applyAndContinue);
    layout->addWidget(apply);
    QPushButton* finish = edit::finishButton(tr("Finish"));
    connect(finish, &QPushButton::clicked, this, &FilletTool::finishTool);
    finish->installEventFilter(this);
    layout->addWidget(finish);
    return panel;
}
