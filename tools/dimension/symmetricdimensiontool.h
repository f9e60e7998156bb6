#pragma once

#include <QPointer>

#include "tools/dimension/dimensionstylepanel.h"
#include "tools/toolbase.h"

class QLabel;

// Diameters of a profile drawn symmetric about a centerline (value 32): pick
// the centerline once, then a profile point and the text place; the value is
// twice the point's distance from the centerline (kind 11). The tool never
// ends by itself. Points in the active plane's 2D frame.
class SymmetricDimensionTool : public ToolBase {
    Q_OBJECT
public:
    enum Step { PickCenterline = 0, PickFeature = 1, Place = 2 };

    explicit SymmetricDimensionTool(CanvasWidget* canvas);

    void mousePressEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseMoveEvent(const geom::Point& point, QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QWidget* getPropertiesPanel() override;
    std::vector<geom::Entity> getPreviewEntities() const override;
    bool isDrawing() const override;
    void onActivate() override;
    void onDeactivate() override;

    int step() const { return m_step; }
    bool axisVertical() const { return m_axisVertical; }
    double centerlineCoord() const { return m_centerlineCoord; }

private:
    geom::Point findSnapPoint(const geom::Point& p) const;
    void computeDiameter();
    geom::Dimension buildDimension() const;
    void commitDimension();
    void resetToFeatureSelect();
    void refreshStatus();

    int m_step = PickFeature;
    bool m_axisVertical = false;
    double m_centerlineCoord = 0.0;
    geom::Point m_featurePoint{0.0, 0.0, 0.0};
    geom::Point m_mousePoint{0.0, 0.0, 0.0};
    double m_measuredValue = 0.0;
    DimensionStyle m_style;
    QPointer<QLabel> m_statusLabel;
};
