/*
 * Cuts a solid with horizontal planes and returns the outlines as integer paths. The constructor
 * meshes a copy of the shape once, merges nodes that faces share and sorts the triangles into
 * height bands; at() then joins the triangle crossings of one band into loops. A rough probe mesh
 * comes first to estimate the size of the fine one. Where the mesh is absent or does not close at
 * a height, at() falls back to section() on the original shape, so an empty triangle list is a
 * valid state.
 */
#include "simulation/shapeslicer.h"

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <IMeshTools_Parameters.hxx>
#include <Message_ProgressIndicator.hxx>
#include <Message_ProgressScope.hxx>
#include <Poly_Triangulation.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "simulation/contourstockengine.h"

namespace cam {

namespace {

constexpr double kScale = 1000000.0;
// Mesh nodes of neighbouring faces on a shared edge are one node.
constexpr double kNodeGrid = 1e7;
constexpr double kBandHeight = 0.25;
// The kernel section drops loops under 0.1 mm² too.
constexpr double kMinLoopArea = 1.0e11;
// Angular deflection of the mesh: the linear one decides.
constexpr double kAngularDeflection = 0.5;
// The mesh that estimates the fine one's triangles: this many times its
// deflection, or this part of the body's diagonal when that is coarser.
constexpr double kProbeCoarsening = 16.0;
constexpr double kProbeSizeFraction = 1e-4;
// How far a large body's deflection may rise before the kernel sections it.
constexpr double kMaxDeflectionRise = 2.0;

struct GridKey {
    long long x, y, z;
    bool operator==(const GridKey& o) const { return x == o.x && y == o.y && z == o.z; }
};

struct GridKeyHash {
    std::size_t operator()(const GridKey& k) const
    {
        std::uint64_t h = std::uint64_t(k.x) * 0x9E3779B97F4A7C15ull;
        h ^= std::uint64_t(k.y) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
        h ^= std::uint64_t(k.z) + 0x94D049BB133111EBull + (h << 6) + (h >> 2);
        return std::size_t(h);
    }
};

// The same key for both directions, since two triangles can name their shared edge in opposite
// order: (7, 3) and (3, 7) both give 3 in the high half and 7 in the low one.
std::uint64_t edgeKey(int a, int b)
{
    if (a > b)
        std::swap(a, b);
    return (std::uint64_t(std::uint32_t(a)) << 32) | std::uint32_t(b);
}

double segmentDistance(const clip::IntPoint& p, const clip::IntPoint& a, const clip::IntPoint& b)
{
    const double dx = double(b.X - a.X);
    const double dy = double(b.Y - a.Y);
    const double len2 = dx * dx + dy * dy;
    // A zero-length segment uses t = 0 and so gives the distance to a; clamping t measures to the
    // nearer end for points beyond the segment.
    double t = len2 > 0.0 ? ((p.X - a.X) * dx + (p.Y - a.Y) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.X - (a.X + t * dx), p.Y - (a.Y + t * dy));
}

// Douglas-Peucker on a closed loop: the first point and the one farthest
// from it split it into two open runs.
clip::Path thinned(const clip::Path& loop, double tolerance)
{
    const std::size_t n = loop.size();
    if (n < 4)
        return loop;
    std::size_t far = 0;
    double farDist = -1.0;
    for (std::size_t i = 1; i < n; ++i) {
        const double d = std::hypot(double(loop[i].X - loop[0].X), double(loop[i].Y - loop[0].Y));
        if (d > farDist) {
            farDist = d;
            far = i;
        }
    }
    std::vector<char> keep(n, 0);
    keep[0] = keep[far] = 1;
    // The index n stands for loop[0] again, which last % n resolves, so the second run closes the
    // loop.
    std::vector<std::pair<std::size_t, std::size_t>> runs{{0, far}, {far, n}};
    while (!runs.empty()) {
        const auto [first, last] = runs.back();
        runs.pop_back();
        const clip::IntPoint& a = loop[first];
        const clip::IntPoint& b = loop[last % n];
        double worst = -1.0;
        std::size_t at = first;
        for (std::size_t i = first + 1; i < last; ++i) {
            const double d = segmentDistance(loop[i], a, b);
            if (d > worst) {
                worst = d;
                at = i;
            }
        }
        // A run without inner points keeps worst = -1 and ends here. Otherwise the farthest point
        // stays and splits the run; with tolerance 0 only points exactly on the line go.
        if (worst > tolerance) {
            keep[at] = 1;
            runs.emplace_back(first, at);
            runs.emplace_back(at, last);
        }
    }
    clip::Path out;
    for (std::size_t i = 0; i < n; ++i) {
        if (keep[i])
            out.push_back(loop[i]);
    }
    return out;
}

std::size_t triangleCountOf(const TopoDS_Shape& shape)
{
    std::size_t count = 0;
    for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next()) {
        TopLoc_Location location;
        const Handle(Poly_Triangulation) tri = BRep_Tool::Triangulation(TopoDS::Face(ex.Current()), location);
        if (!tri.IsNull())
            count += std::size_t(tri->NbTriangles());
    }
    return count;
}

// The mesher asks it between faces whether to go on.
class MeshBreak : public Message_ProgressIndicator {
public:
    explicit MeshBreak(const std::function<bool()>& keepGoing) : keepGoing(keepGoing) {}
    // Remembers the stop, so keepGoing is not asked again after it once said no. An empty function
    // never stops the meshing.
    Standard_Boolean UserBreak() override
    {
        if (!stopped && keepGoing && !keepGoing())
            stopped = true;
        return stopped;
    }
    bool stopped = false;

protected:
    void Show(const Message_ProgressScope&, const Standard_Boolean) override {}

private:
    const std::function<bool()>& keepGoing;
};

// The caller's shape keeps its own (display) triangulation. Null when the
// meshing was stopped.
TopoDS_Shape meshedCopy(const TopoDS_Shape& shape, double deflection, const std::function<bool()>& keepGoing)
{
    // Geometry is copied, an existing triangulation is not, so the mesher starts fresh and writes
    // only to the copy.
    TopoDS_Shape copy = BRepBuilderAPI_Copy(shape, Standard_True, Standard_False).Shape();
    IMeshTools_Parameters parameters;
    parameters.Deflection = deflection;
    parameters.Angle = kAngularDeflection;
    parameters.Relative = Standard_False;
    parameters.InParallel = Standard_False;
    const Handle(MeshBreak) progress = new MeshBreak(keepGoing);
    BRepMesh_IncrementalMesh mesh(copy, parameters, progress->Start());
    // Asks once more, so a stop that arrives after the last face still discards the mesh.
    return progress->UserBreak() ? TopoDS_Shape() : copy;
}

} // namespace

