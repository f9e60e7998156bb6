#pragma once

#include <optional>
#include <vector>

#include <QPoint>
#include <QPointer>

#include <gp_Trsf.hxx>

#include "tools/toolbase.h"

class QCheckBox;
class QRadioButton;

// Reflects the selected entities and bodies across a line clicked in the
// active plane (value 13), in place or as copies. Steps: 0 select, 1 first
// axis point, 2 second point (live preview), 4 adjust. A line shorter than
// 1e-6 or along the plane's normal gives no mirror: no preview, and Finish
// does nothing. Entity copies keep their source's plane name; body copies go
// to level 1 unnamed. Its panel texts are plain strings.
class MirrorTool : public ToolBase {
    Q_OBJECT
public:
    explicit MirrorTool(CanvasWidget* canvas);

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

    int step() const { return m_step; }
    geom::Point axisStart() const { return m_axisStart; }
    geom::Point axisEnd() const { return m_axisEnd; }
    bool isWindowDragging() const { return m_windowDragging; }
    // The reflection across the current line; none when the line has no
    // mirror plane (too short, or along the plane's normal).
    std::optional<gp_Trsf> mirrorTransformation(double minimumLength) const;

public slots:
    void updateUIFromState();
    void applyMirror();
    void acceptSelection();
    void startReselectAxis();

private:
    void collectEntities();
    void collectSolids();
    void rebuildPanel();
    geom::Point locked(const geom::Point& point) const;

    int m_step = 0;
    geom::Point m_axisStart{0.0, 0.0, 0.0};
    geom::Point m_axisEnd{0.0, 0.0, 0.0};
    bool m_copyMode = false;
    bool m_lockHorizontal = false;
    bool m_lockVertical = false;
    bool m_windowDragging = false;
    QPoint m_dragStart;
    QPoint m_dragEnd;
    QPointer<QRadioButton> m_inPlaceRadio;
    QPointer<QRadioButton> m_copyRadio;
    QPointer<QCheckBox> m_lockHorizontalCheck;
    QPointer<QCheckBox> m_lockVerticalCheck;
    std::vector<geom::Entity> m_selectedEntities;
    bool m_solidsSelected = false;
    std::vector<int> m_selectedSolidIndices;
};
