#pragma once

#include <vector>

#include <QPointer>

#include "tools/toolbase.h"

class QCheckBox;

namespace ui {
class CalculatorDoubleSpinBox;
class CalculatorSpinBox;
}

// Places a ring of equal holes (value 10): click the centre, move to size the
// pitch circle and turn the first hole (either can be locked to a typed
// value), click to fix the pattern, click again or Finish to commit. Points
// arrive in the active plane's 2D frame.
class BoltCircleTool : public ToolBase {
    Q_OBJECT
public:
    enum State { Idle = 0, Following = 1, Fixed = 2 };

    explicit BoltCircleTool(CanvasWidget* canvas);

    void mousePressEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseMoveEvent(const geom::Point& point, QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QWidget* getPropertiesPanel() override;
    std::vector<geom::Entity> getPreviewEntities() const override;
    std::vector<geom::Entity> getSnapEntities() const override;
    const geom::Point* getSnapReferencePoint() const override;
    bool isDrawing() const override;

    int state() const { return m_state; }
    double pitchDiameter() const { return m_pitchDiameter; }
    double holeDiameter() const { return m_holeDiameter; }
    int holeCount() const { return m_holeCount; }
    double startAngle() const { return m_startAngle; }
    // The Finish button: commits a pattern under way, then the tool ends.
    void finish();

public slots:
    void onDimensionUIChanged();

private:
    void updatePreview();
    void commitBoltCircle();
    void updateUIFromState();

    int m_state = Idle;
    geom::Point m_centerPoint{0.0, 0.0, 0.0};
    double m_pitchDiameter = 100.0;
    double m_holeDiameter = 10.0;
    int m_holeCount = 6;
    double m_startAngle = 0.0;
    std::vector<geom::Circle> m_holes;
    QPointer<ui::CalculatorDoubleSpinBox> m_pitchField;
    QPointer<ui::CalculatorDoubleSpinBox> m_holeField;
    QPointer<ui::CalculatorSpinBox> m_countField;
    QPointer<ui::CalculatorDoubleSpinBox> m_angleField;
    QPointer<QCheckBox> m_pitchLock;
    QPointer<QCheckBox> m_angleLock;
};
