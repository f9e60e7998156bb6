/*
 * Drives an interactive rotation as a state machine on m_step: mouse, key and panel handlers move
 * between the steps, and the preview, the panel and the commit read the step to decide what they
 * offer. collectSelection takes a snapshot of the selection, which yields the default centre and
 * the gizmo's size. The drag and the angle field both write one angle in radians, and the preview
 * turns copies of the snapshot by it, so the drawing stays as it was until applyRotation. After a
 * selection change the snapshot must be taken first and the centre second.
 */
#include "tools/edit/rotatetool.h"

#include <cmath>

#include <QCheckBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusTipEvent>
#include <QVBoxLayout>

#include <Standard_Failure.hxx>
#include <gp_Ax1.hxx>

#include "canvas/canvaswidget.h"
#include "geometry/planemapping.h"
#include "services/logger.h"
#include "tools/edit/rotaterules.h"
#include "tools/edit/editsupport.h"
#include "tools/edit/solidtransform.h"
#include "tools/edit/transformpanel.h"
#include "ui/calculatorspinbox.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSnapStep = 0.2617993877991494; // 15 degrees

// Qt reports positions in logical pixels, while the viewer's detection is given device pixels. At
// a ratio of 1.5 a logical x of 101 becomes 151.5 and is cut to 151. A null event gives (0, 0).
QPoint devicePosition(CanvasWidget* canvas, QMouseEvent* event)
{
    if (!event)
        return {};
    const double ratio = canvas->devicePixelRatioF();
    return QPoint(static_cast<int>(event->position().x() * ratio), static_cast<int>(event->position().y() * ratio));
}

// Logical pixels, unlike devicePosition: the rubber band is drawn and evaluated in widget
// coordinates.
QPoint widgetPosition(QMouseEvent* event)
{
    return event ? event->position().toPoint() : QPoint();
}

// Qt has separate codes for the main Enter key and the one on the keypad; both commit.
bool isReturn(const QKeyEvent* key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

// The steps in which an angle can be committed. Step 2 is left out, so Enter does nothing while a
// new centre is awaited.
bool anglesStep(int step)
{
    return step == 1 || step == 3 || step == 4;
}

} // namespace

RotateTool::RotateTool(CanvasWidget* canvas) : ToolBase(canvas) {}

float RotateTool::pickTolerance() const
{
    return edit::pickTolerance(canvas->devicePixelRatioF(), canvas->getZoom());
}

// The angle is in radians, about an axis through the model-space centre along the active plane's
// normal. Preview and commit both build their transforms here, so what is shown and what is
// applied agree.
gp_Trsf RotateTool::rotation(double angle) const
{
    gp_Trsf trsf;
    trsf.SetRotation(gp_Ax1(gp_Pnt(m_basePoint.x, m_basePoint.y, m_basePoint.z),
                            edit::planeNormal(canvas->currentDrawingPlane())),
                     angle);
    return trsf;
}

// The copy options return to one in-place turn, while the 15 degree snap keeps its last setting.
// With something already selected the tool skips step 0 and opens with a centre and the gizmo.
void RotateTool::onActivate()
{
    m_selectedEntities.clear();
    m_step = 0;
    m_rotationAngle = 0.0;
    m_rubberBandActive = false;
    m_isCopy = false;
    m_copyCount = 1;
    canvas->setHoveredEntity(-1);
    collectSelection();
    if (m_selectedEntities.empty() && !m_hasSelectedSolids)
        return;
    calculateDefaultBasePoint();
    m_step = 1;
}

// The entities are held by value, so later changes on the canvas do not reach them. Preview, gizmo
// and copies work from this snapshot; call it again after each change of the selection.
void RotateTool::collectSelection()
{
    m_selectedEntities = canvas->getSelectedEntities();
    m_selectedSolidIndices = edit::selectedSolidIndices(canvas);
    m_hasSelectedSolids = !m_selectedSolidIndices.empty();
}

