// The text tool lays its text out again and converts it into entities on every
// mouse move; these runs time that for 100 characters in each kind of font,
// and the one-off parse of each CXF font on its first use.
#include <benchmark/benchmark.h>

#include <QFontDatabase>
#include <QGuiApplication>

#include <cstdlib>
#include <stdexcept>

#include "bench/support/qtbenchmarkmain.h"
#include "tools/sketch/lettering/cxffont.h"
#include "tools/sketch/lettering/textentities.h"
#include "tools/sketch/lettering/textlayout.h"

namespace {

// 100 characters of mixed case, digits and signs that every font here has.
QString mixedText()
{
    const QString text =
        QStringLiteral("Part-001 Rev.B 2024/12 Lot 7 +0.05 Serial 4711-X Fixture A/B 36.5 "
                       "Customer Order 88-15 Op 10 Milling");
    if (text.size() != 100)
        throw std::logic_error("the benchmark text must be 100 characters");
    return text;
}

void layoutAndConvert(benchmark::State& state, const lettering::Settings& s)
{
    std::size_t entities = 0;
    for (auto _ : state) {
        const lettering::Result r = lettering::generate(s);
        if (!r.error.isEmpty()) {
            state.SkipWithError(r.error.toStdString().c_str());
            return;
        }
        const std::vector<geom::Entity> e = lettering::toEntities(r.path);
        entities = e.size();
        benchmark::DoNotOptimize(e.data());
    }
    state.counters["entities"] = static_cast<double>(entities);
}

lettering::Settings settings()
{
    lettering::Settings s;
    s.text = mixedText();
    return s;
}

void BM_FirstCxfLoad(benchmark::State& state, const char* font)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(lettering::cxfGlyph(QString::fromLatin1(font), QChar('A')));
}

void BM_Layout_Classic(benchmark::State& state)
{
    layoutAndConvert(state, settings());
}

void BM_Layout_Rounded(benchmark::State& state)
{
    lettering::Settings s = settings();
    s.strokeStyle = lettering::StrokeStyle::Rounded;
    layoutAndConvert(state, s);
}

void BM_Layout_CxfStandard(benchmark::State& state)
{
    lettering::Settings s = settings();
    s.cxfFont = QStringLiteral("Standard");
    layoutAndConvert(state, s);
}

void BM_Layout_CxfGothGRT(benchmark::State& state)
{
    lettering::Settings s = settings();
    s.cxfFont = QStringLiteral("GothGRT");
    layoutAndConvert(state, s);
}

void BM_Layout_OutlineDejaVuSans(benchmark::State& state)
{
    lettering::Settings s = settings();
    s.singleLine = false;
    s.outlineFont = QFontDatabase::font(QStringLiteral("DejaVu Sans"), QStringLiteral("Book"), 12);
    layoutAndConvert(state, s);
}

} // namespace

// A font is parsed once per process, so its first load is one timed run; these
// come before the layouts, which would load the fonts otherwise.
BENCHMARK_CAPTURE(BM_FirstCxfLoad, Standard, "Standard")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstCxfLoad, RomanS, "RomanS")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstCxfLoad, RomanP, "RomanP")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstCxfLoad, ScriptS, "ScriptS")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstCxfLoad, CourierCad, "CourierCad")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstCxfLoad, Cursive, "Cursive")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstCxfLoad, GothGRT, "GothGRT")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layout_Classic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layout_Rounded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layout_CxfStandard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layout_CxfGothGRT)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layout_OutlineDejaVuSans)->Unit(benchmark::kMillisecond);

LUMORA_GUI_BENCHMARK_MAIN(QGuiApplication)
