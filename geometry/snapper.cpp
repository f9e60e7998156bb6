/*
 * Finds the drawing point nearest the cursor. The cursor, the reference point and the entities are
 * mapped into the 2D frame of one plane, characteristic points and then pairwise intersections are
 * offered to a single running search, and the winner is lifted back to model space. Because equal
 * distances keep the earlier offer, the order of the offers is part of the behaviour. The winner's
 * list index travels beside the result through a reference, since it is needed to look up the
 * depth for the lift.
 */
#include "geometry/snapper.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

#include "geometry/mathutils.h"
#include "geometry/trimengine.h"

namespace geom {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Running best candidate of one search; ties never replace what is kept.
struct SnapSearch {
    // The cursor and the hit index are references into the caller, so a search must not outlive
    // the call that created it. The braced initialisation in snap2D follows this member order.
    const Point& cursor;
    double tolerance;
    int& hitIndex;
    SnapResult result;
    double best = std::numeric_limits<double>::infinity();

    void offer(const Point& p, const char* type, int entityIndex)
    {
        const double d = cursor.distanceTo(p);
        // Both tests are strict and negated, so a NaN distance is rejected and a tolerance of 0
        // accepts nothing. With tolerance 10 and a best of 4, a candidate at 4 is dropped and one
        // at 3 takes over.
        if (!(d < tolerance) || !(d < best))
            return;
        best = d;
        result.point = p;
        result.type = type;
        result.snapped = true;
        result.index = -1;
        // A negative index leaves hitIndex as it was. That is right for the origin only because it
        // is offered before the entities; offered later, it could win and keep the index of an
        // entity it had beaten.
        if (entityIndex >= 0)
            hitIndex = entityIndex;
    }
};

// Arc points in the plane's own frame: angles count from the plane's first axis.
Point planarArcPoint(const Arc& arc, double angle)
{
    return Point(arc.center.x + arc.radius * std::cos(angle),
                 arc.center.y + arc.radius * std::sin(angle), 0.0);
}

// Halves the sweep in the arc's own direction. A ccw arc from 3π/2 to π/2 has a raw sweep of -π,
// which becomes π, so the middle lies at angle 2π, on the positive first axis; without the
// correction it would land on the opposite side. At most one turn is added or removed.
Point planarArcMiddle(const Arc& arc)
{
    double sweep = arc.endAngle - arc.startAngle;
    if (arc.ccw && sweep < 0.0)
        sweep += kTwoPi;
    else if (!arc.ccw && sweep > 0.0)
        sweep -= kTwoPi;
    return planarArcPoint(arc, arc.startAngle + sweep / 2.0);
}

// Bounds compared as stored, unlike containsAngle which normalises them.
bool tangentOnArc(const Point& p, const Arc& arc)
{
    double a = std::atan2(p.y - arc.center.y, p.x - arc.center.x);
    // atan2 gives -π to π; the shift brings the angle to 0 to 2π so that it can be compared with
    // bounds stored in that range.
    if (a < 0.0)
        a += kTwoPi;
    const double s = arc.startAngle;
    const double e = arc.endAngle;
    // A ccw arc whose start exceeds its end runs through angle 0. From 5.5 to 1.0, the angles 6.0
    // and 0.5 are on it and 3.0 is not. The clockwise test below mirrors this with the bounds
    // swapped.
    if (arc.ccw)
        return s <= e ? (s <= a && a <= e) : (a >= s || a <= e);
    return e <= s ? (e <= a && a <= s) : (a <= s || a >= e);
}

// Tangent or touching points of a circle (c, r) seen from f, in offer order.
int tangentPoints(const Point& f, const Point& c, double r, bool circleTangentSnap, Point out[2])
{
    const double dist = f.distanceTo(c);
    // From inside or on the circle there is no pair of tangents. The return also keeps the square
    // root and the arcsine below within their domains.
    if (dist <= r)
        return 0;
    // These are the points where a circle centred on f would touch this one: the near and far ends
    // of the diameter along the line through f. For f (0,0), c (5,0) and r 3 they are (2,0) and
    // (8,0).
    if (circleTangentSnap) {
        const double ux = (c.x - f.x) / dist;
        const double uy = (c.y - f.y) / dist;
        out[0] = Point(c.x - r * ux, c.y - r * uy, 0.0);
        out[1] = Point(c.x + r * ux, c.y + r * uy, 0.0);
        return 2;
    }
    // f, the centre and a touching point form a right triangle with the right angle at the
    // touching point. For f (0,0), c (5,0) and r 3 the length is 4 and the sine of the half angle
    // 0.6, giving (3.2, 2.4) and (3.2, -2.4).
    const double len = std::sqrt(dist * dist - r * r);
    const double a = std::asin(r / dist);
    const double theta = std::atan2(c.y - f.y, c.x - f.x);
    out[0] = Point(f.x + len * std::cos(theta + a), f.y + len * std::sin(theta + a), 0.0);
    out[1] = Point(f.x + len * std::cos(theta - a), f.y + len * std::sin(theta - a), 0.0);
    return 2;
}

// The order within a branch decides ties, for example an endpoint before a midpoint. Kinds without
// a branch, such as splines and ellipses, offer nothing.
void offerEntity(SnapSearch& search, const Entity& entity, int index, const Point* ref,
                 bool circleTangentSnap)
{
    if (const auto* p = std::get_if<Point>(&entity)) {
        search.offer(*p, "point", index);
    } else if (const auto* line = std::get_if<Line>(&entity)) {
        search.offer(line->start, "endpoint", index);
        search.offer(line->end, "endpoint", index);
        search.offer(Point((line->start.x + line->end.x) / 2.0,
                           (line->start.y + line->end.y) / 2.0, 0.0),
                     "midpoint", index);
        if (circleTangentSnap && ref) {
            const double dx = line->end.x - line->start.x;
            const double dy = line->end.y - line->start.y;
            const double len2 = dx * dx + dy * dy;
            // The compared value is a squared length, so lines shorter than about 3e-5 are skipped
            // before the division.
            if (len2 > 1e-9) {
                // The foot of the perpendicular from the reference point, where a circle centred
                // there touches the line. For a line from (0,0) to (10,0) and a reference at
                // (4,3), t is 0.4 and the foot (4,0). A foot beyond either end is not on the
                // segment and is dropped.
                const double t = ((ref->x - line->start.x) * dx + (ref->y - line->start.y) * dy) / len2;
                if (t >= 0.0 && t <= 1.0)
                    search.offer(Point(line->start.x + t * dx, line->start.y + t * dy, 0.0),
                                 "tangent", index);
            }
        }
    } else if (const auto* circle = std::get_if<Circle>(&entity)) {
        const Point& c = circle->center;
        const double r = circle->radius;
        search.offer(c, "center", index);
        search.offer(Point(c.x + r, c.y, 0.0), "quadrant", index);
        search.offer(Point(c.x, c.y + r, 0.0), "quadrant", index);
        search.offer(Point(c.x - r, c.y, 0.0), "quadrant", index);
        search.offer(Point(c.x, c.y - r, 0.0), "quadrant", index);
        if (ref) {
            Point tangents[2] = {Point(0.0, 0.0, 0.0), Point(0.0, 0.0, 0.0)};
            const int n = tangentPoints(*ref, c, r, circleTangentSnap, tangents);
            for (int i = 0; i < n; ++i)
                search.offer(tangents[i], "tangent", index);
        }
    } else if (const auto* arc = std::get_if<Arc>(&entity)) {
        search.offer(arc->center, "center", index);
        search.offer(planarArcPoint(*arc, arc->startAngle), "endpoint", index);
        search.offer(planarArcPoint(*arc, arc->endAngle), "endpoint", index);
        search.offer(planarArcMiddle(*arc), "midpoint", index);
        if (ref) {
            Point tangents[2] = {Point(0.0, 0.0, 0.0), Point(0.0, 0.0, 0.0)};
            // The points are worked out for the full circle, so those off the drawn arc have to be
            // filtered out afterwards.
            const int n = tangentPoints(*ref, arc->center, arc->radius, circleTangentSnap, tangents);
            for (int i = 0; i < n; ++i)
                if (tangentOnArc(tangents[i], *arc))
                    search.offer(tangents[i], "tangent", index);
        }
    }
}

// Box test for the intersection pair list above 100 entities.
bool nearCursor(const Entity& entity, const Point& cursor, double tolerance)
{
    double minX = 0.0, maxX = 0.0, minY = 0.0, maxY = 0.0;
    if (const auto* line = std::get_if<Line>(&entity)) {
        minX = std::min(line->start.x, line->end.x);
        maxX = std::max(line->start.x, line->end.x);
        minY = std::min(line->start.y, line->end.y);
        maxY = std::max(line->start.y, line->end.y);
    } else if (const auto* circle = std::get_if<Circle>(&entity)) {
        minX = circle->center.x - circle->radius;
        maxX = circle->center.x + circle->radius;
        minY = circle->center.y - circle->radius;
        maxY = circle->center.y + circle->radius;
    } else if (const auto* arc = std::get_if<Arc>(&entity)) {
        // The box of the full circle, which may be larger than the arc needs but cannot cut any of
        // it off.
        minX = arc->center.x - arc->radius;
        maxX = arc->center.x + arc->radius;
        minY = arc->center.y - arc->radius;
        maxY = arc->center.y + arc->radius;
    } else {
        // Refuses the same kinds as intersectable, so both ways of filling the pair list admit the
        // same entity types.
        return false;
    }
    // A point of the entity within tolerance of the cursor always lies inside the grown box, so
    // the filter loses no such point.
    return cursor.x >= minX - tolerance && cursor.x <= maxX + tolerance
        && cursor.y >= minY - tolerance && cursor.y <= maxY + tolerance;
}

bool intersectable(const Entity& e)
{
    return std::holds_alternative<Line>(e) || std::holds_alternative<Circle>(e)
        || std::holds_alternative<Arc>(e);
}

} // namespace

