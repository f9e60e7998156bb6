/*
 * Keeps a target point up to date on mouse moves and, on a press, shifts the model by its
 * negative, so the press uses what the last move found. Activation pushes an application-wide
 * override cursor and deactivation pops it. The flag pairs the two, and the destructor covers a
 * tool deleted while active.
 */
#include "tools/edit/movetoorigintool.h"

#include <QCursor>
#include <QGuiApplication>

#include "canvas/canvaswidget.h"

MoveToOriginTool::MoveToOriginTool(CanvasWidget* canvas) : ToolBase(canvas) {}

MoveToOriginTool::~MoveToOriginTool()
{
    if (m_cursorPushed)
        QGuiApplication::restoreOverrideCursor();
}

void MoveToOriginTool::onActivate()
{
    canvas->setCursor(Qt::CrossCursor);
    // Qt stacks override cursors, so a second push would need a second restore before the normal
    // cursor came back.
    if (!m_cursorPushed) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
        m_cursorPushed = true;
    }
}

void MoveToOriginTool::onDeactivate()
{
    canvas->setCursor(Qt::ArrowCursor);
    // Popped once for the one push, whatever calls come.
    if (m_cursorPushed) {
        QGuiApplication::restoreOverrideCursor();
        m_cursorPushed = false;
    }
}

bool MoveToOriginTool::modelEmpty() const
{
    return canvas->getEntities().empty() && canvas->getImportedSolids().empty();
}

void MoveToOriginTool::mouseMoveEvent(const geom::Point& point, QMouseEvent*)
{
    if (modelEmpty())
        return;
    const geom::SnapResult snap =
        canvas->getSnapper().snap(point, canvas->getEntities(), canvas->getWorldUnitsPerPixel(),
                                  canvas->currentDrawingPlane().toStdString(), nullptr, false);
    m_targetPoint = snap.snapped ? snap.point : point;
}

void MoveToOriginTool::mousePressEvent(const geom::Point&, QMouseEvent*)
{
    if (modelEmpty())
        return;
    // A target of (10, 5, 0) gives a shift of (-10, -5, 0), which brings that point to (0, 0, 0).
    canvas->translateAll(-m_targetPoint.x, -m_targetPoint.y, -m_targetPoint.z);
    // The cursor goes back at once, not on the next turn.
    onDeactivate();
    emit toolFinished();
}

void MoveToOriginTool::mouseReleaseEvent(const geom::Point&, QMouseEvent*) {}

void MoveToOriginTool::keyPressEvent(QKeyEvent*) {}
