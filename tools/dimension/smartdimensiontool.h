#pragma once

#include <optional>
#include <vector>

#include "tools/dimension/dimensionstylepanel.h"
#include "tools/toolbase.h"


// Linear, circular, angular, point-coordinate and true 3D dimensions made by
// picking (values 22-26, 29, 30). Under the Smart kind what is picked decides
// the kind. Works in the active plane's 2D frame: every point that enters a
// dimension is first brought into that frame, and the canvas lifts the
// committed, plane-local dimension into the model. Where no 2D entity is
// near, vertices and edges of the bodies are picked.
class SmartDimensionTool : public ToolBase {
    Q_OBJECT
public:
    SmartDimensionTool(CanvasWidget* canvas, geom::DimensionType baseType);

    void mousePressEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseMoveEvent(const geom::Point& point, QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QWidget* getPropertiesPanel() override;
    std::vector<geom::Entity> getPreviewEntities() const override;
    bool isDrawing() const override;
    std::vector<int> solidSelectionModes() const override;
    void onActivate() override;
    void onDeactivate() override;

    // Index of the nearest pickable entity within `tolerance` (model units)
    // of a point in the active plane's frame, or -1.
    int findEntityNear(const geom::Point& p, double tolerance) const;
    static geom::Point lineIntersection(const geom::Point& p1, const geom::Point& d1, const geom::Point& p2,
                                        const geom::Point& d2, bool& ok);
    void updateAngularSector(const geom::Point& mouse);

    int step() const { return m_step; }
    geom::DimensionType baseType() const { return m_baseType; }
    geom::DimensionType dimType() const { return m_dimType; }
    int firstEntity() const { return m_firstEntity; }
    double textHeight() const { return m_style.textHeight; }
    int decimals() const { return m_style.decimals; }
    bool displayAsDiameter() const { return m_displayAsDiameter; }
    // The panel title of a base kind ("Smart Dimension", ...).
    static QString panelTitle(geom::DimensionType baseType);

public slots:
    void finishTool();

private:
    void resetTool();
    void commitDimension();
    geom::Dimension buildDimension() const;
    double pickTolerance() const;
    // A vertex or edge of a body under the click; false when nothing
    // eligible was there, so the 2D rules take the click.
    bool pickOnSolid(const geom::Point& p, QMouseEvent* event);
    void pickIn2D(const geom::Point& p);
    void constructAngle(const geom::Point& a1, const geom::Point& b1, const geom::Point& a2, const geom::Point& b2,
                        const geom::Point& mouse);
    geom::Point toPlane(const geom::Point& model) const;
    void takeCircle(const geom::Entity& entity, int index);

    int m_step = 0;
    geom::DimensionType m_baseType;
    geom::DimensionType m_dimType;
    int m_firstEntity = -1;
    // The first line of an angle as picked: a Delete or Undo between the
    // two picks can give its index to another line.
    std::optional<geom::Entity> m_firstEntityCopy;
    geom::Point m_firstPoint{0.0, 0.0, 0.0};
    geom::Point m_secondPoint{0.0, 0.0, 0.0};
    geom::Point m_mousePoint{0.0, 0.0, 0.0};
    double m_measuredValue = 0.0;
    geom::Point m_angleVertex{0.0, 0.0, 0.0};
    double m_angle1 = 0.0;
    double m_angle2 = 0.0;
    double m_sectorStart = 0.0;
    double m_sectorSweep = 0.0;
    geom::Point m_edgeStart{0.0, 0.0, 0.0};
    geom::Point m_edgeEnd{0.0, 0.0, 0.0};
    bool m_displayAsDiameter = false;
    DimensionStyle m_style;
    std::vector<std::vector<geom::Point>> m_hoverSamples;
};
