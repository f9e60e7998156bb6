/*
 * Moves or copies selected entities and bodies by an offset that is dragged, snapped or typed. The
 * steps in m_step guide every event: 0 selects, 1 has a selection and base point, 2 waits for a
 * new base point, 3 drags, and 4 holds a set offset. All input ends up in the three deltas, which
 * the previews, the panel and applyMove() read. The manipulator hangs on a marker at the base
 * point rather than on the selection, so the tool turns its motion into deltas itself.
 */
#include "tools/edit/translatetool.h"

#include <cmath>

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <BRepBndLib.hxx>
#include <Bnd_Box.hxx>
#include <Geom_CartesianPoint.hxx>
#include <Standard_Failure.hxx>

#include "canvas/canvaswidget.h"
#include "canvas/displaymesh.h"
#include "document/levelsmanager.h"
#include "geometry/planemapping.h"
#include "geometry/presentation/solidpresentation.h"
#include "services/logger.h"
#include "tools/edit/rotaterules.h"
#include "tools/edit/editsupport.h"
#include "tools/edit/solidtransform.h"
#include "tools/edit/transformpanel.h"
#include "ui/calculatorspinbox.h"

namespace {

// Entities are picked closer than this many widget pixels.
constexpr double kPickPixels = 8.0;

// Signed distance along the axis (P, u) to its point nearest the pick ray
// through the pixel; 0 without a view or when the ray runs along the axis.
double projectMouseToAxis(const ViewProjection* view, const gp_Pnt& axisOrigin, const gp_Dir& axisDirection,
                          int pixelX, int pixelY)
{
    if (!view)
        return 0.0;
    gp_Pnt eye;
    gp_Dir ray;
    view->convertWithProj(pixelX, pixelY, eye, ray);
    // `w` runs from the axis origin to the eye. The terms below solve for the closest points of
    // two lines, and only the position along the axis is returned.
    const gp_Vec d(ray);
    const gp_Vec u(axisDirection);
    const gp_Vec w(axisOrigin, eye);
    const double a = d.Dot(d);
    const double b = d.Dot(u);
    const double c = u.Dot(u);
    const double e1 = w.Dot(d);
    const double e2 = w.Dot(u);
    // Both directions are unit vectors, so this is the squared sine of the angle between them.
    // Below 1e-6, an angle under about 0.06 degrees, the division would blow up.
    const double det = a * c - b * b;
    if (std::abs(det) < 1e-6)
        return 0.0;
    // With the X axis at the origin, the eye at (5, 0, 10) and a ray along -Z: a = 1, b = 0, e1 =
    // -10, e2 = 5 and det = 1, so the result is 5.
    return (a * e2 - b * e1) / det;
}

gp_Dir axisDirection(int axis)
{
    // Values other than 0 and 1 mean Z, so callers check for 0 to 2 first.
    return axis == 0 ? gp_Dir(1, 0, 0) : axis == 1 ? gp_Dir(0, 1, 0) : gp_Dir(0, 0, 1);
}

double coordinate(const geom::Point& p, int axis)
{
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

// Depth of the first selected entity's first defining point.
double firstDepth(const geom::Entity& entity)
{
    return std::visit(
        [](const auto& e) -> double {
            using T = std::decay_t<decltype(e)>;
            // Chosen at compile time, because the entity types have different members and the
            // unused branches must not be compiled for them. Types not named here count as depth
            // 0.
            if constexpr (std::is_same_v<T, geom::Point>)
                return e.z;
            else if constexpr (std::is_same_v<T, geom::Line>)
                return e.start.z;
            else if constexpr (std::is_same_v<T, geom::Circle> || std::is_same_v<T, geom::Arc>)
                return e.center.z;
            else if constexpr (std::is_same_v<T, geom::Dimension>)
                return e.p1.z;
            else
                return 0.0;
        },
        entity);
}

} // namespace

TranslateTool::TranslateTool(CanvasWidget* canvas) : ToolBase(canvas) {}

TranslateTool::~TranslateTool()
{
    // Done before the members are destroyed, so a view change cannot reach updateManipulator() on
    // a tool that is being torn down.
    QObject::disconnect(m_viewConnection);
}

QPoint TranslateTool::devicePosition(QMouseEvent* event) const
{
    if (!event)
        return {};
    // Qt reports logical pixels while the 3D view works in device pixels: at a ratio of 1.5, x =
    // 100 becomes 150. Entity picking and the rubber band use the logical position instead.
    const double ratio = canvas->devicePixelRatioF();
    return QPoint(static_cast<int>(event->position().x() * ratio), static_cast<int>(event->position().y() * ratio));
}

double TranslateTool::axisParameter(int axis, const QPoint& device) const
{
    // The axis starts where the drag began, not at the current offset. With this fixed origin, the
    // value at the press and the value at each move can be subtracted.
    const gp_Pnt origin(m_basePoint.x + m_dragStartDeltas[0], m_basePoint.y + m_dragStartDeltas[1],
                        m_basePoint.z + m_dragStartDeltas[2]);
    return projectMouseToAxis(canvas->viewProjection(), origin, axisDirection(axis), device.x(), device.y());
}

// Clears what an earlier use left behind before it reads the selection. A selection made
// beforehand skips step 0 and starts with a base point and manipulator.
void TranslateTool::onActivate()
{
    clearSolidCopyPreview();
    m_selectedEntities.clear();
    m_step = 0;
    m_deltaX = m_deltaY = m_deltaZ = 0.0;
    m_isCopy = false;
    m_copyCount = 1;
    m_rubberBandActive = false;
    m_locks = {false, false, false};
    canvas->setHoveredEntity(-1);
    collectSelection();
    // Dropped first, so repeated activation leaves one connection and the manipulator is rebuilt
    // once per view change.
    QObject::disconnect(m_viewConnection);
    m_viewConnection = connect(canvas, &CanvasWidget::viewChanged, this, &TranslateTool::updateManipulator,
                               Qt::UniqueConnection);
    if (!m_selectedEntities.empty() || m_hasSelectedSolids) {
        calculateDefaultBasePoint();
        m_step = 1;
        updateManipulator();
    }
}

// The press and release handlers also call this when nothing is left selected, so it clears only
// what is shown and leaves the step and the stored selection to its callers.
void TranslateTool::onDeactivate()
{
    QObject::disconnect(m_viewConnection);
    clearSolidCopyPreview();
    canvas->clearSelectedEntitiesTransformations();
    canvas->clearChainingArrows();
    removeManipulator();
    canvas->triggerUpdate();
}

// The stored entities and indices are a picture of the selection at this moment, so this has to
// run after each change to it and before the base point is computed.
void TranslateTool::collectSelection()
{
    m_selectedEntities = canvas->getSelectedEntities();
    m_selectedSolidIndices = edit::selectedSolidIndices(canvas);
    m_hasSelectedSolids = !m_selectedSolidIndices.empty();
}

void TranslateTool::calculateDefaultBasePoint()
{
    // The origin stands whenever no box can be formed. Entities take precedence: bodies count only
    // when no entity is selected.
    m_basePoint = geom::Point(0.0, 0.0, 0.0);
    if (!m_selectedEntities.empty()) {
        const edit::BoxAccumulator box = edit::basePointBox(m_selectedEntities);
        if (box.empty())
            return;
        // The centre is found in plane coordinates and then mapped to space. A box from (0, 0) to
        // (10, 4) with a first depth of 2 gives (5, 2, 2) before the mapping.
        m_basePoint = geom::to3D(geom::Point((box.minX + box.maxX) / 2, (box.minY + box.maxY) / 2,
                                             firstDepth(m_selectedEntities.front())),
                                 canvas->currentDrawingPlane().toStdString());
        return;
    }
    if (!m_hasSelectedSolids)
        return;
    try {
        Bnd_Box box;
        const std::vector<ImportedSolidBody>& solids = canvas->getImportedSolids();
        for (int index : edit::validSolidIndices(canvas, m_selectedSolidIndices))
            BRepBndLib::Add(solids[index].shape, box, true);
        // Reading the corners of a void box throws, which would happen here when none of the
        // stored indices names a body any more.
        if (box.IsVoid())
            return;
        double x0, y0, z0, x1, y1, z1;
        box.Get(x0, y0, z0, x1, y1, z1);
        m_basePoint = geom::Point((x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2);
    } catch (const Standard_Failure& failure) {
        vortak::core::Logger::instance().warning(std::string("Translate base point: ") +
                                                 (failure.GetMessageString() ? failure.GetMessageString() : ""));
    }
}

void TranslateTool::removeManipulator()
{
    const opencascade::handle<AIS_InteractiveContext> context = canvas->getAISContext();
    if (context.IsNull())
        return;
    if (!m_manipulator.IsNull()) {
        // A running transform is ended and dropped before detaching. The marker goes last, because
        // the manipulator is attached to it.
        if (m_manipulator->HasActiveTransformation())
            m_manipulator->StopTransform(false);
        m_manipulator->Detach();
        context->Remove(m_manipulator, false);
        m_manipulator.Nullify();
    }
    if (!m_basePointMarker.IsNull()) {
        context->Remove(m_basePointMarker, false);
        m_basePointMarker.Nullify();
    }
}

// Builds marker and manipulator anew each time, so it serves for first display, a new base point
// and view changes alike.
void TranslateTool::updateManipulator()
{
    const opencascade::handle<AIS_InteractiveContext> context = canvas->getAISContext();
    if (context.IsNull())
        return;
    try {
        removeManipulator();
        m_basePointMarker =
            new AIS_Point(new Geom_CartesianPoint(gp_Pnt(m_basePoint.x, m_basePoint.y, m_basePoint.z)));
        context->Display(m_basePointMarker, false);
        m_manipulator = new AIS_Manipulator();
        // Hovering over an arrow switches its mode on, which is what the press handler tests with
        // HasActiveMode().
        m_manipulator->SetModeActivationOnDetection(true);
        m_manipulator->SetPart(AIS_MM_Translation, true);
        // Only the three arrows remain; plane, rotation and scaling handles would produce motions
        // that the deltas cannot express.
        m_manipulator->SetPart(AIS_MM_TranslationPlane, false);
        m_manipulator->SetPart(AIS_MM_Rotation, false);
        m_manipulator->SetPart(AIS_MM_Scaling, false);
        for (int axis = 0; axis < 3; ++axis)
            m_manipulator->SetPart(axis, AIS_MM_Translation, true);
        // Attached to the marker, so a drag moves the marker and the offset can be read from its
        // local transformation.
        m_manipulator->Attach(m_basePointMarker);
        m_manipulator->EnableMode(AIS_MM_Translation);
        context->Display(m_manipulator, false);
        context->Activate(m_manipulator, AIS_MM_Translation);
        context->UpdateCurrentViewer();
    } catch (const Standard_Failure& failure) {
        vortak::core::Logger::instance().error(std::string("Translate manipulator failed: ") +
                                               (failure.GetMessageString() ? failure.GetMessageString() : ""));
    }
}

void TranslateTool::placeManipulatorAtDeltas()
{
    const opencascade::handle<AIS_InteractiveContext> context = canvas->getAISContext();
    if (context.IsNull() || m_manipulator.IsNull() || m_basePointMarker.IsNull())
        return;
    gp_Trsf move;
    move.SetTranslation(gp_Vec(m_deltaX, m_deltaY, m_deltaZ));
    // The marker's geometry sits at the base point, so its location is the offset alone, while the
    // manipulator needs the absolute place. With base (10, 0, 0) and an offset of 5 in X, the
    // marker is shifted by 5 and the manipulator stands at 15.
    context->SetLocation(m_basePointMarker, TopLoc_Location(move));
    const gp_Ax2& at = m_manipulator->Position();
    m_manipulator->SetPosition(gp_Ax2(gp_Pnt(m_basePoint.x, m_basePoint.y, m_basePoint.z).Translated(gp_Vec(
                                          m_deltaX, m_deltaY, m_deltaZ)),
                                      at.Direction(), at.XDirection()));
    context->Redisplay(m_manipulator, false);
}

void TranslateTool::clearSolidCopyPreview()
{
    const opencascade::handle<AIS_InteractiveContext> context = canvas->getAISContext();
    // Redraws only when a preview was really removed. The list is emptied even without a context.
    if (!context.IsNull() && !m_solidCopyPreviews.empty()) {
        for (const opencascade::handle<AIS_Shape>& preview : m_solidCopyPreviews)
            context->Remove(preview, false);
        context->UpdateCurrentViewer();
    }
    m_solidCopyPreviews.clear();
}

void TranslateTool::updateSolidCopyPreview()
{
    const opencascade::handle<AIS_InteractiveContext> context = canvas->getAISContext();
    // Callers need not check the mode: outside copy mode, without bodies or in another step, this
    // call removes the previews.
    if (context.IsNull() || !m_isCopy || !m_hasSelectedSolids || (m_step != 3 && m_step != 4)) {
        clearSolidCopyPreview();
        return;
    }
    try {
        const std::vector<int> indices = edit::validSolidIndices(canvas, m_selectedSolidIndices);
        // Shapes are rebuilt only when their number changes; two bodies with three copies need
        // six. During a drag the existing ones are just moved.
        if (m_solidCopyPreviews.size() != indices.size() * static_cast<std::size_t>(m_copyCount)) {
            clearSolidCopyPreview();
            for (int k = 1; k <= m_copyCount; ++k)
                for (int index : indices) {
                    opencascade::handle<AIS_Shape> preview = new AIS_Shape(canvas->getImportedSolids()[index].shape);
                    geom::configureSolidPresentation(preview);
                    // The same colour value that getPreviewColor() gives for copied entities.
                    preview->SetColor(static_cast<Quantity_NameOfColor>(230));
                    canvas::useDisplayMesh(preview);
                    context->Display(preview, AIS_Shaded, -1, false);
                    // Keeps the previews from being detected, so they cannot get in the way of the
                    // arrows or be picked as bodies.
                    context->Deactivate(preview);
                    m_solidCopyPreviews.push_back(preview);
                }
        }
        // Walks the list in the order it was filled, copy number outside and bodies inside; both
        // loops must change together. With a delta of 10, the previews of copy 2 move by 20.
        std::size_t next = 0;
        for (int k = 1; k <= m_copyCount; ++k) {
            gp_Trsf move;
            move.SetTranslation(gp_Vec(k * m_deltaX, k * m_deltaY, k * m_deltaZ));
            for (std::size_t i = 0; i < indices.size() && next < m_solidCopyPreviews.size(); ++i)
                context->SetLocation(m_solidCopyPreviews[next++], TopLoc_Location(move));
        }
        context->UpdateCurrentViewer();
    } catch (const Standard_Failure& failure) {
        vortak::core::Logger::instance().error(std::string("Translate copy preview failed: ") +
                                               (failure.GetMessageString() ? failure.GetMessageString() : ""));
    }
}

void TranslateTool::showMovePreview()
{
    // A move shifts the display of the selection itself. A copy leaves the originals in place and
    // shows its entities through getPreviewEntities() and its bodies through the separate shapes.
    if (m_isCopy)
        canvas->clearSelectedEntitiesTransformations();
    else
        canvas->transformSelectedEntities(m_deltaX, m_deltaY, m_deltaZ, m_hasSelectedSolids);
    updateSolidCopyPreview();
}

void TranslateTool::rebuildPanel()
{
    // Each call creates a new panel, which also replaces the delta fields and buttons the tool
    // holds on to.
    emit propertiesPanelChanged(getPropertiesPanel());
}

// Keeps the selection, the base point and the copy settings; only the offset, the locks and the
// previews go back to their start.
void TranslateTool::resetTool()
{
    clearSolidCopyPreview();
    m_step = 1;
    m_deltaX = m_deltaY = m_deltaZ = 0.0;
    m_locks = {false, false, false};
    canvas->clearSelectedEntitiesTransformations();
    updateUIFromState();
    canvas->triggerUpdate();
}

void TranslateTool::acceptSelection()
{
    if (m_selectedEntities.empty())
        return;
    calculateDefaultBasePoint();
    m_step = 1;
    rebuildPanel();
    canvas->triggerUpdate();
}

void TranslateTool::startReselectBasePoint()
{
    // The next left press becomes the base point and returns to step 1.
    m_step = 2;
    rebuildPanel();
    canvas->triggerUpdate();
}

void TranslateTool::updateUIFromState()
{
    const std::array<double, 3> deltas{m_deltaX, m_deltaY, m_deltaZ};
    for (int i = 0; i < 3; ++i) {
        // There are no fields until a full panel has been built.
        if (!m_deltaFields[i])
            continue;
        // The fields are being told a value, not edited, so their signals are held back. The
        // former blocking state is put back rather than cleared.
        const bool blocked = m_deltaFields[i]->blockSignals(true);
        m_deltaFields[i]->setValue(deltas[i]);
        m_deltaFields[i]->blockSignals(blocked);
    }
}

void TranslateTool::onDimensionUIChanged()
{
    // Steps 0 and 2 show no delta fields, so a late signal from an old panel must not start an
    // offset there.
    if (m_step != 1 && m_step != 3 && m_step != 4)
        return;
    // Typing counts as setting the offset, so it also takes the tool out of a running drag.
    m_step = 4;
    if (m_deltaFields[0])
        m_deltaX = m_deltaFields[0]->value();
    if (m_deltaFields[1])
        m_deltaY = m_deltaFields[1]->value();
    if (m_deltaFields[2])
        m_deltaZ = m_deltaFields[2]->value();
    showMovePreview();
    canvas->triggerUpdate();
}

// Ends a drag in one of three ways: a snap decides the offset, or the marker's position does, or
// the deltas of the last mouse move stand.
void TranslateTool::endDrag(bool readMarker)
{
    if (m_manipulator.IsNull())
        return;
    if (m_manipulator->HasActiveTransformation())
        m_manipulator->StopTransform(true);
    const geom::SnapResult& snap = canvas->getCurrentSnap();
    if (snap.snapped) {
        // Goes back to the offsets at the start of the drag, so that an axis drag changes one
        // coordinate. With base (0, 0, 0), start (2, 3, 0), the X axis and a snap at (10, 7, 0),
        // the result is (10, 3, 0).
        m_deltaX = m_dragStartDeltas[0];
        m_deltaY = m_dragStartDeltas[1];
        m_deltaZ = m_dragStartDeltas[2];
        if (m_activeAxis == 0)
            m_deltaX = snap.point.x - m_basePoint.x;
        else if (m_activeAxis == 1)
            m_deltaY = snap.point.y - m_basePoint.y;
        else if (m_activeAxis == 2)
            m_deltaZ = snap.point.z - m_basePoint.z;
        else {
            // Not bound to an axis: the base point lands on the snap in all three coordinates.
            m_deltaX = snap.point.x - m_basePoint.x;
            m_deltaY = snap.point.y - m_basePoint.y;
            m_deltaZ = snap.point.z - m_basePoint.z;
        }
    } else if (readMarker && (m_activeAxis < 0 || m_activeAxis > 2) && !m_basePointMarker.IsNull()) {
        // Read only for a drag not bound to an axis, since in axis drags the mouse handler
        // computes the deltas and holds the marker at the base point.
        const gp_XYZ moved = m_basePointMarker->LocalTransformation().TranslationPart();
        m_deltaX = moved.X();
        m_deltaY = moved.Y();
        m_deltaZ = moved.Z();
    }
    // Marker and manipulator are brought to the final offset before the preview and the panel show
    // it.
    placeManipulatorAtDeltas();
    m_step = 4;
    showMovePreview();
    rebuildPanel();
    canvas->triggerUpdate();
}

void TranslateTool::mousePressEvent(const geom::Point& point, QMouseEvent* event)
{
    // A call without an event is treated as a left press.
    if (event && event->button() != Qt::LeftButton)
        return;
    if (m_step == 2) {
        // Handled before any picking, so the click that sets the base point cannot also change the
        // selection.
        m_basePoint = point;
        m_step = 1;
        updateManipulator();
        rebuildPanel();
        canvas->triggerUpdate();
        return;
    }
    if (m_step == 3) {
        // A drag goes on with the button up, so a second press ends it.
        endDrag(false);
        return;
    }

    const QPoint device = devicePosition(event);
    const opencascade::handle<AIS_InteractiveContext> context = canvas->getAISContext();
    if (!m_manipulator.IsNull() && !context.IsNull()) {
        // An arrow under the pointer starts a drag.
        context->MoveTo(device.x(), device.y(), canvas->getAISView(), false);
        if (context->HasDetected() && context->DetectedInteractive() == m_manipulator &&
            m_manipulator->HasActiveMode()) {
            m_manipulator->StartTransform(device.x(), device.y(), canvas->getAISView());
            m_step = 3;
            // The release that belongs to this press would otherwise end the drag at once;
            // mouseReleaseEvent() swallows it.
            m_ignoreNextRelease = true;
            m_activeAxis = m_manipulator->ActiveAxisIndex();
            m_restartManipulatorTransform = false;
            // The drag adds to the offset already set, so a second drag continues from the first.
            m_dragStartDeltas = {m_deltaX, m_deltaY, m_deltaZ};
            if (m_activeAxis >= 0 && m_activeAxis <= 2) {
                // For a single axis the tool measures the pointer along the axis itself, so the
                // manipulator's own transform is stopped and only the value at the press is kept.
                m_axisParamAtPress = axisParameter(m_activeAxis, device);
                m_manipulator->StopTransform(false);
            } else {
                // Other drags are left to the manipulator; mouseMoveEvent() starts its transform
                // again at the first move.
                m_restartManipulatorTransform = true;
            }
            canvas->triggerUpdate();
            return;
        }
    }

    // Pick: the first visible entity within 8 pixels, else a body.
    std::vector<geom::Entity>& entities = canvas->getEntities();
    const QPoint widget = event ? event->position().toPoint() : QPoint();
    const geom::LevelsManager* levels = geom::LevelsManager::instance();
    int hit = -1;
    for (std::size_t i = 0; i < entities.size() && hit < 0; ++i)
        if (levels->isLevelVisible(edit::readLevel(entities[i])) &&
            canvas->entityScreenDistance(entities[i], widget) < kPickPixels)
            hit = static_cast<int>(i);
    bool somethingHit = hit >= 0;
    if (hit >= 0) {
        // A click toggles, so clicking a selected entity takes it out. Bodies are tried only when
        // no entity is near enough.
        edit::toggleSelection(entities[hit]);
    } else if (!context.IsNull() && !canvas->getImportedSolids().empty()) {
        context->MoveTo(device.x(), device.y(), canvas->getAISView(), false);
        // Exclusive-or selection gives bodies the same toggling as entities.
        context->SelectDetected(AIS_SelectionScheme_XOR);
        context->InitSelected();
        somethingHit = context->HasDetected();
    }

    if (!somethingHit) {
        // A click into empty space drops the entity and body selection and starts a rubber band
        // from the same point.
        for (geom::Entity& entity : entities)
            edit::deselect(entity);
        m_selectedEntities.clear();
        m_selectedSolidIndices.clear();
        if (!context.IsNull())
            context->ClearSelected(false);
        m_hasSelectedSolids = false;
        m_step = 0;
        m_rubberBandActive = true;
        m_rubberBandStart = m_rubberBandEnd = widget;
        canvas->showRubberBand(widget.x(), widget.y(), widget.x(), widget.y());
        onDeactivate();
    } else {
        collectSelection();
        if (!m_selectedEntities.empty() || m_hasSelectedSolids) {
            calculateDefaultBasePoint();
            m_step = 1;
            updateManipulator();
        } else {
            // The click removed the last selected item, so the tool returns to selecting and the
            // manipulator goes away.
            m_step = 0;
            onDeactivate();
        }
    }
    canvas->emitSelectionChanged();
    rebuildPanel();
    canvas->triggerUpdate();
}

void TranslateTool::mouseMoveEvent(const geom::Point&, QMouseEvent* event)
{
    const opencascade::handle<AIS_InteractiveContext> context = canvas->getAISContext();
    const QPoint device = devicePosition(event);
    if (m_step == 3 && !m_manipulator.IsNull()) {
        const geom::SnapResult& snap = canvas->getCurrentSnap();
        if (m_activeAxis >= 0 && m_activeAxis <= 2) {
            // Starts from the offsets at the press, so the two other coordinates cannot drift.
            std::array<double, 3> deltas = m_dragStartDeltas;
            if (snap.snapped) {
                m_restartManipulatorTransform = true;
                // With the base at 2 and a snap at 12 on this axis, the delta is 10, whatever the
                // offset was before.
                deltas[m_activeAxis] = coordinate(snap.point, m_activeAxis) - coordinate(m_basePoint, m_activeAxis);
            } else {
                // With a start offset of 5, a value of 1 at the press and 4 now, the delta becomes
                // 5 + (4 - 1) = 8.
                deltas[m_activeAxis] =
                    m_dragStartDeltas[m_activeAxis] + (axisParameter(m_activeAxis, device) - m_axisParamAtPress);
            }
            m_deltaX = deltas[0];
            m_deltaY = deltas[1];
            m_deltaZ = deltas[2];
            if (!context.IsNull() && !m_basePointMarker.IsNull())
                context->SetLocation(m_basePointMarker, TopLoc_Location());
        } else if (!context.IsNull()) {
            // Started on the first move rather than at the press, and only once per drag;
            // Transform() then measures from this point.
            if (m_restartManipulatorTransform) {
                m_restartManipulatorTransform = false;
                m_manipulator->StartTransform(device.x(), device.y(), canvas->getAISView());
            }
            m_manipulator->Transform(device.x(), device.y(), canvas->getAISView());
            if (!m_basePointMarker.IsNull()) {
                // The marker's geometry is at the base point, so its translation is the whole
                // offset and not just the last step.
                const gp_XYZ moved = m_basePointMarker->LocalTransformation().TranslationPart();
                m_deltaX = moved.X();
                m_deltaY = moved.Y();
                m_deltaZ = moved.Z();
            }
        }
        showMovePreview();
        updateUIFromState();
        canvas->triggerUpdate();
        return;
    }
    if (m_step == 1 || m_step == 4) {
        // Detection under the pointer activates the arrow's mode, which the next press needs to
        // start a drag.
        if (!context.IsNull())
            context->MoveTo(device.x(), device.y(), canvas->getAISView(), false);
        canvas->triggerUpdate();
        return;
    }
    if (m_step != 0)
        return;
    if (m_rubberBandActive) {
        m_rubberBandEnd = event ? event->position().toPoint() : m_rubberBandEnd;
        // Normalized because the band can be drawn in any direction, while the corners are passed
        // as left, top, right and bottom.
        const QRect band = QRect(m_rubberBandStart, m_rubberBandEnd).normalized();
        canvas->showRubberBand(band.left(), band.top(), band.right(), band.bottom());
    } else {
        const QPoint widget = event ? event->position().toPoint() : QPoint();
        const std::vector<geom::Entity>& entities = canvas->getEntities();
        const geom::LevelsManager* levels = geom::LevelsManager::instance();
        int hover = -1;
        // The same search as in the press handler, so the highlighted entity is the one a click
        // would toggle. It stops at the first hit, not the nearest.
        for (std::size_t i = 0; i < entities.size() && hover < 0; ++i)
            if (levels->isLevelVisible(edit::readLevel(entities[i])) &&
                canvas->entityScreenDistance(entities[i], widget) < kPickPixels)
                hover = static_cast<int>(i);
        if (hover != canvas->getHoveredEntity())
            canvas->setHoveredEntity(hover);
    }
    canvas->triggerUpdate();
}

void TranslateTool::mouseReleaseEvent(const geom::Point&, QMouseEvent* event)
{
    if (m_step == 3 && !m_manipulator.IsNull()) {
        // This is the release of the press that started the drag; the drag goes on.
        if (m_ignoreNextRelease) {
            m_ignoreNextRelease = false;
            return;
        }
        endDrag(true);
        return;
    }
    // Only a release that closes a rubber band goes further. After a drag ended by a second press
    // the step is 4, so that press's release stops here.
    if (m_step != 0 || !m_rubberBandActive || (event && event->button() != Qt::LeftButton))
        return;
    m_rubberBandActive = false;
    canvas->hideRubberBand();
    const QRect band = QRect(m_rubberBandStart, m_rubberBandEnd).normalized();
    const bool add = event && (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier));
    canvas->selectEntitiesInBox(band.left(), band.top(), band.right(), band.bottom(), !add);
    // The stored selection has to be refreshed first, because the base point and the choice of
    // step are both taken from it.
    collectSelection();
    calculateDefaultBasePoint();
    if (!m_selectedEntities.empty() || m_hasSelectedSolids) {
        m_step = 1;
        updateManipulator();
    } else {
        m_step = 0;
        onDeactivate();
    }
    rebuildPanel();
    canvas->triggerUpdate();
}

void TranslateTool::keyPressEvent(QKeyEvent* event)
{
    // Enter commits in the same steps that applyMove() accepts; elsewhere the key is ignored.
    if (event && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && (m_step == 3 || m_step == 4))
        applyMove();
}

std::vector<geom::Entity> TranslateTool::getPreviewEntities() const
{
    std::vector<geom::Entity> preview;
    // In move mode there is nothing to add, since the canvas shows the selection itself displaced.
    if (!m_isCopy || (m_step != 3 && m_step != 4))
        return preview;
    preview.reserve(m_selectedEntities.size() * m_copyCount);
    for (int k = 1; k <= m_copyCount; ++k) {
        gp_Trsf move;
        move.SetTranslation(gp_Vec(k * m_deltaX, k * m_deltaY, k * m_deltaZ));
        // Copied by value so that each copy is offset from the original: with a delta of 10 the
        // copies stand at 10, 20 and 30, as applyCopies() will place them.
        for (geom::Entity entity : m_selectedEntities) {
            std::visit([&move](auto& e) { e.applyTransform(move); }, entity);
            preview.push_back(std::move(entity));
        }
    }
    return preview;
}

std::vector<geom::Entity> TranslateTool::getSnapEntities() const
{
    return {};
}

Quantity_NameOfColor TranslateTool::getPreviewColor() const
{
    // The first value applies only while a rubber band is drawn; getPreviewLineType() uses the
    // same condition, so colour and dashes change together.
    return static_cast<Quantity_NameOfColor>(m_step == 0 && m_rubberBandActive ? 22 : 230);
}

Aspect_TypeOfLine TranslateTool::getPreviewLineType() const
{
    return m_step == 0 && m_rubberBandActive ? Aspect_TOL_DASH : Aspect_TOL_SOLID;
}

QWidget* TranslateTool::getPropertiesPanel()
{
    QVBoxLayout* layout = nullptr;
    QWidget* panel = edit::newPanel(tr("Translate Tool"), layout);
    // Steps 0 and 2 wait for a click on the canvas, so they show a hint and leave the field
    // pointers untouched.
    if (m_step == 0) {
        layout->addWidget(new QLabel(tr("<font color='#8a909d'>Select entities on canvas to translate.</font>")));
        return panel;
    }
    if (m_step == 2) {
        layout->addWidget(
            new QLabel(tr("<font color='#3b82f6'>Click anywhere on canvas to set a new base point origin.</font>")));
        return panel;
    }

    auto* reselect = new QPushButton(tr("🎯 Reselect Base Point"));
    connect(reselect, &QPushButton::clicked, this, &TranslateTool::startReselectBasePoint);
    layout->addWidget(reselect);

    auto* deltas = new QGroupBox(tr("Translation Deltas"));
    auto* form = new QFormLayout(deltas);
    const QStringList labels{tr("Delta X:"), tr("Delta Y:"), tr("Delta Z:")};
    const std::array<double, 3> values{m_deltaX, m_deltaY, m_deltaZ};
    for (int i = 0; i < 3; ++i) {
        auto* row = new QHBoxLayout;
        m_deltaFields[i] = new ui::CalculatorDoubleSpinBox;
        // Range and decimals come before the value, because setValue() clamps and rounds to them:
        // 1.23456 is shown as 1.235.
        m_deltaFields[i]->setRange(-1000000.0, 1000000.0);
        m_deltaFields[i]->setDecimals(3);
        m_deltaFields[i]->setValue(values[i]);
        // Fires on Enter or when the field loses focus, so half-typed numbers do not move the
        // preview.
        connect(m_deltaFields[i], &QDoubleSpinBox::editingFinished, this, &TranslateTool::onDimensionUIChanged);
        m_lockChecks[i] = new QCheckBox(tr("Lock"));
        m_lockChecks[i]->setChecked(m_locks[i]);
        // The index is captured by value, since the loop variable is gone when the box is clicked.
        connect(m_lockChecks[i], &QCheckBox::toggled, this, [this, i](bool on) { m_locks[i] = on; });
        row->addWidget(m_deltaFields[i]);
        row->addWidget(m_lockChecks[i]);
        form->addRow(labels[i], row);
    }
    layout->addWidget(deltas);

    const edit::CopyModeGroup mode =
        edit::makeCopyModeGroup(tr("Operation"), tr("Move"), tr("Copy"), tr("Copies:"), m_isCopy, m_copyCount);
    m_moveRadio = mode.inPlace;
    m_copyRadio = mode.copy;
    m_copiesField = mode.copies;
    connect(m_moveRadio, &QRadioButton::toggled, this, [this](bool on) {
        // Switching mode toggles both radio buttons. Each handler ignores its own switching off,
        // so a change is handled once.
        if (!on)
            return;
        m_isCopy = false;
        if (m_copiesField)
            m_copiesField->setEnabled(false);
        // Shifts the selection itself again; the next call then removes the body copies, as the
        // mode is no longer copy.
        canvas->transformSelectedEntities(m_deltaX, m_deltaY, m_deltaZ, m_hasSelectedSolids);
        updateSolidCopyPreview();
        canvas->triggerUpdate();
    });
    connect(m_copyRadio, &QRadioButton::toggled, this, [this](bool on) {
        if (!on)
            return;
        m_isCopy = true;
        if (m_copiesField)
            m_copiesField->setEnabled(true);
        // The originals go back to their place before the copies are shown beside them.
        canvas->clearSelectedEntitiesTransformations();
        updateSolidCopyPreview();
        canvas->triggerUpdate();
    });
    connect(m_copiesField, QOverload<int>::of(&QSpinBox::valueChanged), this, [this](int value) {
        // A new count changes the number of previews needed, which makes updateSolidCopyPreview()
        // rebuild them. The start value was set before this connection, so opening the panel does
        // not trigger it.
        m_copyCount = value;
        updateSolidCopyPreview();
        canvas->triggerUpdate();
    });
    layout->addWidget(mode.group);

    QPushButton* finish = edit::finishButton(tr("Finish"), false);
    connect(finish, &QPushButton::clicked, this, &TranslateTool::applyMove);
    layout->addWidget(finish);
    updateUIFromState();
    return panel;
}
