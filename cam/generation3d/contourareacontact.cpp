// Where the ball rests on the model, whether it rests on a machining face of
// an acceptable slope, and whether it can travel straight between two tool
// positions without cutting into the model.
#include <algorithm>
#include <cmath>

#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepLProp_SLProps.hxx>
#include <BRep_Tool.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom_Surface.hxx>
#include <gp_Lin.hxx>

#include "cam/generation3d/contourareacontext.h"

namespace cam::contourarea {

namespace {

constexpr int kDropIterations = 160;
// Counted from 0, twelve halvings let a chord shrink to 1/4096 of its length before refinement
// gives up.
constexpr int kRefineDepth = 12;

TopoDS_Shape vertexAt(double x, double y, double z)
{
    return BRepBuilderAPI_MakeVertex(gp_Pnt(x, y, z)).Shape();
}

} // namespace

// Projects the point onto the surface under each machining face it lies on and judges the normal
// there. One accepted face is enough, so a point on a shared edge passes if either neighbour does.
bool Context::contactOnSelectedFace(const gp_Pnt& point, bool slopeTest)
{
    const TopoDS_Shape vertex = BRepBuilderAPI_MakeVertex(point).Shape();
    for (const TopoDS_Face& face : active().regionFaces) {
        // Has to come first: the projection below ignores the face's boundaries and could find a
        // foot even beside the face.
        if (distanceTo(vertex, face) > 2.0 * contactTolerance)
            continue;
        const Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
        if (surface.IsNull())
            continue;
        GeomAPI_ProjectPointOnSurf projection(point, surface);
        if (!projection.IsDone() || projection.NbPoints() < 1)
            continue;
        double u = 0.0, v = 0.0;
        projection.LowerDistanceParameters(u, v);
        BRepAdaptor_Surface adaptor(face);
        BRepLProp_SLProps props(adaptor, u, v, 1, 1e-9);
        if (!props.IsNormalDefined())
            continue;
        gp_Dir normal = props.Normal();
        // The adaptor gives the normal of the underlying surface, which is opposite to that of a
        // reversed face.
        if (face.Orientation() == TopAbs_REVERSED)
            normal.Reverse();
        // Steeper faces have a smaller normal Z, so the upper slope limit is the lower bound: with
        // cosines 0.5 and 0.866, tilts from 30 to 60 degrees pass. Without the slope test only
        // downward-facing spots are refused.
        const bool accepted = slopeTest ? normal.Z() >= upperSlopeCos - 1e-7 && normal.Z() <= lowerSlopeCos + 1e-7
                                        : normal.Z() >= -1e-7;
        if (accepted)
            return true;
    }
    return false;
}

// Lowers the ball's centre from above the model by the current gap. Nothing on the model is nearer
// than d, so a step of d minus contactRadius cannot pass through it: with radius 5, centre at 20
// and d = 12 the centre moves to 13. tip is written only on a hit.
bool Context::dropBall(double x, double y, Point& tip, bool slopeTest)
{
    Probe& own = active();
    // The context's own probe draws on the common count and polls for cancelling every 64 drops;
    // another probe counts against its private limit and leaves the common count alone.
    if (&own == &probe) {
        ++dropCount;
        require(dropCount <= kDropBudget, kDropBudgetText);
        if (dropCount % 64 == 0)
            checkCancel();
    } else {
        ++own.drops;
        require(own.drops <= own.dropLimit, kDropBudgetText);
    }
    if (mesh)
        return meshDrop(x, y, tip, slopeTest);
    IntCurvesFace_ShapeIntersector& intersector = own.intersector;
    const BRepExtrema_DistShapeShape& distance = own.distance;

    const double top = zmax + contactRadius + 1.0;
    const gp_Lin line(gp_Pnt(x, y, top), gp_Dir(0.0, 0.0, -1.0));
    // Cheap rejection along the axis, from top down to zmin - contactRadius - 1. Only the axis
    // counts, so a ball merely overhanging an edge from outside gives no hit.
    intersector.Perform(line, 0.0, (zmax - zmin) + 2.0 * contactRadius + 2.0);
    if (!intersector.IsDone() || intersector.NbPnt() < 1)
        return false;

    double zc = top;
    for (int iteration = 0; iteration < kDropIterations; ++iteration) {
        double d = 0.0;
        require(distanceToTarget(vertexAt(x, y, zc), d), "Contour Area ball contact calculation failed.");
        const double gap = d - contactRadius;
        if (gap > contactTolerance) {
            zc -= gap;
            if (zc < zmin - contactRadius)
                return false;
            continue;
        }
        if (gap < -contactTolerance)
            return false;
        const double zt = zc - ballRadius;
        if (zt < op.depth - op.tolerance || zt > op.topOfStock + op.tolerance)
            return false;
        std::vector<gp_Pnt> nearest;
        // Copied out first, because contactOnSelectedFace runs distance queries of its own during
        // the loop.
        for (int i = 1; i <= distance.NbSolution(); ++i)
            nearest.push_back(distance.PointOnShape2(i));
        for (const gp_Pnt& p : nearest) {
            // The ratio is the Z part of the direction from contact to centre. On an edge it can
            // be steep although the face beside it is flat: a contact 3 below the centre at d = 5
            // gives 0.6, about 53 degrees.
            if (slopeTest && (zc - p.Z()) / std::max(d, 1e-12) < upperSlopeCos - 1e-7)
                continue;
            if (contactOnSelectedFace(p, slopeTest)) {
                tip = Point(x, y, zt);
                return true;
            }
        }
        return false;
    }
    return false;
}

// Gets height and contacts from the mesh in one call instead of stepping down. The first pass
// tries each contact at its refined height; the second judges them all by the mesh's own normals.
bool Context::meshDrop(double x, double y, Point& tip, bool slopeTest)
{
    if (!mesh->overRegion(x, y, 2.0 * mesh->deflection()))
        return false;
    double zc = 0.0;
    std::vector<ContactMesh::Contact> contacts;
    if (!mesh->rest(x, y, contactRadius, zc, contacts))
        return false;
    // Where the ball rests on one face's inside, that face's surface gives
    // the exact height and normal; on an edge or a pole the mesh answers.
    // As with the kernel's nearest points, any contact on a machining face
    // of an acceptable slope makes the hit.
    bool polished = false;
    for (const ContactMesh::Contact& contact : contacts) {
        double exact = zc;
        gp_XYZ foot, normal;
        if (!mesh->polish(x, y, contactRadius, contact, exact, foot, normal))
            continue;
        // The first refined height replaces zc even when its face is not a machining one, so the
        // fallback pass below works with the corrected height.
        if (!polished) {
            polished = true;
            zc = exact;
        }
        if (!mesh->onRegion(contact) || (slopeTest && (exact - foot.Z()) / contactRadius < upperSlopeCos - 1e-7))
            continue;
        const bool accepted = slopeTest ? normal.Z() >= upperSlopeCos - 1e-7 && normal.Z() <= lowerSlopeCos + 1e-7
                                        : normal.Z() >= -1e-7;
        const double zt = exact - ballRadius;
        if (accepted && zt >= op.depth - op.tolerance && zt <= op.topOfStock + op.tolerance) {
            tip = Point(x, y, zt);
            return true;
        }
    }
    const double zt = zc - ballRadius;
    if (zt < op.depth - op.tolerance || zt > op.topOfStock + op.tolerance)
        return false;
    for (const ContactMesh::Contact& contact : contacts) {
        if (slopeTest && (zc - contact.point.Z()) / contactRadius < upperSlopeCos - 1e-7)
            continue;
        if (meshContactOnSelectedFace(contact, slopeTest)) {
            tip = Point(x, y, zt);
            return true;
        }
    }
    return false;
}

bool Context::meshContactOnSelectedFace(const ContactMesh::Contact& contact, bool slopeTest) const
{
    if (!mesh->onRegion(contact))
        return false;
    const double nz = mesh->normalAt(contact).Z();
    return slopeTest ? nz >= upperSlopeCos - 1e-7 && nz <= lowerSlopeCos + 1e-7 : nz >= -1e-7;
}

// Misses are stored too, and a repeat costs nothing from the drop budget. The slope flag is in the
// key because the same x, y can hit without the test and miss with it. Unlike dropBall, a miss
// overwrites tip with the origin.
bool Context::cachedDrop(double x, double y, Point& tip, bool slopeTest)
{
    DropCache& dropCache = active().dropCache;
    const auto key = std::make_tuple(x, y, slopeTest ? 1.0 : 0.0);
    const auto found = dropCache.find(key);
    if (found != dropCache.end()) {
        tip = found->second.second;
        return found->second.first;
    }
    Point result(0.0, 0.0, 0.0);
    const bool hit = dropBall(x, y, result, slopeTest);
    dropCache.emplace(key, std::make_pair(hit, result));
    tip = result;
    return hit;
}

bool Context::linkClear(const Point& a, const Point& b)
{
    const std::array<double, 6> key{a.x, a.y, a.z, b.x, b.y, b.z};
    LinkCache& linkCache = active().linkCache;
    const auto found = linkCache.find(key);
    if (found != linkCache.end())
        return found->second;
    // A worker also reads what the calling thread knows: it waits for the
    // batch, so nothing writes that cache meanwhile. A link does not count
    // against the drop budget, so this changes no count.
    if (&linkCache != &probe.linkCache) {
        const auto known = probe.linkCache.find(key);
        if (known != probe.linkCache.end())
            return known->second;
    }

    const gp_Pnt centreA(a.x, a.y, a.z + ballRadius);
    const gp_Pnt centreB(b.x, b.y, b.z + ballRadius);
    // Ball radius 3, stock 0.5 and tolerance 0.01 require 3.49 between the centre's path and the
    // model.
    const double required = ballRadius + op.stockToLeave - op.tolerance;
    Bnd_Box box;
    box.Update(std::min(a.x, b.x), std::min(a.y, b.y), std::min(centreA.Z(), centreB.Z()), std::max(a.x, b.x),
               std::max(a.y, b.y), std::max(centreA.Z(), centreB.Z()));
    // The gap between boxes cannot exceed the true distance, so a far link is settled without the
    // costly query.
    bool clear = box.Distance(targetBox) >= required;
    if (!clear) {
        if (mesh) {
            // The mesh may stand off the part by its deflection.
            clear = required <= 0.0 || mesh->segmentClear(centreA.XYZ(), centreB.XYZ(), required + mesh->deflection());
        } else {
            // Coincident centres cannot form an edge, so a vertex is measured instead.
            const TopoDS_Shape path = centreA.Distance(centreB) < 1e-9
                                          ? BRepBuilderAPI_MakeVertex(centreA).Shape()
                                          : BRepBuilderAPI_MakeEdge(centreA, centreB).Shape();
            double d = 0.0;
            require(distanceToTarget(path, d), "Contour Area CAD link clearance failed.");
            clear = d >= required;
        }
    }
    linkCache.emplace(key, clear);
    return clear;
}

// Appends the points after a, up to and including b; the caller supplies a itself. With both ends
// at height 10, a midpoint at 10.3 and tolerance 0.05, the chord is split and each half tried. On
// failure out may already hold points from the left half.
bool Context::refineChord(const Point& a, const Point& b, int depth, std::vector<Point>& out)
{
    Point mid;
    // A midpoint without an acceptable contact fails the chord even if the straight link is clear.
    if (!cachedDrop((a.x + b.x) / 2.0, (a.y + b.y) / 2.0, mid, true))
        return false;
    if (linkClear(a, b) && std::abs(mid.z - (a.z + b.z) / 2.0) <= op.tolerance) {
        out.push_back(b);
        return true;
    }
    if (depth >= kRefineDepth)
        return false;
    return refineChord(a, mid, depth + 1, out) && refineChord(mid, b, depth + 1, out);
}

// Checks a given tip where it is, without dropping a ball: the centre must be contactRadius from
// the model within both tolerances, so hovering and cutting in fail alike. Slope limits do not
// apply here.
bool Context::touchesSelectedSurface(const Point& p)
{
    if (mesh) {
        const double reach = contactTolerance + op.tolerance;
        double d = 0.0;
        std::vector<ContactMesh::Contact> contacts;
        if (!mesh->nearest(gp_XYZ(p.x, p.y, p.z + ballRadius), contactRadius + reach, d, contacts)
            || std::abs(d - contactRadius) > reach)
            return false;
        for (const ContactMesh::Contact& contact : contacts) {
            if (meshContactOnSelectedFace(contact, false))
                return true;
        }
        return false;
    }
    double d = 0.0;
    require(distanceToTarget(vertexAt(p.x, p.y, p.z + ballRadius), d), "Surface-link CAD contact query failed.");
    if (std::abs(d - contactRadius) > contactTolerance + op.tolerance)
        return false;
    const BRepExtrema_DistShapeShape& distance = active().distance;
    std::vector<gp_Pnt> nearest;
    for (int i = 1; i <= distance.NbSolution(); ++i)
        nearest.push_back(distance.PointOnShape2(i));
    for (const gp_Pnt& point : nearest) {
        if (contactOnSelectedFace(point, false))
            return true;
    }
    return false;
}

} // namespace cam::contourarea