// Leaves triangles empty whenever the mesh is not usable, and at() then sections the shape itself.
// The stopped flag tells a broken-off run apart from the other cases.
ShapeSlicer::ShapeSlicer(const TopoDS_Shape& source, double meshDeflection, std::size_t triangleBudget,
                         const std::function<bool()>& keepGoing)
    : shape(source), deflection(meshDeflection), usedDeflection(meshDeflection), thinning(meshDeflection)
{
    if (shape.IsNull())
        return;
    try {
        if (TopExp_Explorer(shape, TopAbs_FACE).More() == Standard_False) {
            emptyShape = true;
            return;
        }
        // A face's triangles grow at most as fast as the deflection shrinks,
        // so a mesh some sixteen times coarser (and never finer than the
        // body's size allows cheaply) bounds the count of the fine one.
        Bnd_Box box;
        BRepBndLib::Add(shape, box);
        const double size = box.IsVoid() ? 0.0 : std::sqrt(box.SquareExtent());
        // With a deflection of 0.001 and a diagonal of 200 the probe is max(0.016, 0.02) = 0.02.
        const double probe = std::max(kProbeCoarsening * deflection, kProbeSizeFraction * size);
        const TopoDS_Shape coarse = meshedCopy(shape, probe, keepGoing);
        if (coarse.IsNull()) {
            stopped = true;
            return;
        }
        // Scales the count by the ratio of the deflections: 10000 triangles at 0.02 predict 200000
        // at 0.001. Over budget the deflection rises by the same factor as the excess, so twice
        // the budget doubles it.
        const double expected = double(triangleCountOf(coarse)) * probe / deflection;
        if (expected > double(triangleBudget))
            usedDeflection = deflection * expected / double(std::max<std::size_t>(triangleBudget, 1));
        if (!(usedDeflection <= kMaxDeflectionRise * deflection))
            return;
        // The outlines are thinned by what the coarser mesh leaves of twice
        // the asked deflection.
        thinning = std::max(0.0, kMaxDeflectionRise * deflection - usedDeflection);
        if (!build(usedDeflection, keepGoing) || triangles.size() > kMaxDeflectionRise * triangleBudget) {
            // A face the mesher could not cover, or an estimate far off:
            // every section is the kernel's.
            triangles.clear();
            nodes.clear();
            return;
        }
    } catch (const Standard_Failure&) {
        // A partly filled mesh must not stay, because at() takes any triangle as a sign of a
        // complete one.
        triangles.clear();
        nodes.clear();
        return;
    }
    if (triangles.empty())
        return;
    double zMin = triangles.front().zMin;
    double zMax = triangles.front().zMax;
    for (const Triangle& t : triangles) {
        zMin = std::min(zMin, t.zMin);
        zMax = std::max(zMax, t.zMax);
    }
    bandZ0 = zMin;
    bandHeight = kBandHeight;
    // The extra band takes the top: a height of 10 gives 41 bands, and zMax falls into band 40.
    bands.resize(std::size_t((zMax - zMin) / bandHeight) + 1);
    for (int i = 0; i < int(triangles.size()); ++i) {
        // A triangle goes into each band it touches: from 0.6 to 1.1 above bandZ0 these are bands
        // 2, 3 and 4. A lookup then needs one band only.
        const std::size_t first = std::size_t((triangles[i].zMin - bandZ0) / bandHeight);
        const std::size_t last = std::min(bands.size() - 1, std::size_t((triangles[i].zMax - bandZ0) / bandHeight));
        for (std::size_t k = first; k <= last; ++k)
            bands[k].push_back(i);
    }
}

