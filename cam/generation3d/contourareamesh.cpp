// The contour-area contact mesh: meshing the target once and the closest-
// point geometry of balls, points, segments and quadrilaterals against its
// facets.
#include "cam/generation3d/contourareamesh.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <Bnd_Box.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepLProp_SLProps.hxx>
#include <BRepMesh_Context.hxx>
#include <BRepMesh_DelabellaMeshAlgoFactory.hxx>
#include <BRepMesh_FaceDiscret.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Poly_Triangulation.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_MapOfShape.hxx>
#include <TopoDS.hxx>

namespace cam::contourarea {

namespace {

// Heights in rest() and distances in nearest() that differ by no more than this count as equal, so
// a ball resting on two facets at once reports both. It is also the slack in their pruning tests,
// so that a tied facet is not passed over.
constexpr double kTie = 1e-9;
// Cells of the XY index, and triangle-in-cell entries, at most.
constexpr double kCellBudget = 1000000.0;
// A triangle counts once for each cell its XY bounding box covers, so one large triangle over a
// fine grid can cost many entries. build() returns null past this number.
constexpr std::size_t kEntryBudget = 8000000;
// The coarse mesh that estimates the fine one's size is this much coarser.
constexpr double kEstimateFactor = 64.0;
// Angular deflection in radians, about 29 degrees. The estimate and the real mesh both use it, so
// the two stay comparable.
constexpr double kAngle = 0.5;

double dot(const gp_XYZ& a, const gp_XYZ& b) { return a.Dot(b); }

// The point of triangle abc nearest to p.
gp_XYZ closestOnTriangle(const gp_XYZ& p, const gp_XYZ& a, const gp_XYZ& b, const gp_XYZ& c)
{
    // Finds which corner, edge or inside region of the triangle p projects into, using only dot
    // products. With a=(0,0,0), b=(4,0,0), c=(0,4,0) and p=(1,-2,0), d1=4 and d3=-12 with vc=-128,
    // so edge ab is chosen, v=4/16=0.25 and the result is (1,0,0).
    const gp_XYZ ab = b - a, ac = c - a, ap = p - a;
    const double d1 = dot(ab, ap), d2 = dot(ac, ap);
    if (d1 <= 0.0 && d2 <= 0.0)
        return a;
    const gp_XYZ bp = p - b;
    const double d3 = dot(ab, bp), d4 = dot(ac, bp);
    // The corner tests come before the tests of the edges that meet there, so an edge case is left
    // with a foot between its two ends.
    if (d3 >= 0.0 && d4 <= d3)
        return b;
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) {
        const double v = d1 / (d1 - d3);
        return a + ab * v;
    }
    const gp_XYZ cp = p - c;
    const double d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0.0 && d5 <= d6)
        return c;
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) {
        const double w = d2 / (d2 - d6);
        return a + ac * w;
    }
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0.0 && (d4 - d3) >= 0.0 && (d5 - d6) >= 0.0) {
        const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        return b + (c - b) * w;
    }
    // Here p projects inside. va, vb and vc are proportional to the weights of a, b and c, and
    // dividing by their sum makes the weights add up to one.
    const double denom = 1.0 / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

// Squared distance between segments p1-q1 and p2-q2.
double segmentSegment2(const gp_XYZ& p1, const gp_XYZ& q1, const gp_XYZ& p2, const gp_XYZ& q2)
{
    // s and t run from 0 to 1 along the first and second segment. The nearest pair on the two
    // infinite lines is found first and then clamped. For (0,0,0)-(2,0,0) and (3,1,0)-(3,5,0), s
    // comes out as 1.5 and is clamped to 1, t becomes -0.25 and is clamped to 0, and the squared
    // distance is 2.
    const gp_XYZ d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
    const double a = dot(d1, d1), e = dot(d2, d2), f = dot(d2, r);
    double s = 0.0, t = 0.0;
    // A segment of no length is treated as a point, which keeps the divisions by a and e below
    // away from zero. segmentClear() relies on this when it passes a facet's centre as both ends.
    if (a <= 1e-24 && e <= 1e-24)
        return r.SquareModulus();
    if (a <= 1e-24) {
        t = std::clamp(f / e, 0.0, 1.0);
    } else {
        const double c = dot(d1, r);
        if (e <= 1e-24) {
            s = std::clamp(-c / a, 0.0, 1.0);
        } else {
            const double b = dot(d1, d2);
            const double denom = a * e - b * b;
            // For parallel segments the denominator vanishes and any s will do as a start, so 0 is
            // taken. The clamping of t then corrects s if needed.
            s = denom > 1e-24 ? std::clamp((b * f - c * e) / denom, 0.0, 1.0) : 0.0;
            t = (b * s + f) / e;
            // Once t is clamped, the s found earlier no longer belongs to it, so s is solved again
            // for the fixed end of the second segment.
            if (t < 0.0) {
                t = 0.0;
                s = std::clamp(-c / a, 0.0, 1.0);
            } else if (t > 1.0) {
                t = 1.0;
                s = std::clamp((b - c) / a, 0.0, 1.0);
            }
        }
    }
    return ((p1 + d1 * s) - (p2 + d2 * t)).SquareModulus();
}

// Whether segment p-q crosses or touches triangle abc.
bool segmentHitsTriangle(const gp_XYZ& p, const gp_XYZ& q, const gp_XYZ& a, const gp_XYZ& b, const gp_XYZ& c)
{
    // Solves p + t*dir = a + u*e1 + v*e2. dir is not normalised, so t between 0 and 1 means the
    // crossing lies within the segment, and u, v and u+v within their limits mean it lies within
    // the triangle. Both limits are included, so touching counts as a hit.
    const gp_XYZ dir = q - p, e1 = b - a, e2 = c - a;
    const gp_XYZ h = dir.Crossed(e2);
    const double det = dot(e1, h);
    if (std::abs(det) < 1e-18)
        return false; // parallel: the edge distances decide
    const double inv = 1.0 / det;
    const gp_XYZ s = p - a;
    const double u = inv * dot(s, h);
    if (u < 0.0 || u > 1.0)
        return false;
    const gp_XYZ qv = s.Crossed(e1);
    const double v = inv * dot(dir, qv);
    if (v < 0.0 || u + v > 1.0)
        return false;
    const double t = inv * dot(e2, qv);
    return t >= 0.0 && t <= 1.0;
}

