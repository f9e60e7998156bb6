#include "cam/generation3d/cavitymillsilhouette.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Poly_Triangulation.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>

#include "cam/generation3d/modelslicer.h"

namespace cam {

namespace {

constexpr double kScale = ModelSlicer::CLIPPER_SCALE;
// A facet narrower than this seen from above (a wall) shades nothing its
// neighbours do not.
constexpr double kNarrowest = 1e-5;
// The deflection at which a body is first triangulated to judge how fine it
// can afford to be: this, or this share of its size when that is coarser.
constexpr double kTrialDeflection = 0.05;
constexpr double kTrialShare = 2e-4;

struct P3 {
    double x, y, z;
};

// Where the edge crosses the height; the same point whichever way round the
// edge is given, so neighbouring facets meet without a gap.
P3 crossing(P3 a, P3 b, double h)
{
    if (std::tie(a.z, a.x, a.y) > std::tie(b.z, b.x, b.y))
        std::swap(a, b);
    const double t = (h - a.z) / (b.z - a.z);
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), h};
}

// The part of the polygon above the height (keepAbove) or below it.
std::vector<P3> clipAt(const std::vector<P3>& in, double h, bool keepAbove)
{
    std::vector<P3> out;
    const std::size_t n = in.size();
    for (std::size_t i = 0; i < n; ++i) {
        const P3& a = in[i];
        const P3& b = in[(i + 1) % n];
        const bool ina = keepAbove ? a.z >= h : a.z <= h;
        const bool inb = keepAbove ? b.z >= h : b.z <= h;
        if (ina)
            out.push_back(a);
        if (ina != inb)
            out.push_back(crossing(a, b, h));
    }
    return out;
}

bool before(const clip::IntPoint& a, const clip::IntPoint& b) { return a.X < b.X || (a.X == b.X && a.Y < b.Y); }

// A directed edge between two projected facet corners; `turn` +1 from `a` to
// `b`, -1 the other way.
struct Edge {
    clip::IntPoint a, b;
    int turn;
};

// Triangle counts of the faces as meshed: flat faces and the others, whose
// count grows about as the deflection shrinks.
void countTriangles(const TopoDS_Shape& shape, std::size_t& flat, std::size_t& curved)
{
    flat = curved = 0;
    for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next()) {
        const TopoDS_Face& face = TopoDS::Face(ex.Current());
        TopLoc_Location location;
        const Handle(Poly_Triangulation) mesh = BRep_Tool::Triangulation(face, location);
        if (mesh.IsNull())
            continue;
        const std::size_t n = static_cast<std::size_t>(mesh->NbTriangles());
        (BRepAdaptor_Surface(face, Standard_False).GetType() == GeomAbs_Plane ? flat : curved) += n;
    }
}

} // namespace

CavitySilhouette::CavitySilhouette(const TopoDS_Shape& shape, double tolerance, std::size_t maxFacets)
{
    if (shape.IsNull() || !(tolerance > 0.0))
        return;
    try {
        const TopoDS_Shape copy = BRepBuilderAPI_Copy(shape, Standard_False, Standard_False).Shape();
        Bnd_Box box;
        BRepBndLib::Add(copy, box, Standard_False);
        if (box.IsVoid())
            return;
        const double trial = std::max(kTrialDeflection, kTrialShare * std::sqrt(box.SquareExtent()));
        double deflection = tolerance;
        if (tolerance < trial) {
            // Curved faces need about as many more facets as the deflection
            // is finer; a body too big for that gets a coarser mesh.
            BRepMesh_IncrementalMesh(copy, trial, Standard_False, 0.5, Standard_True);
            std::size_t flat = 0, curved = 0;
            countTriangles(copy, flat, curved);
            const double room = static_cast<double>(maxFacets) - static_cast<double>(flat);
            const double needed = static_cast<double>(curved) * trial / tolerance;
            if (needed > room)
                deflection = room > 0.0 ? std::min(trial, trial * static_cast<double>(curved) / room) : trial;
            BRepTools::Clean(copy);
        }
        m_deflection = deflection;
        m_growth = deflection - tolerance;
        BRepMesh_IncrementalMesh(copy, deflection, Standard_False, 0.5, Standard_True);
        for (TopExp_Explorer ex(copy, TopAbs_FACE); ex.More(); ex.Next()) {
            const TopoDS_Face& face = TopoDS::Face(ex.Current());
            TopLoc_Location location;
            const Handle(Poly_Triangulation) mesh = BRep_Tool::Triangulation(face, location);
            if (mesh.IsNull()) {
                m_complete = false;
                continue;
            }
            const gp_Trsf placement = location.Transformation();
            for (int i = 1; i <= mesh->NbTriangles(); ++i) {
                int n[3];
                mesh->Triangle(i).Get(n[0], n[1], n[2]);
                Facet f;
                for (int k = 0; k < 3; ++k) {
                    const gp_Pnt p = mesh->Node(n[k]).Transformed(placement);
                    f.x[k] = p.X();
                    f.y[k] = p.Y();
                    f.z[k] = p.Z();
                }
                const double area2 = (f.x[1] - f.x[0]) * (f.y[2] - f.y[0]) - (f.x[2] - f.x[0]) * (f.y[1] - f.y[0]);
                double longest = 0.0;
                for (int k = 0; k < 3; ++k)
                    longest = std::max(longest, std::hypot(f.x[(k + 1) % 3] - f.x[k], f.y[(k + 1) % 3] - f.y[k]));
                if (!(longest > 0.0) || std::abs(area2) / longest < kNarrowest)
                    continue;
                // Seen from above every facet turns counter-clockwise, so
                // their windings add up to how often a point is covered.
                if (area2 < 0.0) {
                    std::swap(f.x[1], f.x[2]);
                    std::swap(f.y[1], f.y[2]);
                    std::swap(f.z[1], f.z[2]);
                }
                f.zmin = std::min({f.z[0], f.z[1], f.z[2]});
                f.zmax = std::max({f.z[0], f.z[1], f.z[2]});
                m_facets.push_back(f);
            }
        }
    } catch (const Standard_Failure&) {
        m_facets.clear();
        m_complete = false;
    }
    std::sort(m_facets.begin(), m_facets.end(), [](const Facet& a, const Facet& b) { return a.zmax > b.zmax; });
}

