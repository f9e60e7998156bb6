#pragma once

// The main window's category ribbon as tests reach it: the "Categories" tab
// strip and the "Main Toolbar" buttons, found by their texts.

#include <QAction>
#include <QMainWindow>
#include <QPoint>
#include <QRect>
#include <QTabBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

namespace ribbon {

inline QToolBar* toolBar(QMainWindow& window, const QString& title)
{
    for (QToolBar* bar : window.findChildren<QToolBar*>())
        if (bar->windowTitle() == title)
            return bar;
    return nullptr;
}

inline QToolBar* buttons(QMainWindow& window)
{
    return toolBar(window, QStringLiteral("Main Toolbar"));
}

inline QTabBar* tabs(QMainWindow& window)
{
    QToolBar* bar = toolBar(window, QStringLiteral("Categories"));
    return bar ? bar->findChild<QTabBar*>() : nullptr;
}

inline int tabIndex(QMainWindow& window, const QString& category)
{
    QTabBar* bar = tabs(window);
    for (int i = 0; bar && i < bar->count(); ++i)
        if (bar->tabText(i) == category)
            return i;
    return -1;
}

// The visible button with that label as shown ("Point" is in Draw and in
// Drafting); a literal '&' stands doubled in the action text.
inline QAction* button(QMainWindow& window, const QString& label)
{
    QToolBar* bar = buttons(window);
    if (!bar)
        return nullptr;
    for (QAction* action : bar->actions())
        if (action->isVisible() && QString(action->text()).replace(QStringLiteral("&&"), QStringLiteral("&")) == label)
            return action;
    return nullptr;
}

// A real click on a category tab; the window must be on screen.
inline bool clickTab(QMainWindow& window, const QString& category)
{
    QTabBar* bar = tabs(window);
    const int index = tabIndex(window, category);
    if (index < 0)
        return false;
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
    // The tool bar lays the shown buttons out on a later turn.
    QTest::qWait(50);
    return bar->currentIndex() == index;
}

// A real click on a button of a category, after a click on its tab.
inline bool clickButton(QMainWindow& window, const QString& category, const QString& label)
{
    if (!clickTab(window, category))
        return false;
    QAction* action = button(window, label);
    QWidget* widget = action ? buttons(window)->widgetForAction(action) : nullptr;
    if (widget && !widget->isVisible()) {
        // Past the window's width the button sits behind the tool bar's
        // extension arrow, as it does for a user of a narrow screen: the
        // arrow, clicked where it is left on screen, opens the bar out.
        auto* more = buttons(window)->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
        if (!more || !more->isVisible())
            return false;
        const QRect shown = QRect(more->mapTo(&window, QPoint(0, 0)), more->size()).intersected(window.rect());
        const QPoint at = shown.isEmpty() ? more->rect().center() : more->mapFrom(&window, shown.center());
        QTest::mouseClick(more, Qt::LeftButton, Qt::NoModifier, at);
        // The bar opens out animated.
        if (QTest::qWaitFor([widget] { return widget->isVisible(); }, 2000))
            QTest::qWait(300);
    }
    if (!widget || !widget->isVisible())
        return false;
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
    return true;
}

// Where a button stands in window coordinates.
inline QRect buttonRect(QMainWindow& window, QAction* action)
{
    QWidget* widget = action ? buttons(window)->widgetForAction(action) : nullptr;
    if (!widget)
        return {};
    return QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size());
}

} // namespace ribbon
