#pragma once

#include <QPointer>

#include "geometry/filletengine.h"
#include "tools/edit/pairpicktool.h"

class QCheckBox;

namespace ui {
class CalculatorDoubleSpinBox;
}

// Fillet (value 20): a first and a second line, arc or circle with the
// tangent arc shown live, then the radius in the panel; Apply adds the arc,
// trims both entities to it by default and replaces an earlier fillet of
// the same corner, as one undo step. Gets the unsnapped pointer point.
class FilletTool : public PairPickTool {
    Q_OBJECT
public:
    explicit FilletTool(CanvasWidget* canvas);

    void mousePressEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseMoveEvent(const geom::Point& point, QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QWidget* getPropertiesPanel() override;
    std::vector<geom::Entity> getPreviewEntities() const override;

    void updateHoverState(const geom::Point& point) override;
    void applyFillet();
    bool hasValidPair() const;

    double radius() const { return m_radius; }
    const geom::FilletResult& result() const { return m_result; }

    // Whether `arc` joins the two entities as a fillet of radius about its
    // own would: one end on each and tangent to both, within 1 mm in the
    // plane's 2D frame. An earlier fillet of the corner is replaced.
    static bool isFilletOf(const geom::Arc& arc, const geom::Entity& first, const geom::Entity& second,
                           const std::string& plane);

public slots:
    void finishTool();
    void applyAndContinue();
    void onDimensionUIChanged();

protected:
    void invalidateResult() override { m_result.ok = false; }

private:
    void handlePress(const geom::Point& point);

    double m_radius = 10.0;
    bool m_trimEntities = true;
    geom::FilletResult m_result;
    QPointer<ui::CalculatorDoubleSpinBox> m_radiusField;
    QPointer<QCheckBox> m_trimBox;
};
