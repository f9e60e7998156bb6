#pragma once

#include <QDialog>

#include <vector>

#include "geometry/geometry.h"

class CanvasWidget;
class QCheckBox;
class QComboBox;

namespace ui {
class CalculatorDoubleSpinBox;
}

// The modal "Automatic Profile Dimensioning" dialog: dimensions the selected
// profile (or every visible entity) of the current drawing plane in one step,
// previewing the result on the canvas or adding it as one undo step.
class AutoDimensionDialog : public QDialog {
    Q_OBJECT

public:
    AutoDimensionDialog(CanvasWidget* canvas, QWidget* parent);

private slots:
    void onApply();
    void onPreview();

private:
    // The dimensions of the current settings, those already drawn removed.
    std::vector<geom::Dimension> dimensionsFromSettings();

    CanvasWidget* canvas;
    QCheckBox* horizontalBox;
    QCheckBox* diameterBox;
    QCheckBox* radiusBox;
    QCheckBox* chamferBox;
    ui::CalculatorDoubleSpinBox* textHeightField;
    ui::CalculatorDoubleSpinBox* arrowSizeField;
    ui::CalculatorDoubleSpinBox* lineThicknessField;
    QComboBox* decimalsCombo;
    ui::CalculatorDoubleSpinBox* customDatumField;
    QCheckBox* leftmostDatumBox;
    ui::CalculatorDoubleSpinBox* centerlineField;
    ui::CalculatorDoubleSpinBox* stackSpacingField;
    ui::CalculatorDoubleSpinBox* initialOffsetField;
    QComboBox* placementCombo;
};
