#pragma once

#include <QString>

class QWidget;

namespace ui {

// Modal prompt for one integer on a calculator field. Returns the entered
// value when accepted, else the initial value; ok, when given, tells which.
int getCalculatedInt(QWidget* parent, const QString& title, const QString& label, int value,
                     int minimum, int maximum, int step, bool* ok = nullptr);

} // namespace ui
