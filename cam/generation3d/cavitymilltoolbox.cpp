/*
 * Turns drawn boundaries and model faces into integer XY regions and decides where a cutter centre
 * may travel and enter inside them. Millimetre points are rounded by toCavityUnits, and regions
 * are read by the even-odd rule, so an outline inside another is a hole. The link test rests on
 * the point test, the helix and loop-rotation tests rest on the link test, and the entry search
 * combines those two. Overloads that take plain paths wrap them in a temporary CutZone and hand
 * over to the CutZone versions. A centre found by the search suits appendHelicalEntry, whose moves
 * use the same 32 angles as the fit test.
 */
#include "cam/generation3d/cavitymilltoolbox.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Common.hxx>
#include <BRepBndLib.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <gp_Pln.hxx>

#include "geometry/strokes.h"

namespace cam {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kScale = ModelSlicer::CLIPPER_SCALE;

Pt2 toMm(const clip::IntPoint& p) { return Pt2(p.X / kScale, p.Y / kScale); }
clip::IntPoint toUnits(const Pt2& p) { return clip::IntPoint(toCavityUnits(p.x), toCavityUnits(p.y)); }

} // namespace

clip::Paths cavityOffset(const clip::Paths& region, double d)
{
    if (region.empty() || std::abs(d) < 1e-9)
        return region;
    // The arc tolerance is in integer units: 1000 of them are 0.001 mm, the most the chords of a
    // rounded corner may stray from the true arc. The miter limit of 2.0 has no effect with round
    // joins.
    clip::ClipperOffset offset(2.0, 1000.0);
    offset.AddPaths(region, clip::jtRound, clip::etClosedPolygon);
    clip::Paths out;
    offset.Execute(out, d * kScale, d);
    clip::CleanPolygons(out, 1000.0);
    return out;
}

// Strokes the elements in chain order into one point list, checks it for gaps, closure and
// flatness, then converts it to a single integer path and shrinks that. The checks run in
// millimetres, before rounding can hide a gap.
clip::Paths selectedMachiningBoundary(const geom::GeometryChain& chain, double inset)
{
    if (!chain.isClosed || chain.elements.empty())
        throw std::runtime_error("Select one complete closed 2D boundary chain.");
    std::vector<geom::Point> pts;
    for (const geom::ChainElement& element : chain.elements) {
        std::vector<geom::Point> piece = geom::strokePoints(element.entity, 0.01);
        // A reversed element must be flipped before the gap check, which compares its front with
        // the end of the piece before.
        if (element.reversed)
            std::reverse(piece.begin(), piece.end());
        if (piece.empty())
            continue;
        std::size_t first = 0;
        if (!pts.empty()) {
            if (piece.front().distanceTo3D(pts.back()) > 0.01)
                throw std::runtime_error("Boundary chain contains a gap; close the 2D drawing first.");
            // The first point of a later piece repeats the previous end to within 0.01 mm, so it
            // is dropped.
            first = 1;
        }
        pts.insert(pts.end(), piece.begin() + static_cast<std::ptrdiff_t>(first), piece.end());
    }
    // The closing point is still in the list here, so the smallest loop, a triangle, has four
    // points: A, B, C and A again.
    if (pts.size() < 4 || pts.front().distanceTo3D(pts.back()) > 0.01)
        throw std::runtime_error("Boundary chain must form a closed 2D loop.");
    const double z0 = pts.front().z;
    clip::Path path;
    for (const geom::Point& p : pts) {
        // Not-a-number coordinates slip through the distance checks above, because comparisons
        // with them are false. They have to be stopped here, since llround has no defined result
        // for them.
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) || std::abs(p.z - z0) > 0.01)
            throw std::runtime_error("Boundary chain must lie on one XY plane.");
        const clip::IntPoint q(toCavityUnits(p.x), toCavityUnits(p.y));
        if (path.empty() || path.back() != q)
            path.push_back(q);
    }
    // Polygon paths close themselves, so a last point equal to the first would only add an edge of
    // zero length.
    if (path.size() >= 2 && path.back() == path.front())
        path.pop_back();
    // The area is signed by the winding direction, hence the absolute value. The limit is in
    // square integer units; at a million units per millimetre it is a millionth of a square
    // millimetre, which rejects loops that fold back on themselves.
    if (path.size() <= 2 || std::abs(clip::Clipper::Area(path)) < 1000000.0)
        throw std::runtime_error("Boundary chain has no usable enclosed area.");
    // A positive inset becomes a negative offset and moves the outline inwards. An empty result
    // means that no position of the cutter centre is left.
    clip::Paths region = cavityOffset({path}, -inset);
    if (region.empty())
        throw std::runtime_error("Boundary is too small for the selected cutter.");
    return region;
}