double segmentTriangle(const gp_XYZ& p, const gp_XYZ& q, const gp_XYZ& a, const gp_XYZ& b, const gp_XYZ& c)
{
    // The crossing test has to come first: a segment through the middle of a facet can have both
    // its ends and all the facet's edges far from it. Without a crossing, the least distance
    // involves an end of the segment or an edge of the triangle, and these are the five cases
    // below.
    if (segmentHitsTriangle(p, q, a, b, c))
        return 0.0;
    double d2 = std::min((closestOnTriangle(p, a, b, c) - p).SquareModulus(),
                         (closestOnTriangle(q, a, b, c) - q).SquareModulus());
    d2 = std::min(d2, segmentSegment2(p, q, a, b));
    d2 = std::min(d2, segmentSegment2(p, q, b, c));
    d2 = std::min(d2, segmentSegment2(p, q, c, a));
    return std::sqrt(d2);
}

double boxGap(double lo0, double hi0, double lo1, double hi1)
{
    // The gap between two intervals, zero when they overlap or touch. For [0,2] and [5,7] the
    // terms are 0, -7 and 3, so the gap is 3. A point is passed as an interval with equal ends.
    return std::max({0.0, lo0 - hi1, lo1 - hi0});
}

// Meshing at `deflection` on every face. By default the mesher widens a
// face's deflection to twice the largest tolerance of its edges and
// vertices: a face of an imported part with one sloppy edge (0.17 mm) comes
// out a few facets coarse, a tenth of a millimetre off its surface.
IMeshTools_Parameters meshParameters(double deflection, double angle)
{
    // Relative is left at its default of false, so the deflection is an absolute length and not a
    // share of each edge's size.
    IMeshTools_Parameters parameters;
    parameters.Deflection = deflection;
    parameters.Angle = angle;
    parameters.InParallel = Standard_False;
    parameters.ForceFaceDeflection = Standard_True;
    return parameters;
}

} // namespace

TopoDS_Shape ContactMesh::meshedCopy(const TopoDS_Shape& shape, double deflection, double angle)
{
    // The flags leave the geometry shared and any existing triangulation behind. The copy has its
    // own topology, so the new mesh is stored there and the caller's shape keeps whatever mesh it
    // had.
    BRepBuilderAPI_Copy copier(shape, Standard_False, Standard_False);
    if (!copier.IsDone())
        return TopoDS_Shape();
    const TopoDS_Shape copy = copier.Shape();
    // The Delabella triangulator meshes fine deflections several times
    // faster than the default one; a face it leaves bare is meshed again by
    // the default one.
    BRepMesh_IncrementalMesh fast;
    fast.SetShape(copy);
    fast.ChangeParameters() = meshParameters(deflection, angle);
    Handle(IMeshTools_Context) context = new BRepMesh_Context();
    context->SetFaceDiscret(new BRepMesh_FaceDiscret(new BRepMesh_DelabellaMeshAlgoFactory()));
    fast.Perform(context);
    // The mesher can report success and still leave a face without triangles, so each face is
    // looked at until a bare one turns up.
    bool complete = fast.IsDone();
    for (TopExp_Explorer it(copy, TopAbs_FACE); it.More() && complete; it.Next()) {
        TopLoc_Location location;
        const Handle(Poly_Triangulation) mesh = BRep_Tool::Triangulation(TopoDS::Face(it.Current()), location);
        complete = !mesh.IsNull() && mesh->NbTriangles() > 0;
    }
    if (complete)
        return copy;
    // The second attempt starts from the original shape, because the first copy already carries
    // the triangulations of the fast run. Its faces are not checked here: build() turns down a
    // face without triangles.
    const TopoDS_Shape again = BRepBuilderAPI_Copy(shape, Standard_False, Standard_False).Shape();
    BRepMesh_IncrementalMesh(again, meshParameters(deflection, angle));
    return again;
}

double ContactMesh::estimateTriangles(const TopoDS_Shape& shape, double deflection)
{
    Bnd_Box box;
    BRepBndLib::Add(shape, box);
    // Zero means that no estimate could be made. build() does not stop on it and still counts the
    // real triangles against the budget.
    if (box.IsVoid() || !(deflection > 0.0))
        return 0.0;
    // Coarse enough to be quick on any body: a few hundred facets along
    // its diagonal at most.
    const double coarse = std::max(deflection * kEstimateFactor, 1e-3 * std::sqrt(box.SquareExtent()));
    // The factor by which the real deflection is finer. With a deflection of 0.01 and a diagonal
    // of 100, coarse is max(0.64, 0.1) = 0.64 and the ratio is 64, so a cylinder's count grows 8
    // times and a sphere's 64 times.
    const double ratio = coarse / deflection;
    BRepBuilderAPI_Copy copy(shape, Standard_False, Standard_False);
    if (!copy.IsDone())
        return 0.0;
    BRepMesh_IncrementalMesh(copy.Shape(), meshParameters(coarse, kAngle));
    double estimate = 0.0;
    for (TopExp_Explorer it(copy.Shape(), TopAbs_FACE); it.More(); it.Next()) {
        const TopoDS_Face face = TopoDS::Face(it.Current());
        TopLoc_Location location;
        const Handle(Poly_Triangulation) mesh = BRep_Tool::Triangulation(face, location);
        // A face the coarse run left bare still counts as two triangles, the least a four-sided
        // patch needs.
        const double count = mesh.IsNull() ? 2.0 : double(mesh->NbTriangles());
        // Facets shrink with the deflection along each direction the face
        // curves in: not at all on a plane, as its square root on a
        // cylinder or a cone, in proportion elsewhere.
        switch (BRepAdaptor_Surface(face, Standard_False).GetType()) {
        case GeomAbs_Plane:
            estimate += count;
            break;
        // These surfaces are straight in one direction, so only the number of facets across the
        // other one grows.
        case GeomAbs_Cylinder:
        case GeomAbs_Cone:
        case GeomAbs_SurfaceOfExtrusion:
            estimate += count * std::sqrt(ratio);
            break;
        default:
            estimate += count * ratio;
            break;
        }
    }
    return estimate;
}

