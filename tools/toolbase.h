#pragma once

#include <vector>

#include <QObject>

#include <Aspect_TypeOfLine.hxx>
#include <Quantity_NameOfColor.hxx>

#include "geometry/geometry.h"

class CanvasWidget;
class QKeyEvent;
class QMouseEvent;
class QPainter;
class QWidget;

// Base of every canvas tool. The canvas owns exactly one tool, forwards its
// left presses (right ones too where handlesRightClick), moves, releases and
// keys to these hooks and asks it for its
// preview and snap geometry at every refresh. Points arrive in the active
// plane's 2D frame for the drawing tools (isDrawingTool), as model points for
// the others.
class ToolBase : public QObject {
    Q_OBJECT
public:
    explicit ToolBase(CanvasWidget* canvas);
    ~ToolBase() override;

    virtual void mousePressEvent(const geom::Point& point, QMouseEvent* event);
    virtual void mouseMoveEvent(const geom::Point& point, QMouseEvent* event);
    virtual void mouseReleaseEvent(const geom::Point& point, QMouseEvent* event);
    virtual void keyPressEvent(QKeyEvent* event);
    // Never called by the canvas: all feedback goes through the preview.
    virtual void paint(QPainter& painter, float zoom);
    // A new parentless panel, or null; the receiver takes it over.
    virtual QWidget* getPropertiesPanel();
    virtual std::vector<geom::Entity> getPreviewEntities() const;
    virtual std::vector<geom::Entity> getSnapEntities() const;
    virtual Quantity_NameOfColor getPreviewColor() const;
    virtual Aspect_TypeOfLine getPreviewLineType() const;
    virtual const geom::Point* getSnapReferencePoint() const;
    virtual bool isCircleTangentSnap() const;
    virtual bool isDrawing() const;
    // True for tools whose previews are already model geometry (the edit and
    // transform tools): the canvas shows them as given instead of lifting
    // plane-local entities into the active plane.
    virtual bool previewInModelCoordinates() const;
    // The selection modes the displayed bodies get while this tool is active
    // (0 whole body, 1 vertices, 2 edges, 4 faces); the canvas applies them
    // through CanvasWidget::applySolidSelectionModes.
    virtual std::vector<int> solidSelectionModes() const;
    // True while the tool wants Escape itself instead of the canvas's switch
    // back to the selection tool.
    virtual bool handlesEscape() const;
    // True for tools that take right presses and releases themselves (the
    // pick tools end on a right click); the canvas then opens no menu.
    virtual bool handlesRightClick() const;
    virtual void onActivate();
    virtual void onDeactivate();

signals:
    void toolFinished();
    void propertiesPanelChanged(QWidget* panel);
    void requestRepaint();

protected:
    CanvasWidget* canvas;
};
