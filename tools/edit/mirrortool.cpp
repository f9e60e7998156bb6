/*
 * Mirrors the selected 2D entities and solid bodies across an axis given by two clicks. m_step
 * carries the state: 0 collects the selection, 1 waits for the first axis point, 2 lets the axis
 * end follow the cursor, and 4 holds a finished axis until it is applied or a new click starts
 * another. mirrorTransformation turns the axis into one transform, used by the preview as well as
 * by applyMirror. applyMirror changes the selection in place or adds mirrored copies, then clears
 * the selection and ends the tool.
 */
#include "tools/edit/mirrortool.h"

#include <cmath>

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <Standard_Failure.hxx>
#include <gp_Ax2.hxx>

#include "canvas/canvaswidget.h"
#include "document/levelsmanager.h"
#include "geometry/planemapping.h"
#include "services/logger.h"
#include "tools/edit/rotaterules.h"
#include "tools/edit/editsupport.h"
#include "tools/edit/solidtransform.h"
#include "tools/edit/transformpanel.h"

namespace {

double distance3D(const geom::Point& a, const geom::Point& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

} // namespace

MirrorTool::MirrorTool(CanvasWidget* canvas) : ToolBase(canvas) {}

void MirrorTool::onActivate()
{
    m_selectedEntities.clear();
    m_step = 0;
    m_windowDragging = false;
    // Copy mode and both axis locks go back to off on each activation, so settings from an earlier
    // use do not carry over.
    m_copyMode = false;
    m_lockHorizontal = false;
    m_lockVertical = false;
    canvas->setHoveredEntity(-1);
    collectEntities();
    collectSolids();
    // Something selected beforehand is accepted as it stands, and the tool starts with the axis.
    if (!m_selectedEntities.empty() || m_solidsSelected)
        m_step = 1;
}

void MirrorTool::collectEntities()
{
    m_selectedEntities = canvas->getSelectedEntities();
}

void MirrorTool::collectSolids()
{
    m_selectedSolidIndices = edit::selectedSolidIndices(canvas);
    m_solidsSelected = !m_selectedSolidIndices.empty();
}

void MirrorTool::rebuildPanel()
{
    emit propertiesPanelChanged(getPropertiesPanel());
}

void MirrorTool::acceptSelection()
{
    if (m_selectedEntities.empty() && !m_solidsSelected)
        return;
    m_step = 1;
    rebuildPanel();
    canvas->triggerUpdate();
}

void MirrorTool::startReselectAxis()
{
    // Step 1 hides the preview and makes applyMirror return early. The old axis points remain
    // until the next press overwrites them.
    m_step = 1;
    rebuildPanel();
    canvas->triggerUpdate();
}

void MirrorTool::updateUIFromState()
{
    if (m_lockHorizontalCheck) {
        // Signals are blocked because setChecked would emit toggled and run the handlers that call
        // this method. The former blocking state is restored, not simply switched off.
        const bool blocked = m_lockHorizontalCheck->blockSignals(true);
        m_lockHorizontalCheck->setChecked(m_lockHorizontal);
        m_lockHorizontalCheck->blockSignals(blocked);
    }
    if (m_lockVerticalCheck) {
        const bool blocked = m_lockVerticalCheck->blockSignals(true);
        m_lockVerticalCheck->setChecked(m_lockVertical);
        m_lockVerticalCheck->blockSignals(blocked);
    }
}

geom::Point MirrorTool::locked(const geom::Point& point) const
{
    const std::string plane = canvas->currentDrawingPlane().toStdString();
    // The lock works in the drawing plane's own 2D frame, so horizontal and vertical refer to that
    // plane. With the axis start at (10, 5) and the cursor at (40, 9), the horizontal lock gives
    // (40, 5) and the vertical one (10, 9).
    const geom::Point s = geom::to2D(m_axisStart, plane);
    geom::Point c = geom::to2D(point, plane);
    if (m_lockHorizontal)
        c.y = s.y;
    else if (m_lockVertical)
        c.x = s.x;
    return geom::to3D(c, plane);
}

std::optional<gp_Trsf> MirrorTool::mirrorTransformation(double minimumLength) const
{
    const double length = distance3D(m_axisStart, m_axisEnd);
    // The negated comparison also rejects a NaN length. Zero is tested separately because a
    // minimum of 0 would let it through to the divisions below.
    if (!(length >= minimumLength) || length == 0.0)
        return std::nullopt;
    const gp_Vec d((m_axisEnd.x - m_axisStart.x) / length, (m_axisEnd.y - m_axisStart.y) / length,
                   (m_axisEnd.z - m_axisStart.z) / length);
    // The mirror plane contains the axis and the drawing plane's normal, so its own normal is
    // their cross product. For a plane normal along Z and an axis along X this gives Y: points
    // keep their x and z and swap sides in y.
    const gp_Vec normal = gp_Vec(edit::planeNormal(canvas->currentDrawingPlane())).Crossed(d);
    // A line along the plane's normal has no mirror plane.
    if (normal.Magnitude() < 1e-9)
        return std::nullopt;
    gp_Trsf mirror;
    // The gp_Ax2 overload reflects in the plane perpendicular to its main direction. Passing a
    // gp_Ax1 instead would give a half turn about that axis.
    mirror.SetMirror(gp_Ax2(gp_Pnt(m_axisStart.x, m_axisStart.y, m_axisStart.z), gp_Dir(normal)));
    return mirror;
}

void MirrorTool::mousePressEvent(const geom::Point& point, QMouseEvent* event)
{
    // A null event counts as a left press.
    if (event && event->button() != Qt::LeftButton)
        return;
    if (m_step == 0) {
        const float tol = edit::pickTolerance(canvas->devicePixelRatioF(), canvas->getZoom());
        const geom::LevelsManager* levels = geom::LevelsManager::instance();
        bool handled = false;
        // The loop does not stop at the first hit: every visible entity within tolerance is
        // toggled, so one click can change several overlapping ones.
        for (geom::Entity& entity : canvas->getEntities()) {
            if (!levels->isLevelVisible(edit::readLevel(entity)) || !edit::entityHit(entity, point, tol))
                continue;
            edit::toggleSelection(entity);
            handled = true;
        }
        const opencascade::handle<AIS_InteractiveContext> context = canvas->getAISContext();
        // Solids are tried when no 2D entity was hit, so entities drawn over a body take
        // precedence.
        if (!handled && !context.IsNull() && !canvas->getImportedSolids().empty()) {
            const double ratio = canvas->devicePixelRatioF();
            const QPointF at = event ? event->position() : QPointF();
            // Qt gives positions in logical pixels while the viewer works in device pixels: at a
            // ratio of 1.5, x = 200 becomes 300. MoveTo has to run first, because SelectDetected
            // acts on what it detected; the XOR scheme then toggles that body.
            context->MoveTo(static_cast<int>(at.x() * ratio), static_cast<int>(at.y() * ratio),
                            canvas->getAISView(), false);
            context->SelectDetected(AIS_SelectionScheme_XOR);
            context->InitSelected();
            handled = context->HasDetected();
        }
        if (!handled) {
            // A press on empty space starts a window selection, which is completed on release.
            m_windowDragging = true;
            m_dragStart = m_dragEnd = event ? event->position().toPoint() : QPoint();
            canvas->showRubberBand(m_dragStart.x(), m_dragStart.y(), m_dragStart.x(), m_dragStart.y());
        } else {
            canvas->emitSelectionChanged();
            collectEntities();
            collectSolids();
            rebuildPanel();
        }
        canvas->triggerUpdate();
        return;
    }
    if (m_step == 1 || m_step == 4) {
        // Start and end coincide at first, so the axis has no length and nothing is previewed
        // until the cursor moves. A click at step 4 discards the finished axis in the same way.
        m_axisStart = m_axisEnd = point;
        m_step = 2;
    } else if (m_step == 2) {
        m_axisEnd = locked(point);
        m_step = 4;
    }
    // The panel is rebuilt on each axis click, since the reselect button, locks and copy options
    // appear from step 2 on.
    rebuildPanel();
    canvas->triggerUpdate();
}

void MirrorTool::mouseMoveEvent(const geom::Point& point, QMouseEvent* event)
{
    if (m_step == 0) {
        if (m_windowDragging) {
            m_dragEnd = event ? event->position().toPoint() : m_dragEnd;
            const QRect band = QRect(m_dragStart, m_dragEnd).normalized();
            canvas->showRubberBand(band.left(), band.top(), band.right(), band.bottom());
        } else {
            const int hover = edit::firstHit(canvas->getEntities(), point,
                                             edit::pickTolerance(canvas->devicePixelRatioF(), canvas->getZoom()));
            if (hover != canvas->getHoveredEntity())
                canvas->setHoveredEntity(hover);
        }
        canvas->triggerUpdate();
        return;
    }
    // At step 4 the axis end is fixed, so moving the cursor no longer changes it.
    if (m_step == 2) {
        m_axisEnd = locked(point);
        canvas->triggerUpdate();
    }
}

void MirrorTool::mouseReleaseEvent(const geom::Point&, QMouseEvent* event)
{
    if (m_step != 0 || !m_windowDragging)
        return;
    m_windowDragging = false;
    canvas->hideRubberBand();
    // The drag may run in any direction, and normalizing puts the corners in left, top, right,
    // bottom order.
    const QRect band = QRect(m_dragStart, m_dragEnd).normalized();
    // The modifiers are read at release, so Shift or Ctrl may be pressed after the drag has begun.
    const bool add = event && (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier));
    canvas->selectEntitiesInBox(band.left(), band.top(), band.right(), band.bottom(), !add);
    collectEntities();
    rebuildPanel();
    canvas->triggerUpdate();
}

