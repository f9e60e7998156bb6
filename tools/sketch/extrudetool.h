#pragma once

#include <vector>

#include "tools/toolbase.h"

class QPushButton;

namespace ui {
class CalculatorDoubleSpinBox;
}

// Sweeps a closed sketch outline into a prism (value 27): clicks toggle
// entities into the profile, the panel's distance runs along the normal of
// the first entity's plane, and "Apply Extrude" adds the body "Extrusion"
// as one undo step; a refused profile is explained and kept.
class ExtrudeTool : public ToolBase {
    Q_OBJECT
public:
    explicit ExtrudeTool(CanvasWidget* canvas);

    void mousePressEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseMoveEvent(const geom::Point& point, QMouseEvent* event) override;
    QWidget* getPropertiesPanel() override;
    void onActivate() override;

    int hoveredEntity() const { return m_hoveredEntity; }
    const std::vector<geom::Entity>& profile() const { return m_profile; }

public slots:
    void applyExtrude();

private:
    void updateHoverState(const QPoint& widgetPoint);

    int m_hoveredEntity = -1;
    std::vector<geom::Entity> m_profile;
    ui::CalculatorDoubleSpinBox* m_distanceField = nullptr;
    QPushButton* m_applyButton = nullptr;
};
