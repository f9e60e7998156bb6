/*
 * Snaps the cursor to drawing entities as they appear on the screen, then finds the model point
 * behind the snapped pixel. screenSnap projects nearby candidates into flat pixel copies, lets the
 * 2D snapper choose among them, and settles overlaps by distance from the eye. get3DSnapPoint goes
 * the other way: it recomputes the entity's snap points in model space and takes the one that
 * projects closest to the pixel, or meets the pick ray with the entity's plane when there are
 * none. appendSolidSnapPoints supplies point candidates taken from a solid's vertices and edges.
 */
#include "canvas/screensnap.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>

#include <BRepAdaptor_Curve.hxx>
#include <BRep_Tool.hxx>
#include <Precision.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Vertex.hxx>

namespace canvas {

namespace {

constexpr double kPi = 3.14159265358979323846;
// The snapper offers the frame origin first; the screen copy is moved this
// far away so that the widget's top-left pixel never takes part.
constexpr double kShift = 1.0e7;
// Snap points closer than this on the screen (device pixels) show as one:
// the one nearest the eye is the one the user sees.
constexpr double kMeeting = 1.5;
// Depths closer than this (mm) are a tie: the earlier candidate stays.
constexpr double kDepthTie = 1e-6;

// The axes of a drawing plane in model space: angle 0 points along u and 90 degrees along v, while
// normalAxis tells which coordinate is the depth.
struct Frame {
    geom::Point u;
    geom::Point v;
    int normalAxis; // 0 x, 1 y, 2 z
};

// Opposite sides share one frame without mirroring, and any unknown name, including "3D", gets the
// XY frame.
Frame planeFrame(const std::string& plane)
{
    if (plane == "Right" || plane == "Left")
        return {geom::Point(0, 1, 0), geom::Point(0, 0, 1), 0};
    if (plane == "Front" || plane == "Back")
        return {geom::Point(1, 0, 0), geom::Point(0, 0, 1), 1};
    return {geom::Point(1, 0, 0), geom::Point(0, 1, 0), 2};
}

// Angles turn from u towards v. In the "Front" plane, radius 5 at 90 degrees lies 5 above the
// centre in z.
geom::Point onCircle(const geom::Point& c, double r, double a, const Frame& f)
{
    const double ca = r * std::cos(a);
    const double sa = r * std::sin(a);
    return geom::Point(c.x + ca * f.u.x + sa * f.v.x, c.y + ca * f.u.y + sa * f.v.y, c.z + ca * f.u.z + sa * f.v.z);
}

// The projection yields whole pixels, so distinct model points can land on exactly the same
// coordinates. The tie handling in get3DSnapPoint relies on this.
geom::Point pixel(const ViewProjection& projection, const geom::Point& p)
{
    int x = 0, y = 0;
    projection.convert(gp_Pnt(p.x, p.y, p.z), x, y);
    return geom::Point(x, y, 0.0);
}

double coordinate(const geom::Point& p, int axis)
{
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

void shift(geom::Point& p, double by)
{
    p.x += by;
    p.y += by;
}

// Takes the entity by value and moves that copy. Kinds other than the four snappable ones come
// back unmoved.
geom::Entity shifted(geom::Entity entity, double by)
{
    std::visit(
        [by](auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, geom::Point>) {
                shift(v, by);
            } else if constexpr (std::is_same_v<T, geom::Line>) {
                shift(v.start, by);
                shift(v.end, by);
            } else if constexpr (std::is_same_v<T, geom::Circle> || std::is_same_v<T, geom::Arc>) {
                shift(v.center, by);
            }
        },
        entity);
    return entity;
}

// Whether the cursor lies in the candidate's screen box grown by the
// tolerance, worked out before any copy is made.
bool screenBoxNear(const ViewProjection& projection, const geom::Entity& e, const geom::Point& c, double tolerance)
{
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    int x = 0, y = 0;
    if (const auto* p = std::get_if<geom::Point>(&e)) {
        projection.convert(gp_Pnt(p->x, p->y, p->z), x, y);
        minX = maxX = x;
        minY = maxY = y;
    } else if (const auto* line = std::get_if<geom::Line>(&e)) {
        int x2 = 0, y2 = 0;
        projection.convert(gp_Pnt(line->start.x, line->start.y, line->start.z), x, y);
        projection.convert(gp_Pnt(line->end.x, line->end.y, line->end.z), x2, y2);
        minX = std::min(x, x2);
        maxX = std::max(x, x2);
        minY = std::min(y, y2);
        maxY = std::max(y, y2);
    } else {
        // Anything reaching this branch must be a circle or an arc, since std::get throws for
        // other kinds. screenSnap filters the kinds before it calls.
        const bool isCircle = std::holds_alternative<geom::Circle>(e);
        const geom::Point& centre = isCircle ? std::get<geom::Circle>(e).center : std::get<geom::Arc>(e).center;
        const double r = isCircle ? std::get<geom::Circle>(e).radius : std::get<geom::Arc>(e).radius;
        const std::string& plane = isCircle ? std::get<geom::Circle>(e).plane : std::get<geom::Arc>(e).plane;
        int rx = 0, ry = 0;
        projection.convert(gp_Pnt(centre.x, centre.y, centre.z), x, y);
        // The rim point is taken along the plane's first axis, as in screenCopy, so box and copy
        // agree on the pixel radius. With the centre at x 100, a pixel radius of 30 and a
        // tolerance of 10, the cursor passes from x 60 to 140. An arc is given the box of its full
        // circle.
        gp_Pnt rim(centre.x, centre.y, centre.z);
        if (plane == "Right" || plane == "Left")
            rim.SetY(rim.Y() + r);
        else
            rim.SetX(rim.X() + r);
        projection.convert(rim, rx, ry);
        const double pr = std::hypot(rx - x, ry - y);
        minX = x - pr;
        maxX = x + pr;
        minY = y - pr;
        maxY = y + pr;
    }
    return c.x >= minX - tolerance && c.x <= maxX + tolerance && c.y >= minY - tolerance &&
           c.y <= maxY + tolerance;
}

// The pick ray through the pixel met with the entity's plane at its depth.
geom::Point liftByRay(const geom::Entity& entity, const geom::Point& screenPoint, const ViewProjection& projection)
{
    gp_Pnt eye;
    gp_Dir direction;
    projection.convertWithProj(static_cast<int>(std::lround(screenPoint.x)),
                               static_cast<int>(std::lround(screenPoint.y)), eye, direction);
    std::string plane;
    double depth = 0.0;
    // Any defining point will do for the depth, because the entity is taken to lie flat in its
    // plane; a line uses its start. Kinds not listed keep depth 0.
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            plane = v.plane;
            const int axis = planeFrame(v.plane).normalAxis;
            if constexpr (std::is_same_v<T, geom::Point>)
                depth = coordinate(v, axis);
            else if constexpr (std::is_same_v<T, geom::Line>)
                depth = coordinate(v.start, axis);
            else if constexpr (std::is_same_v<T, geom::Circle> || std::is_same_v<T, geom::Arc>)
                depth = coordinate(v.center, axis);
        },
        entity);
    const int axis = planeFrame(plane).normalAxis;
    const double e[3] = {eye.X(), eye.Y(), eye.Z()};
    const double d[3] = {direction.X(), direction.Y(), direction.Z()};
    // A ray running along the plane never meets it, and the division below would blow up, so the
    // ray's starting point is returned instead.
    if (std::abs(d[axis]) <= 1e-6)
        return geom::Point(e[0], e[1], e[2]);
    // The ray parameter at which the depth is reached: from z 100, looking along z -1, depth 20
    // gives t = 80.
    const double t = (depth - e[axis]) / d[axis];
    double r[3] = {e[0] + t * d[0], e[1] + t * d[1], e[2] + t * d[2]};
    // Set outright so that rounding in the line above cannot leave the point slightly off the
    // plane.
    r[axis] = depth;
    return geom::Point(r[0], r[1], r[2]);
}