void RotateTool::calculateDefaultBasePoint()
{
    // The origin remains the centre when only bodies are selected or the entities yield no bounds.
    m_basePoint = geom::Point(0.0, 0.0, 0.0);
    if (m_selectedEntities.empty())
        return;
    const edit::BoxAccumulator box = edit::basePointBox(m_selectedEntities);
    if (box.empty())
        return;
    // The middle of the box is a point in the plane's 2D frame, so it is given the construction
    // depth and mapped to model space. Bounds of x 10 to 30 and y 0 to 8 give (20, 4) at that
    // depth.
    m_basePoint = geom::to3D(geom::Point((box.minX + box.maxX) / 2, (box.minY + box.maxY) / 2,
                                         canvas->constructionDepth()),
                             canvas->currentDrawingPlane().toStdString());
}

double RotateTool::gizmoRadius() const
{
    // Measured in the active plane, whatever plane each entity belongs to, because the gizmo is
    // drawn there.
    const std::string plane = canvas->currentDrawingPlane().toStdString();
    edit::BoxAccumulator box;
    for (const geom::Entity& entity : m_selectedEntities)
        edit::addGizmoBounds(geom::entityTo2D(entity, plane), box);
    const double width = box.maxX - box.minX;
    // Only the width counts: 40 wide gives a radius of 30. A vertical line has no width and a
    // selection of bodies alone leaves the box empty; both fall back to 50, so the handle can
    // still be grabbed.
    return !box.empty() && width > 0.001 ? 0.75 * width : 50.0;
}

void RotateTool::acceptSelection()
{
    if (m_selectedEntities.empty() && !m_hasSelectedSolids)
        return;
    calculateDefaultBasePoint();
    m_step = 1;
    rebuildPanel();
    canvas->triggerUpdate();
}

void RotateTool::startReselectBasePoint()
{
    // The angle is kept while the centre is picked; the click that sets the centre leads back to
    // step 1.
    m_step = 2;
    rebuildPanel();
    canvas->triggerUpdate();
}

void RotateTool::rebuildPanel()
{
    // The panel's content depends on the step, so each step change that alters it builds a new
    // panel and hands it over through the signal.
    emit propertiesPanelChanged(getPropertiesPanel());
}

void RotateTool::updateUIFromState()
{
    // The field exists only once an angle panel has been built, and the QPointer turns null when
    // that panel is destroyed.
    if (!m_angleField)
        return;
    // The field follows the drag here, so its signals are held back. Restoring the earlier state,
    // not plain false, keeps a block set by a caller in force.
    const bool blocked = m_angleField->blockSignals(true);
    m_angleField->setValue(m_rotationAngle * 180.0 / kPi);
    m_angleField->blockSignals(blocked);
}

void RotateTool::mousePressEvent(const geom::Point& point, QMouseEvent* event)
{
    if (event && event->button() != Qt::LeftButton)
        return;
    const std::string plane = canvas->currentDrawingPlane().toStdString();
    if (m_step == 2) {
        m_basePoint = point;
        m_step = 1;
        rebuildPanel();
        canvas->triggerUpdate();
        return;
    }
    // A press while a drag is still on ends it, just as the release does.
    if (m_step == 3) {
        m_step = 4;
        rebuildPanel();
        canvas->triggerUpdate();
        return;
    }
    if (m_step == 1 || m_step == 4) {
        // The grab test runs in the plane's 2D frame, where the gizmo is a circle with a spoke to
        // the handle at the current angle.
        const geom::Point c = geom::to2D(m_basePoint, plane);
        const geom::Point p = geom::to2D(point, plane);
        const double radius = gizmoRadius();
        const geom::Point handle(c.x + radius * std::cos(m_rotationAngle), c.y + radius * std::sin(m_rotationAngle),
                                 c.z);
        const double d = std::hypot(p.x - c.x, p.y - c.y);
        // Dividing by the zoom keeps the grab zone about the same size on screen: 15 units at zoom
        // 1, 5 at zoom 3.
        const double tol = 15.0 / canvas->getZoom();
        // The centre, the spoke and any place on the ring all start a drag.
        if (d < tol || edit::distToSegmentR(p, c, handle) < tol || std::abs(d - radius) < tol) {
            m_step = 3;
            // Remembers how far from the handle the grab was, so the handle does not jump to the
            // cursor. Grabbed at 32° with the angle at 30°, the offset is 2°; moving to 50° then
            // gives 48°.
            m_grabOffset = std::atan2(p.y - c.y, p.x - c.x) - m_rotationAngle;
            rebuildPanel();
            canvas->triggerUpdate();
        }
        return;
    }

    // Step 0: one click toggles at most one entity, else a body.
    std::vector<geom::Entity>& entities = canvas->getEntities();
    // Entities take precedence over bodies: the viewer is asked only when no entity on a visible
    // level was hit.
    const int hit = edit::firstHit(entities, point, pickTolerance());
    bool picked = hit >= 0;
    if (picked) {
        edit::toggleSelection(entities[hit]);
    } else {
        const opencascade::handle<AIS_InteractiveContext> context = canvas->getAISContext();
        if (!context.IsNull() && !canvas->getImportedSolids().empty()) {
            const QPoint at = devicePosition(canvas, event);
            // Detection has to run at the click before SelectDetected can act on it. The XOR
            // scheme makes a second click on a body deselect it, as toggleSelection does for
            // entities.
            context->MoveTo(at.x(), at.y(), canvas->getAISView(), false);
            context->SelectDetected(AIS_SelectionScheme_XOR);
            context->InitSelected();
            picked = context->HasDetected();
        }
    }
    // A press on empty space opens a rubber band, which starts as a single point; the selection
    // changes only on release.
    if (!picked) {
        m_rubberBandActive = true;
        m_rubberBandStart = m_rubberBandEnd = widgetPosition(event);
        canvas->showRubberBand(m_rubberBandStart.x(), m_rubberBandStart.y(), m_rubberBandStart.x(),
                               m_rubberBandStart.y());
    } else {
        canvas->emitSelectionChanged();
        // The tool stays in step 0 so that more can be picked, but snapshot, centre and the
        // panel's counts have to follow each click.
        collectSelection();
        calculateDefaultBasePoint();
        rebuildPanel();
    }
    canvas->triggerUpdate();
}

