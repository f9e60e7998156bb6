#pragma once

#include <vector>

#include <QPoint>
#include <QPointer>

#include "tools/toolbase.h"

class QCheckBox;
class QRadioButton;

namespace ui {
class CalculatorDoubleSpinBox;
class CalculatorSpinBox;
} // namespace ui

// Turns the selected entities and bodies about an axis through a centre,
// normal to the active plane (value 12), in place or as copies (copy k turned
// k times). Steps: 0 select, 1 centre set, 2 pick the centre, 3 dragging the
// gizmo's handle, 4 adjusted (after a drag or a typed angle). Finish or
// Enter commits any angle but 0 from steps 1, 3 and 4. Points arrive as
// model points; the gizmo and the rotated copies are its preview, in model
// coordinates. Entity copies keep their source's plane name; body copies go
// to level 1 unnamed.
class RotateTool : public ToolBase {
    Q_OBJECT
public:
    explicit RotateTool(CanvasWidget* canvas);

    void mousePressEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseMoveEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseReleaseEvent(const geom::Point& point, QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QWidget* getPropertiesPanel() override;
    std::vector<geom::Entity> getPreviewEntities() const override;
    Quantity_NameOfColor getPreviewColor() const override;
    Aspect_TypeOfLine getPreviewLineType() const override;
    bool previewInModelCoordinates() const override { return true; }
    void onActivate() override;
    // Installed on the angle steps' panel: Enter there commits as on the canvas.
    bool eventFilter(QObject* watched, QEvent* event) override;

    int step() const { return m_step; }
    double rotationAngle() const { return m_rotationAngle; }
    geom::Point basePoint() const { return m_basePoint; }
    double gizmoRadius() const;
    bool isCopy() const { return m_isCopy; }
    int copyCount() const { return m_copyCount; }
    const std::vector<int>& selectedSolidIndices() const { return m_selectedSolidIndices; }

public slots:
    void updateUIFromState();
    void applyRotation();
    void acceptSelection();
    void startReselectBasePoint();

private:
    void calculateDefaultBasePoint();
    void collectSelection();
    void takeTypedAngle();
    void rebuildPanel();
    gp_Trsf rotation(double angle) const;
    float pickTolerance() const;

    int m_step = 0;
    geom::Point m_basePoint{0.0, 0.0, 0.0};
    double m_grabOffset = 0.0;
    double m_rotationAngle = 0.0;
    bool m_isCopy = false;
    int m_copyCount = 1;
    bool m_snap15 = false;
    bool m_rubberBandActive = false;
    QPoint m_rubberBandStart;
    QPoint m_rubberBandEnd;
    QPointer<ui::CalculatorDoubleSpinBox> m_angleField;
    QPointer<QCheckBox> m_snapCheck;
    QPointer<QRadioButton> m_inPlaceRadio;
    QPointer<QRadioButton> m_copyRadio;
    QPointer<ui::CalculatorSpinBox> m_copiesField;
    std::vector<geom::Entity> m_selectedEntities;
    bool m_hasSelectedSolids = false;
    std::vector<int> m_selectedSolidIndices;
};