ShapeSlicer::~ShapeSlicer() = default;

// On false the nodes and triangles may be partly filled; the constructor clears them.
bool ShapeSlicer::build(double meshDeflection, const std::function<bool()>& keepGoing)
{
    const TopoDS_Shape copy = meshedCopy(shape, meshDeflection, keepGoing);
    if (copy.IsNull()) {
        stopped = true;
        return false;
    }
    std::unordered_map<GridKey, int, GridKeyHash> index;
    for (TopExp_Explorer ex(copy, TopAbs_FACE); ex.More(); ex.Next()) {
        TopLoc_Location location;
        const Handle(Poly_Triangulation) tri = BRep_Tool::Triangulation(TopoDS::Face(ex.Current()), location);
        if (tri.IsNull() || tri->NbTriangles() == 0)
            return false;
        const gp_Trsf placement = location.Transformation();
        std::vector<int> global(std::size_t(tri->NbNodes()) + 1, -1);
        for (int i = 1; i <= tri->NbNodes(); ++i) {
            const gp_Pnt p = tri->Node(i).Transformed(placement);
            const GridKey key{std::llround(p.X() * kNodeGrid), std::llround(p.Y() * kNodeGrid),
                              std::llround(p.Z() * kNodeGrid)};
            // The next free number is used only if the key is new; a node that a neighbouring face
            // already brought keeps its first number and coordinates.
            const auto found = index.emplace(key, int(nodes.size()));
            if (found.second)
                nodes.push_back({p.X(), p.Y(), p.Z()});
            global[std::size_t(i)] = found.first->second;
        }
        for (int t = 1; t <= tri->NbTriangles(); ++t) {
            int a = 0, b = 0, c = 0;
            tri->Triangle(t).Get(a, b, c);
            const int na = global[std::size_t(a)], nb = global[std::size_t(b)], nc = global[std::size_t(c)];
            // Merging can pull two corners together. Such a triangle has no area and would count
            // one edge twice in meshLoops.
            if (na == nb || nb == nc || na == nc)
                continue;
            const double z0 = std::min({nodes[na].z, nodes[nb].z, nodes[nc].z});
            const double z1 = std::max({nodes[na].z, nodes[nb].z, nodes[nc].z});
            triangles.push_back({na, nb, nc, z0, z1});
        }
    }
    return true;
}

