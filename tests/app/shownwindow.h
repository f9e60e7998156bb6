#pragma once

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "app/mainwindow.h"
#include "canvas/canvaswidget.h"

namespace apptest {

// Shows the window maximized on the xcb display and waits up to 5 s for
// its 3D view.
inline void showWithView(MainWindow& window)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    window.showMaximized();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QElapsedTimer clock;
    clock.start();
    while (window.canvas()->getAISView().IsNull() && clock.elapsed() < 5000)
        QTest::qWait(20);
    ASSERT_FALSE(window.canvas()->getAISView().IsNull()) << "no 3D view within 5 s";
}

} // namespace apptest