clip::Paths unionRegions(const clip::Paths& a, const clip::Paths& b)
{
    // Under the even-odd rule an area covered twice counts as outside, so the overlap has to go
    // before the lists are joined. For spans 0 to 10 and 5 to 15, a shrinks to 0 to 5 and the
    // joined list covers 0 to 15 once; without this step 5 to 10 would become a hole.
    clip::Paths combined = clip::Clipper::Difference(a, b);
    combined.insert(combined.end(), b.begin(), b.end());
    // Subtracting nothing runs the joined outlines through the clipper once more, which merges the
    // pieces along the borders they share.
    return clip::Clipper::Difference(combined, clip::Paths());
}

clip::Path sampleFaceWire(const TopoDS_Wire& wire, const TopoDS_Face& face)
{
    clip::Path path;
    if (wire.IsNull() || face.IsNull())
        return path;
    // The wire explorer visits edges in the order they connect, which the path needs; a plain
    // topology explorer gives no such promise.
    for (BRepTools_WireExplorer ex(wire, face); ex.More(); ex.Next()) {
        const TopoDS_Edge& edge = ex.Current();
        // A degenerated edge, such as the pole of a sphere, has no extent in space and would add
        // no outline.
        if (edge.IsNull() || BRep_Tool::Degenerated(edge))
            continue;
        BRepAdaptor_Curve curve(edge);
        const double first = curve.FirstParameter();
        const double last = curve.LastParameter();
        // Curves other than lines and circles get a fixed 256 segments whatever their length.
        int n = 256;
        if (curve.GetType() == GeomAbs_Line) {
            n = 1;
        } else if (curve.GetType() == GeomAbs_Circle) {
            const double r = curve.Circle().Radius();
            // A chord spanning the angle s leaves the arc by r(1 - cos(s/2)); solving that for
            // 0.002 mm gives the step. With r = 10 the step is about 0.04 rad and a full circle
            // takes 158 segments. Raising the radius to at least 0.002 keeps the quotient finite
            // and the cosine at zero or above.
            const double step = 2.0 * std::acos(std::clamp(1.0 - 0.002 / std::max(r, 0.002), -1.0, 1.0));
            // For a huge radius the cosine rounds to 1 and the step to zero, so the division is
            // guarded. At least 8 segments keep small circles from collapsing, and the cap below
            // bounds the memory.
            n = step > 0.0 ? std::max(8, static_cast<int>(std::ceil(std::abs(last - first) / step))) : 8;
            n = std::min(n, 100000);
        }
        std::vector<clip::IntPoint> pts;
        pts.reserve(static_cast<std::size_t>(n) + 1);
        for (int i = 0; i <= n; ++i) {
            const gp_Pnt p = curve.Value(first + (last - first) * i / n);
            pts.emplace_back(toCavityUnits(p.X()), toCavityUnits(p.Y()));
        }
        // Parameters run along the curve itself, not along the wire, so the points of a reversed
        // edge are flipped to continue from the edge before.
        if (ex.Orientation() == TopAbs_REVERSED)
            std::reverse(pts.begin(), pts.end());
        for (const clip::IntPoint& q : pts) {
            // Neighbouring edges both contain their shared vertex. Comparing after rounding to
            // integers removes that duplicate and also points too close to tell apart.
            if (path.empty() || path.back() != q)
                path.push_back(q);
        }
    }
    if (path.size() > 1 && path.back() == path.front())
        path.pop_back();
    return path;
}