SnapResult snap2D(const Point& cursor, const std::vector<Entity>& entities, double tolerance,
                  const Point* referencePoint, bool circleTangentSnap, int& hitIndex)
{
    hitIndex = -1;
    SnapSearch search{cursor, tolerance, hitIndex, SnapResult{}};

    // Offered first, so an entity point that coincides with the origin loses the tie and the hit
    // is reported as "origin" without an entity index.
    search.offer(Point(0.0, 0.0, 0.0), "origin", -1);

    const int count = static_cast<int>(entities.size());
    for (int i = 0; i < count; ++i)
        offerEntity(search, entities[i], i, referencePoint, circleTangentSnap);

    // Pairwise intersections are quadratic: above 100 entities only those
    // whose grown box holds the cursor take part.
    std::vector<int> pairList;
    if (count < 101) {
        for (int i = 0; i < count; ++i)
            if (intersectable(entities[i]))
                pairList.push_back(i);
    } else {
        for (int i = 0; i < count; ++i)
            if (nearCursor(entities[i], cursor, tolerance))
                pairList.push_back(i);
    }
    for (size_t i = 0; i < pairList.size(); ++i) {
        for (size_t j = i + 1; j < pairList.size(); ++j) {
            const int ia = pairList[i];
            // An intersection is credited to the entity that comes first in the list, and snap
            // then takes the depth from that one.
            for (const Point& p : getIntersections(entities[ia], entities[pairList[j]]))
                search.offer(p, "intersection", ia);
        }
    }

    return search.result;
}

