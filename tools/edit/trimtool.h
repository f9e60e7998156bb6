#pragma once

#include "geometry/trimengine.h"
#include "tools/edit/entitypick.h"
#include "tools/toolbase.h"

// Quick trim (value 16): the span of the entity under the cursor between
// the crossings that bracket it shows red and dashed, and a click removes
// it, the rest of the entity going to the end of the list. Stays active
// until Finish.
class TrimTool : public ToolBase {
    Q_OBJECT
public:
    explicit TrimTool(CanvasWidget* canvas);

    void onActivate() override;
    void mousePressEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseMoveEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseReleaseEvent(const geom::Point& point, QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QWidget* getPropertiesPanel() override;
    std::vector<geom::Entity> getPreviewEntities() const override;
    Quantity_NameOfColor getPreviewColor() const override;
    Aspect_TypeOfLine getPreviewLineType() const override;
    bool previewInModelCoordinates() const override { return true; }

    // Finds the candidate under the point and asks the engine for its span.
    void updateHoverState(const geom::Point& point);
    int hoveredIndex() const { return m_hover.index; }
    const geom::TrimResult& trimResult() const { return m_result; }

public slots:
    void finishTool();

private:
    void clearCandidate();

    EntityPick m_hover;
    geom::TrimResult m_result;
};