// Settles the cheap cases by the face's bounding box, then cuts a tilted plane with a half-plane
// in XY, and uses a solid boolean only for what remains.
clip::Paths selectedFaceBelow(const TopoDS_Face& face, const clip::Paths& faceRegion, double z)
{
    Bnd_Box box;
    BRepBndLib::Add(face, box, true);
    if (box.IsVoid())
        return {};
    double xmin, ymin, zmin, xmax, ymax, zmax;
    box.Get(xmin, ymin, zmin, xmax, ymax, zmax);
    if (z < zmin - 1e-6)
        return {};
    if (z >= zmax + 1e-6)
        return faceRegion;

    BRepAdaptor_Surface surface(face);
    if (surface.GetType() == GeomAbs_Plane) {
        const gp_Pln plane = surface.Plane();
        const gp_Pnt o = plane.Location();
        const gp_Dir n = plane.Axis().Direction();
        // A vertical plane has no single height over an XY point, and the division by n.Z() below
        // would fail, so it goes on to the boolean instead.
        if (std::abs(n.Z()) > 1e-9) {
            // Height of the plane above z at an XY point, from the plane equation solved for Z. It
            // is linear in x and y, so its zero line is straight; zero or less means at or below
            // the cutting height.
            auto h = [&](const Pt2& p) {
                return o.Z() - (n.X() * (p.x - o.X()) + n.Y() * (p.y - o.Y())) / n.Z() - z;
            };
            // The millimetre of margin keeps the rectangle's own border away from the face, so
            // that only the cut at height z trims the region.
            const Pt2 rect[4] = {Pt2(xmin - 1, ymin - 1), Pt2(xmax + 1, ymin - 1), Pt2(xmax + 1, ymax + 1),
                                 Pt2(xmin - 1, ymax + 1)};
            clip::Path clipped;
            for (int i = 0; i < 4; ++i) {
                const Pt2& a = rect[i];
                const Pt2& b = rect[(i + 1) % 4];
                const double ha = h(a), hb = h(b);
                if (ha <= 0.0)
                    clipped.push_back(toUnits(a));
                // A corner exactly at height z is already kept by the test above, and the strict
                // signs prevent a second copy of it here. With ha = -2 and hb = 3, t is 0.4, so
                // the crossing lies 40 percent of the way from a to b.
                if ((ha < 0.0 && hb > 0.0) || (ha > 0.0 && hb < 0.0)) {
                    const double t = ha / (ha - hb);
                    clipped.push_back(toUnits(Pt2(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y))));
                }
            }
            if (clipped.size() < 3)
                return {};
            return clip::Clipper::Intersection(faceRegion, {clipped});
        }
    }

    TopoDS_Shape common;
    try {
        // The box starts 1 mm below the face and its top lies exactly at z. The early returns
        // guarantee z is not noticeably below zmin, so its height stays close to 1 mm or more and
        // the box is valid.
        const TopoDS_Shape cutter =
            BRepPrimAPI_MakeBox(gp_Pnt(xmin - 1, ymin - 1, zmin - 1), xmax - xmin + 2, ymax - ymin + 2, z - zmin + 1)
                .Shape();
        BRepAlgoAPI_Common op;
        TopTools_ListOfShape args, tools;
        args.Append(face);
        tools.Append(cutter);
        op.SetArguments(args);
        op.SetTools(tools);
        // The face belongs to the caller's model, so the boolean must not alter the tolerances or
        // shapes of its arguments.
        op.SetNonDestructive(Standard_True);
        op.Build();
        if (!op.IsDone() || op.HasErrors())
            throw std::runtime_error("Cannot trim selected curved surface at cutting height");
        common = op.Shape();
    } catch (const Standard_Failure&) {
        // Kernel exceptions are turned into the same error as a failed operation, so callers have
        // a single type to catch.
        throw std::runtime_error("Cannot trim selected curved surface at cutting height");
    }
    clip::Paths result;
    for (TopExp_Explorer fx(common, TopAbs_FACE); fx.More(); fx.Next()) {
        const TopoDS_Face piece = TopoDS::Face(fx.Current());
        clip::Paths wires;
        for (TopExp_Explorer wx(piece, TopAbs_WIRE); wx.More(); wx.Next()) {
            clip::Path p = sampleFaceWire(TopoDS::Wire(wx.Current()), piece);
            if (p.size() >= 3)
                wires.push_back(std::move(p));
        }
        // The even-odd difference with nothing turns inner wires into holes of this piece. The
        // pieces are then joined by a true union, because pieces that overlap in XY would cancel
        // each other in a plain list.
        result = unionRegions(result, clip::Clipper::Difference(wires, clip::Paths()));
    }
    return result;
}

