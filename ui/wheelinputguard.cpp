/*
 * Intercepts wheel events as a filter on the application, so that scrolling over an input field
 * moves the page and leaves the field's value alone. For each wheel event eventFilter has
 * guardedField find the field concerned and enclosingPage find the scroll area around it, sends
 * that area's viewport a copy and consumes the original. Other events, and wheel turns over other
 * widgets, pass through.
 */
#include "ui/wheelinputguard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QPointingDevice>
#include <QScrollBar>
#include <QWheelEvent>

namespace ui {

namespace {

// The field a wheel event over receiver would change, or null. An open combo
// popup is reached through its combo box's children, and must keep scrolling.
QWidget* guardedField(QWidget* receiver)
{
    // Climbs from the receiver because the wheel may land on a child, such as the line edit inside
    // a spin box.
    for (QWidget* w = receiver; w != nullptr; w = w->parentWidget()) {
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            if (combo->view()->isVisible() && receiver != combo)
                return nullptr;
            return combo;
        }
        if (qobject_cast<QAbstractSpinBox*>(w) != nullptr)
            return w;
        // QScrollBar is itself a QAbstractSlider and has to be excluded, or scroll bars would stop
        // following the wheel.
        if (qobject_cast<QAbstractSlider*>(w) != nullptr && qobject_cast<QScrollBar*>(w) == nullptr)
            return w;
    }
    return nullptr;
}

QAbstractScrollArea* enclosingPage(QWidget* field)
{
    for (QWidget* w = field->parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w))
            return area;
    }
    return nullptr;
}

} // namespace

WheelInputGuard::WheelInputGuard(QObject* parent)
    : QObject(parent)
{
}

WheelInputGuard::~WheelInputGuard() = default;

bool WheelInputGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Wheel)
        return false;
    auto* receiver = qobject_cast<QWidget*>(watched);
    if (receiver == nullptr)
        return false;
    QWidget* field = guardedField(receiver);
    if (field == nullptr)
        return false;

    auto* wheel = static_cast<QWheelEvent*>(event);
    if (QAbstractScrollArea* page = enclosingPage(field)) {
        QWidget* viewport = page->viewport();
        const QPoint global = wheel->globalPosition().toPoint();
        QWheelEvent forwarded(QPointF(viewport->mapFromGlobal(global)), wheel->globalPosition(),
                              wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                              wheel->modifiers(), wheel->phase(), wheel->inverted(),
                              Qt::MouseEventNotSynthesized,
                              QPointingDevice::primaryPointingDevice());
        // The copy runs through this filter again. It passes when neither the viewport nor an
        // ancestor is a guarded field; otherwise it is forwarded to a page further out.
        QCoreApplication::sendEvent(viewport, &forwarded);
    }
    // Taken over even without a page: the wheel never changes a field.
    wheel->accept();
    return true;
}

void installWheelInputGuard(QApplication& app)
{
    app.installEventFilter(new WheelInputGuard(&app));
}

} // namespace ui
