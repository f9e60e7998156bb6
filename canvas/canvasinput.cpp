/*
 * Turns Qt mouse, wheel and key events on the canvas into camera moves, tool input, coordinate
 * picks and box selection. A left press or a plain move first goes through trackPointer, which
 * meets the pointer's ray with the active plane and looks for a snap; the tools and both pick
 * modes then read its results, m_currentWorldPoint and m_currentSnap. m_pressedButton, m_isPanning
 * and m_isRotating carry a camera drag from press to release. m_drawingDepth holds the depth of
 * the drawing in progress and returns to m_constructionDepth when it ends. Qt reports logical
 * pixels and the view takes device pixels, so positions are scaled on the way.
 */
#include "canvas/canvaswidget.h"

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QWheelEvent>

#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <TopoDS_Wire.hxx>
#include <BRep_Tool.hxx>
#include <Graphic3d_ArrayOfPolylines.hxx>
#include <SelectMgr_EntityOwner.hxx>
#include <StdSelect_BRepOwner.hxx>
#include <StdSelect_ViewerSelector3d.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS.hxx>

#include "canvas/entitypresentation.h"
#include "canvas/hittesting.h"
#include "canvas/planecoordinates.h"
#include "canvas/screensnap.h"
#include "document/levelsmanager.h"
#include "services/logger.h"

namespace {

// Logical to device pixels, cut toward zero: 101 at a ratio of 1.5 is 151.5 and gives 151.
int device(double logical, double ratio)
{
    return static_cast<int>(logical * ratio);
}

// The plane hit as the coordinate display shows it.
QPointF planeCoordinates(const geom::Point& p, const QString& plane)
{
    // The coordinate across the plane is dropped: (5, 2, 3) shows as (2, 3) on Right, (5, 3) on
    // Front and (5, 2) on a plane not named here, such as Top.
    if (plane == QLatin1String("Right") || plane == QLatin1String("Left"))
        return QPointF(p.y, p.z);
    if (plane == QLatin1String("Front") || plane == QLatin1String("Back"))
        return QPointF(p.x, p.z);
    return QPointF(p.x, p.y);
}

// The ray under the cursor met with the plane at `depth`; none when they run
// parallel.
std::optional<geom::Point> rayHit(const gp_Pnt& eye, const gp_Dir& d, const QString& plane, double depth)
{
    // Each branch solves one coordinate for t and sets it to `depth` itself, so the result carries
    // no rounding error across the plane. On Top with depth 0, an eye at (3, 4, 10) looking along
    // (0, 0, -1) gives t = 10 and the point (3, 4, 0). The 1e-6 limit keeps the division away from
    // a ray that runs along the plane.
    if (plane == QLatin1String("Right") || plane == QLatin1String("Left")) {
        if (std::abs(d.X()) > 1e-6) {
            const double t = (depth - eye.X()) / d.X();
            return geom::Point(depth, eye.Y() + t * d.Y(), eye.Z() + t * d.Z());
        }
    } else if (plane == QLatin1String("Front") || plane == QLatin1String("Back")) {
        if (std::abs(d.Y()) > 1e-6) {
            const double t = (depth - eye.Y()) / d.Y();
            return geom::Point(eye.X() + t * d.X(), depth, eye.Z() + t * d.Z());
        }
    } else if (std::abs(d.Z()) > 1e-6) {
        const double t = (depth - eye.Z()) / d.Z();
        return geom::Point(eye.X() + t * d.X(), eye.Y() + t * d.Y(), depth);
    }
    return std::nullopt;
}

// The axis plane that a view along `d` looks at most squarely.
QString facedPlane(const gp_Dir& d)
{
    // Ties go to x first and then to y, so a view along (1, 1, 1) counts as Right. The winning
    // component of a unit vector is at least about 0.577, far above the limit in rayHit, so a ray
    // along `d` does meet the plane named here.
    const double x = std::abs(d.X()), y = std::abs(d.Y()), z = std::abs(d.Z());
    if (x >= y && x >= z)
        return QStringLiteral("Right");
    return y >= z ? QStringLiteral("Front") : QStringLiteral("Top");
}

QString fixed3(double value)
{
    return QString::number(value, 'f', 3);
}

// Tools and presentations run kernel code inside these handlers; a failure
// there must not leave through Qt's event loop, which would end the program.
template <class Handler>
void guarded(const char* what, Handler handler)
{
    // A return inside the handler leaves only the lambda. After a failure the rest of the handler
    // is skipped, while the members it had already set keep their new values.
    try {
        handler();
    } catch (const Standard_Failure& e) {
        vortak::core::Logger::instance().error(std::string(what) + " failed: " + e.GetMessageString());
    } catch (const std::exception& e) {
        vortak::core::Logger::instance().error(std::string(what) + " failed: " + e.what());
    }
}

} // namespace