SnapResult Snapper::snap(const Point& cursor, const std::vector<Entity>& entities, double tolerance,
                         const std::string& plane, const Point* referencePoint,
                         bool circleTangentSnap)
{
    const Point cursor2D = to2D(cursor, plane);
    Point ref2D(0.0, 0.0, 0.0);
    if (referencePoint)
        ref2D = to2D(*referencePoint, plane);

    // Mapped one for one in the same order, so an index found in this list is also valid for the
    // model-space list.
    std::vector<Entity> mapped;
    mapped.reserve(entities.size());
    for (const Entity& e : entities)
        mapped.push_back(entityTo2D(e, plane));

    int hitIndex = -1;
    SnapResult result = snap2D(cursor2D, mapped, tolerance, referencePoint ? &ref2D : nullptr,
                               circleTangentSnap, hitIndex);
    result.index = hitIndex;
    if (result.snapped) {
        // The origin has no entity behind it and is lifted at depth 0. When nothing snapped, the
        // point keeps its default and is not lifted.
        double depth = 0.0;
        if (hitIndex >= 0 && hitIndex < static_cast<int>(entities.size()))
            depth = referenceDepth(entities[hitIndex], plane);
        result.point = to3D(result.point, plane, depth);
    }
    return result;
}

} // namespace geom