std::unique_ptr<ContactMesh> ContactMesh::build(const TopoDS_Shape& target, const std::vector<TopoDS_Face>& regionFaces,
                                                double deflection, std::size_t triangleBudget)
{
    // Null is the one sign of failure here, whether from bad input, a blown budget, a face that
    // would not mesh or an exception of the modelling kernel. The deflection test is written with
    // a negation so that a NaN is refused too.
    if (target.IsNull() || !(deflection > 0.0))
        return nullptr;
    try {
        TopTools_IndexedMapOfShape faces;
        TopExp::MapShapes(target, TopAbs_FACE, faces);
        if (faces.Extent() == 0)
            return nullptr;

        // This check comes before meshing because meshing a large body at a fine deflection is the
        // costly part. The estimate is rough, so the loop below counts the actual triangles again.
        if (estimateTriangles(target, deflection) > double(triangleBudget))
            return nullptr;

        const TopoDS_Shape copy = meshedCopy(target, deflection, kAngle);
        if (copy.IsNull())
            return nullptr;
        TopTools_IndexedMapOfShape copyFaces;
        TopExp::MapShapes(copy, TopAbs_FACE, copyFaces);
        // Faces of the copy are paired with the originals by index alone, which relies on both
        // maps being filled in the same traversal order. A differing count means that the pairing
        // cannot hold.
        if (copyFaces.Extent() != faces.Extent())
            return nullptr;

        auto out = std::unique_ptr<ContactMesh>(new ContactMesh());
        out->meshDeflection = deflection;
        double xmin = 1e300, ymin = 1e300, xmax = -1e300, ymax = -1e300;
        // The map compares faces by underlying shape and location and ignores orientation, so a
        // region face given with the opposite orientation still matches.
        TopTools_MapOfShape machining;
        for (const TopoDS_Face& f : regionFaces)
            machining.Add(f);
        for (int i = 1; i <= copyFaces.Extent(); ++i) {
            // The lookup uses the original face and not its copy, since the copy is a different
            // shape to the map. An empty region list marks each face as region.
            const bool region = regionFaces.empty() || machining.Contains(faces(i));
            const TopoDS_Face face = TopoDS::Face(copyFaces(i));
            TopLoc_Location location;
            const Handle(Poly_Triangulation) mesh = BRep_Tool::Triangulation(face, location);
            if (mesh.IsNull() || mesh->NbTriangles() < 1)
                return nullptr;
            if (out->triangles.size() + std::size_t(mesh->NbTriangles()) > triangleBudget)
                return nullptr;
            // Triangulation nodes are stored in the face's own frame. They are moved into the
            // shape's frame here, to agree with the surface stored in data and with the normals
            // from the adaptor.
            const gp_Trsf& place = location.Transformation();
            const bool reversed = face.Orientation() == TopAbs_REVERSED;
            // Each face appends its own nodes, even along edges it shares with a neighbour.
            // Normals are therefore not averaged across a sharp edge between faces.
            const std::size_t first = out->nodes.size();
            const BRepAdaptor_Surface surface(face, Standard_False);
            Face data;
            data.surface = BRep_Tool::Surface(face);
            data.reversed = reversed;
            // Without a surface or parameters on the nodes polish() has nothing to start from, and
            // it returns false for such a face.
            data.parameters = !data.surface.IsNull() && mesh->HasUVNodes();
            if (data.parameters)
                BRepTools::UVBounds(face, data.u0, data.u1, data.v0, data.v1);
            out->faces.push_back(data);
            // Marks the nodes whose normal came from the surface, so that the facets later add
            // theirs only to the others.
            std::vector<bool> defined(std::size_t(mesh->NbNodes()), false);
            for (int n = 1; n <= mesh->NbNodes(); ++n) {
                Node node;
                node.point = mesh->Node(n).Transformed(place).XYZ();
                if (mesh->HasUVNodes()) {
                    const gp_Pnt2d uv = mesh->UVNode(n);
                    node.u = uv.X();
                    node.v = uv.Y();
                    BRepLProp_SLProps props(surface, uv.X(), uv.Y(), 1, 1e-9);
                    if (props.IsNormalDefined()) {
                        gp_Dir normal = props.Normal();
                        if (reversed)
                            normal.Reverse();
                        node.normal = normal.XYZ();
                        defined[std::size_t(n - 1)] = true;
                    }
                }
                out->nodes.push_back(node);
            }
            for (int t = 1; t <= mesh->NbTriangles(); ++t) {
                int a = 0, b = 0, c = 0;
                mesh->Triangle(t).Get(a, b, c);
                // Swapping two corners turns the winding round on a reversed face, so the facet's
                // cross product points to the same side as the node normals flipped above.
                if (reversed)
                    std::swap(b, c);
                Triangle tri;
                // Triangulation indices start at 1 and restart with each face. With first=100,
                // local node 1 becomes 100 in the shared array.
                tri.nodes[0] = std::uint32_t(first + std::size_t(a - 1));
                tri.nodes[1] = std::uint32_t(first + std::size_t(b - 1));
                tri.nodes[2] = std::uint32_t(first + std::size_t(c - 1));
                tri.region = region;
                tri.face = std::uint32_t(out->faces.size() - 1);
                // Where the surface gives no normal (a pole, a cone's apex)
                // the facets around the node lend theirs.
                const gp_XYZ facet = (out->corner(tri, 1) - out->corner(tri, 0))
                                         .Crossed(out->corner(tri, 2) - out->corner(tri, 0));
                // The cross product is not normalised: its length is twice the facet's area, so
                // larger facets weigh more in the borrowed normal.
                for (int k : {a, b, c}) {
                    if (!defined[std::size_t(k - 1)])
                        out->nodes[first + std::size_t(k - 1)].normal += facet;
                }
                tri.minX = tri.minY = tri.minZ = 1e300;
                tri.maxX = tri.maxY = tri.maxZ = -1e300;
                for (int k = 0; k < 3; ++k) {
                    const gp_XYZ& p = out->corner(tri, k);
                    tri.minX = std::min(tri.minX, p.X());
                    tri.minY = std::min(tri.minY, p.Y());
                    tri.minZ = std::min(tri.minZ, p.Z());
                    tri.maxX = std::max(tri.maxX, p.X());
                    tri.maxY = std::max(tri.maxY, p.Y());
                    tri.maxZ = std::max(tri.maxZ, p.Z());
                }
                // This is twice the facet's area, which does not matter since it only scales the
                // normal to unit length.
                const double area = facet.Modulus();
                if (area > 1e-300) {
                    // The unit normal is flipped so that its Z is not negative, whatever the
                    // winding. rest() needs the side facing up, on which a ball coming from above
                    // lies. Points q of the facet's plane satisfy up * q = upOffset.
                    tri.up = facet / (facet.Z() < 0.0 ? -area : area);
                    tri.upOffset = dot(tri.up, out->corner(tri, 0));
                }
                // The centre and reach form a sphere that encloses the triangle. The clearance
                // tests use it to pass over a facet before measuring it exactly.
                tri.centre = (out->corner(tri, 0) + out->corner(tri, 1) + out->corner(tri, 2)) / 3.0;
                for (int k = 0; k < 3; ++k)
                    tri.reach = std::max(tri.reach, (out->corner(tri, k) - tri.centre).Modulus());
                xmin = std::min(xmin, tri.minX);
                ymin = std::min(ymin, tri.minY);
                xmax = std::max(xmax, tri.maxX);
                ymax = std::max(ymax, tri.maxY);
                out->triangles.push_back(tri);
            }
            // Normalising waits until all triangles of the face have added their share. A node
            // that still has no direction gets straight up, so no zero vector is stored.
            for (std::size_t n = first; n < out->nodes.size(); ++n) {
                const double length = out->nodes[n].normal.Modulus();
                out->nodes[n].normal = length > 1e-300 ? out->nodes[n].normal / length : gp_XYZ(0.0, 0.0, 1.0);
            }
        }
        if (out->triangles.empty())
            return nullptr;

        // The minimum extent keeps the cell size and the counts usable for a target that is flat
        // in X or Y, such as a single vertical face.
        const double width = std::max(xmax - xmin, 1e-6), depth = std::max(ymax - ymin, 1e-6);
        // Cells are at least one unit wide and grow when the plan area would need more than the
        // budget. A plan of 3000 by 3000 gives sqrt(9e6/1e6) = 3, hence 1000 by 1000 cells, while
        // 500 by 400 stays at a cell of 1.
        out->cell = std::max(1.0, std::sqrt(width * depth / kCellBudget));
        out->gridX = xmin;
        out->gridY = ymin;
        out->columns = std::max(1L, long(std::ceil(width / out->cell)));
        out->rows = std::max(1L, long(std::ceil(depth / out->cell)));
        out->grid.assign(std::size_t(out->columns * out->rows), {});
        out->cellTop.assign(out->grid.size(), -1e300);
        out->cellBoxes.assign(out->grid.size(), Box());
        std::size_t entries = 0;
        for (std::size_t t = 0; t < out->triangles.size(); ++t) {
            const Triangle tri = out->triangles[t];
            long i0, j0, i1, j1;
            out->cellRange(tri.minX, tri.minY, tri.maxX, tri.maxY, i0, j0, i1, j1);
            // The first cell that lists the triangle. visit() uses it to report the triangle once
            // although several cells hold it.
            out->triangles[t].column = std::int32_t(i0);
            out->triangles[t].row = std::int32_t(j0);
            entries += std::size_t((i1 - i0 + 1) * (j1 - j0 + 1));
            if (entries > kEntryBudget)
                return nullptr;
            for (long j = j0; j <= j1; ++j) {
                for (long i = i0; i <= i1; ++i) {
                    const std::size_t c = std::size_t(j * out->columns + i);
                    out->grid[c].push_back(std::uint32_t(t));
                    // The top and the box of a cell cover its triangles whole, beyond the cell's
                    // own edges. rest() takes the top as an upper bound, and visit() depends on
                    // the box being no smaller than each triangle listed.
                    out->cellTop[c] = std::max(out->cellTop[c], tri.maxZ);
                    Box& box = out->cellBoxes[c];
                    box.minX = std::min(box.minX, tri.minX);
                    box.minY = std::min(box.minY, tri.minY);
                    box.minZ = std::min(box.minZ, tri.minZ);
                    box.maxX = std::max(box.maxX, tri.maxX);
                    box.maxY = std::max(box.maxY, tri.maxY);
                    box.maxZ = std::max(box.maxZ, tri.maxZ);
                }
            }
        }
        return out;
    } catch (const Standard_Failure&) {
        return nullptr;
    }
}