// Drawing tools work in the coordinates of the active plane, the other tools in model space.
// Points for a tool pass through here, except for the fillet tool's moves, which are handed on in
// model space directly.
geom::Point CanvasWidget::toolPoint(const geom::Point& model) const
{
    return isDrawingTool(m_activeToolType) ? canvas::to2D(model, m_activeDrawingPlane) : model;
}

// Order matters here: the pointer is tracked first, then a running coordinate pick takes a left
// click, and only after that does the tool see it. A click used for a pick returns early and does
// not reach the tool.
void CanvasWidget::mousePressEvent(QMouseEvent* event)
{
    guarded("Mouse press", [&] {
        const QPoint position = event->position().toPoint();
        m_lastMousePos = position;
        m_pressedButton = event->button();
        const double ratio = devicePixelRatioF();
        const int px = device(m_lastMousePos.x(), ratio);
        const int py = device(m_lastMousePos.y(), ratio);
        if (!m_context.IsNull() && !m_view.IsNull())
            m_context->MoveTo(px, py, m_view, false);
        // Read before the tool gets the press, because the comparison at the end needs the state
        // from before it.
        const bool wasDrawing = m_activeTool && m_activeTool->isDrawing();
        const bool left = event->button() == Qt::LeftButton;
        const bool rightToTool =
            event->button() == Qt::RightButton && m_activeTool && m_activeTool->handlesRightClick();
        // Remembered for the release, when the tool that took this press may no longer be active.
        m_rightPressTaken = rightToTool;
        // A click without a move before it lands where it is, not where the
        // pointer last moved.
        if (left || rightToTool)
            trackPointer(position);

        if (m_pickingXYCoordinate && left) {
            const gp_Pnt hit = intersectRayWithActivePlane(px, py);
            // A snap wins over the plane hit. Either way the callback gets z = 0, since only x and
            // y are being picked.
            const geom::Point picked =
                m_currentSnap.snapped ? m_currentSnap.point : geom::Point(hit.X(), hit.Y(), hit.Z());
            // The callback is copied and the pick state cleared before the call, so the callback
            // can start another pick without having it wiped afterwards.
            std::function<void(geom::Point)> callback = m_xyPickCallback;
            m_pickingXYCoordinate = false;
            m_xyPickCallback = nullptr;
            m_xyPickCancelCallback = nullptr;
            setCursor(Qt::ArrowCursor);
            if (callback)
                callback(geom::Point(picked.x, picked.y, 0.0));
            event->accept();
            return;
        }
        if (m_pickingZCoordinate && left) {
            // Computes the height under this very click, in case no move came before it.
            updateZPickReadout(position);
            // The value and the callback are taken out first, because ending the pick sets
            // m_zPickCallback to null.
            const double z = m_zPickHoverZ;
            std::function<void(double)> callback = m_zPickCallback;
            cancelZCoordinatePicking();
            if (callback)
                callback(z);
            event->accept();
            return;
        }

        if ((left || rightToTool) && m_activeTool) {
            // A right click taken by the tool starts no pan.
            if (rightToTool)
                m_pressedButton = Qt::NoButton;
            // The fillet tool gets the bare point, in line with trackPointer, which gives it no
            // snap.
            const bool snapped = m_currentSnap.snapped && m_activeToolType != Tool_Fillet;
            m_activeTool->mousePressEvent(toolPoint(snapped ? m_currentSnap.point : m_currentWorldPoint), event);
        }
        // The tool is looked up again, since handling the press may have ended or replaced it.
        if (m_activeTool) {
            const bool drawing = m_activeTool->isDrawing();
            // The first point of a drawing fixes its depth: the z of that point in plane
            // coordinates becomes m_drawingDepth, so later pointer hits lie in the plane through
            // the start point even when the start was snapped to something off the construction
            // plane.
            if (drawing && !wasDrawing) {
                const geom::Point start = m_currentSnap.snapped ? m_currentSnap.point : m_currentWorldPoint;
                m_drawingDepth = canvas::to2D(start, m_activeDrawingPlane).z;
            } else if (!drawing && wasDrawing) {
                m_drawingDepth = m_constructionDepth;
            }
        }
    });
}

