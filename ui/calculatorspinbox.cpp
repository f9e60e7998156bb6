#include "ui/calculatorspinbox.h"

#include "ui/arithmeticinput.h"

#include <QToolTip>

#include <cmath>
#include <stdexcept>

namespace ui {

namespace {

constexpr double kWholeTolerance = 1e-9;

[[noreturn]] void refuse(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

} // namespace

CalculatorSpinBox::CalculatorSpinBox(QWidget* parent)
    : QSpinBox(parent)
{
    setKeyboardTracking(false);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    setToolTip(tr("Calculator: +, -, *, / and parentheses. This field requires a whole-number "
                  "result."));
}

int CalculatorSpinBox::result(const QString& text) const
{
    const double value =
        ArithmeticInput::evaluate(arithmeticText(text, prefix(), suffix(), locale()));
    const double rounded = std::round(value);
    if (std::abs(value - rounded) > kWholeTolerance)
        refuse(tr("This field requires a whole number; fractional results are not rounded."));
    // Compared as doubles: the result may lie far beyond the int range.
    if (rounded < minimum() || rounded > maximum())
        refuse(tr("Result is outside the allowed range; it was not clamped."));
    return static_cast<int>(rounded);
}

QValidator::State CalculatorSpinBox::validate(QString& input, int& /*pos*/) const
{
    // Never Invalid, so any keystroke is allowed while a calculation is typed.
    try {
        result(input);
        return QValidator::Acceptable;
    } catch (const std::runtime_error&) {
        return QValidator::Intermediate;
    }
}

void CalculatorSpinBox::fixup(QString& input) const
{
    try {
        input = textFromValue(result(input));
    } catch (const std::runtime_error& error) {
        input = textFromValue(value());
        if (isVisible()) {
            QToolTip::showText(mapToGlobal(rect().bottomLeft()),
                               tr("%1 Previous value kept: %2.")
                                   .arg(QString::fromStdString(error.what()), input),
                               const_cast<CalculatorSpinBox*>(this), QRect());
        }
    }
}

int CalculatorSpinBox::valueFromText(const QString& text) const
{
    try {
        return result(text);
    } catch (const std::runtime_error&) {
        return value();
    }
}

CalculatorDoubleSpinBox::CalculatorDoubleSpinBox(QWidget* parent)
    : QDoubleSpinBox(parent)
{
    setDecimals(3);
    setKeyboardTracking(false);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    setToolTip(tr("Calculator: enter 45/2 or (40+5)/2, then Enter or Tab. The field's precision "
                  "and range apply."));
}

double CalculatorDoubleSpinBox::result(const QString& text) const
{
    const double value =
        ArithmeticInput::evaluate(arithmeticText(text, prefix(), suffix(), locale()));
    const double stored = inputToStored(value);
    if (!std::isfinite(stored) || stored < minimum() || stored > maximum())
        refuse(tr("Result is outside the allowed range; it was not clamped."));

    const double factor = std::pow(10.0, decimals());
    double rounded = value;
    if (std::isfinite(factor) && std::isfinite(value * factor))
        rounded = std::round(value * factor) / factor;
    const double storedRounded = inputToStored(rounded);
    if (!std::isfinite(storedRounded) || storedRounded < minimum() || storedRounded > maximum())
        refuse(tr("Rounded result is outside the allowed range."));
    return storedRounded;
}

QValidator::State CalculatorDoubleSpinBox::validate(QString& input, int& /*pos*/) const
{
    // Never Invalid, so any keystroke is allowed while a calculation is typed.
    try {
        result(input);
        return QValidator::Acceptable;
    } catch (const std::runtime_error&) {
        return QValidator::Intermediate;
    }
}

void CalculatorDoubleSpinBox::fixup(QString& input) const
{
    try {
        input = textFromValue(result(input));
        lastError.clear();
    } catch (const std::runtime_error& error) {
        lastError = QString::fromStdString(error.what());
        input = textFromValue(value());
        if (isVisible()) {
            QToolTip::showText(mapToGlobal(rect().bottomLeft()),
                               tr("%1 Previous value kept: %2%3.").arg(lastError, input, suffix()),
                               const_cast<CalculatorDoubleSpinBox*>(this), QRect());
        }
    }
}

double CalculatorDoubleSpinBox::inputToStored(double value) const
{
    return value;
}

double CalculatorDoubleSpinBox::valueFromText(const QString& text) const
{
    try {
        const double stored = result(text);
        lastError.clear();
        return stored;
    } catch (const std::runtime_error& error) {
        lastError = QString::fromStdString(error.what());
        return value();
    }
}

} // namespace ui
