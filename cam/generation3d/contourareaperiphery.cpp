// The follow-periphery builder: the shallow part of the region is found once
// from a triangulation of the selected faces, offset inwards ring by ring,
// and every ring is sampled with the ball, the rings side by side on the
// worker threads.
#include <algorithm>
#include <cmath>
#include <future>
#include <iterator>
#include <thread>

#include <BRepAdaptor_Surface.hxx>
#include <BRepLProp_SLProps.hxx>
#include <BRep_Tool.hxx>
#include <Poly_Triangulation.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include "cam/generation3d/contourareacontext.h"
#include "geometry/clipper.h"

namespace cam::contourarea {

namespace {

constexpr double kUnits = 1000000.0; // integer units per millimetre
constexpr double kPrecisionLimit = 100000000.0;
constexpr long kTriangleBudget = 200000;
constexpr int kRingBudget = 10000;
constexpr long kRingVertexBudget = 200000;
constexpr long kSampleBudget = 200000;
constexpr std::size_t kUnionTiles = 16;

// A ball centre over one triangulation node.
struct Vertex {
    gp_Pnt centre;
    double normalZ = 0.0;
};

// The part of a polygon whose normal Z lies on the kept side of a threshold
// (at or above it when keepAbove, at or below it otherwise).
std::vector<Vertex> clipBySlope(const std::vector<Vertex>& polygon, double threshold, bool keepAbove)
{
    const auto inside = [&](const Vertex& v) { return keepAbove ? v.normalZ >= threshold : v.normalZ <= threshold; };
    std::vector<Vertex> out;
    const std::size_t n = polygon.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Vertex& a = polygon[i];
        const Vertex& b = polygon[(i + 1) % n];
        if (inside(a))
            out.push_back(a);
        if (inside(a) != inside(b)) {
            const double f = (threshold - a.normalZ) / (b.normalZ - a.normalZ);
            Vertex cut;
            cut.centre = gp_Pnt(a.centre.X() + f * (b.centre.X() - a.centre.X()),
                                a.centre.Y() + f * (b.centre.Y() - a.centre.Y()),
                                a.centre.Z() + f * (b.centre.Z() - a.centre.Z()));
            cut.normalZ = threshold;
            out.push_back(cut);
        }
    }
    return out;
}

clip::IntPoint toUnits(double x, double y)
{
    require(std::abs(x) < kPrecisionLimit && std::abs(y) < kPrecisionLimit,
            "Surface coordinates exceed polygon precision limits.");
    return clip::IntPoint(std::llround(x * kUnits), std::llround(y * kUnits));
}

double totalArea(const clip::Paths& paths)
{
    double area = 0.0;
    for (const clip::Path& path : paths)
        area += clip::Clipper::Area(path);
    return area;
}

double regionDeflection(const Context& ctx)
{
    return std::max(0.0001, ctx.op.tolerance * 0.1);
}

// A mesh that would pass the triangle budget many times over is refused
// before it is made: it could take the memory the program lives in.
constexpr double kEstimateSlack = 8.0;

bool regionMeshFits(const Context& ctx)
{
    return ctx.regionMeshEstimate <= kEstimateSlack * double(kTriangleBudget);
}

// A mesh of a copy that shares the faces' geometry (the document's shapes
// keep the triangulation the display gave them), made while the generation
// was prepared when it was.
TopoDS_Shape meshedCopy(const Context& ctx)
{
    try {
        const TopoDS_Shape copy = ctx.regionMesh.valid()
                                      ? ctx.regionMesh.get()
                                      : ContactMesh::meshedCopy(ctx.machiningRegion, regionDeflection(ctx), 0.1);
        require(!copy.IsNull(), "Cannot tessellate the selected surface boundaries for Follow Periphery.");
        return copy;
    } catch (const Standard_Failure&) {
        throw std::runtime_error("Cannot tessellate the selected surface boundaries for Follow Periphery.");
    }
}

} // namespace

