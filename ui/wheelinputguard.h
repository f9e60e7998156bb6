#pragma once

#include <QObject>

class QApplication;
class QEvent;

namespace ui {

// Application-wide filter that keeps the mouse wheel from changing combo
// boxes, spin boxes and sliders: the wheel scrolls the page they sit on
// instead, or does nothing outside a scrolling page.
class WheelInputGuard : public QObject {
    Q_OBJECT

public:
    explicit WheelInputGuard(QObject* parent);
    ~WheelInputGuard() override;

    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Installs one guard on the application, which owns it.
void installWheelInputGuard(QApplication& app);

} // namespace ui
