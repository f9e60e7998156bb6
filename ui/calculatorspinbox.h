#pragma once

#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QString>

namespace ui {

// Integer field that takes a calculation. Fractional or out-of-range results
// are refused rather than rounded or clamped: the previous value stays and a
// tooltip at the field says why.
class CalculatorSpinBox : public QSpinBox {
    Q_OBJECT

public:
    explicit CalculatorSpinBox(QWidget* parent = nullptr);

    // The accepted value of a field text; throws std::runtime_error otherwise.
    int result(const QString& text) const;

    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

protected:
    int valueFromText(const QString& text) const override;
};

// Floating-point field that takes a calculation. Results outside the range,
// before or after rounding to the field's decimals, are refused.
class CalculatorDoubleSpinBox : public QDoubleSpinBox {
    Q_OBJECT

public:
    explicit CalculatorDoubleSpinBox(QWidget* parent = nullptr);

    // The accepted, stored value of a field text; throws std::runtime_error
    // otherwise.
    double result(const QString& text) const;

    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

    // Maps the typed number to the stored value; the range applies to the
    // mapped value. Fields that show values in another reference override it
    // together with textFromValue.
    virtual double inputToStored(double value) const;

protected:
    double valueFromText(const QString& text) const override;

    // Message of the most recent refused input, until the next accepted one.
    mutable QString lastError;
};

} // namespace ui