// True with no loops means there is no outline at this height; false means the mesh does not close
// here and the caller must use the kernel.
bool ShapeSlicer::meshLoops(double z, clip::Paths& loops) const
{
    loops.clear();
    if (!std::isfinite(z) || z < bandZ0)
        return true;
    const std::size_t band = std::size_t((z - bandZ0) / bandHeight);
    if (band >= bands.size())
        return true;

    // One segment per triangle the plane crosses, between the points where
    // it crosses two of the triangle's edges. A node on the plane counts as
    // below it, so every crossing is on an edge with one end above.
    struct Segment {
        std::uint64_t ends[2];
    };
    struct Crossing {
        int segments[2] = {-1, -1};
        int count = 0;
        double x = 0.0, y = 0.0;
    };
    std::vector<Segment> segments;
    std::unordered_map<std::uint64_t, Crossing> crossings;
    // Computes the point once per edge, so both triangles at the edge get the identical end point.
    // The ends lie on opposite sides of the plane, so q.z - p.z is not zero. A further call may
    // rehash the map and void the returned iterator, which is why each one is used up first.
    auto crossing = [&](int a, int b) {
        const std::uint64_t key = edgeKey(a, b);
        auto found = crossings.try_emplace(key);
        if (found.second) {
            const Node& p = nodes[a];
            const Node& q = nodes[b];
            const double t = (z - p.z) / (q.z - p.z);
            found.first->second.x = p.x + t * (q.x - p.x);
            found.first->second.y = p.y + t * (q.y - p.y);
        }
        return found.first;
    };
    for (int i : bands[band]) {
        const Triangle& t = triangles[i];
        // Follows the rule that a node on the plane is below it: a box from 0 to 10 has an outline
        // at z = 0 and none at z = 10.
        if (t.zMax <= z || t.zMin > z)
            continue;
        const int v[3] = {t.a, t.b, t.c};
        std::uint64_t ends[2];
        int found = 0;
        for (int k = 0; k < 3; ++k) {
            const int a = v[k];
            const int b = v[(k + 1) % 3];
            if ((nodes[a].z > z) == (nodes[b].z > z))
                continue;
            auto it = crossing(a, b);
            // A third triangle on one edge would leave the way forward ambiguous.
            if (it->second.count >= 2)
                return false;
            it->second.segments[it->second.count++] = int(segments.size());
            ends[found++] = it->first;
        }
        if (found != 2)
            return false;
        segments.push_back({{ends[0], ends[1]}});
    }
    // A closed solid's mesh crossed by a plane: every crossing point ends
    // two segments.
    for (const auto& c : crossings) {
        if (c.second.count != 2)
            return false;
    }

    std::vector<char> used(segments.size(), 0);
    for (std::size_t s = 0; s < segments.size(); ++s) {
        if (used[s])
            continue;
        clip::Path loop;
        std::size_t current = s;
        std::uint64_t at = segments[s].ends[0];
        // Walks from segment to segment over shared crossings. Each crossing holds exactly two
        // segments, checked above, so the walk can only end where it began.
        while (!used[current]) {
            used[current] = 1;
            const Crossing& c = crossings.at(at);
            const clip::IntPoint p(std::llround(c.x * kScale), std::llround(c.y * kScale));
            if (loop.empty() || !(loop.back() == p))
                loop.push_back(p);
            at = segments[current].ends[0] == at ? segments[current].ends[1] : segments[current].ends[0];
            const Crossing& next = crossings.at(at);
            current = std::size_t(next.segments[0] == int(current) ? next.segments[1] : next.segments[0]);
        }
        if (loop.size() > 1 && loop.front() == loop.back())
            loop.pop_back();
        // Asked for 0.001 and meshed at 0.0015, thinning is 0.0005, or 500 path units; mesh and
        // thinning together stay at twice the asked deflection.
        loop = thinned(loop, thinning * kScale);
        if (loop.size() >= 3 && std::abs(clip::Clipper::Area(loop)) >= kMinLoopArea)
            loops.push_back(std::move(loop));
    }
    return true;
}

clip::Paths ShapeSlicer::at(double z) const
{
    if (emptyShape)
        return {};
    if (!triangles.empty()) {
        clip::Paths loops;
        if (meshLoops(z, loops))
            return clip::Clipper::Difference(loops, clip::Paths());
    }
    // Reached without a mesh, and also when only this height fails; other heights still use the
    // mesh.
    return section(shape, z);
}

// A null shape gives a null pointer, not an empty slicer. The deflection is 0.0005 for a tolerance
// of 0.005; a tolerance of 0.02 is capped at 0.001 and one of 0.001 is raised to 0.0002. Meshing
// runs inside this call, which returns a slicer even when keepGoing stopped it.
std::shared_ptr<const ShapeSlicer> makeShapeSlicer(const TopoDS_Shape& shape, double tolerance,
                                                   const std::function<bool()>& keepGoing)
{
    if (shape.IsNull())
        return nullptr;
    // A tenth of the tolerance at most, never coarser than a micron.
    const double deflection = std::clamp(0.1 * tolerance, 0.0002, 0.001);
    return std::make_shared<const ShapeSlicer>(shape, deflection, ShapeSlicer::kTriangleBudget, keepGoing);
}

} // namespace cam
