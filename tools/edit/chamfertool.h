#pragma once

#include <QPointer>

#include "geometry/chamferengine.h"
#include "tools/edit/pairpicktool.h"

class QCheckBox;
class QRadioButton;

namespace ui {
class CalculatorDoubleSpinBox;
}

// Chamfer (value 19): a first line, a second line with the chamfer shown
// live, then method and sizes in the panel; applying adds the chamfer line
// and, by default, trims both lines back to it, as one undo step.
class ChamferTool : public PairPickTool {
    Q_OBJECT
public:
    explicit ChamferTool(CanvasWidget* canvas);

    void mousePressEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseMoveEvent(const geom::Point& point, QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QWidget* getPropertiesPanel() override;
    std::vector<geom::Entity> getPreviewEntities() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    void updateHoverState(const geom::Point& point) override;
    void applyChamfer();

    const geom::ChamferResult& result() const { return m_result; }
    geom::ChamferMethod method() const { return m_method; }

public slots:
    void finishTool();
    void onDimensionUIChanged();

protected:
    void invalidateResult() override { m_result.ok = false; }

private:
    void applyFieldEnabling();
    void recompute();
    void watch(QObject* object);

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