void ContactMesh::cellRange(double x0, double y0, double x1, double y1, long& i0, long& j0, long& i1, long& j1) const
{
    const auto column = [&](double x) {
        // Positions outside the grid are clamped to the border cells, so a query beside the part
        // still gets a valid range, and the caller must filter what it finds. With gridX=10, a
        // cell of 2 and 5 columns, x=15.3 gives column 2 and x=-100 gives column 0.
        return std::clamp(long(std::floor((x - gridX) / cell)), 0L, columns - 1);
    };
    const auto row = [&](double y) { return std::clamp(long(std::floor((y - gridY) / cell)), 0L, rows - 1); };
    i0 = column(x0);
    i1 = column(x1);
    j0 = row(y0);
    j1 = row(y1);
}

// A triangle in several cells is visited only in the first of them within
// the range; f returns false to stop, and so does visit.
template <class Visit>
bool ContactMesh::visit(double x0, double y0, double z0, double x1, double y1, double z1, double reach,
                        Visit&& f) const
{
    // Hands f the triangles whose XY box comes within reach of the query box. f must not rely on
    // more than that: the height is tested for the cell as a whole, not for each triangle.
    long i0, j0, i1, j1;
    cellRange(x0 - reach, y0 - reach, x1 + reach, y1 + reach, i0, j0, i1, j1);
    for (long j = j0; j <= j1; ++j) {
        for (long i = i0; i <= i1; ++i) {
            const std::size_t c = std::size_t(j * columns + i);
            const Box& box = cellBoxes[c];
            const double gx = boxGap(x0, x1, box.minX, box.maxX), gy = boxGap(y0, y1, box.minY, box.maxY),
                         gz = boxGap(z0, z1, box.minZ, box.maxZ);
            // Skipping a cell loses no triangle, even when this is the one cell where it would be
            // reported: the cell's box encloses the triangle, so the triangle is at least as far
            // away.
            if (gx * gx + gy * gy + gz * gz > reach * reach)
                continue;
            for (std::size_t t : grid[c]) {
                const Triangle& tri = triangles[t];
                if (tri.maxX < x0 - reach || tri.minX > x1 + reach || tri.maxY < y0 - reach || tri.minY > y1 + reach)
                    continue;
                // The reporting cell is the triangle's first cell, moved up to the start of the
                // range if that lies later. A triangle starting in column 3 is reported in column
                // 5 when i0 is 5. This needs no list of triangles already seen.
                if (i != std::max<long>(tri.column, i0) || j != std::max<long>(tri.row, j0))
                    continue;
                if (!f(t, tri))
                    return false;
            }
        }
    }
    return true;
}