CutZone::CutZone(const clip::Paths& paths, bool indexed) : m_paths(paths)
{
    if (indexed)
        m_index = std::make_unique<RegionIndex>(paths);
    m_boxes.reserve(paths.size());
    for (const clip::Path& path : paths) {
        // An empty outline gets an inverted box, which no point can lie in. It still takes an
        // entry, because boxes and paths are looked up by the same index.
        Box box{0, 0, -1, -1};
        if (!path.empty()) {
            box = {path.front().X, path.front().Y, path.front().X, path.front().Y};
            for (const clip::IntPoint& v : path) {
                box.x0 = std::min(box.x0, v.X);
                box.y0 = std::min(box.y0, v.Y);
                box.x1 = std::max(box.x1, v.X);
                box.y1 = std::max(box.y1, v.Y);
            }
        }
        m_boxes.push_back(box);
    }
}

CutZone::~CutZone() = default;

// The boxes are rebuilt on every call, so code that tests many points against one region should
// make a CutZone once and use the overload below.
bool inCentreZone(const Pt2& p, const clip::Paths& zone) { return inCentreZone(p, CutZone(zone)); }

// Counts the outlines that contain the point: an odd count is inside. A point within an island's
// outline is also within the outer one, so it counts 2 and is out.
bool inCentreZone(const Pt2& p, const CutZone& zone)
{
    const clip::IntPoint q = toUnits(p);
    int count = 0;
    const clip::Paths& paths = zone.paths();
    for (std::size_t k = 0; k < paths.size(); ++k) {
        // Off an outline's box the point is outside it.
        const CutZone::Box& box = zone.boxes()[k];
        if (q.X < box.x0 || q.X > box.x1 || q.Y < box.y0 || q.Y > box.y1)
            continue;
        const int r = zone.index() ? zone.index()->pointInPath(q, k) : clip::Clipper::PointInPolygon(q, paths[k]);
        // A negative result means the point is on this outline, which is accepted at once whatever
        // the other outlines say.
        if (r < 0)
            return true;
        if (r > 0)
            ++count;
    }
    return count % 2 == 1;
}

bool linkStaysInCutZone(const Pt2& a, const Pt2& b, const clip::Paths& zone)
{
    return linkStaysInCutZone(a, b, CutZone(zone));
}

