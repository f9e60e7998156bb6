#pragma once

#include <QDialog>

class CanvasWidget;

namespace ui {
class CalculatorDoubleSpinBox;
class CalculatorSpinBox;
} // namespace ui

// The style new dimensions take from the canvas: text height, arrow size,
// line thickness and decimal places. OK writes the four values back and
// redraws; Cancel leaves the canvas as it was.
class DimensionSettingsDialog : public QDialog {
    Q_OBJECT

public:
    DimensionSettingsDialog(CanvasWidget* canvas, QWidget* parent = nullptr);

    void accept() override;

private:
    CanvasWidget* m_canvas = nullptr;
    ui::CalculatorDoubleSpinBox* m_textHeight = nullptr;
    ui::CalculatorDoubleSpinBox* m_arrowSize = nullptr;
    ui::CalculatorDoubleSpinBox* m_lineThickness = nullptr;
    ui::CalculatorSpinBox* m_decimalPlaces = nullptr;
};