// Ends a camera drag or passes the release on to the tool. Middle releases, and right releases
// whose press the tool did not take, stop at the camera part and do not reach the tool.
void CanvasWidget::mouseReleaseEvent(QMouseEvent* event)
{
    guarded("Mouse release", [&] {
        m_pressedButton = Qt::NoButton;
        // Evaluated before the flag is reset below, so one right press affects only its own
        // release.
        const bool rightTaken = event->button() == Qt::RightButton && m_rightPressTaken;
        if (event->button() == Qt::RightButton)
            m_rightPressTaken = false;
        if (event->button() == Qt::MiddleButton || (event->button() == Qt::RightButton && !rightTaken)) {
            m_isPanning = false;
            m_isRotating = false;
            setCursor(Qt::ArrowCursor);
            // X11 delivers the context-menu event on the press, before a pan
            // could start: the menu opens here, after every right release.
            if (event->button() == Qt::RightButton)
                showContextMenu(event->globalPosition().toPoint());
            return;
        }
        if (event->button() == Qt::LeftButton && m_isRotating) {
            m_isRotating = false;
            setCursor(Qt::ArrowCursor);
            return;
        }
        // The tool that took the press may have ended since: the release
        // then reaches only a tool that takes right clicks too.
        if (rightTaken && !(m_activeTool && m_activeTool->handlesRightClick()))
            return;
        // Brings the world point up to the release position, which can differ from that of the
        // last move.
        trackPointer(event->position().toPoint());
        const bool wasDrawing = m_activeTool && m_activeTool->isDrawing();
        if (m_activeTool)
            m_activeTool->mouseReleaseEvent(toolPoint(m_currentWorldPoint), event);
        // Some drawings end on the release rather than the press, so the depth is restored here
        // too.
        if (m_activeTool && wasDrawing && !m_activeTool->isDrawing())
            m_drawingDepth = m_constructionDepth;
    });
}

// A menu request from the mouse is accepted and dropped, because the right release opens the menu.
// Other requests, such as the menu key, have no release to wait for and open it directly.
void CanvasWidget::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    if (event->reason() == QContextMenuEvent::Mouse)
        return;
    showContextMenu(event->globalPos());
}

// A move either starts or continues a camera drag, or it updates the tracked point and feeds the
// tool. While panning or rotating it returns early, so neither snapping nor the tool runs during
// the drag.
void CanvasWidget::mouseMoveEvent(QMouseEvent* event)
{
    guarded("Mouse move", [&] {
        const QPoint position = event->position().toPoint();
        const QPoint delta = position - m_lastMousePos;
        const double ratio = devicePixelRatioF();

        // The distance is |dx| + |dy| from the stored position: a step of (2, 1) counts 3 and
        // starts nothing, a step of (2, 2) counts 4 and does. This keeps a slight tremble during a
        // click from moving the camera.
        if (m_pressedButton != Qt::NoButton && !m_isPanning && !m_isRotating && delta.manhattanLength() > 3) {
            if (m_pressedButton == Qt::MiddleButton && (event->modifiers() & Qt::ShiftModifier)) {
                m_isPanning = true;
                setCursor(Qt::ClosedHandCursor);
            } else if (m_pressedButton == Qt::MiddleButton) {
                if (!m_view.IsNull()) {
                    // The rotation is anchored at the stored position; the Rotation calls below
                    // are measured from this start.
                    m_view->StartRotation(device(m_lastMousePos.x(), ratio), device(m_lastMousePos.y(), ratio), 0.0);
                    m_isRotating = true;
                    setCursor(Qt::SizeAllCursor);
                }
            } else if (m_pressedButton == Qt::RightButton) {
                m_isPanning = true;
                setCursor(Qt::ClosedHandCursor);
            }
        }
        if (m_isPanning && !m_view.IsNull()) {
            // Widget y grows downward and view y upward, hence the minus sign: a move of (10, 4)
            // at a ratio of 1.5 pans by (15, -6).
            m_view->Pan(device(delta.x(), ratio), -device(delta.y(), ratio), 1.0, true);
            // Pan takes the step since the last event, so the stored position has to move along or
            // the same distance would be added again.
            m_lastMousePos = position;
            update();
            return;
        }
        if (m_isRotating && !m_view.IsNull()) {
            // Unlike Pan, this takes the absolute pointer position, not a step.
            m_view->Rotation(device(position.x(), ratio), device(position.y(), ratio));
            m_lastMousePos = position;
            update();
            return;
        }

        m_lastMousePos = position;
        trackPointer(position);

        // The fillet tool gets the model point as it is, without plane coordinates or snap.
        if (m_activeToolType == Tool_Fillet && m_activeTool) {
            m_activeTool->mouseMoveEvent(m_currentWorldPoint, event);
            return;
        }
        // Has to follow trackPointer: the readout uses the snap, the detected object and the world
        // point refreshed there.
        if (m_pickingZCoordinate)
            updateZPickReadout(position);

        if (m_activeTool)
            m_activeTool->mouseMoveEvent(toolPoint(m_currentSnap.snapped ? m_currentSnap.point : m_currentWorldPoint),
                                         event);
        triggerUpdate();
    });
}