void MirrorTool::keyPressEvent(QKeyEvent* event)
{
    if (!event || (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter))
        return;
    // Enter also applies at step 2, where the axis end is the last cursor position; a second click
    // is not needed. At step 1 it does nothing.
    if (m_step == 0 && (!m_selectedEntities.empty() || m_solidsSelected))
        acceptSelection();
    else if (m_step == 2 || m_step == 4)
        applyMirror();
}

std::vector<geom::Entity> MirrorTool::getPreviewEntities() const
{
    std::vector<geom::Entity> preview;
    if (m_step != 2 && m_step != 4)
        return preview;
    const std::optional<gp_Trsf> mirror = mirrorTransformation(1e-6);
    if (!mirror || distance3D(m_axisStart, m_axisEnd) <= 1e-6)
        return preview;
    preview.reserve(m_selectedEntities.size() + 1);
    // Each entity is taken by value, so the transform changes the preview copy and leaves the
    // stored selection as it was.
    for (geom::Entity entity : m_selectedEntities) {
        std::visit([&mirror](auto& e) { e.applyTransform(*mirror); }, entity);
        preview.push_back(std::move(entity));
    }
    // The axis itself is drawn along with the mirrored entities. Selected solids are not part of
    // this preview.
    geom::Line axis(m_axisStart, m_axisEnd);
    axis.plane = canvas->currentDrawingPlane().toStdString();
    preview.push_back(axis);
    return preview;
}

