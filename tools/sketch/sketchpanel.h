#pragma once

#include <functional>

#include <QBoxLayout>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QString>
#include <QStringList>

namespace ui {
class CalculatorDoubleSpinBox;
}

// Building blocks of the drawing tools' panels, so that they all look and
// behave alike.
namespace sketchpanel {

// Radio buttons in one exclusive group owned by `owner`, added to `layout`,
// `checked` switched on; `chosen` gets the index of a button switched on.
void addRadioButtons(QWidget* owner, QBoxLayout* layout, const QStringList& labels, int checked, QObject* context,
                     const std::function<void(int)>& chosen, const QString& styleSheet = QString());
// A group of radio buttons, `checked` switched on; `chosen` gets the index
// of a button that is switched on.
QGroupBox* radioGroup(const QString& title, const QStringList& labels, int checked, QObject* context,
                      const std::function<void(int)>& chosen);
// A millimetre or degree field with three decimals.
ui::CalculatorDoubleSpinBox* numberField(double minimum, double maximum);
// The field and a new "Lock" check box beside it, for a form row.
QHBoxLayout* withLock(QWidget* field, QCheckBox*& lock);
// "✔ Finish" with its tool tip; `finish` runs when it is clicked.
QPushButton* finishButton(const QString& toolTip, QObject* context, const std::function<void()>& finish);
// Runs a panel action from the event loop: a kernel or library failure is
// logged and ends the action, never the program.
void guardedSlot(const char* what, const std::function<void()>& action);

} // namespace sketchpanel
