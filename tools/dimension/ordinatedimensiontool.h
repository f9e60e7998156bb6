#pragma once

#include <QPointer>

#include "tools/dimension/dimensionstylepanel.h"
#include "tools/toolbase.h"

class QComboBox;
class QLabel;

// Ordinate dimensions from one datum (value 31): X (kind 9), Y (10), the
// combined X and Y callout (6) and the turning callout (14, diameter across
// a centerline and Z from a face datum). Each feature click and placing
// click makes one dimension; the tool never ends by itself. Points are in
// the active plane's 2D frame, the dimensions plane-local.
class OrdinateDimensionTool : public ToolBase {
    Q_OBJECT
public:
    enum Step { PickDatum = 0, PickCenterline = 1, PickFaceDatum = 2, PickFeature = 3, Place = 4 };
    enum Mode { Auto = 0, XOnly = 1, YOnly = 2, Combined = 3, Turning = 4 };

    explicit OrdinateDimensionTool(CanvasWidget* canvas);

    void mousePressEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseMoveEvent(const geom::Point& point, QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QWidget* getPropertiesPanel() override;
    std::vector<geom::Entity> getPreviewEntities() const override;
    bool isDrawing() const override;
    void onActivate() override;
    void onDeactivate() override;

    int findHoverEntity(const geom::Point& p) const;
    int step() const { return m_step; }
    int mode() const { return m_mode; }
    const geom::Point& datum() const { return m_datum; }

private:
    geom::Point findSnapPoint(const geom::Point& p) const;
    void computePlacement(const geom::Point& p);
    geom::Dimension buildDimension() const;
    void commitDimension();
    void resetToFeatureSelect();
    void refreshReferences();
    void setMode(int mode);

    int m_step = PickFeature;
    int m_mode = Auto;
    geom::Point m_datum{0.0, 0.0, 0.0};
    bool m_lengthAlongY = false;
    double m_centerlineCoord = 0.0;
    geom::Point m_featurePoint{0.0, 0.0, 0.0};
    geom::Point m_mousePoint{0.0, 0.0, 0.0};
    geom::Point m_leaderPoint{0.0, 0.0, 0.0};
    geom::DimensionType m_dimType = geom::OrdinateX;
    double m_measuredValue = 0.0;
    double m_secondaryValue = 0.0;
    DimensionStyle m_style;
    QPointer<QLabel> m_statusLabel;
    QPointer<QComboBox> m_directionCombo;
    std::vector<std::vector<geom::Point>> m_hoverSamples;
};