Quantity_NameOfColor MirrorTool::getPreviewColor() const
{
    return static_cast<Quantity_NameOfColor>(m_step == 0 && m_windowDragging ? 22 : 230);
}

Aspect_TypeOfLine MirrorTool::getPreviewLineType() const
{
    return m_step == 0 && m_windowDragging ? Aspect_TOL_DASH : Aspect_TOL_SOLID;
}

QWidget* MirrorTool::getPropertiesPanel()
{
    QVBoxLayout* layout = nullptr;
    QWidget* panel = edit::newPanel(QStringLiteral("Mirror Tool"), layout);
    if (m_step == 0) {
        const int solids = static_cast<int>(edit::selectedSolidIndices(canvas).size());
        if (solids > 0)
            m_solidsSelected = true;
        if (QPushButton* accept = edit::addSelectionSummary(
                layout, QStringLiteral("<font color='#8a909d'>Select entities on canvas to mirror.</font>"),
                QStringLiteral("Selected: <b>%1</b> 2D, <b>%2</b> Solids"), m_selectedEntities.size(), solids,
                !m_selectedEntities.empty() || m_solidsSelected, QStringLiteral("✔ Accept Selection")))
            connect(accept, &QPushButton::clicked, this, &MirrorTool::acceptSelection);
        return panel;
    }
    if (m_step == 1) {
        layout->addWidget(new QLabel(QStringLiteral("<font color='#3b82f6'>Click anywhere to set first axis point.</font>")));
        return panel;
    }

    auto* reselect = new QPushButton(QStringLiteral("🎯 Reselect Axis"));
    connect(reselect, &QPushButton::clicked, this, &MirrorTool::startReselectAxis);
    layout->addWidget(reselect);

    auto* locks = new QGroupBox(QStringLiteral("Axis Lock / Presets"));
    auto* lockLayout = new QVBoxLayout(locks);
    m_lockHorizontalCheck = new QCheckBox(QStringLiteral("Horizontal Axis (Lock Y)"));
    m_lockVerticalCheck = new QCheckBox(QStringLiteral("Vertical Axis (Lock X)"));
    // The boxes are filled in before their signals are connected, so building the panel does not
    // run the handlers.
    m_lockHorizontalCheck->setChecked(m_lockHorizontal);
    m_lockVerticalCheck->setChecked(m_lockVertical);
    // Switching one lock on clears the other and updates its box without signals, so its handler
    // does not run in turn. The flags take effect when locked() next places the axis end;
    // switching a lock does not move an existing one.
    connect(m_lockHorizontalCheck, &QCheckBox::toggled, this, [this](bool on) {
        m_lockHorizontal = on;
        if (on && m_lockVerticalCheck) {
            m_lockVertical = false;
            updateUIFromState();
        }
        canvas->triggerUpdate();
    });
    connect(m_lockVerticalCheck, &QCheckBox::toggled, this, [this](bool on) {
        m_lockVertical = on;
        if (on && m_lockHorizontalCheck) {
            m_lockHorizontal = false;
            updateUIFromState();
        }
        canvas->triggerUpdate();
    });
    lockLayout->addWidget(m_lockHorizontalCheck);
    lockLayout->addWidget(m_lockVerticalCheck);
    layout->addWidget(locks);

    const edit::CopyModeGroup mode =
        edit::makeCopyModeGroup(QStringLiteral("Operation"), QStringLiteral("Mirror (in place)"),
                                QStringLiteral("Mirror Copy"), QString(), m_copyMode, 1);
    m_inPlaceRadio = mode.inPlace;
    m_copyRadio = mode.copy;
    // Changing the choice emits toggled from both buttons, so each handler reacts to being
    // switched on and ignores being switched off.
    connect(m_inPlaceRadio, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            m_copyMode = false;
            canvas->triggerUpdate();
        }
    });
    connect(m_copyRadio, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            m_copyMode = true;
            canvas->triggerUpdate();
        }
    });
    layout->addWidget(mode.group);

    QPushButton* finish = edit::finishButton(QStringLiteral("Finish"), false);
    connect(finish, &QPushButton::clicked, this, &MirrorTool::applyMirror);
    layout->addWidget(finish);
    return panel;
}

