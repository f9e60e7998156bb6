#pragma once

#include <vector>

#include <QPointer>

#include "tools/toolbase.h"

class QPushButton;

// Draws a B-spline through clicked fit points (value 8). Points arrive as
// model points; Return, Enter or "Finish Spline" interpolate them into one
// spline on the active plane and level, and the tool waits for the next one.
class SplineTool : public ToolBase {
    Q_OBJECT
public:
    explicit SplineTool(CanvasWidget* canvas);

    void mousePressEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseMoveEvent(const geom::Point& point, QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QWidget* getPropertiesPanel() override;
    std::vector<geom::Entity> getPreviewEntities() const override;
    const geom::Point* getSnapReferencePoint() const override;
    bool isDrawing() const override;

    int state() const { return m_state; }
    const std::vector<geom::Point>& fitPoints() const { return m_fitPoints; }

    // The interpolating B-spline; an empty spline (no control points) when
    // fewer than 2 distinct points remain or the kernel gives up.
    geom::Spline interpolateSpline(const std::vector<geom::Point>& points) const;

    // Closer than this, a fit point repeats the one before it.
    static constexpr double kDuplicateDistance = 1e-5;

public slots:
    void onFinishClicked();
    void onClearClicked();

private:
    void commitSpline();
    void resetTool();
    void updateButtons();

    int m_state = 0;
    std::vector<geom::Point> m_fitPoints;
    geom::Point m_cursor{0.0, 0.0, 0.0};
    // The last fit point as the canvas must read it: model space, never
    // lifted into the plane again.
    geom::Point m_reference{0.0, 0.0, 0.0};
    // The panel goes with whoever shows it; it is built again when gone.
    QPointer<QWidget> m_panel;
    QPointer<QPushButton> m_finishButton;
    QPointer<QPushButton> m_clearButton;
};
