#pragma once

#include "tools/toolbase.h"

// Places one point entity per left click on the active plane (value 7). It
// holds nothing between clicks and stays until another tool is installed.
class PointTool : public ToolBase {
    Q_OBJECT
public:
    explicit PointTool(CanvasWidget* canvas);

    void mousePressEvent(const geom::Point& point, QMouseEvent* event) override;
    QWidget* getPropertiesPanel() override;
};
