#pragma once

#include "tools/edit/entitypick.h"
#include "tools/toolbase.h"

// Close arc (value 21): the arc under the cursor shows as its full circle,
// and a click replaces the arc by that circle at its index. Stays active.
class CloseArcTool : public ToolBase {
    Q_OBJECT
public:
    explicit CloseArcTool(CanvasWidget* canvas);

    void onActivate() override;
    void mousePressEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseMoveEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseReleaseEvent(const geom::Point& point, QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QWidget* getPropertiesPanel() override;
    std::vector<geom::Entity> getPreviewEntities() const override;
    bool previewInModelCoordinates() const override { return true; }

    void updateHoverState(const geom::Point& point);
    int hoveredIndex() const { return m_hover.index; }

    // The pick distance in model units: 10 device pixels.
    static double pickTolerance(double devicePixelRatio, float zoom);
    // The full circle of an arc. An arc on "3D" keeps its own frame (its
    // normal and x direction are world vectors there); on a named plane the
    // circle takes that plane's frame.
    static geom::Circle fullCircle(const geom::Arc& arc);

private:
    EntityPick m_hover;
};
