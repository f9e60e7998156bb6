#include "app/customdockwidget.h"

#include <QEvent>

CustomDockWidget::CustomDockWidget(const QString& title, QWidget* parent) : QDockWidget(title, parent) {}

bool CustomDockWidget::event(QEvent* event)
{
    if (event->type() == QEvent::NonClientAreaMouseButtonDblClick && isFloating()) {
        setFloating(false);
        return true;
    }
    return QDockWidget::event(event);
}