void RotateTool::mouseMoveEvent(const geom::Point& point, QMouseEvent* event)
{
    if (m_step == 0) {
        if (m_rubberBandActive) {
            m_rubberBandEnd = widgetPosition(event);
            // A band may be dragged in any direction; normalizing puts left before right and top
            // before bottom.
            const QRect band = QRect(m_rubberBandStart, m_rubberBandEnd).normalized();
            canvas->showRubberBand(band.left(), band.top(), band.right(), band.bottom());
        } else {
            const int hover = edit::firstHit(canvas->getEntities(), point, pickTolerance());
            // The hover is written only when it changes; -1 from firstHit clears it.
            if (hover != canvas->getHoveredEntity())
                canvas->setHoveredEntity(hover);
        }
        canvas->triggerUpdate();
        return;
    }
    if (m_step != 3)
        return;
    const std::string plane = canvas->currentDrawingPlane().toStdString();
    const geom::Point c = geom::to2D(m_basePoint, plane);
    const geom::Point m = geom::to2D(point, plane);
    // The angle comes from the cursor's present direction less the grab offset, not from adding up
    // moves, so no error builds up during a drag.
    m_rotationAngle = std::atan2(m.y - c.y, m.x - c.x) - m_grabOffset;
    // Rounds the resulting angle, not the cursor's direction: 40° is 2.67 steps, rounds to 3 and
    // becomes 45°.
    if (m_snap15)
        m_rotationAngle = std::round(m_rotationAngle / kSnapStep) * kSnapStep;
    updateUIFromState();
    canvas->triggerUpdate();
}

void RotateTool::mouseReleaseEvent(const geom::Point&, QMouseEvent* event)
{
    // Letting go keeps the angle and its preview; nothing is committed until Finish or Enter.
    if (m_step == 3) {
        m_step = 4;
        rebuildPanel();
        canvas->triggerUpdate();
        return;
    }
    // Only a band opened by a press in step 0 is completed here, so the release after a direct
    // pick changes nothing.
    if (m_step != 0 || !m_rubberBandActive || (event && event->button() != Qt::LeftButton))
        return;
    m_rubberBandActive = false;
    canvas->hideRubberBand();
    const QRect band = QRect(m_rubberBandStart, m_rubberBandEnd).normalized();
    // With Shift or Ctrl held the last argument below is false; without them, or with a null
    // event, it is true.
    const bool add = event && (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier));
    canvas->selectEntitiesInBox(band.left(), band.top(), band.right(), band.bottom(), !add);
    collectSelection();
    calculateDefaultBasePoint();
    rebuildPanel();
    canvas->triggerUpdate();
}

