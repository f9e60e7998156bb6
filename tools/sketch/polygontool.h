#pragma once

#include "tools/toolbase.h"

class QCheckBox;
class QRadioButton;

namespace ui {
class CalculatorDoubleSpinBox;
class CalculatorSpinBox;
}

// Draws regular polygons of 3 to 100 sides on the active plane (value 6):
// a click places the centre, the cursor sets radius and rotation (the first
// vertex points at it), a second click fixes the polygon and a third commits
// its sides and centres the next polygon there. The radius reaches the
// vertices (inscribed) or the middles of the sides (circumscribed).
class PolygonTool : public ToolBase {
    Q_OBJECT
public:
    enum State { Idle = 0, CenterPlaced = 1, PolygonFixed = 2 };

    explicit PolygonTool(CanvasWidget* canvas);

    void mousePressEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseMoveEvent(const geom::Point& point, QMouseEvent* event) override;
    QWidget* getPropertiesPanel() override;
    std::vector<geom::Entity> getPreviewEntities() const override;
    std::vector<geom::Entity> getSnapEntities() const override;
    const geom::Point* getSnapReferencePoint() const override;
    bool isDrawing() const override;

    int state() const { return m_state; }
    int sides() const { return m_sides; }
    void setSides(int sides);
    void setInscribed(bool inscribed);
    // The Finish button: commits what is pending, then the tool ends.
    void finish();

    void updatePolygonPreview();

public slots:
    void onDimensionUIChanged();
    void updateUIFromState();
    void commitPolygon();
    void resetTool();

private:
    // Distance from the centre to the vertices.
    double vertexDistance() const;
    bool hasShape() const;
    void refreshSides();

    int m_state = Idle;
    geom::Point m_center{0.0, 0.0, 0.0};
    geom::Point m_cursor{0.0, 0.0, 0.0};
    int m_sides = 6;
    double m_radius = 50.0;
    double m_rotation = 0.0;
    bool m_inscribed = true;
    ui::CalculatorSpinBox* m_sidesField = nullptr;
    ui::CalculatorDoubleSpinBox* m_radiusField = nullptr;
    ui::CalculatorDoubleSpinBox* m_rotationField = nullptr;
    QCheckBox* m_radiusLock = nullptr;
    QCheckBox* m_rotationLock = nullptr;
    QRadioButton* m_inscribedButton = nullptr;
    QRadioButton* m_circumscribedButton = nullptr;
    std::vector<geom::Line> m_sideList;
};
