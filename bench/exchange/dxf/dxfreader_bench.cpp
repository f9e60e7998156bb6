// Reading DXF files built in memory: a 50 MB drawing of 100,000 entities as
// full DXF writers emit it, and two worst shapes at the 64 MiB limit. The
// peak resident set is measured from once the input exists, so it counts.
#include "bench/support/processmemory.h"
#include "exchange/dxf/drawingexchange.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

#include <cmath>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

using bench::resetPeak;
using bench::statusMegabytes;

// 64 * 1024 * 1024. The two worst-case inputs must come out at exactly this size, and their
// benchmarks check it.
constexpr qsizetype kLimit = 67108864;

// Appends DXF groups to one growing buffer. Integer-valued groups such as 70 and 90 are passed as
// text, because a bare number would pick the double overload and be written with decimals.
class Writer {
public:
    QByteArray bytes;

    void pair(int code, const QByteArray& value)
    {
        bytes += QByteArray::number(code);
        bytes += '\n';
        bytes += value;
        bytes += '\n';
    }
    // Sixteen fixed decimals make the coordinates long: even 0.0 takes 18 characters.
    void pair(int code, double v) { pair(code, QByteArray::number(v, 'f', 16)); }

    // Writes the groups that the entities share; the caller adds the geometry straight after. The
    // handle is written in upper-case hexadecimal, so 256 becomes "100".
    void entityHead(const char* type, int handle, const char* subclass, int layer)
    {
        pair(0, type);
        pair(5, QByteArray::number(handle, 16).toUpper());
        pair(330, "1F");
        pair(100, "AcDbEntity");
        pair(8, "LAYER_" + QByteArray::number(layer));
        pair(100, subclass);
    }
    void line(int h, int layer, double x, double y)
    {
        entityHead("LINE", h, "AcDbLine", layer);
        pair(10, x);
        pair(20, y);
        pair(30, 0.0);
        pair(11, x + 12.3456789012345);
        pair(21, y + 7.6543210987654);
        pair(31, 0.0);
    }
    void arc(int h, int layer, double x, double y)
    {
        entityHead("ARC", h, "AcDbCircle", layer);
        pair(10, x);
        pair(20, y);
        pair(30, 0.0);
        pair(40, 3.1415926535897931);
        // A second subclass marker separates the circle's centre and radius from the arc's start
        // and end angles, which are in degrees.
        pair(100, "AcDbArc");
        pair(50, 12.3456789012345);
        pair(51, 256.7890123456789);
    }
    // Eight vertices, 45 degrees apart on a circle of radius 10 about (x, y), closed by flag 1 in
    // group 70. The count in group 90 must match the loop.
    void polyline(int h, int layer, double x, double y)
    {
        entityHead("LWPOLYLINE", h, "AcDbPolyline", layer);
        pair(90, "8");
        pair(70, "1");
        pair(43, 0.0);
        for (int v = 0; v < 8; ++v) {
            const double a = v * 0.785398163397448;
            pair(10, x + 10.0 * std::cos(a));
            pair(20, y + 10.0 * std::sin(a));
            // A bulge is the tangent of a quarter of the arc's angle: tan(45 / 4 degrees) is about
            // 0.19891, so segments leaving odd vertices follow the circle. The others have no
            // bulge and are straight.
            if (v % 2 == 1)
                pair(42, 0.1989123673796580);
        }
    }
};

// 50 MB: header, a BLOCKS section the reader passes over, and 40,000 lines,
// 20,000 arcs and 5,000 closed 8-vertex polylines (100,000 entities).
QByteArray drawing()
{
    // The section holds 65,000 records. The figure of 100,000 is reached by counting each polyline
    // as its 8 segments: 40,000 + 20,000 + 5,000 * 8.
    Writer w;
    w.pair(0, "SECTION");
    w.pair(2, "HEADER");
    w.pair(9, "$ACADVER");
    w.pair(1, "AC1015");
    w.pair(9, "$INSUNITS");
    w.pair(70, "4");
    w.pair(0, "ENDSEC");

    // Built first because its size decides how much BLOCKS filler is needed.
    QByteArray entities;
    {
        Writer e;
        int h = 0x100;
        for (int i = 0; i < 40000; ++i)
            e.line(h++, i % 20, i * 0.0123456789, i * 0.0234567891);
        for (int i = 0; i < 20000; ++i)
            e.arc(h++, i % 20, i * 0.0345678912, -i * 0.0123456789);
        for (int i = 0; i < 5000; ++i)
            e.polyline(h++, i % 20, i * 1.234567891, i * 0.456789123);
        entities = e.bytes;
    }

    w.pair(0, "SECTION");
    w.pair(2, "BLOCKS");
    int block = 0;
    // The 64 bytes leave room for the 45 bytes of section ends and headers written after the loop.
    // The loop tests the size before adding a block, so the total can pass 50,000,000 by less than
    // one block.
    const qsizetype target = 50000000 - entities.size() - 64;
    while (w.bytes.size() < target) {
        w.pair(0, "BLOCK");
        w.pair(2, "B" + QByteArray::number(block));
        w.pair(10, 0.0);
        w.pair(20, 0.0);
        // Ten handles are set aside per block and three used. The start lies far above the last
        // entity handle, 0x100 + 64,999, so the two ranges do not meet.
        int h = 0x100000 + block * 10;
        w.line(h++, block % 20, 1.0, 2.0);
        w.arc(h++, block % 20, 3.0, 4.0);
        w.polyline(h++, block % 20, 5.0, 6.0);
        w.pair(0, "ENDBLK");
        ++block;
    }
    w.pair(0, "ENDSEC");
    w.pair(0, "SECTION");
    w.pair(2, "ENTITIES");
    w.bytes += entities;
    w.pair(0, "ENDSEC");
    w.pair(0, "EOF");
    return w.bytes;
}

