/*
 * Gets one integer from the user through a modal dialog around a CalculatorSpinBox, unless a
 * prompt handler is installed, which then answers through Prompter before a widget is created.
 */
#include "ui/integerprompt.h"

#include "ui/calculatorspinbox.h"
#include "ui/prompter.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>

namespace ui {

int getCalculatedInt(QWidget* parent, const QString& title, const QString& label, int value,
                     int minimum, int maximum, int step, bool* ok)
{
    // An installed prompt handler answers this like every other input box.
    if (Prompter::hasHandler())
        return Prompter::getInt(parent, title, label, value, minimum, maximum, ok);

    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    auto* layout = new QFormLayout(&dialog);

    auto* box = new CalculatorSpinBox(&dialog);
    // The range must be set before the value: setValue clamps to the current range, and a new
    // QSpinBox spans 0 to 99, so a start value of 500 would turn into 99.
    box->setRange(minimum, maximum);
    box->setSingleStep(step);
    box->setValue(value);
    layout->addRow(label, box);

    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addRow(buttons);

    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (ok != nullptr)
        *ok = accepted;
    return accepted ? box->value() : value;
}

} // namespace ui