// Lists the model points an entity offers for one snap type. An empty list means that the type has
// no fixed points on this kind, and get3DSnapPoint then falls back to the pick ray. Inside
// screenSnap this name is hidden by the parameter of the same name.
std::vector<geom::Point> candidates(const geom::Entity& entity, const std::string& type)
{
    std::vector<geom::Point> out;
    if (const auto* p = std::get_if<geom::Point>(&entity)) {
        // A point offers itself whatever type is asked for.
        out.push_back(*p);
    } else if (const auto* line = std::get_if<geom::Line>(&entity)) {
        if (type == "endpoint") {
            out = {line->start, line->end};
        } else if (type == "midpoint") {
            out.emplace_back((line->start.x + line->end.x) / 2, (line->start.y + line->end.y) / 2,
                             (line->start.z + line->end.z) / 2);
        }
    } else if (const auto* circle = std::get_if<geom::Circle>(&entity)) {
        const Frame f = planeFrame(circle->plane);
        if (type == "center") {
            out.push_back(circle->center);
        } else if (type == "quadrant") {
            for (int i = 0; i < 4; ++i)
                out.push_back(onCircle(circle->center, circle->radius, i * kPi / 2, f));
        } else if (type == "tangent") {
            // The tangent point depends on a reference that is not known here, so the circle is
            // sampled at every degree and the caller picks the sample nearest the pixel. The
            // result is thus only as fine as the step: at radius 100, neighbours are about 1.75
            // apart.
            for (int i = 0; i < 360; ++i)
                out.push_back(onCircle(circle->center, circle->radius, i * kPi / 180, f));
        }
    } else if (const auto* arc = std::get_if<geom::Arc>(&entity)) {
        const Frame f = planeFrame(arc->plane);
        double a = arc->startAngle;
        double b = arc->endAngle;
        // Unwraps the angles so that going from a to b follows the arc's own direction. A
        // counterclockwise arc from 350 to 10 degrees gets b = 370, which puts its midpoint at
        // 360; without this it would be 180, on the opposite side.
        if (!arc->ccw && a < b)
            a += 2 * kPi;
        else if (arc->ccw && b < a)
            b += 2 * kPi;
        if (type == "endpoint") {
            out = {onCircle(arc->center, arc->radius, arc->startAngle, f),
                   onCircle(arc->center, arc->radius, arc->endAngle, f)};
        } else if (type == "midpoint") {
            out.push_back(onCircle(arc->center, arc->radius, (a + b) / 2, f));
        } else if (type == "center") {
            out.push_back(arc->center);
        } else if (type == "tangent") {
            // Unlike the full circle, both ends are included, giving 361 samples spread over the
            // arc's own sweep, whichever way it turns.
            for (int i = 0; i <= 360; ++i)
                out.push_back(onCircle(arc->center, arc->radius, a + (i / 360.0) * (b - a), f));
        }
    }
    return out;
}

