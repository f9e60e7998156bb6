#pragma once

#include <QPointer>

#include "tools/toolbase.h"

class QLabel;
class QPushButton;

namespace ui {
class CalculatorDoubleSpinBox;
}

// Draws whole ellipses (value 9) with three clicks: the centre, the end of
// the major axis and a point at the minor radius; a fourth click, Enter or
// the panel commits. Points arrive as model points and are measured in the
// active plane's own 2D frame, so the ellipse lies in that plane whichever
// it is.
class EllipseTool : public ToolBase {
    Q_OBJECT
public:
    enum State { WaitingForCenter = 0, MajorAxis = 1, MinorRadius = 2, Defined = 3 };

    explicit EllipseTool(CanvasWidget* canvas);

    void mousePressEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseMoveEvent(const geom::Point& point, QMouseEvent* event) override;
    void mouseReleaseEvent(const geom::Point& point, QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QWidget* getPropertiesPanel() override;
    std::vector<geom::Entity> getPreviewEntities() const override;
    Quantity_NameOfColor getPreviewColor() const override;
    Aspect_TypeOfLine getPreviewLineType() const override;
    void onActivate() override;

    int state() const { return m_state; }
    double majorRadius() const { return m_majorRadius; }
    double minorRadius() const { return m_minorRadius; }
    double rotation() const { return m_rotation; }

    // The three panel buttons.
    void applyNext();
    void finish();
    void cancel();

    // Radii at or below this commit nothing.
    static constexpr double kMinimumRadius = 0.0001;
    // The smallest radius an ellipse is drawn or committed with.
    static constexpr double kSmallestShown = 0.1;

private:
    void resetState();
    void createEllipse();
    void applyDimensionEdit();
    void updateUIFromState();
    geom::Point clickPoint(const geom::Point& p) const;
    void measureMajor(const geom::Point& p);
    void measureMinor(const geom::Point& p);
    bool canCommit() const;

    int m_state = WaitingForCenter;
    geom::Point m_centerPoint{0.0, 0.0, 0.0};
    double m_majorRadius = 10.0;
    double m_minorRadius = 5.0;
    double m_rotation = 0.0;
    QPointer<ui::CalculatorDoubleSpinBox> m_majorField;
    QPointer<ui::CalculatorDoubleSpinBox> m_minorField;
    QPointer<ui::CalculatorDoubleSpinBox> m_rotationField;
    QPointer<QLabel> m_instruction;
    QPointer<QPushButton> m_applyButton;
    QPointer<QPushButton> m_finishButton;
    QPointer<QPushButton> m_cancelButton;
};
