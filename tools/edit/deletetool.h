#pragma once

#include <QPoint>

#include "tools/edit/entitypick.h"
#include "tools/toolbase.h"

// The eraser (value 18): a click removes the body or the entity under the
// cursor, a window gathers entities (and bodies) that "Delete Selected" or
// Enter then removes together; every removal is one undo step.
class DeleteTool : public ToolBase {
    Q_OBJECT
public:
    explicit DeleteTool(CanvasWidget* canvas);

    void onActivate() override;
    void mousePressEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseMoveEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseReleaseEvent(const geom::Point& point, QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QWidget* getPropertiesPanel() override;
    std::vector<geom::Entity> getPreviewEntities() const override;
    Quantity_NameOfColor getPreviewColor() const override;
    bool previewInModelCoordinates() const override { return true; }

    // Widget position in logical pixels.
    void updateHoverState(const QPoint& position);
    int hoveredIndex() const { return m_hover.index; }
    bool isDragging() const { return m_dragging; }
    int getSelectedCount() const;

public slots:
    void finishTool();
    void deleteSelected();
    void clearSelection();

private:
    // The click on a body: true when one was removed.
    bool removeClickedSolid(const QPoint& position);
    void reissuePanel();

    EntityPick m_hover;
    bool m_dragging = false;
    QPoint m_dragStart;
    QPoint m_dragCurrent;
};
