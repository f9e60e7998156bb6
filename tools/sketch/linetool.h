#pragma once

#include "tools/toolbase.h"

class QCheckBox;

namespace ui {
class CalculatorDoubleSpinBox;
}

// Draws straight lines on the active plane (value 2): two end points, a line
// from its midpoint, or connected lines one after another; angles near the
// axes round to them, and the panel's length and angle fields, with their
// locks, shape the end point. Points arrive in the plane's 2D frame.
class LineTool : public ToolBase {
    Q_OBJECT
public:
    enum State { Idle = 0, StartPlaced = 1, EndFixed = 2 };
    enum EntityType { Freeform = 0, Horizontal = 1, Vertical = 2 };
    enum Method { TwoEndpoints = 0, Midpoint = 1, MultiLine = 2 };

    explicit LineTool(CanvasWidget* canvas);

    void mousePressEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseMoveEvent(const geom::Point& point, QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QWidget* getPropertiesPanel() override;
    std::vector<geom::Entity> getPreviewEntities() const override;
    std::vector<geom::Entity> getSnapEntities() const override;
    const geom::Point* getSnapReferencePoint() const override;
    bool isDrawing() const override;

    int state() const { return m_state; }
    void setEntityType(int type);
    void setMethod(int method);
    // The Finish button: commits what is pending, then the tool ends.
    void finish();

    // Closer than this in the plane, two points are one.
    static constexpr double kMinimumLength = 0.0001;

public slots:
    void onDimensionUIChanged();

private:
    geom::Point calculateSnappedPoint(const geom::Point& p) const;
    void commitLine();
    void updateUIFromState();
    geom::Point lineStart(const geom::Point& end) const;

    int m_state = Idle;
    int m_entityType = Freeform;
    int m_method = TwoEndpoints;
    geom::Point m_startPoint{0.0, 0.0, 0.0};
    geom::Point m_cursorEnd{0.0, 0.0, 0.0};
    geom::Point m_fixedEnd{0.0, 0.0, 0.0};
    ui::CalculatorDoubleSpinBox* m_lengthField = nullptr;
    ui::CalculatorDoubleSpinBox* m_angleField = nullptr;
    QCheckBox* m_lengthLock = nullptr;
    QCheckBox* m_angleLock = nullptr;
};