namespace {

// Scratch list of edges for the link checks of the running thread.
std::vector<RegionIndex::EdgeRef>& scratchEdges()
{
    // The list keeps its capacity between calls, which spares an allocation for each check. The
    // link check and edgeWithin share it, so its contents must be used up before either runs again
    // on the same thread.
    thread_local std::vector<RegionIndex::EdgeRef> edges;
    return edges;
}

// The link check once `a` is known to lie in the zone.
bool linkFromInsideStays(const Pt2& a, const Pt2& b, const CutZone& zone)
{
    // Together with the precondition on a, this settles both ends; the rest only has to find out
    // whether the link leaves the zone in between.
    if (!inCentreZone(b, zone))
        return false;
    // The link is split at the outlines it crosses. Between two neighbouring crossings it cannot
    // change from inside to outside, so one point of each stretch decides for the whole stretch.
    std::vector<double> ts{0.0, 1.0};
    const double dx = b.x - a.x, dy = b.y - a.y;
    // An outline whose box misses the link's (with a margin for the edge
    // parameter's slack) has no edge it crosses.
    const double margin = 0.001;
    const long long lx0 = toCavityUnits(std::min(a.x, b.x) - margin), lx1 = toCavityUnits(std::max(a.x, b.x) + margin);
    const long long ly0 = toCavityUnits(std::min(a.y, b.y) - margin), ly1 = toCavityUnits(std::max(a.y, b.y) + margin);
    auto crossing = [&](const clip::IntPoint& p, const clip::IntPoint& q) {
        // Likewise for each edge: most of a long outline lies off the link.
        if (std::max(p.X, q.X) < lx0 || std::min(p.X, q.X) > lx1 || std::max(p.Y, q.Y) < ly0
            || std::min(p.Y, q.Y) > ly1)
            return;
        const Pt2 v = toMm(p);
        const Pt2 w = toMm(q);
        const double ex = w.x - v.x, ey = w.y - v.y;
        const double den = dx * ey - dy * ex;
        // A parallel edge has no single crossing point, and dividing by a determinant near zero
        // would give a meaningless one.
        if (std::abs(den) < 1e-12)
            return;
        const double t = ((v.x - a.x) * ey - (v.y - a.y) * ex) / den;
        const double u = ((v.x - a.x) * dy - (v.y - a.y) * dx) / den;
        // t runs along the link and u along the edge. The link's ends are already in the list, so
        // t excludes them; u has a little slack so that a link through a vertex is not missed by
        // both edges meeting there.
        if (t > 0.0 && t < 1.0 && u >= -1e-9 && u <= 1.000000001)
            ts.push_back(t);
    };
    const clip::Paths& paths = zone.paths();
    if (const RegionIndex* index = zone.index()) {
        // Only the edges near the link can cross it; the order of the
        // crossings does not matter, they are sorted below.
        std::vector<RegionIndex::EdgeRef>& near = scratchEdges();
        index->edgesNearSegment(a.x * kScale, a.y * kScale, b.x * kScale, b.y * kScale, 2.0 * margin * kScale,
                                near);
        for (const RegionIndex::EdgeRef& e : near) {
            const clip::Path& path = paths[e.path];
            crossing(path[e.vertex], path[e.vertex + 1 == path.size() ? 0 : e.vertex + 1]);
        }
    } else {
        for (std::size_t k = 0; k < paths.size(); ++k) {
            const CutZone::Box& box = zone.boxes()[k];
            if (box.x1 < lx0 || box.x0 > lx1 || box.y1 < ly0 || box.y0 > ly1)
                continue;
            const clip::Path& path = paths[k];
            const std::size_t n = path.size();
            for (std::size_t i = 0; i < n; ++i)
                crossing(path[i], path[(i + 1) % n]);
        }
    }
    std::sort(ts.begin(), ts.end());
    // Crossings at 0.3 and 0.6 give the test points 0.15, 0.45 and 0.8. When a and b coincide
    // there are no crossings and the one test point is a itself.
    for (std::size_t i = 0; i + 1 < ts.size(); ++i) {
        const double m = 0.5 * (ts[i] + ts[i + 1]);
        if (!inCentreZone(Pt2(a.x + dx * m, a.y + dy * m), zone))
            return false;
    }
    return true;
}

} // namespace

bool linkStaysInCutZone(const Pt2& a, const Pt2& b, const CutZone& zone)
{
    // The order matters: linkFromInsideStays takes it for granted that a is inside and does not
    // test it.
    return inCentreZone(a, zone) && linkFromInsideStays(a, b, zone);
}

bool helixFits(const Pt2& c, double r, const clip::Paths& zone) { return helixFits(c, r, CutZone(zone)); }

