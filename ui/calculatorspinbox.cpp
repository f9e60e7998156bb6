#include "ui/calculatorspinbox.h"

#include "ui/arithmeticinput.h"

#include <QCoreApplication>
#include <QStatusTipEvent>
#include <QToolTip>
#include <QVariant>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <utility>

namespace ui {

namespace {

constexpr double kWholeTolerance = 1e-9;

[[noreturn]] void refuse(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

const char* const kRevertNote = "calculatorRevertNote";

// The tool tip shown at the field goes with the click that moved the focus
// away, so the reason also stays in the field's own tool tip and, inside the
// main window, on its status bar.
void explainRevert(const QAbstractSpinBox* box, const QString& text)
{
    auto* field = const_cast<QAbstractSpinBox*>(box);
    QString tip = field->toolTip();
    const QString old = field->property(kRevertNote).toString();
    if (!old.isEmpty() && tip.endsWith(old))
        tip.chop(old.size());
    const QString note = QStringLiteral("\n\n") + text;
    field->setProperty(kRevertNote, note);
    field->setToolTip(tip + note);
    QStatusTipEvent status(text);
    QCoreApplication::sendEvent(field, &status);
    if (field->isVisible())
        QToolTip::showText(field->mapToGlobal(field->rect().bottomLeft()), text, field, QRect());
}

// A valid entry takes the last reason out of the tool tip again.
void forgetRevert(const QAbstractSpinBox* box)
{
    auto* field = const_cast<QAbstractSpinBox*>(box);
    const QString old = field->property(kRevertNote).toString();
    if (old.isEmpty())
        return;
    QString tip = field->toolTip();
    if (tip.endsWith(old))
        tip.chop(old.size());
    field->setToolTip(tip);
    field->setProperty(kRevertNote, QVariant());
}

// Leaving a field with text that does not evaluate puts the previous value
// back without asking fixup, so the reason is given here first.
class LeaveWatcher : public QObject {
public:
    using Reason = std::function<QString(const QString&)>;
    LeaveWatcher(QAbstractSpinBox* box, Reason reason) : QObject(box), box(box), reason(std::move(reason))
    {
        box->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A field being destroyed loses its focus after its spin box parts
        // are gone: the cast then fails and nothing is asked of it.
        if (event->type() == QEvent::FocusOut && watched == box && qobject_cast<QAbstractSpinBox*>(watched)) {
            QString text = box->text();
            int pos = 0;
            if (box->validate(text, pos) != QValidator::Acceptable) {
                const QString why = reason(text);
                if (!why.isEmpty())
                    explainRevert(box, why);
            } else {
                forgetRevert(box);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QAbstractSpinBox* box;
    Reason reason;
};

} // namespace

CalculatorSpinBox::CalculatorSpinBox(QWidget* parent)
    : QSpinBox(parent)
{
    setKeyboardTracking(false);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    setToolTip(tr("Calculator: +, -, *, / and parentheses. This field requires a whole-number "
                  "result."));
    new LeaveWatcher(this, [this](const QString& text) {
        try {
            result(text);
            return QString();
        } catch (const std::runtime_error& error) {
            return tr("%1 Previous value kept: %2.").arg(QString::fromStdString(error.what()), textFromValue(value()));
        }
    });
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
        forgetRevert(this);
    } catch (const std::runtime_error& error) {
        input = textFromValue(value());
        explainRevert(this, tr("%1 Previous value kept: %2.").arg(QString::fromStdString(error.what()), input));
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
    new LeaveWatcher(this, [this](const QString& text) {
        try {
            result(text);
            return QString();
        } catch (const std::runtime_error& error) {
            return tr("%1 Previous value kept: %2%3.")
                .arg(QString::fromStdString(error.what()), textFromValue(value()), suffix());
        }
    });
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
        forgetRevert(this);
    } catch (const std::runtime_error& error) {
        lastError = QString::fromStdString(error.what());
        input = textFromValue(value());
        explainRevert(this, tr("%1 Previous value kept: %2%3.").arg(lastError, input, suffix()));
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
