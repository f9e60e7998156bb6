/*
 * Redocks a floating dock on a double-click and leaves other events to QDockWidget.
 */
#include "app/customdockwidget.h"

#include <QEvent>

CustomDockWidget::CustomDockWidget(const QString& title, QWidget* parent, Qt::WindowFlags flags)
    : QDockWidget(title, parent, flags)
{
}

CustomDockWidget::CustomDockWidget(QWidget* parent, Qt::WindowFlags flags) : QDockWidget(parent, flags) {}

bool CustomDockWidget::event(QEvent* event)
{
    const QEvent::Type type = event->type();
    // Double-clicks on a native frame arrive as the non-client type; docked ones fall through.
    if ((type == QEvent::NonClientAreaMouseButtonDblClick || type == QEvent::MouseButtonDblClick) && isFloating()) {
        setFloating(false);
        return true;
    }
    return QDockWidget::event(event);
}