bool ContactMesh::overRegion(double x, double y, double margin) const
{
    bool found = false;
    // The endless Z range takes height out of the search, and the corners are flattened to Z=0
    // below, so the margin is a distance in plan.
    visit(x, y, -1e300, x, y, 1e300, margin, [&](std::size_t, const Triangle& tri) {
        if (!tri.region)
            return true;
        const gp_XYZ a(corner(tri, 0).X(), corner(tri, 0).Y(), 0.0), b(corner(tri, 1).X(), corner(tri, 1).Y(), 0.0),
            c(corner(tri, 2).X(), corner(tri, 2).Y(), 0.0);
        const gp_XYZ p(x, y, 0.0);
        found = (closestOnTriangle(p, a, b, c) - p).Modulus() <= margin;
        // Returning false ends the search at the first region facet within the margin, as one is
        // enough.
        return !found;
    });
    return found;
}

bool ContactMesh::rest(double x, double y, double radius, double& centreZ, std::vector<Contact>& contacts) const
{
    // Finds the highest centre above (x, y) at which the ball touches a facet, as if it were
    // lowered from above. For each facet the inside, the corners and the edges offer a height, and
    // the highest wins.
    const double r2 = radius * radius;
    double best = -std::numeric_limits<double>::infinity();
    contacts.clear();
    const auto offer = [&](double z, const gp_XYZ& point, std::size_t t) {
        // A clearly higher contact makes the earlier ones void. One within the tie is added
        // without moving best, so a chain of near ties cannot drift upwards.
        if (z > best + kTie) {
            best = z;
            contacts.clear();
        } else if (z < best - kTie) {
            return;
        }
        contacts.push_back({point, t});
    };
    // The highest contact comes from near the centre, so its cell goes
    // first; then any cell or facet that cannot come higher is passed over.
    // A facet in several cells may be measured more than once: the highest
    // contact does not change, and ties keep one contact per facet.
    const auto facet = [&](std::size_t t) {
        const Triangle& tri = triangles[t];
        const double gx = boxGap(x, x, tri.minX, tri.maxX), gy = boxGap(y, y, tri.minY, tri.maxY);
        const double g2 = gx * gx + gy * gy;
        // No point of the facet is higher than maxZ or closer in plan than sqrt(g2), which bounds
        // the centre's height. With a radius of 5 and a gap of 3 the ball can rest at most 4 above
        // maxZ.
        if (g2 > r2 || tri.maxZ + std::sqrt(r2 - g2) < best - kTie)
            return;
        const gp_XYZ* p[3] = {&corner(tri, 0), &corner(tri, 1), &corner(tri, 2)};
        // The facet's inside. Where the ball meets it there, the facet's
        // edges and corners meet the ball no higher.
        const gp_XYZ& n = tri.up;
        // A vertical facet has no height at which the ball comes to rest on its inside, and
        // dividing by n.Z() would fail. Its edges and corners are still tried below.
        if (n.Z() > 1e-12) {
            // The height at which the centre is one radius from the plane on its upper side. For a
            // level plane at Z=10 and a radius of 3 this gives 13.
            const double z = (tri.upOffset + radius - n.X() * x - n.Y() * y) / n.Z();
            // The facet's plane meets the ball first: no part of it higher.
            if (z < best - kTie)
                return;
            const gp_XYZ foot = gp_XYZ(x, y, z) - n * radius;
            // Inside by the XY projection: the foot lies on the facet's
            // plane, which is not vertical.
            double s[3];
            // The signs tell on which side of each edge the foot lies. Since up was flipped but
            // the corners were not reordered, either winding can occur, so the foot is inside when
            // the signs do not conflict. A zero lies on an edge and counts as inside.
            for (int k = 0; k < 3; ++k) {
                const gp_XYZ& u = *p[k];
                const gp_XYZ& v = *p[(k + 1) % 3];
                s[k] = (v.X() - u.X()) * (foot.Y() - u.Y()) - (v.Y() - u.Y()) * (foot.X() - u.X());
            }
            const bool negative = s[0] < 0.0 || s[1] < 0.0 || s[2] < 0.0;
            const bool positive = s[0] > 0.0 || s[1] > 0.0 || s[2] > 0.0;
            if (!(negative && positive)) {
                offer(z, foot, t);
                return;
            }
        }
        for (int k = 0; k < 3; ++k) {
            const gp_XYZ& u = *p[k];
            const gp_XYZ& v = *p[(k + 1) % 3];
            // The corner.
            const double dx = x - u.X(), dy = y - u.Y();
            const double d2 = dx * dx + dy * dy;
            // The ball's underside above a corner d away in plan: the centre is sqrt(r2 - d2)
            // above it. A corner farther than the radius cannot be touched.
            if (d2 <= r2)
                offer(u.Z() + std::sqrt(r2 - d2), u, t);
            // The edge, in the vertical plane through it.
            const double ex = v.X() - u.X(), ey = v.Y() - u.Y(), ez = v.Z() - u.Z();
            const double l2 = ex * ex + ey * ey;
            // An edge that is vertical has no direction in plan, and its upper end, taken as a
            // corner, decides.
            if (l2 < 1e-24)
                continue;
            // t0 is where the centre's foot falls along the edge in plan, and side2 the squared
            // distance sideways. The vertical plane through the edge cuts the ball in a circle of
            // radius reach, so what remains is a circle resting on a sloping line.
            const double t0 = (dx * ex + dy * ey) / l2;
            const double px = dx - t0 * ex, py = dy - t0 * ey;
            const double side2 = px * px + py * py;
            if (side2 > r2)
                continue;
            const double reach = std::sqrt(r2 - side2);
            const double l = std::sqrt(l2);
            const double m = ez / l;
            const double root = std::sqrt(1.0 + m * m);
            // The circle touches the line uphill of its centre, so the contact can lie within the
            // edge when t0 does not, and tc is what must be tested. With slope 0.75 and reach 5,
            // root is 1.25: the centre is 6.25 above the line and the contact 3 uphill in plan.
            const double tc = t0 + reach * m / root / l;
            if (tc < 0.0 || tc > 1.0)
                continue;
            const double z = u.Z() + ez * t0 + reach * root;
            offer(z, u + (v - u) * tc, t);
        }
    };
    // Cells by the highest the ball could meet in them, highest first: the
    // contact usually lies in the first, and the rest are passed over once
    // none of them can come higher.
    long i0, j0, i1, j1;
    cellRange(x - radius, y - radius, x + radius, y + radius, i0, j0, i1, j1);
    // The buffer is kept per thread between calls to save allocations, so it must be cleared
    // before use.
    thread_local std::vector<std::pair<double, std::size_t>> order;
    order.clear();
    for (long j = j0; j <= j1; ++j) {
        for (long i = i0; i <= i1; ++i) {
            const std::size_t c = std::size_t(j * columns + i);
            if (grid[c].empty())
                continue;
            // The gap is taken to the cell's square and not to the box of its triangles. That
            // still bounds the result, because the contact point lies in a cell that lists its
            // facet.
            const double gx = std::max({0.0, gridX + i * cell - x, x - (gridX + (i + 1) * cell)});
            const double gy = std::max({0.0, gridY + j * cell - y, y - (gridY + (j + 1) * cell)});
            const double g2 = gx * gx + gy * gy;
            if (g2 <= r2)
                order.emplace_back(cellTop[c] + std::sqrt(r2 - g2), c);
        }
    }
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [highest, c] : order) {
        // The cells are in falling order, so the first that cannot reach best ends the search. The
        // slack lets a cell with a tied contact through.
        if (highest < best - kTie)
            break;
        for (std::size_t t : grid[c])
            facet(t);
    }
    // No facet lies within the radius in plan. centreZ is left as the caller had it.
    if (contacts.empty())
        return false;
    // Ties keep one contact per facet.
    std::sort(contacts.begin(), contacts.end(), [](const Contact& a, const Contact& b) {
        return a.triangle < b.triangle;
    });
    // Only neighbouring duplicates are removed, which is why the contacts are sorted by triangle
    // first. One facet can offer the same height twice, as when the ball touches a corner and the
    // edge ending there.
    contacts.erase(std::unique(contacts.begin(), contacts.end(),
                               [](const Contact& a, const Contact& b) { return a.triangle == b.triangle; }),
                   contacts.end());
    centreZ = best;
    return true;
}

