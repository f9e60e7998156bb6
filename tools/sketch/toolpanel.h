#pragma once

#include <functional>

namespace ui {
class CalculatorDoubleSpinBox;
}

// Pieces the drawing tools' panels share.

// A numeric field: the range, 3 decimals.
ui::CalculatorDoubleSpinBox* decimalField(double minimum, double maximum);

// Runs a panel action from the event loop: a kernel or library failure is
// logged and ends the action, never the program.
void guardedSlot(const char* what, const std::function<void()>& action);
