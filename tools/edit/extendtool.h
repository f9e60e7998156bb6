#pragma once

#include "geometry/extendengine.h"
#include "tools/edit/entitypick.h"
#include "tools/toolbase.h"

// Boundary extend (value 17): a click picks a line or arc near the end to
// lengthen, the piece up to the boundary under the cursor shows in orange,
// and a click on the boundary moves that end onto it. Stays active until
// Finish.
class ExtendTool : public ToolBase {
    Q_OBJECT
public:
    explicit ExtendTool(CanvasWidget* canvas);

    void onActivate() override;
    void mousePressEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseMoveEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseReleaseEvent(const geom::Point& point, QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QWidget* getPropertiesPanel() override;
    std::vector<geom::Entity> getPreviewEntities() const override;
    Quantity_NameOfColor getPreviewColor() const override;
    bool previewInModelCoordinates() const override { return true; }

    void updateHoverState(const geom::Point& point);
    int sourceIndex() const { return m_source.index; }
    int hoveredIndex() const { return m_hover.index; }
    const geom::ExtendResult& extendResult() const { return m_result; }

    // The angle of a model point about an arc's centre in the arc's own
    // frame, as its start and end angles are measured.
    static double arcAngleOf(const geom::Arc& arc, const geom::Point& point);

public slots:
    void finishTool();

private:
    // Lets go of the source; its flag is cleared only while it is still the
    // entity at its index.
    void dropSource();
    void applyExtension();

    EntityPick m_source;
    geom::Point m_sourceClick{0.0, 0.0, 0.0};
    EntityPick m_hover;
    geom::ExtendResult m_result;
};