bool ContactMesh::nearest(const gp_XYZ& p, double limit, double& distance, std::vector<Contact>& contacts) const
{
    // The search starts from the limit, so only facets within it, give or take the tie, are
    // recorded. best then shrinks and makes the box test below stricter.
    double best = limit;
    contacts.clear();
    visit(p.X(), p.Y(), p.Z(), p.X(), p.Y(), p.Z(), limit, [&](std::size_t t, const Triangle& tri) {
        const double gx = boxGap(p.X(), p.X(), tri.minX, tri.maxX), gy = boxGap(p.Y(), p.Y(), tri.minY, tri.maxY),
                     gz = boxGap(p.Z(), p.Z(), tri.minZ, tri.maxZ);
        if (std::sqrt(gx * gx + gy * gy + gz * gz) > best + kTie)
            return true;
        const gp_XYZ q = closestOnTriangle(p, corner(tri, 0), corner(tri, 1), corner(tri, 2));
        const double d = (q - p).Modulus();
        if (d < best - kTie) {
            best = d;
            // A nearer point does not clear the list outright: earlier contacts may still be
            // within the tie of the new distance, and only those beyond it go.
            contacts.erase(std::remove_if(contacts.begin(), contacts.end(),
                                          [&](const Contact& c) { return (c.point - p).Modulus() > d + kTie; }),
                           contacts.end());
        } else if (d > best + kTie) {
            return true;
        }
        contacts.push_back({q, t});
        // The search goes on after a hit, because a later facet may be nearer or tied.
        return true;
    });
    if (contacts.empty())
        return false;
    distance = best;
    return true;
}

