// Painting every command icon once, as the ribbon and the menus do while the
// main window is built.
#include "app/toolicons.h"
#include "bench/support/qtbenchmarkmain.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStringList>

namespace {

// The machining keys, the drawing, editing and drafting keys with their
// aliases, and one unknown key.
const QStringList kKeys{
    "Stock Setup", "Rest Mill", "Z-Level", "Contour Area", "Flowcut", "Cavity Mill", "3D Roughing", "Flowline",
    "3D Flowline", "3D Surface Flowline", "Facing", "Contour", "Engraving", "Pocket", "Drill", "Taper Contour",
    "Thread", "Line", "Circle", "Rectangle", "Arc", "Polygon", "Point", "Spline", "Ellipse", "Bolt Circle",
    "Bounding Box", "Move", "Translate", "Rotate", "Trim", "Extend", "Offset", "Fillet", "Chamfer", "Scale",
    "Mirror", "Delete", "Undo", "Redo", "Close Arc", "Curve on Edge", "Smart Dimension", "Horizontal", "Vertical",
    "Circular", "Angular", "Parallel", "Settings", "Analyze 3D", "3D Surface Chamfer", "3D Chamfer", "3D Contour",
    "3D Face Chamfer", "Unknown"};

void BM_PaintEveryIconKey(benchmark::State& state)
{
    for (auto _ : state)
        for (const QString& key : kKeys) {
            QIcon icon = createIconForTool(key);
            benchmark::DoNotOptimize(icon);
        }
    state.counters["keys"] = kKeys.size();
}
BENCHMARK(BM_PaintEveryIconKey)->Unit(benchmark::kMicrosecond);

} // namespace

LUMORA_GUI_BENCHMARK_MAIN(QApplication)