// Sets the world point under the pointer, reports the displayed coordinates, refreshes what the
// viewer detects and finally looks for a snap. Without a projection the world point keeps its last
// value and the snap comes out empty.
void CanvasWidget::trackPointer(const QPoint& position)
{
    const double ratio = devicePixelRatioF();
    const int px = device(position.x(), ratio);
    const int py = device(position.y(), ratio);
    const ViewProjection* projection = viewProjection();
    if (projection) {
        gp_Pnt eye;
        gp_Dir direction;
        projection->convertWithProj(px, py, eye, direction);
        // The depth is that of the drawing in progress, so the points of one shape stay in one
        // plane.
        const std::optional<geom::Point> hit = rayHit(eye, direction, m_activeDrawingPlane, m_drawingDepth);
        m_currentWorldPoint = hit ? *hit : geom::Point(eye.X(), eye.Y(), eye.Z());
        // Seen edge-on the active plane has no point under the pointer, and
        // the eye point lies far out: the display shows the plane the view
        // looks at instead, through the origin.
        m_coordinatePlane = hit ? QString() : facedPlane(direction);
        // value() cannot throw here: facedPlane names the axis with the largest component of the
        // direction, and rayHit finds a point on such a plane.
        const geom::Point onPlane = hit ? *hit : rayHit(eye, direction, m_coordinatePlane, 0.0).value();
        const QPointF shown = planeCoordinates(onPlane, coordinatePlane());
        emit mouseCoordinateChanged(shown.x(), shown.y());
        if (!m_context.IsNull() && !m_view.IsNull()) {
            m_context->MoveTo(px, py, m_view, false);
            update();
        }
    }

    // The fillet tool picks corners, not points: it gets the bare point.
    if (m_activeToolType == Tool_Fillet && m_activeTool) {
        // Clearing the snap also takes a marker left by the previous tool off the screen.
        m_currentSnap = geom::SnapResult();
        updateSnapMarker(m_currentSnap);
        return;
    }

    try {
        // Pointers, not copies: a large drawing would be copied on every move.
        std::vector<const geom::Entity*> candidates;
        const std::vector<geom::Entity>& entities = getEntities();
        candidates.reserve(entities.size() + m_solidSnapEntities.size());
        geom::LevelsManager* levels = geom::LevelsManager::instance();
        for (const geom::Entity& entity : entities)
            if (levels->isLevelVisible(canvas::entityLevel(entity)))
                candidates.push_back(&entity);
        geom::Point reference(0, 0, 0);
        const geom::Point* referencePoint = nullptr;
        bool tangent = false;
        // Declared outside the block below so that the pointers into it stay valid through the
        // search.
        std::vector<geom::Entity> toolEntities;
        if (m_activeTool) {
            toolEntities = m_activeTool->getSnapEntities();
            // Tools may hand over entities in plane coordinates. They are converted in place
            // before their addresses are taken, since the search compares model points through the
            // projection.
            for (geom::Entity& entity : toolEntities)
                if (canvas::isPlaneLocal(canvas::entityPlane(entity)))
                    entity = canvas::entityTo3D(entity, m_activeDrawingPlane, m_drawingDepth);
            for (const geom::Entity& entity : toolEntities)
                candidates.push_back(&entity);
            // The reference is converted into a local copy, which leaves the tool's own point
            // untouched.
            if (const geom::Point* ref = m_activeTool->getSnapReferencePoint()) {
                reference = canvas::isPlaneLocal(ref->plane) ? canvas::to3D(*ref, m_activeDrawingPlane, m_drawingDepth)
                                                             : *ref;
                referencePoint = &reference;
            }
            tangent = m_activeTool->isCircleTangentSnap();
        }
        for (const geom::Entity& entity : m_solidSnapEntities)
            candidates.push_back(&entity);

        geom::SnapResult snap;
        if (projection) {
            // The cursor is given in device pixels without cutting off the fraction, and the
            // tolerance is scaled by the same ratio.
            const geom::Point cursor(position.x() * ratio, position.y() * ratio, 0.0);
            snap = canvas::screenSnap(*projection, candidates, cursor,
                                      canvas::snapTolerance(m_snapper.snapRadius, ratio), referencePoint, tangent);
            if (snap.snapped) {
                // The origin belongs to no candidate, so its point is set directly and the index
                // is not used.
                if (snap.type == "origin")
                    snap.point = geom::Point(0, 0, 0);
                else if (snap.index >= 0 && snap.index < static_cast<int>(candidates.size()))
                    snap.point = canvas::get3DSnapPoint(*candidates[snap.index], snap.type, snap.point, projection);
            }
        }
        // Assigned only once the search is complete, so a failure leaves an empty snap rather than
        // a half-finished one.
        m_currentSnap = snap;
    } catch (const Standard_Failure& e) {
        vortak::core::Logger::instance().error(std::string("Snapping failed: ") + e.GetMessageString());
        m_currentSnap = geom::SnapResult();
    }
    updateSnapMarker(m_currentSnap);
}