bool ContactMesh::segmentClear(const gp_XYZ& a, const gp_XYZ& b, double required) const
{
    const double x0 = std::min(a.X(), b.X()), x1 = std::max(a.X(), b.X());
    const double y0 = std::min(a.Y(), b.Y()), y1 = std::max(a.Y(), b.Y());
    const double z0 = std::min(a.Z(), b.Z()), z1 = std::max(a.Z(), b.Z());
    // visit() returns true only if no facet stopped it, so its result is the answer. Facets beyond
    // the required distance need not be seen, and a distance exactly equal to it counts as clear.
    return visit(x0, y0, z0, x1, y1, z1, required, [&](std::size_t, const Triangle& tri) {
        const double gx = boxGap(x0, x1, tri.minX, tri.maxX), gy = boxGap(y0, y1, tri.minY, tri.maxY),
                     gz = boxGap(z0, z1, tri.minZ, tri.maxZ);
        if (gx * gx + gy * gy + gz * gz >= required * required)
            return true;
        // The distance from the centre less the reach is the least the facet can be away. At 12
        // from the centre with a reach of 4, a required 5 is met by 8 and the exact measurement is
        // spared.
        if (std::sqrt(segmentSegment2(a, b, tri.centre, tri.centre)) - tri.reach >= required)
            return true;
        return segmentTriangle(a, b, corner(tri, 0), corner(tri, 1), corner(tri, 2)) >= required;
    });
}

bool ContactMesh::quadClear(const gp_XYZ& p0, const gp_XYZ& p1, const gp_XYZ& p2, const gp_XYZ& p3,
                            double required) const
{
    const gp_XYZ q[4] = {p0, p1, p2, p3};
    double x0 = 1e300, y0 = 1e300, z0 = 1e300, x1 = -1e300, y1 = -1e300, z1 = -1e300;
    for (const gp_XYZ& p : q) {
        x0 = std::min(x0, p.X());
        y0 = std::min(y0, p.Y());
        z0 = std::min(z0, p.Z());
        x1 = std::max(x1, p.X());
        y1 = std::max(y1, p.Y());
        z1 = std::max(z1, p.Z());
    }
    // The corners run round the quadrilateral, with p3 over p0 and p2 over p1. The shortcut for
    // upright bands holds only if both sides rise exactly vertically, so the comparison with zero
    // has no tolerance. The lower edge itself may slope.
    const gp_XYZ rise0 = p3 - p0, rise1 = p2 - p1;
    const bool upright = std::abs(rise0.X()) + std::abs(rise0.Y()) + std::abs(rise1.X()) + std::abs(rise1.Y()) == 0.0
                         && rise0.Z() >= 0.0 && rise1.Z() >= 0.0;
    // The lower end of the bottom edge: a facet below it is below the whole band.
    const double bottom = std::min(p0.Z(), p1.Z());
    return visit(x0, y0, z0, x1, y1, z1, required, [&](std::size_t, const Triangle& tri) {
        const double gx = boxGap(x0, x1, tri.minX, tri.maxX), gy = boxGap(y0, y1, tri.minY, tri.maxY),
                     gz = boxGap(z0, z1, tri.minZ, tri.maxZ);
        if (gx * gx + gy * gy + gz * gz >= required * required)
            return true;
        // Of an upright band, a facet wholly below its lower edge is nearest
        // to that edge: any point above is farther.
        if (upright && tri.maxZ <= bottom)
            return segmentTriangle(p0, p1, corner(tri, 0), corner(tri, 1), corner(tri, 2)) >= required;
        const gp_XYZ& m = tri.centre;
        // The quadrilateral is handled as two triangles sharing the diagonal from p0 to p2, which
        // also defines its surface when the four corners are not in one plane.
        const double around = std::min((closestOnTriangle(m, q[0], q[1], q[2]) - m).Modulus(),
                                       (closestOnTriangle(m, q[0], q[2], q[3]) - m).Modulus());
        if (around - tri.reach >= required)
            return true;
        const gp_XYZ &a = corner(tri, 0), &b = corner(tri, 1), &c = corner(tri, 2);
        // Two convex polygons are nearest along an edge of one of them.
        for (int k = 0; k < 4; ++k) {
            const gp_XYZ& u = q[k];
            const gp_XYZ& v = q[(k + 1) % 4];
            if (segmentTriangle(u, v, a, b, c) < required)
                return false;
        }
        // The edges of the band against the facet are not enough: a small facet opposite the
        // middle of a large band is nearest through its own edges. Both halves are tried for each
        // of them.
        for (const auto& [u, v] : {std::pair<const gp_XYZ&, const gp_XYZ&>(a, b), {b, c}, {c, a}}) {
            if (segmentTriangle(u, v, q[0], q[1], q[2]) < required || segmentTriangle(u, v, q[0], q[2], q[3]) < required)
                return false;
        }
        return true;
    });
}

bool ContactMesh::onFace(const gp_XYZ& p, std::uint32_t face, double limit) const
{
    bool found = false;
    visit(p.X(), p.Y(), p.Z(), p.X(), p.Y(), p.Z(), limit, [&](std::size_t, const Triangle& tri) {
        // Facets of other faces are passed over even if they are nearer, since the question is
        // whether p belongs to this face. The index is the face's place in faces, as stored in
        // Triangle::face.
        if (tri.face != face)
            return true;
        found = (closestOnTriangle(p, corner(tri, 0), corner(tri, 1), corner(tri, 2)) - p).Modulus() <= limit;
        return !found;
    });
    return found;
}

