// The drawing output preview repaints the whole page on every mouse move of
// a drag: paintPage of a 20,000-item drawing into an A4 image 1100 pixels
// wide, as the preview paints it. The dialog collects the items once.
#include "exchange/drawingoutputdialog.h"
#include "bench/support/griddrawing.h"
#include "bench/support/qtbenchmarkmain.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>

#include <memory>

#include "canvas/canvaswidget.h"

namespace {

// The grid drawing with one entity in forty a dimension of its cell.
std::vector<geom::Entity> drawing()
{
    std::vector<geom::Entity> list = bench::gridDrawing(20000);
    for (std::size_t i = 39; i < list.size(); i += 40) {
        const double cx = (i % 200) * 5.0;
        const double cy = (i / 200) * 5.0;
        list[i] = geom::Dimension(geom::Horizontal, geom::Point(cx, cy, 0), geom::Point(cx + 4, cy, 0),
                                  geom::Point(cx + 2, cy + 1, 0), 4.0, "");
    }
    return list;
}

void BM_PaintPage(benchmark::State& state)
{
    CanvasWidget canvas;
    canvas.getEntities() = drawing();
    const DrawingOutputDialog dialog(&canvas);
    const QSizeF paper = dialog.paperSizeMm();
    QImage image(1100, qRound(1100 * paper.height() / paper.width()), QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&image);
        dialog.paintPage(painter, QRectF(QPointF(0, 0), QSizeF(image.size())));
    }
    state.counters["items"] = static_cast<double>(dialog.printItems().size());
}

} // namespace

BENCHMARK(BM_PaintPage)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    return bench::runWithApplication<QApplication>(argc, argv, true);
}