// Draws a square around the snap point, or only removes the old one when nothing is snapped. The
// marker is rebuilt on each call because both its place and its size in model units can change.
void CanvasWidget::updateSnapMarker(const geom::SnapResult& snap)
{
    if (m_context.IsNull())
        return;
    if (!m_snapMarker.IsNull()) {
        m_context->Remove(m_snapMarker, false);
        m_snapMarker.Nullify();
    }
    if (!snap.snapped)
        return;
    try {
        // Half the side is four pixels in model units. At 0.5 units per pixel h is 2, so a snap at
        // (10, 20, 0) on Top gets corners from (8, 18, 0) to (12, 22, 0).
        const double h = 4.0 * getWorldUnitsPerPixel();
        // u and v span the active plane, so the square lies flat in it: x and y by default, y and
        // z for Right and Left, x and z for Front and Back.
        gp_XYZ u(1, 0, 0), v(0, 1, 0);
        if (m_activeDrawingPlane == QLatin1String("Right") || m_activeDrawingPlane == QLatin1String("Left")) {
            u = gp_XYZ(0, 1, 0);
            v = gp_XYZ(0, 0, 1);
        } else if (m_activeDrawingPlane == QLatin1String("Front") || m_activeDrawingPlane == QLatin1String("Back")) {
            v = gp_XYZ(0, 0, 1);
        }
        const gp_XYZ p(snap.point.x, snap.point.y, snap.point.z);
        const gp_Pnt corners[4] = {gp_Pnt(p - h * u - h * v), gp_Pnt(p + h * u - h * v), gp_Pnt(p + h * u + h * v),
                                   gp_Pnt(p - h * u + h * v)};
        // The last argument closes the polygon, which adds the fourth side.
        BRepBuilderAPI_MakePolygon polygon(corners[0], corners[1], corners[2], corners[3], Standard_True);
        if (!polygon.IsDone())
            return;
        m_snapMarker = new AIS_Shape(polygon.Wire());
        canvas::setAISObjectAspects(m_snapMarker, Quantity_Color(static_cast<Quantity_NameOfColor>(356)),
                                    Aspect_TOL_SOLID, 3.0);
        displayUnselectable(m_snapMarker);
    } catch (const Standard_Failure& e) {
        // Dropping the handle makes the next call start afresh instead of trying to remove a
        // marker that failed.
        m_snapMarker.Nullify();
        vortak::core::Logger::instance().error(std::string("Snap marker failed: ") + e.GetMessageString());
    }
}