void MirrorTool::applyMirror()
{
    if (m_step != 2 && m_step != 4)
        return;
    const std::optional<gp_Trsf> mirror = mirrorTransformation(1e-6);
    // An axis that is too short leaves the tool open with the selection intact, so it can be drawn
    // again.
    if (!mirror)
        return;
    const opencascade::handle<AIS_InteractiveContext> context = canvas->getAISContext();
    const std::vector<int> indices =
        m_solidsSelected ? edit::validSolidIndices(canvas, m_selectedSolidIndices) : std::vector<int>();

    // Every body is mirrored and meshed aside first: a kernel failure
    // changes nothing.
    std::vector<edit::BodyTransform> jobs;
    // The jobs follow the order of indices, and the code below relies on mirrored[i] being the new
    // shape of body indices[i].
    for (int index : indices)
        jobs.push_back({index, *mirror});
    std::vector<TopoDS_Shape> mirrored;
    // This return comes before pushUndoState, so a failed transform leaves no empty undo step
    // behind.
    if (!edit::transformBodies(canvas, jobs, mirrored, QStringLiteral("Mirror")))
        return;

    // A failure while the result is put on the canvas is logged, and the clean-up after the block
    // still runs and closes the tool.
    try {
        canvas->pushUndoState();
        edit::resetBodyLocations(canvas, indices);
        if (m_copyMode) {
            std::vector<geom::Entity> copies;
            copies.reserve(m_selectedEntities.size());
            // The copies come from the stored selection and are deselected before they are added,
            // so they do not arrive on the canvas marked as selected.
            for (geom::Entity entity : m_selectedEntities) {
                std::visit([&mirror](auto& e) { e.applyTransform(*mirror); }, entity);
                edit::deselect(entity);
                copies.push_back(std::move(entity));
            }
            canvas->addModelEntities(std::move(copies));
            for (std::size_t i = 0; i < indices.size(); ++i)
                edit::addBodyCopy(canvas, indices[i], mirrored[i], 1, std::string());
        } else {
            // The stored selection holds copies, so an in-place mirror has to go through the
            // canvas list and find the originals by their selection flag.
            for (geom::Entity& entity : canvas->getEntities())
                if (edit::readSelection(entity))
                    std::visit([&mirror](auto& e) { e.applyTransform(*mirror); }, entity);
            edit::replaceBodies(canvas, indices, mirrored);
        }
    } catch (const Standard_Failure& failure) {
        // GetMessageString can return null, and building a std::string from a null pointer is
        // undefined, hence the empty fallback.
        vortak::core::Logger::instance().error(std::string("Mirror display failed: ") +
                                               (failure.GetMessageString() ? failure.GetMessageString() : ""));
    } catch (const std::exception& failure) {
        vortak::core::Logger::instance().error(std::string("Mirror display failed: ") + failure.what());
    }

    // Deselection covers the whole list, in both modes and also after a caught failure.
    for (geom::Entity& entity : canvas->getEntities())
        edit::deselect(entity);
    m_selectedEntities.clear();
    // The false argument postpones the viewer's redraw, which triggerUpdate then requests once for
    // all the changes.
    if (m_solidsSelected && !context.IsNull())
        context->ClearSelected(false);
    m_solidsSelected = false;
    m_selectedSolidIndices.clear();
    // The hover of the selection step would outlive the tool.
    canvas->setHoveredEntity(-1);
    canvas->triggerUpdate();
    emit toolFinished();
}