bool helixFits(const Pt2& c, double r, const CutZone& zone)
{
    // Written as a negation so that a radius that is not a number is refused too.
    if (!(r > 0.0))
        return false;
    for (int i = 0; i < 32; ++i) {
        // These are the angles at which appendHelicalEntry places its moves, so the chords tested
        // are the ones the tool drives, seen from above.
        const double a0 = 2.0 * kPi * i / 32.0, a1 = 2.0 * kPi * (i + 1) / 32.0;
        if (!linkStaysInCutZone(Pt2(c.x + r * std::cos(a0), c.y + r * std::sin(a0)),
                                Pt2(c.x + r * std::cos(a1), c.y + r * std::sin(a1)), zone))
            return false;
    }
    return true;
}

bool rotateLoopToSafeLink(clip::Path& loop, const Pt2& from, const clip::Paths& zone)
{
    return rotateLoopToSafeLink(loop, from, CutZone(zone));
}

namespace {

// The part of the zone each loop vertex lies in; empty without an index.
std::vector<int> loopParts(const clip::Path& loop, const CutZone& zone)
{
    std::vector<int> parts;
    if (const RegionIndex* index = zone.index()) {
        parts.reserve(loop.size());
        for (const clip::IntPoint& v : loop)
            parts.push_back(index->partOf(v));
    }
    return parts;
}

// Takes the first vertex in loop order that can be reached, not the nearest. The parts must match
// the loop's present order, so after a successful rotation they are stale.
bool rotateToSafeLink(clip::Path& loop, const std::vector<int>& parts, const Pt2& from, const CutZone& zone)
{
    // Every link starts at `from`: outside the zone none stays in it.
    if (loop.empty() || !inCentreZone(from, zone))
        return false;
    // Nor does one to a vertex in another part of the zone.
    const int part = parts.empty() ? -1 : zone.index()->partOf(toUnits(from));
    for (std::size_t i = 0; i < loop.size(); ++i) {
        if (!parts.empty() && parts[i] != part)
            continue;
        if (linkFromInsideStays(from, toMm(loop[i]), zone)) {
            std::rotate(loop.begin(), loop.begin() + static_cast<std::ptrdiff_t>(i), loop.end());
            return true;
        }
    }
    return false;
}

} // namespace

bool rotateLoopToSafeLink(clip::Path& loop, const Pt2& from, const CutZone& zone)
{
    return rotateToSafeLink(loop, loopParts(loop, zone), from, zone);
}

bool findHelixEntryForLoop(clip::Path& loop, const clip::Paths& zone, double r, Pt2& centre,
                           const clip::Paths* preferredZone, const std::function<bool(const Pt2&)>& preferred)
{
    return findHelixEntryForLoop(loop, CutZone(zone), r, centre, preferredZone, preferred);
}

