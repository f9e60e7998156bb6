#pragma once

// The canvas the canvas benchmarks draw into.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <memory>

#include "canvas/canvaswidget.h"
#include "canvas/viewprojection.h"

namespace bench {

// Shows the canvas at 1024 x 768 and waits for its 3D view on xcb; without
// one (offscreen) a fixed top projection stands in.
inline void showBenchCanvas(CanvasWidget& canvas)
{
    canvas.resize(1024, 768);
    canvas.show();
    QElapsedTimer timer;
    timer.start();
    while (canvas.getAISView().IsNull() && QGuiApplication::platformName() == "xcb" && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (canvas.getAISView().IsNull())
        canvas.setViewProjection(std::make_unique<FixedProjection>(1.0, 1024, 768));
}

} // namespace bench
