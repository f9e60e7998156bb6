// DXF import of a large drawing: 50,000 LINEs and 2,000 TEXTs on 20 layers.
// Times the commit from the review's OK to the end of the import, then one
// wheel step and one selection click on the committed drawing. Run under
// Xvfb with QT_QPA_PLATFORM=xcb for the view; elsewhere there is none.
#include "canvas/canvaswidget.h"
#include "bench/support/benchcanvas.h"
#include "bench/support/processmemory.h"

#include <benchmark/benchmark.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <chrono>

#include "document/levelsmanager.h"
#include "tools/sketch/sketchtools.h"

namespace {

// Handed to runCanvasBenchmarks in main. The benchmarks use it without a null check, so it must
// point at the canvas before the first of them runs.
CanvasWidget* gCanvas = nullptr;
QString gPath;

using Clock = std::chrono::steady_clock;
// Set by acceptReview just before it clicks OK and read by importOnce, so the work that importDxf
// does up to that click stays out of the measured time.
Clock::time_point gOk;

// One DXF group: the code on a line of its own, then the value on the next.
QByteArray pair(int code, const QByteArray& value)
{
    return QByteArray::number(code) + '\n' + value + '\n';
}

QByteArray largeDrawing()
{
    QByteArray out = pair(0, "SECTION") + pair(2, "HEADER") + pair(9, "$INSUNITS") + pair(70, "4")
                     + pair(0, "ENDSEC") + pair(0, "SECTION") + pair(2, "ENTITIES");
    for (int i = 0; i < 50000; ++i) {
        const double x = (i % 250) * 4.0;
        const double y = (i / 250) * 4.0;
        out += pair(0, "LINE") + pair(8, "Layer" + QByteArray::number(i % 20)) + pair(10, QByteArray::number(x))
               + pair(20, QByteArray::number(y)) + pair(30, "0") + pair(11, QByteArray::number(x + 3))
               + pair(21, QByteArray::number(y + 1)) + pair(31, "0");
    }
    for (int i = 0; i < 2000; ++i)
        out += pair(0, "TEXT") + pair(8, "Layer" + QByteArray::number(i % 20))
               + pair(10, QByteArray::number((i % 50) * 20.0)) + pair(20, QByteArray::number(-20.0 - (i / 50) * 5))
               + pair(30, "0") + pair(40, "2.5") + pair(1, "PART-" + QByteArray::number(i));
    return out + pair(0, "ENDSEC") + pair(0, "EOF");
}

// Answers the review in place of a user. The box is ticked first because click() does nothing on a
// disabled button. The click runs directly connected slots before it returns, so result() already
// holds their outcome. Both object names must match those in the dialog, since a failed findChild
// gives null.
int acceptReview(QDialog& dialog)
{
    dialog.findChild<QCheckBox*>("acceptLimitations")->setChecked(true);
    gOk = Clock::now();
    dialog.findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok)->click();
    return dialog.result();
}

// One import into an empty drawing, timed from OK to the end of the commit.
double importOnce()
{
    gCanvas->clearAll();
    // Events left over from clearing are handled here, so that they do not run inside the timed
    // part.
    QCoreApplication::processEvents();
    // A negative return marks failure; a real duration cannot be negative, because the clock is
    // steady.
    if (!gCanvas->importDxf(gPath))
        return -1.0;
    return std::chrono::duration<double>(Clock::now() - gOk).count();
}

void BM_ImportCommit(benchmark::State& state)
{
    bench::resetPeak();
    for (auto _ : state) {
        const double seconds = importOnce();
        if (seconds < 0) {
            state.SkipWithError("import failed");
            return;
        }
        // With UseManualTime this value is what gets reported, not the wall time of the loop,
        // which would include clearing the drawing and everything before OK.
        state.SetIterationTime(seconds);
    }
    state.counters["entities"] = static_cast<double>(gCanvas->getEntities().size());
    state.counters["peak_rss_mb"] = bench::statusMegabytes("VmHWM:");
}

void BM_WheelStep(benchmark::State& state)
{
    // Uses the drawing that the import benchmark left, and imports one only when a filter has kept
    // that benchmark from running.
    if (gCanvas->getEntities().empty())
        importOnce();
    const QPointF at(512, 384);
    int step = 0;
    for (auto _ : state) {
        // Alternates one notch forward and one back, 120 on odd steps and -120 on even ones, so
        // the view does not drift ever further in one direction over many iterations.
        const int delta = (++step % 2) ? 120 : -120;
        QWheelEvent wheel(at, gCanvas->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(gCanvas, &wheel);
    }
}

void BM_SelectionClick(benchmark::State& state)
{
    if (gCanvas->getEntities().empty())
        importOnce();
    // Cleared once, not per iteration, so each later click meets whatever selection the earlier
    // ones left.
    gCanvas->clearSelectedEntities();
    const QPointF at(512, 384);
    for (auto _ : state) {
        QMouseEvent press(QEvent::MouseButtonPress, at, gCanvas->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        // The buttons argument is the state after the event, hence NoButton here and LeftButton
        // for the press.
        QMouseEvent release(QEvent::MouseButtonRelease, at, gCanvas->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(gCanvas, &press);
        QCoreApplication::sendEvent(gCanvas, &release);
    }
    state.counters["selected"] = static_cast<double>(gCanvas->getSelectedEntities().size());
}

} // namespace

BENCHMARK(BM_ImportCommit)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_WheelStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectionClick)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QTemporaryDir folder;
    // The folder is deleted with its contents when main returns, so it has to outlive the whole
    // run.
    gPath = folder.filePath("large.dxf");
    return bench::runCanvasBenchmarks(argc, argv, gCanvas, {}, [] {
        registerSketchTools();
        QFile file(gPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(largeDrawing()) < 0)
            qFatal("cannot write the benchmark drawing");
        CanvasWidget::setDxfReviewRunner(acceptReview);
    });
}
