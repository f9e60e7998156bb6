// The solid tools' kernel work: buildFeature with all its checks for an
// extrusion and a revolution of a closed wavy outline of many lines, and
// the exact bounding box the bounding box tool takes of a filleted part.
#include "bench/support/filletedblock.h"
#include "geometry/solidbuilder.h"

#include <benchmark/benchmark.h>

#include <BRepBndLib.hxx>
#include <Bnd_Box.hxx>

#include <cmath>
#include <string>

namespace {

// A closed outline of `count` lines: a circle of radius 50 around (100, 0)
// with a radius wave of 2 mm, 20 waves round.
std::vector<geom::Entity> wavyOutline(int count)
{
    std::vector<geom::Point> points;
    for (int i = 0; i < count; ++i) {
        const double a = 2.0 * M_PI * i / count;
        const double r = 50.0 + 2.0 * std::sin(20.0 * a);
        points.emplace_back(100.0 + r * std::cos(a), r * std::sin(a), 0.0);
    }
    std::vector<geom::Entity> lines;
    for (int i = 0; i < count; ++i) {
        geom::Line line(points[i], points[(i + 1) % count]);
        line.plane = "Top";
        lines.push_back(line);
    }
    return lines;
}

void BM_BuildFeature(benchmark::State& state, int kind)
{
    geom::SolidFeature feature;
    feature.kind = kind;
    feature.profile = wavyOutline(static_cast<int>(state.range(0)));
    feature.distance = 10.0;
    feature.axis = geom::Line(geom::Point(0, 0, 0), geom::Point(0, 1, 0)); // beside the outline
    feature.angle = M_PI / 2.0;
    for (auto _ : state) {
        std::string error;
        const TopoDS_Shape shape = geom::SolidBuilder::buildFeature(feature, error);
        if (shape.IsNull())
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(shape);
    }
}

void BM_ExactBoxOfFilletedBlock(benchmark::State& state)
{
    const TopoDS_Shape part = bench::filletedBlock();
    for (auto _ : state) {
        Bnd_Box box;
        BRepBndLib::AddOptimal(part, box, Standard_False, Standard_False);
        benchmark::DoNotOptimize(box);
    }
}

} // namespace

BENCHMARK_CAPTURE(BM_BuildFeature, Extrude, 0)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_BuildFeature, Revolve, 1)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ExactBoxOfFilletedBlock)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
