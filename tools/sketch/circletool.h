#pragma once

#include "tools/toolbase.h"

class QCheckBox;

namespace ui {
class CalculatorDoubleSpinBox;
}

// Draws full circles on the active plane (value 3): a click places the
// centre, the next fixes the radius (the cursor's distance or a locked
// radius or diameter), a third commits the circle and starts the next one
// there. While a circle is under way the canvas offers the points where a
// circle around the centre touches existing circles.
class CircleTool : public ToolBase {
    Q_OBJECT
public:
    enum State { Idle = 0, CenterPlaced = 1, RadiusFixed = 2 };
    enum Mode { CenterRadius = 0, CenterDiameter = 1 };

    explicit CircleTool(CanvasWidget* canvas);

    void mousePressEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseMoveEvent(const geom::Point& point, QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QWidget* getPropertiesPanel() override;
    std::vector<geom::Entity> getPreviewEntities() const override;
    std::vector<geom::Entity> getSnapEntities() const override;
    const geom::Point* getSnapReferencePoint() const override;
    bool isCircleTangentSnap() const override;
    bool isDrawing() const override;

    int state() const { return m_state; }
    double radius() const { return m_radius; }
    // The Mode group: commits a fixed circle first.
    void setMode(int mode);
    // The Finish button: commits what is pending, then the tool ends.
    void finish();

public slots:
    void onDimensionUIChanged();
    void updateUIFromState();
    void commitCircle();
    void resetTool();

private:
    double radiusFor(const geom::Point& q) const;
    bool hasShape() const;
    geom::Circle circle() const;

    int m_state = Idle;
    int m_mode = CenterRadius;
    geom::Point m_center{0.0, 0.0, 0.0};
    geom::Point m_secondPoint{0.0, 0.0, 0.0};
    geom::Point m_cursor{0.0, 0.0, 0.0};
    double m_radius = 0.0;
    ui::CalculatorDoubleSpinBox* m_radiusField = nullptr;
    ui::CalculatorDoubleSpinBox* m_diameterField = nullptr;
    QCheckBox* m_radiusLock = nullptr;
    QCheckBox* m_diameterLock = nullptr;
};
