#pragma once

#include <QPoint>

#include "tools/toolbase.h"

// The canvas's default tool (value 1): a click toggles the first entity
// within 8 pixels (a dimension label first), or runs chain selection; a
// click on a dimension drags its label or dogleg; a click elsewhere toggles
// a solid or starts a window selection that adds to the selection. No panel;
// a drafting preview shown while it is active is dashed blue.
class SelectTool : public ToolBase {
    Q_OBJECT
public:
    explicit SelectTool(CanvasWidget* canvas);

    void mousePressEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseMoveEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseReleaseEvent(const geom::Point& point, QMouseEvent* event) override;
    void paint(QPainter& painter, float zoom) override;
    QWidget* getPropertiesPanel() override;
    std::vector<geom::Entity> getPreviewEntities() const override;
    Quantity_NameOfColor getPreviewColor() const override;
    Aspect_TypeOfLine getPreviewLineType() const override;

    bool isBanding() const { return m_rubberBandActive; }
    bool isDraggingDimension() const { return m_dimensionDragActive; }

    // Pick tolerance in widget pixels (strictly less).
    static constexpr double kPickTolerance = 8.0;

private:
    int pickEntity(const QPoint& position) const;
    bool draggedDimensionValid() const;

    bool m_rubberBandActive = false;
    QPoint m_bandStart;
    QPoint m_bandEnd;
    bool m_dimensionDragActive = false;
    bool m_draggingDogleg = false;
    int m_draggedIndex = -1;
    geom::Point m_dragStart{0.0, 0.0, 0.0};
    geom::Point m_savedTextPosition{0.0, 0.0, 0.0};
    geom::Point m_savedDogleg{0.0, 0.0, 0.0};
};
