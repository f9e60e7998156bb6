// The sketch tools on the pointer path: one canvas move with the text tool
// following the cursor (layout, conversion and preview refresh), creating
// that text in the main window over a large drawing, and one move of the
// spline tool with many fit points. Run under xvfb-run -a with
// QT_QPA_PLATFORM=xcb for the view; elsewhere a fixed projection stands in.
#include "app/mainwindow.h"
#include "bench/support/benchcanvas.h"
#include "canvas/canvaswidget.h"
#include "tools/sketch/sketchtools.h"
#include "tools/sketch/splinetool.h"
#include "tools/sketch/texttool.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMouseEvent>
#include <QUndoStack>

#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>

#include <cmath>
#include <memory>

namespace {

QString hundredCharacters()
{
    QString text;
    // The sentence has 55 characters, so two rounds give 110, which are cut to 100.
    while (text.size() < 100)
        text += QStringLiteral("THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789 ");
    return text.left(100);
}

std::vector<geom::Entity> drawing(int count)
{
    std::vector<geom::Entity> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        const double x = (i % 200) * 5.0;
        // The grid starts at y = 50; 20,000 lines fill 100 rows, the last at y = 545.
        const double y = (i / 200) * 5.0 + 50.0;
        list.push_back(geom::Line(geom::Point(x, y, 0), geom::Point(x + 4, y + 1, 0)));
    }
    return list;
}

void move(CanvasWidget* canvas, const QPointF& at)
{
    QMouseEvent event(QEvent::MouseMove, at, canvas->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // Sent rather than posted: the canvas has handled the event when this returns, so a timed call
    // covers the whole move.
    QCoreApplication::sendEvent(canvas, &event);
}

void press(CanvasWidget* canvas, const QPointF& at)
{
    // The move comes first so that a tool following the pointer is already at the point when the
    // button goes down. In the release event the button is named but no longer listed as held.
    move(canvas, at);
    QMouseEvent event(QEvent::MouseButtonPress, at, canvas->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &event);
    QMouseEvent release(QEvent::MouseButtonRelease, at, canvas->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &release);
}

// The text tool's panel set to the font (a stored font entry) and the text.
void prepareText(QWidget* panel, const QString& font)
{
    // The font combo is found by its data, not by its place: a combo without this entry returns -1
    // and is left alone. The text goes to the first QLineEdit found, which must therefore be the
    // text field.
    for (QComboBox* box : panel->findChildren<QComboBox*>()) {
        const int index = box->findData(font);
        if (index >= 0)
            box->setCurrentIndex(index);
    }
    panel->findChild<QLineEdit*>()->setText(hundredCharacters());
}

std::unique_ptr<CanvasWidget> benchCanvas()
{
    auto canvas = std::make_unique<CanvasWidget>();
    bench::showBenchCanvas(*canvas);
    canvas->setCameraView(0);
    return canvas;
}

void BM_TextToolMove(benchmark::State& state, const QString& font)
{
    std::unique_ptr<CanvasWidget> canvas = benchCanvas();
    canvas->setTool(Tool_Text);
    auto* tool = dynamic_cast<TextTool*>(canvas->getActiveTool());
    // Taken over by this case. Being declared after the canvas, the panel is destroyed before it.
    std::unique_ptr<QWidget> panel(tool->getPropertiesPanel());
    prepareText(panel.get(), font);
    int step = 0;
    for (auto _ : state)
        move(canvas.get(), QPointF(200 + (++step % 7), 300));
    // Read before the switch to the select tool, while the text tool is still the active one.
    state.counters["preview entities"] = static_cast<double>(tool->previewList().size());
    canvas->setTool(Tool_Select);
}

void BM_CreateTextInMainWindow(benchmark::State& state)
{
    MainWindow window;
    window.resize(1280, 900);
    window.show();
    CanvasWidget* canvas = window.canvas();
    QElapsedTimer timer;
    timer.start();
    // On xcb the view comes up while events are processed, so this waits for it for at most 5
    // seconds. On other platforms the loop is skipped and the case goes on without waiting.
    while (canvas->getAISView().IsNull() && QGuiApplication::platformName() == "xcb" && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    canvas->addModelEntities(drawing(20000));
    canvas->setCameraView(0);
    canvas->setTool(Tool_Text);
    QCoreApplication::processEvents();
    auto* tool = dynamic_cast<TextTool*>(canvas->getActiveTool());
    prepareText(tool->getPropertiesPanel(), QStringLiteral("cxf:Standard"));
    std::size_t created = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The click that positions the text is left out of the time; place() alone is measured.
        // The preview is counted before placing, while it still shows the text.
        press(canvas, QPointF(100, 600));
        created = tool->previewList().size();
        state.ResumeTiming();
        tool->place();
    }
    state.counters["text entities"] = static_cast<double>(created);
    // Read after the loop, so it includes the texts placed by the iterations.
    state.counters["drawing"] = static_cast<double>(canvas->getEntities().size());
    canvas->setTool(Tool_Select);
}

void BM_SplineMove200FitPoints(benchmark::State& state)
{
    std::unique_ptr<CanvasWidget> canvas = benchCanvas();
    canvas->setTool(Tool_Spline);
    auto* tool = dynamic_cast<SplineTool*>(canvas->getActiveTool());
    std::unique_ptr<QWidget> panel(tool->getPropertiesPanel());
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(), QPointF(), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // The fit points follow a sine wave 20 high from x = 0 to x = 398. They go straight to the
    // tool as model points, without the canvas's conversion from screen positions.
    for (int i = 0; i < 200; ++i)
        tool->mousePressEvent(geom::Point(i * 2.0, 20.0 * std::sin(i * 0.2), 0), &click);
    int step = 0;
    for (auto _ : state)
        move(canvas.get(), QPointF(900 + (++step % 7), 300));
    canvas->setTool(Tool_Select);
}

} // namespace

// The last argument is the entry prepareText looks up in the font combo's data, so it must match
// the stored form with its cxf: prefix.
BENCHMARK_CAPTURE(BM_TextToolMove, CxfStandard, QStringLiteral("cxf:Standard"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextToolMove, GothGRT, QStringLiteral("cxf:GothGRT"))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateTextInMainWindow)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SplineMove200FitPoints)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    // No canvas is made here, as the cases build their own; the tools must be registered before
    // those call setTool.
    registerSketchTools();
    benchmark::AddCustomContext("platform", QGuiApplication::platformName().toStdString());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
