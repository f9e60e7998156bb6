/*
 * Floats the main window's manager dock, sends it a synthetic double click, once as a frame event
 * and once as a client-area event, and checks that either one puts it back in the left area.
 */
#include "app/customdockwidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include "app/mainwindow.h"

TEST(CustomDockWidget, AFloatingManagerDockDocksAgainOnADoubleClickOnItsFrameOrInside)
{
    for (QEvent::Type type : {QEvent::NonClientAreaMouseButtonDblClick, QEvent::MouseButtonDblClick}) {
        // A new window per event type, so the second pass starts from a dock that has not been
        // floated before.
        MainWindow window;
        auto* dock = dynamic_cast<CustomDockWidget*>(window.findChild<QDockWidget*>());
        ASSERT_NE(dock, nullptr);
        EXPECT_EQ(dock->windowTitle(), "Manager");
        window.show();
        dock->setFloating(true);
        ASSERT_TRUE(dock->isFloating());
        QMouseEvent click(type, QPointF(5, 5), dock->mapToGlobal(QPointF(5, 5)), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        EXPECT_TRUE(QApplication::sendEvent(dock, &click)) << type;
        EXPECT_FALSE(dock->isFloating()) << type;
        EXPECT_EQ(window.dockWidgetArea(dock), Qt::LeftDockWidgetArea) << type;
    }
}
