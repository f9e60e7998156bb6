#include "cam/generation3d/cavitymillsilhouette.h"

#include <algorithm>
#include <cmath>

#include <BRepBuilderAPI_Copy.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_Tool.hxx>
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

struct P3 {
    double x, y, z;
};

// Where the edge crosses the height; the same point whichever way round the
// edge is given, so neighbouring facets meet without a gap.
P3 crossing(P3 a, P3 b, double h)
{
    if (a.z > b.z || (a.z == b.z && (a.x > b.x || (a.x == b.x && a.y > b.y))))
        std::swap(a, b);
    const double t = (h - a.z) / (b.z - a.z);
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), h};
}

// The part of the polygon on one side of the height: above it (keepAbove)
// or below.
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

} // namespace

CavitySilhouette::CavitySilhouette(const TopoDS_Shape& shape, double deflection)
{
    if (shape.IsNull())
        return;
    try {
        BRepBuilderAPI_Copy copy(shape, Standard_False, Standard_False);
        const TopoDS_Shape meshed = copy.Shape();
        BRepMesh_IncrementalMesh mesher(meshed, deflection, Standard_False, 0.5, Standard_True);
        for (TopExp_Explorer ex(meshed, TopAbs_FACE); ex.More(); ex.Next()) {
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
    clip::Paths out;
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
        clip::Path path;
        path.reserve(poly.size());
        for (const P3& p : poly) {
            const clip::IntPoint q(std::llround(p.x * kScale), std::llround(p.y * kScale));
            if (path.empty() || !(path.back() == q))
                path.push_back(q);
        }
        if (path.size() >= 3 && path.front() == path.back())
            path.pop_back();
        if (path.size() < 3)
            continue;
        // Clipping keeps the turning sense, but rounding can flatten a sliver.
        if (clip::Clipper::Area(path) < 0.0)
            std::reverse(path.begin(), path.end());
        out.push_back(std::move(path));
    }
    return out;
}

} // namespace cam