// Finds the height under the pointer and shows it in a tooltip. The sources are tried in order: a
// snap point, a detected solid face or vertex, another picked point, and last the workplane. A
// left press calls this too and then takes m_zPickHoverZ as the answer.
void CanvasWidget::updateZPickReadout(const QPoint& position)
{
    if (m_currentSnap.snapped) {
        m_zPickHoverZ = m_currentSnap.point.z;
        m_zPickHoverPoint = m_currentSnap.point;
        m_zPickHoverInfo = QStringLiteral("Snap Point [%1]<br><b>Z = %2 mm</b><br><span style='color:#94a3b8; "
                                          "font-size:11px;'>(X: %3, Y: %4)</span>")
                               .arg(QString::fromStdString(m_currentSnap.type).toUpper(), fixed3(m_currentSnap.point.z),
                                    fixed3(m_currentSnap.point.x), fixed3(m_currentSnap.point.y));
    } else {
        bool found = false;
        if (!m_context.IsNull()) {
            try {
                const opencascade::handle<StdSelect_ViewerSelector3d>& selector = m_context->MainSelector();
                // PickedPoint counts its ranks from 1, the nearest hit, and may only be asked when
                // something was picked.
                const bool picked = !selector.IsNull() && selector->NbPicked() > 0;
                const opencascade::handle<StdSelect_BRepOwner> owner =
                    opencascade::handle<StdSelect_BRepOwner>::DownCast(m_context->DetectedOwner());
                if (!owner.IsNull() && owner->HasShape() && owner->Shape().ShapeType() == TopAbs_FACE) {
                    const BRepAdaptor_Surface surface(TopoDS::Face(owner->Shape()));
                    if (surface.GetType() == GeomAbs_Plane) {
                        const gp_Pln plane = surface.Plane();
                        // A horizontal face has one height, so the location of its plane gives the
                        // exact value wherever the pointer is. On a steep face, with a normal
                        // whose z is at most 0.707 in size, the height varies and the picked point
                        // decides. A wall has a normal z of 0 and so reads the point under the
                        // pointer.
                        double z = plane.Location().Z();
                        if (std::abs(plane.Axis().Direction().Z()) <= 0.707 && picked)
                            z = selector->PickedPoint(1).Z();
                        m_zPickHoverZ = z;
                        m_zPickHoverInfo = QStringLiteral("Solid Planar Face<br><b>Z = %1 mm</b>").arg(fixed3(z));
                    } else {
                        if (picked)
                            m_zPickHoverZ = selector->PickedPoint(1).Z();
                        m_zPickHoverInfo =
                            QStringLiteral("Solid Surface<br><b>Z = %1 mm</b>").arg(fixed3(m_zPickHoverZ));
                    }
                    found = true;
                } else if (!owner.IsNull() && owner->HasShape() && owner->Shape().ShapeType() == TopAbs_VERTEX) {
                    // A vertex has an exact position, so its own height is used and not that of
                    // the picked point.
                    m_zPickHoverZ = BRep_Tool::Pnt(TopoDS::Vertex(owner->Shape())).Z();
                    m_zPickHoverInfo = QStringLiteral("Solid Vertex<br><b>Z = %1 mm</b>").arg(fixed3(m_zPickHoverZ));
                    found = true;
                } else if (picked) {
                    m_zPickHoverZ = selector->PickedPoint(1).Z();
                    m_zPickHoverInfo = QStringLiteral("3D Surface<br><b>Z = %1 mm</b>").arg(fixed3(m_zPickHoverZ));
                    found = true;
                }
            } catch (const Standard_Failure&) {
                // A face the kernel cannot evaluate falls back to the workplane height, so the
                // readout still shows a value.
                found = false;
            }
        }
        if (!found) {
            m_zPickHoverZ = m_currentWorldPoint.z;
            m_zPickHoverInfo = QStringLiteral("Workplane<br><b>Z = %1 mm</b>").arg(fixed3(m_zPickHoverZ));
        }
    }
    // Both texts go in with one arg call, which fills the places in a single pass: a percent sign
    // followed by a digit in the prompt is not taken for a place marker.
    const QString tip =
        QStringLiteral("<div style='background-color:#0f172a; color:#f8fafc; border:1px solid #38bdf8; "
                       "border-radius:5px; padding:6px 10px; font-family:sans-serif;'><div style='color:#38bdf8; "
                       "font-weight:bold; margin-bottom:2px;'>%1</div><div style='font-size:13px; "
                       "color:#fde047;'>%2</div><div style='color:#94a3b8; font-size:11px; margin-top:4px;'>[Left "
                       "Click] Pick  |  [Esc] Cancel</div></div>")
            .arg(m_zPickPrompt, m_zPickHoverInfo);
    // The offset keeps the tooltip out from under the pointer.
    QToolTip::showText(mapToGlobal(position + QPoint(18, 18)), tip, this, QRect());
}

// Zooms about the pointer, so the point under it stays in place.
void CanvasWidget::wheelEvent(QWheelEvent* event)
{
    guarded("Wheel", [&] {
        if (m_view.IsNull())
            return;
        const double ratio = devicePixelRatioF();
        const int px = device(event->position().x(), ratio);
        const int py = device(event->position().y(), ratio);
        const int d = event->angleDelta().y();
        m_view->StartZoomAtPoint(px, py);
        // The wheel is passed on as a vertical drag of half its angle: a usual notch of 120 makes
        // 60 pixels, and a notch the other way makes -60 and zooms in the opposite direction.
        m_view->ZoomAtPoint(px, py, px, py + d / 2);
        // The marker is sized in pixels: it takes the new scale now, not at
        // the next pointer move.
        updateSnapMarker(m_currentSnap);
        update();
    });
}

