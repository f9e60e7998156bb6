#pragma once

#include <vector>

#include "tools/toolbase.h"

class QPushButton;

namespace ui {
class CalculatorDoubleSpinBox;
}

// Turns a closed sketch outline about a line (value 28). Phase 0 toggles
// entities into the profile; Return or Enter fixes it and phase 1 picks the
// axis among the lines; "Apply Revolve" adds the body "Revolve" as one undo
// step. A refused profile or axis is explained and both are kept.
class RevolveTool : public ToolBase {
    Q_OBJECT
public:
    enum Phase { PickProfile = 0, PickAxis = 1 };

    explicit RevolveTool(CanvasWidget* canvas);

    void mousePressEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseMoveEvent(const geom::Point& point, QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QWidget* getPropertiesPanel() override;
    void onActivate() override;

    int phase() const { return m_phase; }
    int hoveredEntity() const { return m_hoveredEntity; }
    const std::vector<geom::Entity>& profile() const { return m_profile; }
    bool hasAxis() const { return m_axisPicked; }
    const geom::Line& axis() const { return m_axis; }

public slots:
    void applyRevolve();

private:
    void updateHoverState(const QPoint& widgetPoint);

    int m_hoveredEntity = -1;
    int m_phase = PickProfile;
    std::vector<geom::Entity> m_profile;
    geom::Line m_axis;
    bool m_axisPicked = false;
    ui::CalculatorDoubleSpinBox* m_angleField = nullptr;
    QPushButton* m_applyButton = nullptr;
};