bool ContactMesh::polish(double x, double y, double radius, const Contact& contact, double& centreZ, gp_XYZ& foot,
                         gp_XYZ& normal) const
{
    // Moves a contact found by rest() from the facets to the true surface. An outer Newton
    // iteration corrects the centre's height, and an inner one finds the surface point below it
    // for each height. The outputs are written only on success, so after false the caller still
    // has its mesh values.
    const Triangle& tri = triangles[contact.triangle];
    const Face& face = faces[tri.face];
    if (!face.parameters)
        return false;
    // The contact's parameters blended from the facet's nodes.
    const gp_XYZ &a = corner(tri, 0), &b = corner(tri, 1), &c = corner(tri, 2);
    const gp_XYZ n = (b - a).Crossed(c - a);
    const double area = n.SquareModulus();
    if (area < 1e-300)
        return false;
    // Each weight is the signed area of the triangle opposite a corner over the whole, and area
    // holds the squared length of n, which makes the ratio come out right. The third follows from
    // the sum being one.
    const double wa = dot((c - b).Crossed(contact.point - b), n) / area;
    const double wb = dot((a - c).Crossed(contact.point - c), n) / area;
    const double wc = 1.0 - wa - wb;
    double u = wa * nodes[tri.nodes[0]].u + wb * nodes[tri.nodes[1]].u + wc * nodes[tri.nodes[2]].u;
    double v = wa * nodes[tri.nodes[0]].v + wb * nodes[tri.nodes[1]].v + wc * nodes[tri.nodes[2]].v;
    const double spanU = face.u1 - face.u0, spanV = face.v1 - face.v0;

    double zc = centreZ;
    gp_Pnt s;
    gp_Vec su, sv, suu, svv, suv;
    for (int step = 0; step < 6; ++step) {
        const gp_XYZ centre(x, y, zc);
        // The foot: where the surface's tangents are square to the centre.
        bool settled = false;
        for (int k = 0; k < 8 && !settled; ++k) {
            face.surface->D2(u, v, s, su, sv, suu, svv, suv);
            const gp_XYZ r = s.XYZ() - centre;
            // f1 and f2 are zero when the line from the centre to the surface point is square to
            // both tangents. The terms j11, j12 and j22 are their derivatives by u and v, which is
            // why second derivatives are needed.
            const double f1 = dot(r, su.XYZ()), f2 = dot(r, sv.XYZ());
            const double j11 = su.SquareMagnitude() + dot(r, suu.XYZ());
            const double j12 = dot(su.XYZ(), sv.XYZ()) + dot(r, suv.XYZ());
            const double j22 = sv.SquareMagnitude() + dot(r, svv.XYZ());
            const double det = j11 * j22 - j12 * j12;
            // Without a usable determinant the step is undefined. The negated comparison also
            // catches a NaN.
            if (!(std::abs(det) > 1e-18))
                return false;
            const double du = (-f1 * j22 + f2 * j12) / det;
            const double dv = (-f2 * j11 + f1 * j12) / det;
            u += du;
            v += dv;
            // A tenth of a percent of the span is allowed beyond the face's parameter bounds, so a
            // contact right on the border can still settle. Farther out the surface may no longer
            // be the face.
            if (!std::isfinite(u) || !std::isfinite(v) || u < face.u0 - 1e-3 * spanU || u > face.u1 + 1e-3 * spanU
                || v < face.v0 - 1e-3 * spanV || v > face.v1 + 1e-3 * spanV)
                return false;
            settled = std::abs(du) <= 1e-12 * (1.0 + std::abs(u)) && std::abs(dv) <= 1e-12 * (1.0 + std::abs(v));
        }
        // s, su and sv still belong to the parameters before the last step, so they are evaluated
        // once more.
        face.surface->D1(u, v, s, su, sv);
        const gp_XYZ away = centre - s.XYZ();
        const double d = away.Modulus();
        // The foot must lie below the centre, and not almost beside it: as the contact direction
        // nears level, changing the height hardly changes the distance, and the correction below
        // would divide by a value near zero.
        if (d < 1e-12 || away.Z() / d < 0.05)
            return false;
        const double gap = d - radius;
        if (std::abs(gap) <= 1e-10) {
            // Near the contact the mesh found and on the face's own facets:
            // a foot on the surface beyond the face's edges is no contact.
            // The height may move no more than the mesh can be off (Newton
            // also settles where the distance is not the least, near a pole).
            const double off = 2.0 * meshDeflection / std::max(0.05, away.Z() / d) + 1e-9;
            if (std::abs(zc - centreZ) > off || (s.XYZ() - contact.point).Modulus() > 2.0 * tri.reach + 4.0 * meshDeflection
                || !onFace(s.XYZ(), tri.face, 2.0 * meshDeflection))
                return false;
            // The cross product of the tangents follows the surface's own direction, so it is
            // flipped on a reversed face to agree with the node normals set in build().
            gp_XYZ outward = su.XYZ().Crossed(sv.XYZ());
            const double length = outward.Modulus();
            if (length < 1e-300)
                return false;
            outward /= length;
            if (face.reversed)
                outward.Reverse();
            centreZ = zc;
            foot = s.XYZ();
            normal = outward;
            return true;
        }
        // Raising the centre changes its distance from the foot at the rate away.Z() / d. If the
        // ball of radius 5 is 5.2 away at a rate of 0.8, the centre drops by 0.2 / 0.8 = 0.25.
        zc -= gap / (away.Z() / d);
    }
    return false;
}

gp_XYZ ContactMesh::normalAt(const Contact& contact) const
{
    const Triangle& tri = triangles[contact.triangle];
    const gp_XYZ &a = corner(tri, 0), &b = corner(tri, 1), &c = corner(tri, 2);
    const gp_XYZ n = (b - a).Crossed(c - a);
    const double area = n.SquareModulus();
    // Equal weights stand in for a facet without area, where the division below would fail.
    double wa = 1.0 / 3.0, wb = 1.0 / 3.0, wc = 1.0 / 3.0;
    if (area > 1e-300) {
        // Rounding can put a contact on an edge slightly outside the facet. Negative weights are
        // cut to zero, and the sum may then differ from one, which the final normalising makes up
        // for.
        wa = std::max(0.0, dot((c - b).Crossed(contact.point - b), n) / area);
        wb = std::max(0.0, dot((a - c).Crossed(contact.point - c), n) / area);
        wc = std::max(0.0, dot((b - a).Crossed(contact.point - a), n) / area);
    }
    gp_XYZ blended = nodes[tri.nodes[0]].normal * wa + nodes[tri.nodes[1]].normal * wb + nodes[tri.nodes[2]].normal * wc;
    const double length = blended.Modulus();
    // Normals that cancel each other leave no direction to normalise, so the first node's normal
    // is returned instead.
    return length > 1e-300 ? blended / length : nodes[tri.nodes[0]].normal;
}

} // namespace cam::contourarea