// Distance from the eye along the view's pick ray through a pixel; smaller
// is nearer the viewer.
class EyeDepth {
public:
    EyeDepth(const ViewProjection& projection, const geom::Point& screenPoint)
    {
        projection.convertWithProj(static_cast<int>(std::lround(screenPoint.x)),
                                   static_cast<int>(std::lround(screenPoint.y)), eye, direction);
    }
    // The offset from the eye projected onto the unit ray direction. Values compare only within
    // one EyeDepth, since another pixel may have another ray.
    double operator()(const geom::Point& p) const
    {
        return (p.x - eye.X()) * direction.X() + (p.y - eye.Y()) * direction.Y() + (p.z - eye.Z()) * direction.Z();
    }

private:
    gp_Pnt eye;
    gp_Dir direction{0.0, 0.0, -1.0};
};

// The one entity's snap candidate that shows within kMeeting of `at` (device
// pixels, shifted as the screen copies are), if any.
geom::SnapResult snapAt(const geom::Entity& screenEntity, const geom::Point& at, const geom::Point* reference,
                        bool circleTangentSnap)
{
    if (const auto* p = std::get_if<geom::Point>(&screenEntity)) {
        // Most candidates are the bodies' points: no copy needed.
        geom::SnapResult result;
        if (std::hypot(p->x - at.x, p->y - at.y) < kMeeting) {
            result.point = *p;
            result.type = "point";
            result.snapped = true;
        }
        return result;
    }
    int hit = -1;
    // The list holds a single entity, so the hit index tells nothing and is dropped. The caller
    // already knows which candidate it asked about.
    return geom::snap2D(at, std::vector<geom::Entity>{screenEntity}, kMeeting, reference, circleTangentSnap, hit);
}

