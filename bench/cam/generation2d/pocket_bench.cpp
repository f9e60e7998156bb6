// Pocketing a 150 x 100 outline with rounded corners and four islands made
// of lines and arcs (about 2,600 wall vertices), 10 mm cutter, 10 levels, in
// each roughing style.
#include "cam/generation2d/pocketgenerator.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

// Builds closed outlines from line and arc elements and times the pocket generator on them, once
// for each style number from 0 to 3. The shape helpers return finished chains. The benchmark puts
// them into one operation, which the generator fills with a toolpath whose length is reported as a
// counter.
const geom::Point kUp(0, 0, 1);
const geom::Point kX(1, 0, 0);

geom::ChainElement line(double x0, double y0, double x1, double y1)
{
    return {geom::Line(geom::Point(x0, y0, 0), geom::Point(x1, y1, 0)), false};
}

geom::ChainElement arc(double cx, double cy, double r, double fromDeg, double toDeg)
{
    return {geom::Arc(geom::Point(cx, cy, 0), r, fromDeg * M_PI / 180.0, toDeg * M_PI / 180.0, true,
                      kUp, kX),
            false};
}

geom::GeometryChain roundedBox(double x0, double y0, double x1, double y1, double r)
{
    // Each element must start where the last one ended. For the 150 x 100 outline with r = 10 the
    // first line runs from (10, 0) to (140, 0), and the arc about (140, 10) starts at -90 degrees,
    // which is (140, 0) again.
    geom::GeometryChain c;
    c.elements = {line(x0 + r, y0, x1 - r, y0), arc(x1 - r, y0 + r, r, -90, 0),
                  line(x1, y0 + r, x1, y1 - r), arc(x1 - r, y1 - r, r, 0, 90),
                  line(x1 - r, y1, x0 + r, y1), arc(x0 + r, y1 - r, r, 90, 180),
                  line(x0, y1 - r, x0, y0 + r), arc(x0 + r, y0 + r, r, 180, 270)};
    c.isClosed = true;
    return c;
}

// A slot of half-length h along X (or along Y when upright) with round ends.
geom::GeometryChain stadium(double cx, double cy, double h, double r, bool upright)
{
    // h measures the straight part only, so the round ends add r on both sides: centre X 40, h 14
    // and r 7 span X 19 to 61.
    geom::GeometryChain c;
    if (upright)
        c.elements = {line(cx + r, cy - h, cx + r, cy + h), arc(cx, cy + h, r, 0, 180),
                      line(cx - r, cy + h, cx - r, cy - h), arc(cx, cy - h, r, 180, 360)};
    else
        c.elements = {line(cx - h, cy - r, cx + h, cy - r), arc(cx + h, cy, r, -90, 90),
                      line(cx + h, cy + r, cx - h, cy + r), arc(cx - h, cy, r, 90, 270)};
    c.isClosed = true;
    return c;
}

geom::GeometryChain disc(double cx, double cy, double r)
{
    geom::GeometryChain c;
    c.elements = {arc(cx, cy, r, 0, 180), arc(cx, cy, r, 180, 360)};
    c.isClosed = true;
    return c;
}

void BM_Pocket(benchmark::State& state)
{
    auto tool = std::make_shared<cam::EndMill>();
    tool->diameter = 10.0;
    auto op = std::make_shared<cam::PocketOperation>();
    op->chains = {roundedBox(0, 0, 150, 100, 10), stadium(40, 28, 14, 7, false),
                  stadium(110, 28, 14, 7, false), stadium(40, 72, 8, 7, true), disc(110, 72, 10)};
    op->style = static_cast<int>(state.range(0));
    op->topOfStock = 0.0;
    op->depth = -20.0;
    op->useDepthCuts = true;
    // 20 mm of depth at 2 mm a step gives the ten levels.
    op->maxRoughingStepDown = 2.0;
    for (auto _ : state) {
        cam::PocketGenerator::generate(op, tool);
        benchmark::DoNotOptimize(op->toolpath.data());
    }
    state.counters["moves"] = static_cast<double>(op->toolpath.size());
}

} // namespace

BENCHMARK(BM_Pocket)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