namespace {

// The shallow part of the region seen from above, as ball-centre outlines
// united with the non-zero rule (outers positive, holes negative).
clip::Paths shallowRegion(Context& ctx)
{
    require(regionMeshFits(ctx), "Follow Periphery projection exceeds the calculation budget.");
    const TopoDS_Shape copy = meshedCopy(ctx);
    clip::Paths kept;
    long triangles = 0;
    for (TopExp_Explorer it(copy, TopAbs_FACE); it.More(); it.Next()) {
        const TopoDS_Face face = TopoDS::Face(it.Current());
        TopLoc_Location location;
        const Handle(Poly_Triangulation) mesh = BRep_Tool::Triangulation(face, location);
        require(!mesh.IsNull() && mesh->HasUVNodes(), "Selected surface has no parameterised boundary triangulation.");
        triangles += mesh->NbTriangles();
        require(triangles <= kTriangleBudget, "Follow Periphery projection exceeds the calculation budget.");
        ctx.peripheryTriangles = triangles;

        // Every node once: its ball centre and the Z of its outward normal.
        const BRepAdaptor_Surface surface(face, Standard_False);
        const bool reversed = face.Orientation() == TopAbs_REVERSED;
        const gp_Trsf& place = location.Transformation();
        std::vector<Vertex> nodes(static_cast<std::size_t>(mesh->NbNodes()) + 1);
        for (int i = 1; i <= mesh->NbNodes(); ++i) {
            const gp_Pnt2d uv = mesh->UVNode(i);
            BRepLProp_SLProps props(surface, uv.X(), uv.Y(), 1, 1e-9);
            require(props.IsNormalDefined(), "Follow Periphery encountered an undefined surface normal.");
            gp_Dir normal = props.Normal();
            if (reversed)
                normal.Reverse();
            const gp_Pnt node = mesh->Node(i).Transformed(place);
            nodes[i].centre = node.Translated(gp_Vec(normal) * ctx.contactRadius);
            nodes[i].normalZ = normal.Z();
        }

        for (int t = 1; t <= mesh->NbTriangles(); ++t) {
            int a = 0, b = 0, c = 0;
            mesh->Triangle(t).Get(a, b, c);
            std::vector<Vertex> polygon{nodes[a], nodes[b], nodes[c]};
            polygon = clipBySlope(polygon, ctx.upperSlopeCos, true);
            polygon = clipBySlope(polygon, ctx.lowerSlopeCos, false);
            clip::Path path;
            for (const Vertex& v : polygon)
                path.push_back(toUnits(v.centre.X(), v.centre.Y()));
            const double area = clip::Clipper::Area(path);
            if (std::abs(area) < 1.0)
                continue;
            if (area < 0.0)
                std::reverse(path.begin(), path.end());
            kept.push_back(std::move(path));
        }
    }
    // United tile by tile of a fixed grid over the outlines' centres, on the
    // worker threads, then once more: a compact tile unites into a few
    // pieces, and the tiles never depend on the thread count. A set union,
    // so the order changes only where the outlines start.
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    std::vector<std::pair<double, double>> centres(kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        double x = 0.0, y = 0.0;
        for (const clip::IntPoint& p : kept[i]) {
            x += double(p.X);
            y += double(p.Y);
        }
        centres[i] = {x / double(kept[i].size()), y / double(kept[i].size())};
        x0 = std::min(x0, centres[i].first);
        y0 = std::min(y0, centres[i].second);
        x1 = std::max(x1, centres[i].first);
        y1 = std::max(y1, centres[i].second);
    }
    const auto tileOf = [&](std::size_t i) {
        const auto along = [](double value, double low, double high) {
            return high > low ? std::min<std::size_t>(kUnionTiles - 1, std::size_t((value - low) / (high - low) * kUnionTiles))
                              : std::size_t(0);
        };
        return along(centres[i].second, y0, y1) * kUnionTiles + along(centres[i].first, x0, x1);
    };
    std::vector<clip::Paths> parts(kUnionTiles * kUnionTiles);
    for (std::size_t i = 0; i < kept.size(); ++i)
        parts[tileOf(i)].push_back(std::move(kept[i]));
    ctx.runInBatches(
        parts.size(), [&](std::size_t i) { parts[i] = clip::Clipper::Union(parts[i]); }, [](std::size_t) {});
    clip::Paths united;
    for (clip::Paths& part : parts)
        united.insert(united.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
    clip::Paths region = clip::Clipper::Union(united);
    if (!ctx.boundaryPolygon.empty() && !region.empty()) {
        clip::Path boundary;
        for (const FramePoint& f : ctx.boundaryPolygon) {
            double x = 0.0, y = 0.0;
            ctx.fromFrame(f.u, f.v, x, y);
            boundary.push_back(toUnits(x, y));
        }
        region = clip::Clipper::Intersection(region, {boundary});
    }
    return region;
}

// Inward offsets of the one region, outermost first, until one is empty.
std::vector<clip::Paths> offsetRings(Context& ctx, const clip::Paths& region)
{
    std::vector<clip::Paths> rings;
    if (region.empty())
        return rings;
    // Every ring is its own offset of the region, so a run of them, one per
    // thread, is made side by side and then taken in order; the first empty
    // one ends the sequence, whatever was made after it. Rings past the
    // end cost the most (deep offsets of a fine outline), so no more are
    // made than a thread each, nor past the depth the region's box allows.
    double left = 1e300, right = -1e300, bottom = 1e300, top = -1e300;
    for (const clip::Path& path : region) {
        for (const clip::IntPoint& p : path) {
            left = std::min(left, double(p.X));
            right = std::max(right, double(p.X));
            bottom = std::min(bottom, double(p.Y));
            top = std::max(top, double(p.Y));
        }
    }
    const double half = 0.5 * std::min(right - left, top - bottom) / kUnits;
    const int deepest = static_cast<int>(std::min<double>(kRingBudget, std::floor(half / ctx.op.stepover) + 1.0));
    const int kRun = std::max(1, ctx.threads > 0 ? ctx.threads : static_cast<int>(std::thread::hardware_concurrency()));
    long vertices = 0;
    double previousArea = 0.0;
    for (int first = 0;; first += kRun) {
        std::vector<clip::Paths> made(static_cast<std::size_t>(kRun));
        ctx.runInBatches(
            static_cast<std::size_t>(kRun),
            [&](std::size_t i) {
                const int k = first + static_cast<int>(i);
                if (k >= kRingBudget || k > deepest)
                    return;
                clip::ClipperOffset offset(2.0, ctx.op.tolerance * 0.1 * kUnits);
                offset.AddPaths(region, clip::jtRound, clip::etClosedPolygon);
                offset.Execute(made[i], -(ctx.op.stepover * k + ctx.op.tolerance * 0.5) * kUnits);
            },
            [](std::size_t) {});
        for (int i = 0; i < kRun; ++i) {
            const int k = first + i;
            ctx.checkCancel();
            require(k < kRingBudget, "Follow Periphery offset count exceeds the calculation budget.");
            clip::Paths& ring = made[static_cast<std::size_t>(i)];
            if (ring.empty())
                return rings;
            const double area = std::abs(totalArea(ring));
            require(k == 0 || area < previousArea, "Follow Periphery offsets did not converge.");
            previousArea = area;
            for (const clip::Path& path : ring)
                vertices += static_cast<long>(path.size());
            require(vertices <= kRingVertexBudget, "Follow Periphery contour size exceeds the calculation budget.");
            rings.push_back(std::move(ring));
        }
    }
}

} // namespace

void startRegionMesh(Context& ctx)
{
    ctx.regionMesh = {};
    ctx.regionMeshEstimate = 0.0;
    if (!ctx.wantShallow || ctx.op.areaShallowPattern != 1)
        return;
    try {
        ctx.regionMeshEstimate = ContactMesh::estimateTriangles(ctx.machiningRegion, regionDeflection(ctx));
    } catch (const Standard_Failure&) {
        ctx.regionMeshEstimate = 0.0; // the builder's own meshing reports it
    }
    // After the steep passes the builder may never be asked for.
    if (!regionMeshFits(ctx) || (ctx.wantSteep && ctx.op.areaSteepFirst))
        return;
    const TopoDS_Shape region = ctx.machiningRegion;
    const double deflection = regionDeflection(ctx);
    ctx.regionMesh = std::async(std::launch::async, [region, deflection] {
                         return ContactMesh::meshedCopy(region, deflection, 0.1);
                     }).share();
}

void Context::buildPeripheryPasses()
{
    report(QStringLiteral("Building shallow periphery passes..."));
    currentSteep = false;
    std::vector<clip::Paths> rings = offsetRings(*this, shallowRegion(*this));
    peripheryRings = static_cast<long>(rings.size());
    if (!op.areaPeripheryInward)
        std::reverse(rings.begin(), rings.end());

    // Climb milling keeps the uncut material on the cutter's right. Cut from
    // the outside in, that material lies inwards, so outer outlines run
    // clockwise: against the offsetting's own orientation.
    const bool reverse = op.areaPeripheryInward == op.climbMilling;
    std::vector<clip::Path> paths;
    for (const clip::Paths& ring : rings) {
        for (clip::Path path : ring) {
            if (reverse)
                std::reverse(path.begin(), path.end());
            paths.push_back(std::move(path));
        }
    }
    // The sample budget over the paths in cutting order: only the paths
    // before the one that would pass it are sampled.
    std::size_t sampled = paths.size();
    bool overBudget = false;
    long samples = 0;
    for (std::size_t p = 0; p < paths.size() && !overBudget; ++p) {
        const clip::Path& path = paths[p];
        const std::size_t n = path.size();
        for (std::size_t i = 0; i < n; ++i) {
            const double x0 = path[i].X / kUnits, y0 = path[i].Y / kUnits;
            const double x1 = path[(i + 1) % n].X / kUnits, y1 = path[(i + 1) % n].Y / kUnits;
            const int steps = std::max(1, static_cast<int>(std::ceil(std::hypot(x1 - x0, y1 - y0) / sampleStep)));
            if (samples + steps + 1 > kSampleBudget) {
                sampled = p;
                overBudget = true;
                break;
            }
            samples += steps + 1;
        }
    }

    // Every path on its own, on the worker threads.
    std::vector<std::vector<PlannedStroke>> out(sampled);
    const auto sample = [&](std::size_t index) {
        const clip::Path& path = paths[index];
        std::vector<Point> run;
        const std::size_t n = path.size();
        for (std::size_t i = 0; i < n; ++i) {
            const double x0 = path[i].X / kUnits, y0 = path[i].Y / kUnits;
            const double x1 = path[(i + 1) % n].X / kUnits, y1 = path[(i + 1) % n].Y / kUnits;
            const int steps = std::max(1, static_cast<int>(std::ceil(std::hypot(x1 - x0, y1 - y0) / sampleStep)));
            for (int k = 0; k <= steps; ++k) {
                const double f = static_cast<double>(k) / steps;
                Point tip;
                if (!cachedDrop(x0 + f * (x1 - x0), y0 + f * (y1 - y0), tip, true)) {
                    flushStroke(run, out[index]);
                    continue;
                }
                if (!run.empty() && run.back().distanceTo3D(tip) <= 1e-9)
                    continue;
                addContact(tip, run, out[index]);
            }
        }
        flushStroke(run, out[index]);
    };
    runInBatches(sampled, sample, [&](std::size_t index) {
        for (PlannedStroke& stroke : out[index])
            strokes.push_back(std::move(stroke));
        out[index].clear();
    });
    peripherySamples = samples;
    require(!overBudget, "Follow Periphery sample count exceeds the calculation budget.");
}

} // namespace cam::contourarea
