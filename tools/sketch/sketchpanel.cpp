/*
 * Builds the small widgets that sketch tool panels share and wraps actions so that their
 * exceptions end in the log. The builders that connect signals take a context object, and Qt drops
 * the connection when that object is destroyed, so a callback cannot outlive its tool.
 */
#include "tools/sketch/sketchpanel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <exception>
#include <string>

#include <Standard_Failure.hxx>

#include "services/logger.h"
#include "ui/calculatorspinbox.h"

namespace sketchpanel {

void addRadioButtons(QWidget* owner, QBoxLayout* layout, const QStringList& labels, int checked, QObject* context,
                     const std::function<void(int)>& chosen, const QString& styleSheet)
{
    auto* group = new QButtonGroup(owner);
    for (int i = 0; i < labels.size(); ++i) {
        auto* button = new QRadioButton(labels[i]);
        if (!styleSheet.isEmpty())
            button->setStyleSheet(styleSheet);
        // Checked before the connection below is made, so the initial choice is not reported to
        // `chosen`.
        button->setChecked(i == checked);
        group->addButton(button, i);
        layout->addWidget(button);
    }
    QObject::connect(group, &QButtonGroup::idToggled, context, [chosen](int id, bool on) {
        // A change from button 0 to 2 toggles both; only the one switched on is passed on, as its
        // index in `labels`.
        if (on)
            chosen(id);
    });
}

QGroupBox* radioGroup(const QString& title, const QStringList& labels, int checked, QObject* context,
                      const std::function<void(int)>& chosen)
{
    auto* box = new QGroupBox(title);
    addRadioButtons(box, new QVBoxLayout(box), labels, checked, context, chosen);
    return box;
}

ui::CalculatorDoubleSpinBox* numberField(double minimum, double maximum)
{
    auto* field = new ui::CalculatorDoubleSpinBox();
    field->setRange(minimum, maximum);
    // Values are rounded to three decimals: 12.34567 reads back as 12.346.
    field->setDecimals(3);
    return field;
}

QHBoxLayout* withLock(QWidget* field, QCheckBox*& lock)
{
    // The box is returned through the reference. It dies with the panel, so a caller that keeps
    // the pointer must clear it then.
    lock = new QCheckBox(QCoreApplication::translate("sketchpanel", "Lock"));
    auto* row = new QHBoxLayout();
    row->addWidget(field);
    row->addWidget(lock);
    return row;
}

QPushButton* finishButton(const QString& toolTip, QObject* context, const std::function<void()>& finish)
{
    auto* button = new QPushButton(QStringLiteral("\u2714 ") + QCoreApplication::translate("sketchpanel", "Finish"));
    button->setObjectName(QStringLiteral("finishButton"));
    button->setToolTip(toolTip);
    QObject::connect(button, &QPushButton::clicked, context, finish);
    return button;
}

void guardedSlot(const char* what, const std::function<void()>& action)
{
    // Qt does not support exceptions leaving a slot, so modelling failures and standard exceptions
    // are logged here and the action is abandoned where it threw.
    try {
        action();
    } catch (const Standard_Failure& e) {
        vortak::core::Logger::instance().error(std::string(what) + " failed: " + e.GetMessageString());
    } catch (const std::exception& e) {
        vortak::core::Logger::instance().error(std::string(what) + " failed: " + e.what());
    }
}

} // namespace sketchpanel
