// Saving and opening a large project: one finely meshed solid of about 50 MB
// of BRep text and a contour operation with 500,000 moves.
#include "document/document.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <malloc.h>
#include <fstream>
#include <string>
#include <memory>

#include <BRep_Builder.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include "bench/support/processmemory.h"
#include "bench/support/qtbenchmarkmain.h"
#include "cam/model/chainoperations.h"
#include "document/brepdata.h"

namespace {

using bench::resetPeak;
using bench::statusMegabytes;

constexpr int kMoves = 500000;

// Memory the set-up freed is handed back first, so that the figure and the
// peak after it start from what is live.
double liveMegabytes()
{
    malloc_trim(0);
    return statusMegabytes("VmRSS:");
}

// A sphere whose face carries a dense triangulation (nodes with their
// surface parameters), so that its BRep text is about 50 MB. The mesh is laid
// on directly: meshing that finely would dominate the set-up.
TopoDS_Shape heavySolid()
{
    const double radius = 50.0;
    TopoDS_Shape sphere = BRepPrimAPI_MakeSphere(radius).Shape();
    const int nu = 700, nv = 600;
    Handle(Poly_Triangulation) mesh = new Poly_Triangulation(nu * nv, 2 * (nu - 1) * (nv - 1), Standard_True);
    for (int j = 0; j < nv; ++j) {
        const double v = -M_PI / 2 + M_PI * j / (nv - 1);
        for (int i = 0; i < nu; ++i) {
            const double u = 2 * M_PI * i / (nu - 1);
            const int n = j * nu + i + 1;
            mesh->SetNode(n, gp_Pnt(radius * std::cos(v) * std::cos(u), radius * std::cos(v) * std::sin(u),
                                    radius * std::sin(v)));
            mesh->SetUVNode(n, gp_Pnt2d(u, v));
        }
    }
    int t = 1;
    for (int j = 0; j + 1 < nv; ++j) {
        for (int i = 0; i + 1 < nu; ++i) {
            const int a = j * nu + i + 1, b = a + 1, c = a + nu, d = c + 1;
            mesh->SetTriangle(t++, Poly_Triangle(a, b, d));
            mesh->SetTriangle(t++, Poly_Triangle(a, d, c));
        }
    }
    for (TopExp_Explorer it(sphere, TopAbs_FACE); it.More(); it.Next())
        BRep_Builder().UpdateFace(TopoDS::Face(it.Current()), mesh);
    return sphere;
}

std::shared_ptr<cam::ContourOperation> longContour()
{
    auto op = std::make_shared<cam::ContourOperation>();
    op->toolpath.reserve(kMoves);
    for (int i = 0; i < kMoves; ++i) {
        cam::ToolpathMove m;
        const double a = i * 0.001;
        m.position = geom::Point(40.0 * std::cos(a), 40.0 * std::sin(a), -0.00001 * i);
        m.isArc = i % 10 == 0;
        m.center = m.isArc ? geom::Point(0.0, 0.0, m.position.z) : geom::Point(0.0, 0.0, 0.0);
        op->toolpath.push_back(m);
    }
    op->isDirty = false;
    return op;
}

struct Project {
    QTemporaryDir dir;
    QString path;
    double brepMegabytes = 0.0;

    Project()
    {
        path = dir.filePath(QStringLiteral("large.zorpa"));
        core::CadCamDocument doc;
        ImportedSolidBody body;
        body.shape = heavySolid();
        body.name = "Sphere";
        brepMegabytes = core::shapeToBrepText(body.shape).size() / 1e6;
        doc.setSolids({body});
        doc.setOperations({longContour()});
        doc.saveToFile(path);
    }
};

Project& project()
{
    static Project p;
    return p;
}

void BM_SaveProject(benchmark::State& state)
{
    core::CadCamDocument doc;
    if (!doc.loadFromFile(project().path)) {
        state.SkipWithError("the project did not load");
        return;
    }
    const QString out = project().dir.filePath(QStringLiteral("saved.zorpa"));
    const double before = liveMegabytes();
    resetPeak();
    for (auto _ : state) {
        if (!doc.saveToFile(out))
            state.SkipWithError("the project did not save");
    }
    state.counters["file_MB"] = QFileInfo(out).size() / 1e6;
    state.counters["brep_MB"] = project().brepMegabytes;
    state.counters["rss_before_MB"] = before;
    state.counters["peak_rss_MB"] = statusMegabytes("VmHWM:");
}

void BM_OpenProject(benchmark::State& state)
{
    std::size_t moves = 0;
    project();
    const double before = liveMegabytes();
    resetPeak();
    for (auto _ : state) {
        core::CadCamDocument doc;
        if (!doc.loadFromFile(project().path))
            state.SkipWithError("the project did not load");
        moves = doc.getOperations().empty() ? 0 : doc.getOperations().front()->toolpath.size();
    }
    state.counters["moves"] = static_cast<double>(moves);
    state.counters["rss_before_MB"] = before;
    state.counters["peak_rss_MB"] = statusMegabytes("VmHWM:");
}

} // namespace

// Open first: its peak is not inflated by an earlier save of the same size.
BENCHMARK(BM_OpenProject)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveProject)->Iterations(3)->Unit(benchmark::kMillisecond);

LUMORA_CORE_BENCHMARK_MAIN()