void RotateTool::keyPressEvent(QKeyEvent* event)
{
    if (!event || !isReturn(event))
        return;
    if (anglesStep(m_step))
        applyRotation();
    else if (m_step == 0)
        acceptSelection();
}

bool RotateTool::eventFilter(QObject* watched, QEvent* event)
{
    // Fields and buttons of the panel pass Enter on to it; the angle field
    // has taken what was typed by then.
    if (event->type() == QEvent::KeyPress && isReturn(static_cast<QKeyEvent*>(event)) && anglesStep(m_step)) {
        takeTypedAngle();
        applyRotation();
        return true;
    }
    return ToolBase::eventFilter(watched, event);
}

void RotateTool::takeTypedAngle()
{
    if (!m_angleField)
        return;
    // Text still being edited is parsed first, otherwise value() could return the number from
    // before the typing. The field holds degrees: 90 becomes about 1.5708.
    m_angleField->interpretText();
    m_rotationAngle = m_angleField->value() * kPi / 180.0;
    // A typed angle stands for a drag: the rotated preview shows and
    // Finish or Enter commits it.
    if (m_step == 1 && m_rotationAngle != 0.0)
        m_step = 4;
    canvas->triggerUpdate();
}

std::vector<geom::Entity> RotateTool::getPreviewEntities() const
{
    std::vector<geom::Entity> preview;
    if (m_step != 1 && m_step != 3 && m_step != 4)
        return preview;
    // In step 1 only the centre and the gizmo are shown, as no turned geometry is on offer yet.
    if (m_step != 1) {
        const int copies = m_isCopy ? m_copyCount : 1;
        // The extra room covers the centre marker and up to eight gizmo pieces.
        preview.reserve(m_selectedEntities.size() * copies + 10);
        for (int k = 1; k <= copies; ++k) {
            // Copy k is turned from the source by k times the angle: three copies at 30° lie at
            // 30°, 60° and 90°.
            const gp_Trsf turn = rotation(k * m_rotationAngle);
            // Taken by value on purpose: rotateEntity works in place and must not touch the
            // snapshot.
            for (geom::Entity entity : m_selectedEntities) {
                edit::rotateEntity(entity, turn);
                preview.push_back(std::move(entity));
            }
        }
    }
    const std::string plane = canvas->currentDrawingPlane().toStdString();
    geom::Point marker = m_basePoint;
    // The centre is already a model point, so it only gets the plane's name and skips the mapping
    // the gizmo goes through below.
    marker.plane = plane;
    preview.push_back(marker);

    // The gizmo in the plane's frame at the centre's depth.
    const geom::Point c = geom::to2D(m_basePoint, plane);
    const double r = gizmoRadius();
    const double theta = m_rotationAngle;
    // Arrowheads take 12% of the radius but at least 5: a radius of 100 gives 12, while 30 would
    // give 3.6 and is raised to 5.
    const double arrow = std::max(0.12 * r, 5.0);
    const geom::Point normal(0, 0, 1);
    const geom::Point xDir(1, 0, 0);
    auto at = [&c](double x, double y) { return geom::Point(x, y, c.z); };
    // One arrow marks angle zero along the plane's x axis, the other the current angle. Their
    // barbs are set back at 0.4 radians, about 23°, to either side.
    const geom::Point e = at(c.x + r, c.y);
    const geom::Point h = at(c.x + r * std::cos(theta), c.y + r * std::sin(theta));
    std::vector<geom::Entity> gizmo;
    gizmo.push_back(geom::Circle(c, r, normal, xDir));
    gizmo.push_back(geom::Line(c, e));
    gizmo.push_back(geom::Line(e, at(e.x - arrow * std::cos(0.4), e.y + arrow * std::sin(0.4))));
    gizmo.push_back(geom::Line(e, at(e.x - arrow * std::cos(0.4), e.y - arrow * std::sin(0.4))));
    gizmo.push_back(geom::Line(c, h));
    gizmo.push_back(geom::Line(h, at(h.x - arrow * std::cos(theta - 0.4), h.y - arrow * std::sin(theta - 0.4))));
    gizmo.push_back(geom::Line(h, at(h.x - arrow * std::cos(theta + 0.4), h.y - arrow * std::sin(theta + 0.4))));
    // The arc at half radius shows the sweep from zero. It is left out near zero, where it would
    // have no length, and its last flag follows the sign of the angle.
    if (std::abs(theta) > 0.0001)
        gizmo.push_back(geom::Arc(c, 0.5 * r, 0.0, theta, theta >= 0, normal, xDir));
    for (const geom::Entity& entity : gizmo)
        preview.push_back(geom::entityTo3D(entity, plane));
    return preview;
}