// 64 MiB of two-byte lines: "0" / "X" records, none of them supported.
QByteArray twoByteLines()
{
    const QByteArray head = "0\nSECTION\n2\nENTITIES\n";
    const QByteArray tail = "0\nENDSEC\n0\nEOF\n";
    QByteArray out;
    out.reserve(kLimit);
    out += head;
    // Head and tail take 21 + 15 = 36 bytes, a multiple of the 4-byte record, so 16,777,207
    // records fill the limit exactly. Changing either text by a byte would leave a gap and fail
    // the size check.
    while (out.size() + 4 + tail.size() <= kLimit)
        out += "0\nX\n";
    out += tail;
    return out;
}

// 64 MiB holding one polyline of about 6.7 million vertices between two
// points, with its true vertex count.
QByteArray hugePolyline()
{
    const QByteArray vertexPair = "10\n0\n20\n0\n10\n1\n20\n0\n";
    const QByteArray tail = "0\nENDSEC\n0\nEOF\n";
    const QByteArray start = "0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n";
    // 12 and 10 are allowances, not exact lengths; the padding takes up what is left over. Here
    // fixed is 71, giving 3,355,439 pairs of 20 bytes and a vertex count of 6,710,878.
    const qsizetype fixed = start.size() + tail.size() + 12 + 10; // 90 pair, 999 pair
    const qsizetype pairsOfVertices = (kLimit - fixed) / vertexPair.size();
    const QByteArray count = QByteArray::number(2 * pairsOfVertices);
    QByteArray out;
    out.reserve(kLimit);
    out += start;
    out += "90\n" + count + "\n";
    for (qsizetype i = 0; i < pairsOfVertices; ++i)
        out += vertexPair;
    // A comment pads to the exact size.
    const qsizetype pad = kLimit - out.size() - tail.size() - 5;
    out += "999\n" + QByteArray(pad, 'p') + "\n";
    out += tail;
    return out;
}

// A rejected input is a result too: the exception's text becomes the label and the entity count
// stays 0. Only std::runtime_error is caught. Freeing the import at the end of each pass is part
// of the time.
void runReader(benchmark::State& state, const QByteArray& input)
{
    std::string outcome;
    std::size_t entities = 0;
    // The caller already holds the input, so this figure includes it.
    const double before = statusMegabytes("VmRSS:");
    resetPeak();
    for (auto _ : state) {
        try {
            const geom::DxfImport d = geom::readDxf(input);
            entities = d.entities.size();
            outcome = "read";
        } catch (const std::runtime_error& e) {
            outcome = e.what();
        }
    }
    state.counters["input_MB"] = input.size() / 1e6;
    state.counters["entities"] = static_cast<double>(entities);
    state.counters["rss_before_MB"] = before;
    state.counters["peak_rss_MB"] = statusMegabytes("VmHWM:");
    state.SetLabel(outcome);
}

void BM_Read50MB(benchmark::State& state)
{
    const QByteArray input = drawing();
    runReader(state, input);
}

void BM_ReadTwoByteLines64MiB(benchmark::State& state)
{
    const QByteArray input = twoByteLines();
    // After SkipWithError the loop in runReader makes no passes, so a wrongly sized input is never
    // timed.
    if (input.size() != kLimit)
        state.SkipWithError("input is not 64 MiB");
    runReader(state, input);
}

void BM_ReadHugePolyline64MiB(benchmark::State& state)
{
    const QByteArray input = hugePolyline();
    if (input.size() != kLimit)
        state.SkipWithError("input is not 64 MiB");
    runReader(state, input);
}

void BM_ScaleImport100k(benchmark::State& state)
{
    // Read once outside the loop, so only the scaling and the release of its result are timed.
    // Nothing here catches an exception, so the reader must accept this drawing.
    const geom::DxfImport d = geom::readDxf(drawing());
    std::size_t n = 0;
    for (auto _ : state)
        n = geom::scaledImport(d, 25.4).size();
    state.counters["entities"] = static_cast<double>(n);
}

} // namespace

// The small case first: its peak is not inflated by the larger inputs.
BENCHMARK(BM_Read50MB)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTwoByteLines64MiB)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadHugePolyline64MiB)->Iterations(2)->Unit(benchmark::kMillisecond);
// Reports no memory figures, so running after the large inputs does not distort it.
BENCHMARK(BM_ScaleImport100k)->Iterations(5)->Unit(benchmark::kMillisecond);

// This main creates no Qt application object, so code measured here must not depend on one.
BENCHMARK_MAIN();
