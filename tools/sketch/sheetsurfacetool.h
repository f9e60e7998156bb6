#pragma once

#include <QPointer>

#include "tools/sketch/selecttool.h"

class QLabel;
class QPushButton;

// Makes a planar sheet body from one closed boundary (value 55). A click
// toggles an entity and, by default, everything joined to it end to end on
// its level; Complete or Enter builds the face from all selected entities.
// Hover and release are the selection tool's. No Q_OBJECT: its texts
// translate in the selection tool's context.
class SheetSurfaceTool : public SelectTool {
public:
    explicit SheetSurfaceTool(CanvasWidget* canvas);

    void mousePressEvent(const geom::Point& point, QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QWidget* getPropertiesPanel() override;
    void onActivate() override;
    void onDeactivate() override;

    bool selectsConnected() const { return m_selectConnected; }
    void setSelectConnected(bool on) { m_selectConnected = on; }
    void clearSelection();
    void complete();

    // Ends closer than this join a click's chain.
    static constexpr double kJoinTolerance = 1e-7;

private:
    void refreshCount();

    bool m_selectConnected = true;
    bool m_completed = false;
    QPointer<QLabel> m_countLabel;
    QPointer<QPushButton> m_completeButton;
};