// Tries centres beside the loop that satisfy the preference, then the same centres without it, and
// last a grid over the whole zone. On failure the loop and the centre keep their values.
bool findHelixEntryForLoop(clip::Path& loop, const CutZone& zone, double r, Pt2& centre,
                           const clip::Paths* preferredZone, const std::function<bool(const Pt2&)>& preferred)
{
    if (zone.empty())
        return false;
    // The loop is rotated only by the candidate that is accepted.
    const std::vector<int> parts = loopParts(loop, zone);
    auto accept = [&](const Pt2& c) {
        // A full turn ends at angle zero, the point (c.x + r, c.y), so the link to the loop is
        // tested from there and not from the centre. The fit test goes first so that the loop is
        // not rotated for a helix that does not fit.
        return helixFits(c, r, zone) && rotateToSafeLink(loop, parts, Pt2(c.x + r, c.y), zone);
    };
    // Walks the candidates beside the loop's edges until `take` accepts one.
    auto alongLoop = [&](const std::function<bool(const Pt2&)>& take) {
        const std::size_t n = loop.size();
        // The loop may be rotated by an accepted candidate: walk a copy.
        const clip::Path walk = loop;
        for (std::size_t i = 0; i < n; ++i) {
            const Pt2 p = toMm(walk[i]);
            const Pt2 q = toMm(walk[(i + 1) % n]);
            const double dx = q.x - p.x, dy = q.y - p.y;
            const double len = std::hypot(dx, dy);
            if (len < 1e-6)
                continue;
            for (double f : {0.5, 0.25, 0.75}) {
                for (double k : {1.05, 1.5, 2.0}) {
                    for (double s : {-1.0, 1.0}) {
                        // The centre sits k radii off the edge on side s, so even the nearest one
                        // leaves a gap of 0.05 r. For an edge from (0, 0) to (10, 0) with r = 2, f
                        // = 0.5 and k = 1.05, the two sides give (5, 2.1) and (5, -2.1).
                        const Pt2 c(p.x + f * dx + s * k * r * dy / len, p.y + f * dy - s * k * r * dx / len);
                        if (take(c)) {
                            centre = c;
                            return true;
                        }
                    }
                }
            }
        }
        return false;
    };
    const bool hasPreferredZone = preferredZone && !preferredZone->empty();
    if (hasPreferredZone || preferred) {
        const bool found = alongLoop([&](const Pt2& c) {
            // A non-empty preferred zone takes precedence and the callback is then not asked.
            // Without such a zone the outer condition ensures that the callback is set before it
            // is called.
            const bool liked = hasPreferredZone ? helixFits(c, r, *preferredZone) : preferred(c);
            return liked && accept(c);
        });
        if (found)
            return true;
    }
    if (alongLoop(accept))
        return true;

    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    bool any = false;
    for (const clip::Path& path : zone.paths()) {
        for (const clip::IntPoint& v : path) {
            const Pt2 p = toMm(v);
            if (!any) {
                xmin = xmax = p.x;
                ymin = ymax = p.y;
                any = true;
            }
            xmin = std::min(xmin, p.x);
            xmax = std::max(xmax, p.x);
            ymin = std::min(ymin, p.y);
            ymax = std::max(ymax, p.y);
        }
    }
    if (!any)
        return false;
    // Only inner grid lines are used, since the border of the box can at best touch the zone. A
    // box 60 mm wide is tried from 2 to 58 mm in steps of 2 mm. The preference plays no part here.
    for (int j = 1; j <= 29; ++j) {
        const double y = ymin + j * (ymax - ymin) / 30.0;
        for (int i = 1; i <= 29; ++i) {
            const Pt2 c(xmin + i * (xmax - xmin) / 30.0, y);
            if (accept(c)) {
                centre = c;
                return true;
            }
        }
    }
    return false;
}

clip::Path helixCutterFootprint(const Pt2& c, double helixRadius, double cutterRadius)
{
    // Dividing by the cosine of pi/64 pushes the corners out until the middles of the edges reach
    // the wanted radius. For radii 3 and 5 that is 8.05 mm at the edges and about 8.06 mm at the
    // corners.
    const double radius = (helixRadius + cutterRadius + 0.05) / 0.9987954562051724;
    clip::Path path;
    path.reserve(64);
    for (int i = 0; i < 64; ++i) {
        const double a = 2.0 * kPi * i / 64.0;
        path.push_back(toUnits(Pt2(c.x + radius * std::cos(a), c.y + radius * std::sin(a))));
    }
    return path;
}

