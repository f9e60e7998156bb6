#pragma once

// The canvas the canvas benchmarks draw into.

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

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

// The main of a canvas benchmark: the application (offscreen unless a
// platform is named), `setUp` (tool registrations), the shown canvas with
// the drawing in a top view, then the benchmarks named on the command line;
// `canvas` names the canvas while they run.
inline int runCanvasBenchmarks(int argc, char** argv, CanvasWidget*& canvas, std::vector<geom::Entity> drawing,
                               const std::function<void()>& setUp = {})
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    if (setUp)
        setUp();
    CanvasWidget shown;
    canvas = &shown;
    showBenchCanvas(shown);
    shown.getEntities() = std::move(drawing);
    shown.triggerUpdate();
    shown.setCameraView(0);
    shown.triggerUpdate();
    benchmark::AddCustomContext("view", shown.getAISView().IsNull() ? "none (fixed projection)" : "OpenGL");

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    canvas = nullptr;
    return 0;
}

} // namespace bench