Quantity_NameOfColor RotateTool::getPreviewColor() const
{
    return static_cast<Quantity_NameOfColor>(230);
}

Aspect_TypeOfLine RotateTool::getPreviewLineType() const
{
    return Aspect_TOL_SOLID;
}

QWidget* RotateTool::getPropertiesPanel()
{
    QVBoxLayout* layout = nullptr;
    QWidget* panel = edit::newPanel(tr("Rotate Tool"), layout);
    if (m_step == 0) {
        const int solids = static_cast<int>(edit::selectedSolidIndices(canvas).size());
        if (solids > 0)
            m_hasSelectedSolids = true;
        if (QPushButton* accept = edit::addSelectionSummary(
                layout, tr("<font color='#8a909d'>Select entities on canvas to rotate.</font>"),
                tr("Selected: <b>%1</b> 2D, <b>%2</b> Solids"), m_selectedEntities.size(), solids,
                !m_selectedEntities.empty() || m_hasSelectedSolids, tr("✔ Accept Selection")))
            connect(accept, &QPushButton::clicked, this, &RotateTool::acceptSelection);
        return panel;
    }
    if (m_step == 2) {
        layout->addWidget(new QLabel(tr("<font color='#3b82f6'>Click anywhere on canvas to set rotation center.</font>")));
        return panel;
    }

    // Steps 1, 3 and 4 share this panel. Its fields are filled from the members, so a rebuild
    // during the work loses no settings.
    auto* reselect = new QPushButton(tr("🎯 Reselect Rotation Center"));
    connect(reselect, &QPushButton::clicked, this, &RotateTool::startReselectBasePoint);
    layout->addWidget(reselect);

    auto* angleGroup = new QGroupBox(tr("Rotation Angle"));
    auto* form = new QFormLayout(angleGroup);
    auto* angleRow = new QHBoxLayout;
    m_angleField = new ui::CalculatorDoubleSpinBox;
    m_angleField->setRange(-36000.0, 36000.0);
    m_angleField->setDecimals(3);
    m_angleField->setSuffix(QStringLiteral(" °"));
    m_angleField->setValue(m_rotationAngle * 180.0 / kPi);
    connect(m_angleField, &QDoubleSpinBox::editingFinished, this, &RotateTool::takeTypedAngle);
    m_snapCheck = new QCheckBox(tr("Snap 15°"));
    m_snapCheck->setChecked(m_snap15);
    connect(m_snapCheck, &QCheckBox::toggled, this, [this](bool on) { m_snap15 = on; });
    angleRow->addWidget(m_angleField);
    angleRow->addWidget(m_snapCheck);
    form->addRow(tr("Angle:"), angleRow);
    layout->addWidget(angleGroup);

    const edit::CopyModeGroup mode = edit::makeCopyModeGroup(tr("Operation"), tr("Rotate (in place)"),
                                                             tr("Rotate Copy"), tr("Copies:"), m_isCopy, m_copyCount);
    m_inPlaceRadio = mode.inPlace;
    m_copyRadio = mode.copy;
    m_copiesField = mode.copies;
    // Each radio button also signals when it is switched off; only the one switched on may set the
    // mode.
    connect(m_inPlaceRadio, &QRadioButton::toggled, this, [this](bool on) {
        if (!on)
            return;
        m_isCopy = false;
        if (m_copiesField)
            m_copiesField->setEnabled(false);
        canvas->triggerUpdate();
    });
    connect(m_copyRadio, &QRadioButton::toggled, this, [this](bool on) {
        if (!on)
            return;
        m_isCopy = true;
        if (m_copiesField)
            m_copiesField->setEnabled(true);
        canvas->triggerUpdate();
    });
    connect(m_copiesField, QOverload<int>::of(&QSpinBox::valueChanged), this, [this](int value) {
        m_copyCount = value;
        canvas->triggerUpdate();
    });
    layout->addWidget(mode.group);

    QPushButton* finish = edit::finishButton(tr("Finish"), false);
    connect(finish, &QPushButton::clicked, this, &RotateTool::applyRotation);
    layout->addWidget(finish);
    // A key press that a child widget does not accept travels up to its parent, so the panel is
    // where the filter sees Enter.
    panel->installEventFilter(this);
    return panel;
}