namespace {

// Some edge of the zone comes within d of p.
bool edgeWithin(const CutZone& zone, const Pt2& p, double d)
{
    std::vector<RegionIndex::EdgeRef>& near = scratchEdges();
    if (const RegionIndex* index = zone.index()) {
        index->edgesInBox((p.x - d) * kScale, (p.y - d) * kScale, (p.x + d) * kScale, (p.y + d) * kScale, near);
    } else {
        near.clear();
        for (std::size_t k = 0; k < zone.paths().size(); ++k) {
            for (std::size_t i = 0; i < zone.paths()[k].size(); ++i)
                near.push_back({static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(i)});
        }
    }
    for (const RegionIndex::EdgeRef& e : near) {
        const clip::Path& path = zone.paths()[e.path];
        const Pt2 v = toMm(path[e.vertex]);
        const Pt2 w = toMm(path[e.vertex + 1 == path.size() ? 0 : e.vertex + 1]);
        const double ex = w.x - v.x, ey = w.y - v.y;
        const double len2 = ex * ex + ey * ey;
        // Clamping the projection keeps the nearest point on the edge itself. An edge of zero
        // length is measured from its start.
        const double t = len2 > 0.0 ? std::clamp(((p.x - v.x) * ex + (p.y - v.y) * ey) / len2, 0.0, 1.0) : 0.0;
        if (std::hypot(p.x - (v.x + t * ex), p.y - (v.y + t * ey)) <= d)
            return true;
    }
    return false;
}

} // namespace

int footprintInsideQuick(const Pt2& c, const clip::Path& footprint, const CutZone& blank, const CutZone& cleared)
{
    // Decided only with a margin far above the integer rounding of the
    // clipping it stands in for.
    constexpr double kMargin = 1e-4;
    double radius = 0.0;
    for (const clip::IntPoint& v : footprint)
        radius = std::max(radius, c.dist(toMm(v)));
    // The radius is measured from the rounded corners, so the disc of this reach covers the whole
    // polygon.
    const double reach = radius + kMargin;
    // No outline of a region near the footprint: it lies wholly in or out.
    const bool blankNear = edgeWithin(blank, c, reach);
    // A footprint wholly outside the blank has no part inside it, so there is nothing left that
    // could be uncut.
    if (!blankNear && !inCentreZone(c, blank))
        return 1;
    const bool inBlank = !blankNear;
    // With no cleared outline nearby the footprint is wholly cleared or wholly uncleared. If it is
    // uncleared but the blank's outline passes through, the answer still depends on where the two
    // overlap, so the corners are tried next.
    if (!edgeWithin(cleared, c, reach)) {
        if (inCentreZone(c, cleared))
            return 1;
        if (inBlank)
            return 0;
    }
    // A corner of the footprint clearly in the blank and clearly out of the
    // cleared area is left uncut.
    for (const clip::IntPoint& v : footprint) {
        const Pt2 p = toMm(v);
        if ((inBlank || (!edgeWithin(blank, p, kMargin) && inCentreZone(p, blank)))
            && !edgeWithin(cleared, p, kMargin) && !inCentreZone(p, cleared))
            return 0;
    }
    // Corners can prove a no but never a yes: uncut material may lie between them even when each
    // corner is cleared.
    return -1;
}

// The start point is not among the moves added, so the tool must already stand at (c.x + r, c.y,
// startZ).
void appendHelicalEntry(std::vector<ToolpathMove>& moves, const Pt2& c, double startZ, double endZ, double r,
                        double pitch)
{
    if (startZ > endZ + 0.001) {
        const double depth = startZ - endZ;
        if (pitch <= 0.0)
            pitch = 1.0;
        // Turns are rounded up, so the real pitch does not exceed the one asked for. A depth of 5
        // at pitch 2 gives 3 turns of about 1.67 mm each.
        const int turns = std::max(1, static_cast<int>(std::ceil(depth / pitch)));
        const double dz = depth / turns / 32.0;
        double z = startZ;
        for (int turn = 0; turn < turns; ++turn) {
            for (int s = 1; s <= 32; ++s) {
                const double angle = s * kPi / 16.0;
                z -= dz;
                // The last move takes endZ itself, because 32 subtractions a turn would leave a
                // small rounding error in the final depth.
                if (turn == turns - 1 && s == 32)
                    z = endZ;
                ToolpathMove m;
                m.position = geom::Point(c.x + r * std::cos(angle), c.y + r * std::sin(angle), z);
                m.isHelix = true;
                moves.push_back(m);
            }
        }
        return;
    }
    ToolpathMove m;
    m.position = geom::Point(c.x, c.y, endZ);
    m.isPlunge = true;
    moves.push_back(m);
}

} // namespace cam
