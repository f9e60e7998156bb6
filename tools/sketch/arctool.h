#pragma once

#include "tools/toolbase.h"

class QCheckBox;

namespace ui {
class CalculatorDoubleSpinBox;
}

// Draws circular arcs on the active plane (value 5) from their two end
// points and a bulge: clicks place the start and the end, the cursor then
// sets radius and turning direction, a third click fixes the arc and a
// fourth commits it and starts the next arc there. Radius, angles and
// direction can also be typed in the panel.
class ArcTool : public ToolBase {
    Q_OBJECT
public:
    enum State { Idle = 0, StartPlaced = 1, EndPlaced = 2, ArcFixed = 3 };

    explicit ArcTool(CanvasWidget* canvas);

    void mousePressEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseMoveEvent(const geom::Point& point, QMouseEvent* event) override;
    QWidget* getPropertiesPanel() override;
    std::vector<geom::Entity> getPreviewEntities() const override;
    std::vector<geom::Entity> getSnapEntities() const override;
    const geom::Point* getSnapReferencePoint() const override;
    bool isDrawing() const override;

    int state() const { return m_state; }
    const geom::Arc& arc() const { return m_arc; }
    // The "Counter-Clockwise" box.
    void setCounterClockwise(bool ccw);
    // The Finish button: commits what is pending, then the tool ends.
    void finish();

    // A second click closer than this to the start gives no arc.
    static constexpr double kMinimumChord = 0.001;

public slots:
    void onDimensionUIChanged();
    void updateUIFromState();
    void commitArc();
    void resetTool();

private:
    double chordLength() const;
    // Rebuilds the arc through start and end with radius r (raised to half
    // the chord) in the given direction; leaves it alone on a too short chord.
    void buildArc(double r, bool ccw);
    void applyBulge();
    bool hasShape() const;

    int m_state = Idle;
    geom::Point m_start{0.0, 0.0, 0.0};
    geom::Point m_end{0.0, 0.0, 0.0};
    geom::Point m_cursor{0.0, 0.0, 0.0};
    double m_radius = 0.0;
    bool m_ccw = true;
    geom::Arc m_arc;
    ui::CalculatorDoubleSpinBox* m_radiusField = nullptr;
    ui::CalculatorDoubleSpinBox* m_startAngleField = nullptr;
    ui::CalculatorDoubleSpinBox* m_endAngleField = nullptr;
    QCheckBox* m_radiusLock = nullptr;
    QCheckBox* m_directionBox = nullptr;
};