// Delete and F9 are used up here. Escape unwinds one layer at a time: a running pick first, then a
// tool that handles Escape itself, and only then the selection or the tool choice. Other keys go
// to the active tool.
void CanvasWidget::keyPressEvent(QKeyEvent* event)
{
    guarded("Key press", [&] {
        if (event->key() == Qt::Key_Delete) {
            deleteSelection();
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_F9) {
            m_axesVisible = !m_axesVisible;
            updateAxesVisibility();
            update();
            event->accept();
            return;
        }
        const bool wasDrawing = m_activeTool && m_activeTool->isDrawing();
        if (event->key() == Qt::Key_Escape) {
            if (m_pickingXYCoordinate) {
                cancelXYCoordinatePicking();
                event->accept();
                return;
            }
            if (m_pickingZCoordinate) {
                cancelZCoordinatePicking();
                event->accept();
                return;
            }
            // The tool deals with Escape by itself, so it stays active and the selection is left
            // alone.
            if (m_activeTool && m_activeTool->handlesEscape()) {
                m_activeTool->keyPressEvent(event);
                event->accept();
                return;
            }
            m_hoveredEntity = -1;
            if (!m_context.IsNull() && !m_view.IsNull())
                m_context->ClearDetected(false);
            if (m_activeToolType == Tool_Select) {
                bool changed = false;
                for (geom::Entity& entity : getEntities()) {
                    std::visit(
                        [&changed](auto& v) {
                            // The old flag is read before it is cleared; in the other order no
                            // change would ever be noticed.
                            changed = changed || v.selected;
                            v.selected = false;
                        },
                        entity);
                }
                // The presentations are brought up to date with the cleared flags before listeners
                // hear of the change.
                syncAISEntities();
                if (changed)
                    emit selectionChanged();
                m_orderedChainIndices.clear();
                clearChainingArrows();
                triggerUpdate();
            } else {
                // What the tool picked is not left for the next tool.
                clearToolSelection();
                setTool(Tool_Select);
            }
        }
        // After an Escape that switched tools, this reaches the tool that is active now, not the
        // one that was left.
        if (m_activeTool)
            m_activeTool->keyPressEvent(event);
        if (m_activeTool && wasDrawing && !m_activeTool->isDrawing())
            m_drawingDepth = m_constructionDepth;
    });
}

// Drops the hover state when the pointer leaves, since no further move would clear it. The viewer
// is redrawn at once so that the highlight goes away.
void CanvasWidget::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (m_pickingZCoordinate)
        QToolTip::hideText();
    m_hoveredEntity = -1;
    if (!m_context.IsNull()) {
        m_context->ClearDetected(false);
        m_context->UpdateCurrentViewer();
    }
    update();
}

void CanvasWidget::showRubberBand(int x1, int y1, int x2, int y2)
{
    if (m_context.IsNull() || m_view.IsNull())
        return;
    // The band is created on first use and kept; later calls only change its rectangle.
    if (m_rubberBand.IsNull()) {
        const Quantity_Color blue(0.0, 0.47, 0.84, Quantity_TOC_RGB);
        m_rubberBand = new AIS_RubberBand(blue, Aspect_TOL_SOLID, blue, 0.85, 1.0, true);
    }
    const canvas::BandRect r = canvas::rubberBandRect(x1, y1, x2, y2, devicePixelRatioF(), height());
    m_rubberBand->SetRectangle(r.left, r.bottom, r.right, r.top);
    // A band already on display is recomputed; otherwise it is displayed with selection mode -1,
    // which activates none, so it cannot be picked itself.
    if (m_context->IsDisplayed(m_rubberBand))
        m_context->Redisplay(m_rubberBand, false);
    else
        m_context->Display(m_rubberBand, 0, -1, false);
}

// Takes the band off the display but keeps the object for the next drag.
void CanvasWidget::hideRubberBand()
{
    if (!m_context.IsNull() && !m_rubberBand.IsNull() && m_context->IsDisplayed(m_rubberBand))
        m_context->Remove(m_rubberBand, false);
}

// Starts a pick that ends with a left click or with cancelZCoordinatePicking. The hover value is
// reset so that nothing from an earlier pick shows through.
void CanvasWidget::startZCoordinatePicking(const QString& prompt, std::function<void(double)> onPicked,
                                           std::function<void()> onCancelled)
{
    m_pickingZCoordinate = true;
    m_zPickPrompt = prompt;
    m_zPickCallback = std::move(onPicked);
    m_zPickCancelCallback = std::move(onCancelled);
    m_zPickHoverZ = 0.0;
    m_zPickHoverInfo.clear();
    rebuildSolidSnapEntities();
    // With face selection active the viewer detects single faces, which updateZPickReadout needs
    // to tell flat faces from others. cancelZCoordinatePicking sets the selection modes again.
    if (!m_context.IsNull())
        for (ImportedSolidBody& body : getImportedSolids())
            if (!body.aisShape.IsNull())
                m_context->Activate(body.aisShape, AIS_Shape::SelectionMode(TopAbs_FACE));
    setCursor(Qt::CrossCursor);
    // Key events go to the focused widget, and without focus Escape would not reach keyPressEvent.
    setFocus();
    triggerUpdate();
}