void RotateTool::applyRotation()
{
    if (!anglesStep(m_step))
        return;
    if (m_rotationAngle == 0.0) {
        // Nothing would move, or copies would lie on their sources.
        QStatusTipEvent tip(tr("Rotate: the angle is 0°. Type an angle or drag the handle, then Finish."));
        // sendEvent delivers before it returns, so the event may live on the stack.
        QCoreApplication::sendEvent(canvas, &tip);
        return;
    }
    const opencascade::handle<AIS_InteractiveContext> context = canvas->getAISContext();
    const std::vector<int> indices =
        m_hasSelectedSolids ? edit::validSolidIndices(canvas, m_selectedSolidIndices) : std::vector<int>();
    const int copies = m_isCopy ? m_copyCount : 1;

    // Every body is turned and meshed aside first: a kernel failure changes
    // nothing.
    std::vector<edit::BodyTransform> jobs;
    // Copies are the outer loop, bodies the inner one. With two bodies and three copies there are
    // six jobs, and jobs[2] is the first body at twice the angle. In place there is one round, so
    // the results line up with indices.
    for (int k = 1; k <= copies; ++k)
        for (int index : indices)
            jobs.push_back({index, rotation(k * m_rotationAngle)});
    std::vector<TopoDS_Shape> turned;
    // On failure the tool stays in its step with selection and angle intact, and no undo state has
    // been pushed.
    if (!edit::transformBodies(canvas, jobs, turned, tr("Rotate")))
        return;

    try {
        // The undo state has to be taken before the first change to the drawing or the bodies.
        canvas->pushUndoState();
        edit::resetBodyLocations(canvas, indices);
        if (m_isCopy) {
            std::vector<geom::Entity> entityCopies;
            entityCopies.reserve(m_selectedEntities.size() * copies);
            for (int k = 1; k <= copies; ++k) {
                const gp_Trsf turn = rotation(k * m_rotationAngle);
                for (geom::Entity entity : m_selectedEntities) {
                    edit::rotatedCopy(entity, turn);
                    entityCopies.push_back(std::move(entity));
                }
            }
            // All entity copies are gathered first and added in one call.
            canvas->addModelEntities(std::move(entityCopies));
            for (std::size_t i = 0; i < jobs.size(); ++i)
                edit::addBodyCopy(canvas, jobs[i].index, turned[i], 1, std::string());
        } else {
            const gp_Trsf turn = rotation(m_rotationAngle);
            // In place the canvas's own entities are turned, found by their selection flag; the
            // snapshot holds mere copies of them.
            for (geom::Entity& entity : canvas->getEntities())
                if (edit::readSelection(entity))
                    edit::rotateEntity(entity, turn);
            edit::replaceBodies(canvas, indices, turned);
        }
    } catch (const Standard_Failure& failure) {
        vortak::core::Logger::instance().error(std::string("Rotate display failed: ") +
                                               (failure.GetMessageString() ? failure.GetMessageString() : ""));
    } catch (const std::exception& failure) {
        vortak::core::Logger::instance().error(std::string("Rotate display failed: ") + failure.what());
    }

    // Reached after a logged failure too, so the tool ends with nothing selected either way.
    for (geom::Entity& entity : canvas->getEntities())
        edit::deselect(entity);
    m_selectedEntities.clear();
    if (m_hasSelectedSolids && !context.IsNull())
        context->ClearSelected(false);
    m_hasSelectedSolids = false;
    m_selectedSolidIndices.clear();
    // The hover of the selection step would outlive the tool.
    canvas->setHoveredEntity(-1);
    canvas->triggerUpdate();
    emit toolFinished();
}
