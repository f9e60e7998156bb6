#pragma once

namespace ui {
class CalculatorDoubleSpinBox;
}

// A numeric field of a drawing tool's panel: the range, 3 decimals.
ui::CalculatorDoubleSpinBox* decimalField(double minimum, double maximum);