// Ends the Z pick and does nothing when none is running. A successful click also comes through
// here to tidy up.
void CanvasWidget::cancelZCoordinatePicking()
{
    if (!m_pickingZCoordinate)
        return;
    // Cleared before the callback runs, so a cancel callback that calls this method again returns
    // at once.
    m_pickingZCoordinate = false;
    std::function<void()> cancel = m_zPickCancelCallback;
    m_zPickCallback = nullptr;
    m_zPickCancelCallback = nullptr;
    if (!m_context.IsNull()) {
        applySolidSelectionModes();
        m_context->ClearDetected(false);
    }
    QToolTip::hideText();
    setCursor(Qt::ArrowCursor);
    triggerUpdate();
    // Called last, when the pick state is fully reset, so the callback may start a new pick.
    if (cancel)
        cancel();
}

// Needs no face selection, unlike the Z pick: the point comes from the snap or from the active
// plane.
void CanvasWidget::startXYCoordinatePicking(std::function<void(geom::Point)> onPicked,
                                            std::function<void()> onCancelled)
{
    m_xyPickCallback = std::move(onPicked);
    m_xyPickCancelCallback = std::move(onCancelled);
    m_pickingXYCoordinate = true;
    setCursor(Qt::CrossCursor);
    setFocus();
}

void CanvasWidget::cancelXYCoordinatePicking()
{
    if (!m_pickingXYCoordinate)
        return;
    m_pickingXYCoordinate = false;
    std::function<void()> cancel = std::move(m_xyPickCancelCallback);
    // A moved-from function is left in an unspecified state, so it is emptied explicitly.
    m_xyPickCancelCallback = nullptr;
    m_xyPickCallback = nullptr;
    setCursor(Qt::ArrowCursor);
    if (cancel)
        cancel();
}

// Without a projection the distance is so large that no sensible tolerance accepts it, and callers
// need no separate check.
double CanvasWidget::entityScreenDistance(const geom::Entity& entity, const QPoint& widgetPoint) const
{
    const ViewProjection* projection = viewProjection();
    if (!projection)
        return 1e9;
    return canvas::entityScreenDistance(*projection, devicePixelRatioF(), entity, widgetPoint);
}

// Without a projection nothing counts as hit.
bool CanvasWidget::dimensionLabelHit(const geom::Dimension& dimension, const QPoint& widgetPoint) const
{
    const ViewProjection* projection = viewProjection();
    return projection && canvas::dimensionLabelHit(*projection, devicePixelRatioF(), dimension, widgetPoint);
}

bool CanvasWidget::dimensionDoglegHit(const geom::Dimension& dimension, const QPoint& widgetPoint) const
{
    const ViewProjection* projection = viewProjection();
    return projection && canvas::dimensionDoglegHit(*projection, devicePixelRatioF(), dimension, widgetPoint);
}

// Selects the visible entities that entityInsideBox accepts, and the solids through the viewer.
// The box is in logical pixels. The result is true when at least one entity lies in the box, even
// if it was already selected; solids do not count toward it.
bool CanvasWidget::selectEntitiesInBox(int left, int top, int right, int bottom, bool clearFirst)
{
    const double ratio = devicePixelRatioF();
    bool changed = false;
    std::vector<geom::Entity>& entities = getEntities();
    if (clearFirst) {
        for (geom::Entity& entity : entities) {
            std::visit(
                [&changed](auto& v) {
                    changed = changed || v.selected;
                    v.selected = false;
                },
                entity);
        }
    }
    bool result = false;
    const ViewProjection* projection = viewProjection();
    if (projection) {
        for (geom::Entity& entity : entities) {
            if (!entityLevelVisible(entity))
                continue;
            if (!canvas::entityInsideBox(*projection, ratio, entity, left, top, right, bottom))
                continue;
            std::visit(
                [&changed](auto& v) {
                    // Only an entity that was not selected counts as a change, while `result`
                    // records any hit.
                    changed = changed || !v.selected;
                    v.selected = true;
                },
                entity);
            result = true;
        }
    }
    // Once for any flag that changed, cleared or set, so that panels never
    // keep a selection that is gone.
    if (changed || result)
        emitSelectionChanged();
    if (!m_context.IsNull() && !m_view.IsNull()) {
        const int x1 = static_cast<int>(left * ratio), y1 = static_cast<int>(top * ratio);
        const int x2 = static_cast<int>(right * ratio), y2 = static_cast<int>(bottom * ratio);
        // The viewer gets a rectangle only if it is more than one device pixel wide and high. At a
        // ratio of 1.5 a box from 10 to 11 becomes 15 to 16, a width of 1, and is skipped.
        if (x2 - x1 > 1 && y2 - y1 > 1)
            m_context->SelectRectangle(Graphic3d_Vec2i(x1, y1), Graphic3d_Vec2i(x2, y2), m_view,
                                       clearFirst ? AIS_SelectionScheme_Replace : AIS_SelectionScheme_Add);
    }
    return result;
}