void addPoint(std::vector<geom::Entity>& out, const gp_Pnt& p)
{
    geom::Point point(p.X(), p.Y(), p.Z());
    // This name keeps isPlaneLocal from taking a body's model-space point for plane-local
    // geometry.
    point.plane = "3D";
    out.push_back(point);
}

} // namespace

// Projects an entity into a flat copy in device pixels with z 0. Points, lines, circles and arcs
// are converted; any other kind comes back as an unprojected copy, so callers should filter first.
geom::Entity screenCopy(const ViewProjection& projection, const geom::Entity& entity)
{
    geom::Entity copy = entity;
    std::visit(
        [&](auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, geom::Point>) {
                const geom::Point p = pixel(projection, v);
                v.x = p.x;
                v.y = p.y;
                v.z = 0.0;
            } else if constexpr (std::is_same_v<T, geom::Line>) {
                const geom::Point a = pixel(projection, v.start);
                const geom::Point b = pixel(projection, v.end);
                v.start.x = a.x;
                v.start.y = a.y;
                v.start.z = 0.0;
                v.end.x = b.x;
                v.end.y = b.y;
                v.end.z = 0.0;
            } else if constexpr (std::is_same_v<T, geom::Circle> || std::is_same_v<T, geom::Arc>) {
                const bool side = v.plane == "Right" || v.plane == "Left";
                const geom::Point c = pixel(projection, v.center);
                // The rim must be taken within the plane. On a side plane x is the depth, so the
                // radius is laid along y there and along x elsewhere.
                geom::Point rim = v.center;
                (side ? rim.y : rim.x) += v.radius;
                const geom::Point r = pixel(projection, rim);
                if constexpr (std::is_same_v<T, geom::Arc>) {
                    // A rotated view changes the angles, so they are measured again from the
                    // projected ends. Both ends are computed before either angle is overwritten.
                    const Frame f = planeFrame(v.plane);
                    const geom::Point s = pixel(projection, onCircle(v.center, v.radius, v.startAngle, f));
                    const geom::Point e = pixel(projection, onCircle(v.center, v.radius, v.endAngle, f));
                    v.startAngle = std::atan2(s.y - c.y, s.x - c.x);
                    v.endAngle = std::atan2(e.y - c.y, e.x - c.x);
                    // Screen y runs downwards, which reverses the turning sense. Seen from above
                    // with x to the right, a counterclockwise arc from 0 to 90 degrees runs from 0
                    // to -90 on the screen, clockwise.
                    v.ccw = !v.ccw;
                }
                // Centre and radius are replaced last, because the rim and end points above are
                // computed from their model values.
                v.center = geom::Point(c.x, c.y, 0.0);
                v.radius = std::hypot(r.x - c.x, r.y - c.y);
            }
        },
        copy);
    return copy;
}

