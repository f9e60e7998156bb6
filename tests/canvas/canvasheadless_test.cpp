/*
 * Shows a canvas on Qt's offscreen platform, where no 3D view comes up, and checks that the calls
 * around the missing view stay silent: no prompt, no view signal and one log line. The log goes to
 * a temporary file, which is read back after the logger has let go of it.
 */
#include "canvas/canvaswidget.h"
#include "tools/sketch/sketchtools.h"
#include "ui/prompter.h"

#include "services/logger.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// Counts occurrences rather than lines, so two hits on one line give 2. A file that can't be
// opened gives 0.
int countLines(const QString& path, const QString& needle)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return QString::fromUtf8(file.readAll()).count(needle);
}

TEST(CanvasHeadless, ShowsWithoutAViewSilently)
{
    ASSERT_EQ(QGuiApplication::platformName(), "offscreen");
    registerSketchTools();
    QTemporaryDir dir;
    const QString log = dir.filePath("app.log");
    vortak::core::Logger::instance().setLogFile(log.toStdString());
    int boxes = 0;
    const auto previous = ui::Prompter::setHandler([&boxes](const ui::Prompter::Request&) {
        // The handler holds a reference to this local, so the previous one must be back before the
        // test ends.
        ++boxes;
        return ui::Prompter::Answer{};
    });

    CanvasWidget canvas;
    QSignalSpy views(&canvas, &CanvasWidget::viewChanged);
    canvas.setCameraView(1);
    canvas.resize(400, 300);
    canvas.show();
    // Showing again, also after a hide, gives the canvas several chances to repeat its message.
    canvas.show();
    QCoreApplication::processEvents();
    canvas.hide();
    canvas.show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    EXPECT_TRUE(canvas.getAISView().IsNull());
    EXPECT_TRUE(canvas.getAISContext().IsNull());
    canvas.setCameraView(1);
    canvas.zoomToFit();
    canvas.setShadingMode(0);
    canvas.updateAxesVisibility();
    EXPECT_EQ(views.count(), 0);
    EXPECT_EQ(boxes, 0);

    // Everything but the view works.
    canvas.getEntities().push_back(geom::Line(geom::Point(0, 0, 0), geom::Point(5, 0, 0)));
    canvas.triggerUpdate();
    EXPECT_EQ(canvas.getActiveToolType(), Tool_Select);

    ui::Prompter::setHandler(previous);
    // Switching files closes and so flushes this one.
    vortak::core::Logger::instance().setLogFile("");
    EXPECT_EQ(countLines(log, "[INFO] 3D view not created on the offscreen platform"), 1);
}

} // namespace