clip::Paths CavitySilhouette::between(double lo, double hi) const
{
    // The facets' edges, each once per direction it runs: an edge two
    // neighbours run both ways cancels, and what is left bounds the union.
    std::vector<Edge> edges;
    clip::Path path;
    for (const Facet& f : m_facets) {
        if (f.zmax < lo)
            break;
        if (f.zmin > hi)
            continue;
        std::vector<P3> poly = {{f.x[0], f.y[0], f.z[0]}, {f.x[1], f.y[1], f.z[1]}, {f.x[2], f.y[2], f.z[2]}};
        if (f.zmin < lo)
            poly = clipAt(poly, lo, true);
        if (f.zmax > hi && poly.size() >= 3)
            poly = clipAt(poly, hi, false);
        if (poly.size() < 3)
            continue;
        path.clear();
        for (const P3& p : poly) {
            const clip::IntPoint q(std::llround(p.x * kScale), std::llround(p.y * kScale));
            if (path.empty() || path.back() != q)
                path.push_back(q);
        }
        if (path.size() >= 2 && path.front() == path.back())
            path.pop_back();
        if (path.size() < 3)
            continue;
        for (std::size_t i = 0; i < path.size(); ++i) {
            const clip::IntPoint& a = path[i];
            const clip::IntPoint& b = path[(i + 1) % path.size()];
            edges.push_back(before(a, b) ? Edge{a, b, 1} : Edge{b, a, -1});
        }
    }
    std::sort(edges.begin(), edges.end(), [](const Edge& p, const Edge& q) {
        return before(p.a, q.a) || (p.a == q.a && before(p.b, q.b));
    });
    std::vector<std::pair<clip::IntPoint, clip::IntPoint>> left; // from, to
    for (std::size_t i = 0; i < edges.size();) {
        std::size_t j = i;
        int net = 0;
        for (; j < edges.size() && edges[j].a == edges[i].a && edges[j].b == edges[i].b; ++j)
            net += edges[j].turn;
        for (int k = 0; k < std::abs(net); ++k)
            left.emplace_back(net > 0 ? edges[i].a : edges[i].b, net > 0 ? edges[i].b : edges[i].a);
        i = j;
    }
    edges.clear();

    // Every corner has as many edges leaving as arriving, so walking on
    // along unused edges closes each loop where it began.
    std::sort(left.begin(), left.end(), [](const auto& p, const auto& q) { return before(p.first, q.first); });
    std::vector<std::size_t> cursor(left.size());
    for (std::size_t i = 0; i < left.size(); ++i)
        cursor[i] = i;
    std::vector<char> used(left.size(), 0);
    auto nextFrom = [&](const clip::IntPoint& p) -> std::size_t {
        const auto first = std::lower_bound(left.begin(), left.end(), p,
                                            [](const auto& e, const clip::IntPoint& v) { return before(e.first, v); });
        std::size_t k = static_cast<std::size_t>(first - left.begin());
        if (k >= left.size() || left[k].first != p)
            return left.size();
        // The group's first slot remembers how far its edges are used up.
        std::size_t& at = cursor[k];
        while (at < left.size() && left[at].first == p && used[at])
            ++at;
        return at < left.size() && left[at].first == p ? at : left.size();
    };
    clip::Paths loops;
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (used[i])
            continue;
        used[i] = 1;
        clip::Path loop = {left[i].first};
        clip::IntPoint at = left[i].second;
        while (at != left[i].first) {
            const std::size_t e = nextFrom(at);
            if (e == left.size())
                break;
            used[e] = 1;
            loop.push_back(at);
            at = left[e].second;
        }
        if (loop.size() >= 3)
            loops.push_back(std::move(loop));
    }
    if (m_growth > 0.0 && !loops.empty()) {
        clip::ClipperOffset offset(2.0, std::max(0.25 * m_growth, 0.0005) * kScale);
        offset.AddPaths(clip::Clipper::Union(loops), clip::jtRound, clip::etClosedPolygon);
        clip::Paths grown;
        offset.Execute(grown, m_growth * kScale);
        return grown;
    }
    return loops;
}

} // namespace cam
