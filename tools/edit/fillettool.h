#pragma once

#include <QPointer>

#include "geometry/filletengine.h"
#include "tools/edit/entitypick.h"
#include "tools/toolbase.h"

class QCheckBox;

namespace ui {
class CalculatorDoubleSpinBox;
}

// Fillet (value 20): a first and a second line, arc or circle with the
// tangent arc shown live, then the radius in the panel; Apply adds the arc,
// trims both entities to it by default and replaces an earlier fillet of
// the same corner, as one undo step. Gets the unsnapped pointer point.
class FilletTool : public ToolBase {
    Q_OBJECT
public:
    enum Step { PickFirst = 0, PickSecond = 1, Adjust = 2 };

    explicit FilletTool(CanvasWidget* canvas);

    void onActivate() override;
    void mousePressEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseMoveEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseReleaseEvent(const geom::Point& point, QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QWidget* getPropertiesPanel() override;
    std::vector<geom::Entity> getPreviewEntities() const override;
    bool previewInModelCoordinates() const override { return true; }
    bool eventFilter(QObject* watched, QEvent* event) override;

    void updateHoverState(const geom::Point& point);
    void applyFillet();
    bool hasValidPair() const;

    int step() const { return m_step; }
    int firstIndex() const { return m_first.index; }
    int secondIndex() const { return m_second.index; }
    int hoveredIndex() const { return m_hover.index; }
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

private:
    void handlePress(const geom::Point& point);
    bool picksCurrent();
    void dropPicks();
    void reissuePanel();

    int m_step = PickFirst;
    EntityPick m_first;
    EntityPick m_second;
    EntityPick m_hover;
    geom::Point m_firstPick{0.0, 0.0, 0.0};
    geom::Point m_secondPick{0.0, 0.0, 0.0};
    double m_radius = 10.0;
    bool m_trimEntities = true;
    geom::FilletResult m_result;
    QPointer<ui::CalculatorDoubleSpinBox> m_radiusField;
    QPointer<QCheckBox> m_trimBox;
};
