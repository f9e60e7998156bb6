/*
 * Extends a line or arc to a boundary by working in the flat coordinates of a plane and lifting
 * the answer back. The 3D entry point flattens both entities and the click, the 2D one picks the
 * line or arc routine, and both routines draw candidates from the intersections of the unbounded
 * shapes. Each then drops candidates that do not lie beyond the clicked end and keeps the nearest
 * that is left. A result whose ok is still false means that no candidate qualified or that the
 * types are not handled.
 */
#include "geometry/extendengine.h"

#include <cmath>
#include <variant>

#include "geometry/mathutils.h"

namespace geom {

namespace {

// Candidates closer than this to the moving end of a line are the end itself.
constexpr double kLineTol = 0.001;
// An arc must turn at least this far (radians) past its end.
constexpr double kTurnTol = 1e-4;

const Point kPlaneNormal(0.0, 0.0, 1.0);
const Point kPlaneXDir(1.0, 0.0, 0.0);

// The full circle an arc lies on, in the plane's own frame.
Circle circleOf(const Arc& arc)
{
    return Circle(arc.center, arc.radius, kPlaneNormal, kPlaneXDir);
}

// The end nearer the click moves, and a tie moves the end point. Candidates lie anywhere on the
// infinite line, so they are filtered by direction and then by distance.
void extendLine(const Line& line, const Entity& entity, const Entity& boundary,
                const Point& click, ExtendResult& result)
{
    const bool atStart = click.distanceTo(line.start) < click.distanceTo(line.end);
    const Point& moving = atStart ? line.start : line.end;
    const Point& fixed = atStart ? line.end : line.start;

    const double ax = moving.x - fixed.x;
    const double ay = moving.y - fixed.y;
    // This start value also limits the reach: a candidate 1e9 or more away is not chosen.
    double best = 1e9;
    const Point* chosen = nullptr;
    const std::vector<Point> candidates = getInfiniteBoundaryIntersections(entity, boundary);
    for (const Point& p : candidates) {
        const double d = moving.distanceTo(p);
        if (d < kLineTol)
            continue;
        // The dot product with the fixed-to-moving direction is positive only beyond the moving
        // end. For a line from (0,0) to (10,0) with its end moving, x = 15 gives 10 * 5 = 50 and
        // stays, while x = 4 gives -60 and is dropped. A zero-length line has no direction, so it
        // rejects every candidate.
        if (!(ax * (p.x - moving.x) + ay * (p.y - moving.y) > 0.0))
            continue;
        if (d < best) {
            best = d;
            // Points into candidates, which must therefore stay alive and unchanged until the
            // result has been filled in.
            chosen = &p;
        }
    }
    if (!chosen)
        return;
    result.extendStart = atStart;
    result.newEnd = *chosen;
    result.entity = Line(moving, *chosen);
    result.ok = true;
}

// Works like extendLine but measures by angle: the winner is the candidate reached with the
// smallest turn past the moving end, not the one at the shortest distance.
void extendArc(const Arc& arc, const Entity& entity, const Entity& boundary, const Point& click,
               ExtendResult& result)
{
    const bool atStart = click.distanceTo(arc.startPoint()) < click.distanceTo(arc.endPoint());

    double best = 1e9;
    const Point* chosen = nullptr;
    const std::vector<Point> candidates = getInfiniteBoundaryIntersections(entity, boundary);
    for (const Point& p : candidates) {
        const double a = std::atan2(p.y - arc.center.y, p.x - arc.center.x);
        // A point already on the arc would shorten it rather than extend it.
        if (arc.containsAngle(a))
            continue;
        // The turn is measured in the direction that lengthens the arc: onwards from the end along
        // the arc's own sense, or backwards from the start. For a counter-clockwise arc ending at
        // 1.5708, candidates at 2.0 and 3.0 give turns of 0.4292 and 1.4292, so the first wins.
        double turn = 0.0;
        if (!atStart)
            turn = arc.ccw ? MathUtils::normalizeAngle(a - arc.endAngle)
                           : MathUtils::normalizeAngle(arc.endAngle - a);
        else
            turn = arc.ccw ? MathUtils::normalizeAngle(arc.startAngle - a)
                           : MathUtils::normalizeAngle(a - arc.startAngle);
        if (turn > kTurnTol && turn < best) {
            best = turn;
            chosen = &p;
        }
    }
    if (!chosen)
        return;

    const double b = MathUtils::normalizeAngle(
        std::atan2(chosen->y - arc.center.y, chosen->x - arc.center.x));
    result.extendStart = atStart;
    result.newEnd = *chosen;
    // The added piece keeps the arc's sense of rotation, so a moved start puts the new angle first
    // and the old start last. Swapping them would describe the rest of the circle.
    if (atStart)
        result.entity = Arc(arc.center, arc.radius, b, arc.startAngle, arc.ccw, kPlaneNormal, kPlaneXDir);
    else
        result.entity = Arc(arc.center, arc.radius, arc.endAngle, b, arc.ccw, kPlaneNormal, kPlaneXDir);
    result.ok = true;
}

} // namespace

// Arcs are widened to their full circles on both sides, so hits may lie outside the real entities;
// the callers here do the filtering. Pairs not listed give an empty set, which ends as a failed
// extend.
std::vector<Point> getInfiniteBoundaryIntersections(const Entity& entity, const Entity& boundary)
{
    if (const auto* line = std::get_if<Line>(&entity)) {
        if (const auto* bl = std::get_if<Line>(&boundary))
            return MathUtils::intersect(*line, *bl, true);
        if (const auto* bc = std::get_if<Circle>(&boundary))
            return MathUtils::intersect(*line, *bc, true);
        if (const auto* ba = std::get_if<Arc>(&boundary))
            return MathUtils::intersect(*line, circleOf(*ba), true);
    } else if (const auto* arc = std::get_if<Arc>(&entity)) {
        const Circle own = circleOf(*arc);
        if (const auto* bl = std::get_if<Line>(&boundary))
            return MathUtils::intersect(*bl, own, true);
        if (const auto* bc = std::get_if<Circle>(&boundary))
            return MathUtils::intersect(own, *bc);
        if (const auto* ba = std::get_if<Arc>(&boundary))
            return MathUtils::intersect(own, circleOf(*ba));
    }
    return {};
}

ExtendResult calculateExtendToBoundary2D(const Entity& entity, const Entity& boundary,
                                         const Point& clickPoint)
{
    ExtendResult result;
    if (const auto* line = std::get_if<Line>(&entity))
        extendLine(*line, entity, boundary, clickPoint, result);
    else if (const auto* arc = std::get_if<Arc>(&entity))
        extendArc(*arc, entity, boundary, clickPoint, result);
    return result;
}

ExtendResult calculateExtendToBoundary(const Entity& entity, const Entity& boundary,
                                       const Point& clickPoint, const std::string& plane)
{
    const std::string planeName = plane.empty() ? std::string("Top") : plane;
    // Flattening loses the position across the plane, so it is taken from the entity beforehand
    // and put back when the result is lifted.
    const double depth = referenceDepth(entity, planeName);
    const ExtendResult flat = calculateExtendToBoundary2D(
        entityTo2D(entity, planeName), entityTo2D(boundary, planeName), to2D(clickPoint, planeName));

    ExtendResult result;
    result.ok = flat.ok;
    if (!flat.ok)
        return result;
    result.extendStart = flat.extendStart;
    result.newEnd = to3D(flat.newEnd, planeName, depth);
    result.entity = entityTo3D(flat.entity, planeName, depth);
    return result;
}

} // namespace geom