geom::SnapResult screenSnap(const ViewProjection& projection, const std::vector<const geom::Entity*>& candidates,
                            const geom::Point& cursor, double tolerance, const geom::Point* reference,
                            bool circleTangentSnap)
{
    // The two lists grow together: screen[k] is the copy of candidates[source[k]]. Skipped
    // candidates leave gaps, so an index into one list must never be used on the other.
    std::vector<geom::Entity> screen;
    std::vector<int> source;
    for (int i = 0; i < static_cast<int>(candidates.size()); ++i) {
        // Candidates are dereferenced without a test, so the list must not hold null pointers.
        const geom::Entity& entity = *candidates[i];
        // Snap-less kinds are never copied.
        if (!std::holds_alternative<geom::Point>(entity) && !std::holds_alternative<geom::Line>(entity) &&
            !std::holds_alternative<geom::Circle>(entity) && !std::holds_alternative<geom::Arc>(entity))
            continue;
        if (!screenBoxNear(projection, entity, cursor, tolerance))
            continue;
        // Projection comes first and the shift second, as the shift is in pixels. Cursor and
        // reference are moved by the same amount below, which leaves all distances unchanged.
        screen.push_back(shifted(screenCopy(projection, entity), kShift));
        source.push_back(i);
    }
    geom::Point movedCursor = cursor;
    shift(movedCursor, kShift);
    geom::Point movedReference(0, 0, 0);
    if (reference) {
        // The cursor arrives in device pixels, but the reference is a model point and must be
        // projected first.
        movedReference = pixel(projection, *reference);
        shift(movedReference, kShift);
    }
    int hit = -1;
    const geom::Point* movedReferencePoint = reference ? &movedReference : nullptr;
    geom::SnapResult result =
        geom::snap2D(movedCursor, screen, tolerance, movedReferencePoint, circleTangentSnap, hit);
    // Translates the snapper's index into the caller's list; -1 means that no candidate stands
    // behind the result.
    result.index = hit >= 0 && hit < static_cast<int>(source.size()) ? source[hit] : -1;
    if (result.snapped && result.index >= 0) {
        // Where other candidates show on the winner's pixel (a body's top
        // and bottom corner in a view straight down), the one nearest the
        // eye wins; equal depths keep the snapper's choice.
        geom::Point winnerPixel = result.point;
        shift(winnerPixel, -kShift);
        winnerPixel.z = 0.0;
        // One ray through the winner's pixel measures all rivals, so their depths can be compared.
        const EyeDepth depth(projection, winnerPixel);
        double nearest = depth(get3DSnapPoint(*candidates[result.index], result.type, winnerPixel, &projection));
        for (std::size_t k = 0; k < screen.size(); ++k) {
            if (static_cast<int>(k) == hit)
                continue;
            // Rivals are tested against the current winner, which a nearer rival replaces as the
            // loop goes on.
            geom::SnapResult rival = snapAt(screen[k], result.point, movedReferencePoint, circleTangentSnap);
            if (!rival.snapped)
                continue;
            geom::Point rivalPixel = rival.point;
            shift(rivalPixel, -kShift);
            rivalPixel.z = 0.0;
            const double d = depth(get3DSnapPoint(*candidates[source[k]], rival.type, rivalPixel, &projection));
            // Looking straight down from z 100, corners at z 20 and z 0 have depths 80 and 100, so
            // the upper one wins whichever was found first. The small margin keeps rounding noise
            // from changing the choice.
            if (d < nearest - kDepthTie) {
                nearest = d;
                result.point = rival.point;
                result.type = rival.type;
                result.index = source[k];
            }
        }
    }
    // With no snap this stays huge, so the origin then needs only to lie within the tolerance.
    double best = 1e9;
    if (result.snapped) {
        shift(result.point, -kShift);
        result.point.z = 0.0;
        best = std::hypot(cursor.x - result.point.x, cursor.y - result.point.y);
    }
    const geom::Point origin = pixel(projection, geom::Point(0, 0, 0));
    const double toOrigin = std::hypot(cursor.x - origin.x, cursor.y - origin.y);
    // The model origin competes here as an ordinary point. It must be strictly nearer than the
    // entity snap, so at 3 pixels each the entity keeps the result.
    if (toOrigin < tolerance && toOrigin < best) {
        result.point = origin;
        result.type = "origin";
        result.snapped = true;
        // No entity owns the origin, and the index of a beaten candidate must not survive.
        result.index = -1;
    }
    return result;
}

