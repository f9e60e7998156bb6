#pragma once

#include "tools/toolbase.h"

class QCheckBox;

namespace ui {
class CalculatorDoubleSpinBox;
}

// Draws axis-aligned rectangles on the active plane (value 4), from a
// corner or from the centre, as four lines; a corner radius turns the
// corners into quarter arcs. A click places the anchor, the next fixes the
// size, a third commits and anchors the next rectangle there.
class RectTool : public ToolBase {
    Q_OBJECT
public:
    enum State { Idle = 0, AnchorPlaced = 1, SizeFixed = 2 };

    explicit RectTool(CanvasWidget* canvas);

    void mousePressEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseMoveEvent(const geom::Point& point, QMouseEvent* event) override;
    QWidget* getPropertiesPanel() override;
    std::vector<geom::Entity> getPreviewEntities() const override;
    std::vector<geom::Entity> getSnapEntities() const override;
    const geom::Point* getSnapReferencePoint() const override;
    bool isDrawing() const override;

    int state() const { return m_state; }
    // The "Anchor to Center" box: commits a fixed rectangle first.
    void setAnchorToCenter(bool on);
    // The Finish button: commits what is pending, then the tool ends.
    void finish();

public slots:
    void onDimensionUIChanged();
    void updateUIFromState();
    void commitRectangle();
    void resetTool();

private:
    void applySizingRule(const geom::Point& p);
    bool hasShape() const;
    // The entities of the rectangle as placed now; with `allSides` a rounded
    // one keeps its zero-length sides too (the snap list wants all four).
    std::vector<geom::Entity> placement(bool allSides) const;

    int m_state = Idle;
    geom::Point m_anchor{0.0, 0.0, 0.0};
    geom::Point m_current{0.0, 0.0, 0.0};
    double m_width = 0.0;
    double m_height = 0.0;
    double m_cornerRadius = 0.0;
    double m_xDirection = 1.0;
    double m_yDirection = 1.0;
    bool m_anchorToCenter = false;
    ui::CalculatorDoubleSpinBox* m_widthField = nullptr;
    ui::CalculatorDoubleSpinBox* m_heightField = nullptr;
    ui::CalculatorDoubleSpinBox* m_radiusField = nullptr;
    QCheckBox* m_widthLock = nullptr;
    QCheckBox* m_heightLock = nullptr;
};
