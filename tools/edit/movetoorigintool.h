#pragma once

#include "tools/toolbase.h"

// Moves the whole model (value 40) so that the point under the pointer,
// snapped to the drawing, becomes the origin; one click, one undo step. It
// shows a cross cursor while active.
class MoveToOriginTool : public ToolBase {
    Q_OBJECT
public:
    explicit MoveToOriginTool(CanvasWidget* canvas);
    ~MoveToOriginTool() override;

    void mousePressEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseMoveEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseReleaseEvent(const geom::Point& point, QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool previewInModelCoordinates() const override { return true; }
    void onActivate() override;
    void onDeactivate() override;

    geom::Point targetPoint() const { return m_targetPoint; }

private:
    bool modelEmpty() const;

    geom::Point m_targetPoint{0.0, 0.0, 0.0};
    bool m_cursorPushed = false;
};