// Finds the model point for a snap already made on the screen. The screen point must be in
// unshifted device pixels and the type must be the one the snapper reported. Without a projection
// the model origin is returned.
geom::Point get3DSnapPoint(const geom::Entity& entity, const std::string& snapType, const geom::Point& screenPoint,
                           const ViewProjection* projection)
{
    if (!projection)
        return geom::Point(0, 0, 0);
    // An intersection depends on a second entity that is not passed in, so it goes straight to the
    // pick ray and this entity's plane.
    const std::vector<geom::Point> points = snapType == "intersection" ? std::vector<geom::Point>()
                                                                       : candidates(entity, snapType);
    if (points.empty())
        return liftByRay(entity, screenPoint, *projection);
    geom::Point best = points.front();
    double bestDistance = 1e9;
    // Candidates on one pixel (a line seen end on, the far side of a circle
    // seen edge on): the one nearest the eye, the earliest on equal depths.
    std::optional<EyeDepth> depth;
    double bestDepth = 0.0;
    for (const geom::Point& p : points) {
        const geom::Point s = pixel(*projection, p);
        const double dx = s.x - screenPoint.x;
        const double dy = s.y - screenPoint.y;
        const double d2 = dx * dx + dy * dy;
        if (d2 < bestDistance) {
            bestDistance = d2;
            best = p;
            // Once a ray exists, the stored depth must follow each new best point, or the next tie
            // would be judged against an old one.
            if (depth)
                bestDepth = (*depth)(p);
        } else if (d2 == bestDistance) {
            // The ray is built only at the first tie, and the depth of the best point so far is
            // worked out along with it.
            if (!depth) {
                depth.emplace(*projection, screenPoint);
                bestDepth = (*depth)(best);
            }
            const double d = (*depth)(p);
            if (d < bestDepth - kDepthTie) {
                bestDepth = d;
                best = p;
            }
        }
    }
    return best;
}

// Appends to the list without clearing it. The explorer reaches shared corners and edges once per
// use and repeats are kept: a plain box gives 48 vertex points for its 8 corners.
void appendSolidSnapPoints(const TopoDS_Shape& shape, std::vector<geom::Entity>& out)
{
    if (shape.IsNull())
        return;
    for (TopExp_Explorer ex(shape, TopAbs_VERTEX); ex.More(); ex.Next())
        addPoint(out, BRep_Tool::Pnt(TopoDS::Vertex(ex.Current())));
    for (TopExp_Explorer ex(shape, TopAbs_EDGE); ex.More(); ex.Next()) {
        const TopoDS_Edge& edge = TopoDS::Edge(ex.Current());
        // A degenerated edge, such as the pole of a sphere, is a single point without a 3D curve.
        if (edge.IsNull() || BRep_Tool::Degenerated(edge))
            continue;
        Standard_Real first = 0, last = 0;
        // This call also fills in first and last, which the lines below use. An edge known only by
        // its curve on a surface yields null and is skipped.
        if (BRep_Tool::Curve(edge, first, last).IsNull())
            continue;
        // An unbounded edge has no ends or middle to offer.
        if (Precision::IsInfinite(first) || Precision::IsInfinite(last))
            continue;
        const BRepAdaptor_Curve curve(edge);
        const gp_Pnt a = curve.Value(first);
        const gp_Pnt b = curve.Value(last);
        if (curve.GetType() == GeomAbs_Line) {
            addPoint(out, a);
            addPoint(out, b);
            addPoint(out, gp_Pnt((a.XYZ() + b.XYZ()) / 2.0));
        } else if (curve.GetType() == GeomAbs_Circle) {
            // On a full circle both ends coincide and the last point lies opposite them; on an arc
            // it is the middle, because a circle's parameter is its angle. Edges of other curve
            // types add nothing beyond the vertices gathered above.
            addPoint(out, curve.Circle().Location());
            addPoint(out, a);
            addPoint(out, b);
            addPoint(out, curve.Value((first + last) / 2.0));
        }
    }
}

} // namespace canvas
