#pragma once

#include <QPointer>

#include "geometry/chamferengine.h"
#include "tools/edit/entitypick.h"
#include "tools/toolbase.h"

class QCheckBox;
class QRadioButton;

namespace ui {
class CalculatorDoubleSpinBox;
}

// Chamfer (value 19): a first line, a second line with the chamfer shown
// live, then method and sizes in the panel; applying adds the chamfer line
// and, by default, trims both lines back to it, as one undo step.
class ChamferTool : public ToolBase {
    Q_OBJECT
public:
    enum Step { PickFirst = 0, PickSecond = 1, Adjust = 2 };

    explicit ChamferTool(CanvasWidget* canvas);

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
    void applyChamfer();

    int step() const { return m_step; }
    int firstIndex() const { return m_first.index; }
    int secondIndex() const { return m_second.index; }
    int hoveredIndex() const { return m_hover.index; }
    const geom::ChamferResult& result() const { return m_result; }
    geom::ChamferMethod method() const { return m_method; }

public slots:
    void finishTool();
    void onDimensionUIChanged();

private:
    // False (and the picks dropped, back to the first step) when a picked
    // line is no longer the entity at its index.
    bool picksCurrent();
    void dropPicks();
    void applyFieldEnabling();
    void reissuePanel();
    void recompute();
    void watch(QObject* object);

    int m_step = PickFirst;
    EntityPick m_first;
    EntityPick m_second;
    EntityPick m_hover;
    geom::Point m_firstPick{0.0, 0.0, 0.0};
    geom::Point m_secondPick{0.0, 0.0, 0.0};
    geom::ChamferMethod m_method = geom::ChamferMethod::OneDistance;
    double m_distance1 = 10.0;
    double m_distance2 = 10.0;
    double m_angle = 45.0;
    bool m_trimEntities = true;
    geom::ChamferResult m_result;
    QPointer<ui::CalculatorDoubleSpinBox> m_distance1Field;
    QPointer<ui::CalculatorDoubleSpinBox> m_distance2Field;
    QPointer<ui::CalculatorDoubleSpinBox> m_angleField;
    QPointer<QCheckBox> m_trimBox;
};
