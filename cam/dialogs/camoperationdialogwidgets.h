#pragma once

// Widget factories shared by the operation dialog's page files.

#include <initializer_list>
#include <utility>

#include <QComboBox>
#include <QLabel>
#include <QString>
#include <QVariant>

#include "ui/calculatorspinbox.h"

namespace cam::dialogwidgets {

inline const char* const kTitleStyle = "font-size: 18px; font-weight: bold; margin-bottom: 8px;";

inline const char* const kPickStyle =
    "QPushButton { background-color: #1e293b; color: #38bdf8; border: 1px solid #0284c7; border-radius: 4px; "
    "padding: 4px 12px; font-weight: bold; }"
    "QPushButton:hover { background-color: #0284c7; color: white; }"
    "QPushButton:pressed { background-color: #0369a1; }";

// The style of the blue sub-headings inside a cut parameters form.
inline const char* const kSubHeadingStyle = "margin-top: 10px; color: #38bdf8;";

inline QLabel* titleLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QString::fromLatin1(kTitleStyle));
    return label;
}

inline ui::CalculatorDoubleSpinBox* doubleField(double minimum, double maximum, double step, const QString& suffix,
                                                QWidget* parent)
{
    auto* field = new ui::CalculatorDoubleSpinBox(parent);
    field->setDecimals(3);
    field->setKeyboardTracking(false);
    field->setRange(minimum, maximum);
    field->setSingleStep(step);
    field->setSuffix(suffix);
    return field;
}

inline ui::CalculatorSpinBox* integerField(int minimum, int maximum, QWidget* parent)
{
    auto* field = new ui::CalculatorSpinBox(parent);
    field->setKeyboardTracking(false);
    field->setRange(minimum, maximum);
    return field;
}

inline QComboBox* dataCombo(std::initializer_list<std::pair<const char*, QVariant>> items, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    for (const auto& [text, data] : items)
        combo->addItem(QString::fromUtf8(text), data);
    return combo;
}

// Selects the item carrying `value` only when one does; otherwise the
// current item stays, so Generate writes that item's value.
inline void selectDataWhenFound(QComboBox* combo, const QVariant& value)
{
    if (!combo)
        return;
    const int index = combo->findData(value);
    if (index >= 0)
        combo->setCurrentIndex(index);
}

} // namespace cam::dialogwidgets
