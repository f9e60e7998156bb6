/*
 * Allocates a configured spin box and returns it; nothing here keeps a pointer to it.
 */
#include "tools/sketch/toolfields.h"

#include "ui/calculatorspinbox.h"

ui::CalculatorDoubleSpinBox* decimalField(double minimum, double maximum)
{
    auto* box = new ui::CalculatorDoubleSpinBox();
    box->setRange(minimum, maximum);
    box->setDecimals(3);
    return box;
}
