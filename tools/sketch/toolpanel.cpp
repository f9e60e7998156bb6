/*
 * Builds numeric fields for panels and runs panel actions behind handlers that turn failures into
 * log entries.
 */
#include "tools/sketch/toolpanel.h"

#include <exception>
#include <string>

#include <Standard_Failure.hxx>

#include "services/logger.h"
#include "ui/calculatorspinbox.h"

ui::CalculatorDoubleSpinBox* decimalField(double minimum, double maximum)
{
    auto* box = new ui::CalculatorDoubleSpinBox();
    box->setRange(minimum, maximum);
    box->setDecimals(3);
    return box;
}

// Returns normally after a caught failure, so the caller gets no sign of it, and whatever the
// action changed before throwing stays changed.
void guardedSlot(const char* what, const std::function<void()>& action)
{
    try {
        action();
    } catch (const Standard_Failure& e) {
        vortak::core::Logger::instance().error(std::string(what) + " failed: " + e.GetMessageString());
    } catch (const std::exception& e) {
        vortak::core::Logger::instance().error(std::string(what) + " failed: " + e.what());
    }
}
