// The main window on a real display, with the 3D view created.
#include "app/mainwindow.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>

#include <cstdio>

#include "canvas/canvaswidget.h"
#include "tools/sketch/sketchtools.h"
#include "ui/prompter.h"

TEST(MainWindowOnScreen, FreshShownWindowClosesWithoutAQuestion)
{
    registerSketchTools();
    QElapsedTimer clock;
    clock.start();
    MainWindow window;
    std::printf("main window built in %lld ms\n", static_cast<long long>(clock.elapsed()));
    window.showMaximized();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(500);
    EXPECT_FALSE(window.isProjectModified()) << window.windowTitle().toStdString();
    int prompts = 0;
    ui::Prompter::Handler previous = ui::Prompter::setHandler([&](const ui::Prompter::Request&) {
        ++prompts;
        return ui::Prompter::Answer{QMessageBox::Cancel, {}, false};
    });
    EXPECT_TRUE(window.close());
    ui::Prompter::setHandler(previous);
    EXPECT_EQ(prompts, 0);
}
