#pragma once

#include <cstddef>

#include <QPointer>

#include "tools/dimension/profilechamfer.h"
#include "tools/dimension/dimensionstylepanel.h"
#include "tools/toolbase.h"

class QLabel;

// Leader callouts on a profile, two clicks each: pick the feature (found and
// highlighted near the cursor), then place the text. Neither tool ends by
// itself. Both work in the active plane's 2D frame: entities are mapped into
// it before they are measured, the callouts are plane-local.
class CalloutToolBase : public ToolBase {
    Q_OBJECT
public:
    explicit CalloutToolBase(CanvasWidget* canvas);

    void mousePressEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseMoveEvent(const geom::Point& point, QMouseEvent* event) override;
    QWidget* getPropertiesPanel() override;
    std::vector<geom::Entity> getPreviewEntities() const override;
    bool isDrawing() const override;
    void onActivate() override;
    void onDeactivate() override;

    int step() const { return m_step; }
    const geom::Point& elbowPoint() const { return m_elbowPoint; }

protected:
    // The pick of step 0 at p: true when something was taken.
    virtual bool pick(const geom::Point& p, double tolerance) = 0;
    virtual int findNear(const geom::Point& p, double tolerance) = 0;
    virtual const geom::Point& anchor() const = 0;
    virtual geom::Dimension buildDimension() const = 0;
    virtual QString title() const = 0;
    virtual QString hint() const = 0;
    virtual QString status() const = 0;
    // Work done once on activation.
    virtual void prepare() {}

    void resetTool();
    void refreshStatus();
    void commitDimension();
    void placeElbow(const geom::Point& p);
    double pickTolerance() const;
    geom::Dimension styled(geom::Dimension dimension) const;

    int m_step = 0;
    geom::Point m_elbowPoint{0.0, 0.0, 0.0};
    geom::Point m_mousePoint{0.0, 0.0, 0.0};
    DimensionStyle m_style;
    QPointer<QLabel> m_statusLabel;
};

// Radius callouts (kind 13) on arcs and circles (value 34).
class RadiusCalloutTool : public CalloutToolBase {
    Q_OBJECT
public:
    explicit RadiusCalloutTool(CanvasWidget* canvas);

    int findArcNear(const geom::Point& p, double tolerance) const;
    const geom::Point& arrowPoint() const { return m_arrowPoint; }

protected:
    bool pick(const geom::Point& p, double tolerance) override;
    int findNear(const geom::Point& p, double tolerance) override { return findArcNear(p, tolerance); }
    const geom::Point& anchor() const override { return m_arrowPoint; }
    geom::Dimension buildDimension() const override;
    QString title() const override;
    QString hint() const override;
    QString status() const override;

private:
    geom::Point m_arrowPoint{0.0, 0.0, 0.0};
    geom::Point m_centerPoint{0.0, 0.0, 0.0};
    double m_measuredValue = 0.0;
};

// Chamfer callouts (kind 12) on profile chamfers (value 33): the X leg as
// value and the angle from the X axis, exactly 45 when within 1e-6.
class ChamferCalloutTool : public CalloutToolBase {
    Q_OBJECT
public:
    explicit ChamferCalloutTool(CanvasWidget* canvas);

    int findChamferNear(const geom::Point& p, double tolerance);
    const geom::Point& midPoint() const { return m_midPoint; }

protected:
    bool pick(const geom::Point& p, double tolerance) override;
    int findNear(const geom::Point& p, double tolerance) override { return findChamferNear(p, tolerance); }
    const geom::Point& anchor() const override { return m_midPoint; }
    geom::Dimension buildDimension() const override;
    QString title() const override;
    QString hint() const override;
    QString status() const override;
    void prepare() override;

private:
    // The profile in the plane's frame and its chamfer index, rebuilt when
    // the drawing changed since they were made.
    void refreshProfile();

    geom::Point m_midPoint{0.0, 0.0, 0.0};
    double m_chamferDistance = 0.0;
    double m_chamferAngle = 45.0;
    std::vector<geom::Entity> m_profile;
    drafting::ProfileChamferIndex m_chamfers;
    bool m_profileStale = true;
    std::size_t m_profileSize = 0;
    QString m_profilePlane;
};
