/*
 * Rounds the meeting of two lines, circles or arcs with an arc of given radius, working in plane
 * coordinates and lifting the result back to model space. Two lines are solved directly from their
 * corner and bisector; any pair with a circle or arc goes through a search over candidate centres,
 * checked for tangency and ranked by closeness to the picks. Either way the centre, tangent points
 * and a corner are set first, because the fillet arc and the trimming of both entities are derived
 * from them.
 */
#include "geometry/filletengine.h"

#include <algorithm>
#include <cmath>
#include <variant>
#include <vector>

namespace geom {

namespace {

// Tolerances of the fillet engine; its intersections deliberately use other
// thresholds than the shared math utilities.
constexpr double kMinRadius = 1e-6;
constexpr double kMinLength = 1e-6;
constexpr double kMinAngle = 0.0001;
constexpr double kMaxAngle = 3.141492653589793;  // pi - 0.0001
constexpr double kTangentTol = 0.01;
constexpr double kTwoPi = 6.283185307179586;

const Point kPlaneNormal(0.0, 0.0, 1.0);
const Point kPlaneXDir(1.0, 0.0, 0.0);

// A false valid flag stands for a line in the code below, which relies on unsupported types having
// been refused beforehand.
struct CircleInfo {
    Point center{0.0, 0.0, 0.0};
    double radius = 0.0;
    bool valid = false;
};

CircleInfo getCircleInfo(const Entity& entity)
{
    CircleInfo info;
    if (const auto* circle = std::get_if<Circle>(&entity)) {
        info.center = circle->center;
        info.radius = circle->radius;
        info.valid = true;
    } else if (const auto* arc = std::get_if<Arc>(&entity)) {
        info.center = arc->center;
        info.radius = arc->radius;
        info.valid = true;
    }
    return info;
}

// Solves the two line equations with determinants and writes only x and y of the output. For
// (0,0)-(10,0) and (4,-5)-(4,5), d = 100, a = 0 and b = 40, giving (4, 0). The determinant grows
// with both segment lengths, so the parallel limit is not a pure angle.
bool intersectLinesInfinite(const Line& l1, const Line& l2, Point& out)
{
    const double x1 = l1.start.x, y1 = l1.start.y, x2 = l1.end.x, y2 = l1.end.y;
    const double x3 = l2.start.x, y3 = l2.start.y, x4 = l2.end.x, y4 = l2.end.y;
    const double d = (x1 - x2) * (y3 - y4) - (y1 - y2) * (x3 - x4);
    if (std::abs(d) < 1e-9)
        return false;
    const double a = x1 * y2 - y1 * x2;
    const double b = x3 * y4 - y3 * x4;
    out.x = (a * (x3 - x4) - (x1 - x2) * b) / d;
    out.y = (a * (y3 - y4) - (y1 - y2) * b) / d;
    return true;
}

// Finds the foot of the common chord at distance a from the first centre, then steps h to either
// side. With centres (0,0) and (6,0) and both radii 5, a = 3 and h = 4, giving (3,-4) and (3,4).
// Circles that are too far apart, nested or concentric give nothing; touching ones give a single
// point.
std::vector<Point> intersectCircles(const Point& c1, double r1, const Point& c2, double r2)
{
    std::vector<Point> points;
    const double d = std::hypot(c2.x - c1.x, c2.y - c1.y);
    if (d > r1 + r2 || std::abs(r1 - r2) > d || d < 1e-9)
        return points;
    const double a = (r1 * r1 - r2 * r2 + d * d) / (2.0 * d);
    // Near tangency rounding can push the difference slightly below zero, and the square root
    // would then be NaN.
    const double h = std::sqrt(std::max(0.0, r1 * r1 - a * a));
    const double mx = c1.x + (c2.x - c1.x) * a / d;
    const double my = c1.y + (c2.y - c1.y) * a / d;
    points.emplace_back(mx + h * (c2.y - c1.y) / d, my - h * (c2.x - c1.x) / d, 0.0);
    if (h > 1e-6)
        points.emplace_back(mx - h * (c2.y - c1.y) / d, my + h * (c2.x - c1.x) / d, 0.0);
    return points;
}

// Puts the line, as start plus t times a unit direction, into the circle equation, so the leading
// coefficient is 1. For a circle of radius 5 at the origin and the line (-10,3)-(10,3), b = -20,
// cc = 84 and delta = 64, so t is 14 or 6 and x is 4 or -4. The value of t is not limited to the
// segment.
std::vector<Point> intersectLineCircle(const Line& line, const Point& c, double r)
{
    std::vector<Point> points;
    const double len = std::hypot(line.end.x - line.start.x, line.end.y - line.start.y);
    if (len < 1e-9)
        return points;
    const double ux = (line.end.x - line.start.x) / len;
    const double uy = (line.end.y - line.start.y) / len;
    const double fx = line.start.x - c.x;
    const double fy = line.start.y - c.y;
    const double b = 2.0 * (ux * fx + uy * fy);
    const double cc = fx * fx + fy * fy - r * r;
    const double delta = b * b - 4.0 * cc;
    if (delta < 0.0)
        return points;
    const double root = std::sqrt(delta);
    const double t1 = (-b + root) / 2.0;
    points.emplace_back(line.start.x + ux * t1, line.start.y + uy * t1, 0.0);
    // The two hits lie sqrt(delta) apart, so a pair closer than 0.001 counts as one tangent point.
    if (delta > 1e-6) {
        const double t2 = (-b - root) / 2.0;
        points.emplace_back(line.start.x + ux * t2, line.start.y + uy * t2, 0.0);
    }
    return points;
}

// Left parallel first, then right.
std::vector<Line> getParallelLines(const Line& line, double distance)
{
    std::vector<Line> lines;
    const double len = std::hypot(line.end.x - line.start.x, line.end.y - line.start.y);
    if (len < 1e-9)
        return lines;
    // Turning the direction (dx, dy) into (-dy, dx) gives the left normal, scaled here to the
    // wanted distance.
    const double nx = -(line.end.y - line.start.y) / len * distance;
    const double ny = (line.end.x - line.start.x) / len * distance;
    lines.emplace_back(Point(line.start.x + nx, line.start.y + ny, 0.0),
                       Point(line.end.x + nx, line.end.y + ny, 0.0));
    lines.emplace_back(Point(line.start.x - nx, line.start.y - ny, 0.0),
                       Point(line.end.x - nx, line.end.y - ny, 0.0));
    return lines;
}

// Foot of the perpendicular from p on the infinite line.
Point footOnLine(const Line& line, const Point& p)
{
    const double len = std::hypot(line.end.x - line.start.x, line.end.y - line.start.y);
    if (len <= kMinLength)
        return Point(0.0, 0.0, 0.0);
    const double ux = (line.end.x - line.start.x) / len;
    const double uy = (line.end.y - line.start.y) / len;
    const double t = (p.x - line.start.x) * ux + (p.y - line.start.y) * uy;
    return Point(line.start.x + ux * t, line.start.y + uy * t, 0.0);
}

// Moves p along its ray from the centre until it lies on the circle. At the centre itself no ray
// exists, and the origin is returned.
Point footOnCircle(const CircleInfo& circle, const Point& p)
{
    const double d = std::hypot(p.x - circle.center.x, p.y - circle.center.y);
    if (d <= kMinLength)
        return Point(0.0, 0.0, 0.0);
    const double k = circle.radius / d;
    return Point(circle.center.x + (p.x - circle.center.x) * k,
                 circle.center.y + (p.y - circle.center.y) * k, 0.0);
}

// The get throws for anything but a line, so an entity without circle data must be one.
Point tangentPointOn(const Entity& entity, const CircleInfo& info, const Point& p)
{
    if (info.valid)
        return footOnCircle(info, p);
    return footOnLine(std::get<Line>(entity), p);
}

// The corner is the crossing of the infinite lines, so the segments need not touch. The picks
// decide which of the four sectors around it receives the fillet.
bool lineLineCentre(const Line& l1, const Line& l2, const Point& pick1, const Point& pick2,
                    double radius, FilletResult& result)
{
    Point corner = result.corner;
    if (!intersectLinesInfinite(l1, l2, corner))
        return false;
    result.corner = corner;

    const double len1 = std::hypot(l1.end.x - l1.start.x, l1.end.y - l1.start.y);
    const double len2 = std::hypot(l2.end.x - l2.start.x, l2.end.y - l2.start.y);
    if (len1 < kMinLength || len2 < kMinLength)
        return false;
    double a1x = (l1.end.x - l1.start.x) / len1, a1y = (l1.end.y - l1.start.y) / len1;
    double a2x = (l2.end.x - l2.start.x) / len2, a2y = (l2.end.y - l2.start.y) / len2;
    // Each direction is turned to run from the corner towards its pick. A pick level with the
    // corner gives zero and keeps the line's own direction.
    if (a1x * (pick1.x - corner.x) + a1y * (pick1.y - corner.y) < 0.0) {
        a1x = -a1x;
        a1y = -a1y;
    }
    if (a2x * (pick2.x - corner.x) + a2y * (pick2.y - corner.y) < 0.0) {
        a2x = -a2x;
        a2y = -a2y;
    }

    // Rounding can take the dot product just past 1 or -1, where acos gives NaN. Angles close to 0
    // would send the centre far away, and those close to pi leave no usable bisector.
    const double theta = std::acos(std::clamp(a1x * a2x + a1y * a2y, -1.0, 1.0));
    if (theta < kMinAngle || theta > kMaxAngle)
        return false;

    // The sum of two unit vectors bisects the angle between them.
    double bx = a1x + a2x, by = a1y + a2y;
    const double blen = std::hypot(bx, by);
    if (blen < kMinLength)
        return false;
    bx /= blen;
    by /= blen;

    // The centre, a tangent point and the corner form a right triangle with the radius opposite
    // theta / 2. For a right angle and radius 2 the centre is 2.828 from the corner and the
    // tangent points 2; with arms along +X and +Y this gives centre (2,2) and tangents (2,0) and
    // (0,2).
    const double toCentre = radius / std::sin(theta / 2.0);
    const double toTangent = radius / std::tan(theta / 2.0);
    result.center = Point(corner.x + bx * toCentre, corner.y + by * toCentre, 0.0);
    result.tangent1 = Point(corner.x + a1x * toTangent, corner.y + a1y * toTangent, 0.0);
    result.tangent2 = Point(corner.x + a2x * toTangent, corner.y + a2y * toTangent, 0.0);
    return true;
}

// A fillet centre lies one radius from each entity: on a parallel of a line, or on a circle
// concentric with the given one. Crossing these loci gives up to eight candidates, from which the
// tangency test and the picks choose one.
bool curveCentre(const Entity& first, const Entity& second, const CircleInfo& info1,
                 const CircleInfo& info2, const Point& pick1, const Point& pick2, double radius,
                 FilletResult& result)
{
    std::vector<Point> candidates;
    auto lineWithCircle = [&](const Line& line, const CircleInfo& circle) {
        for (const Line& parallel : getParallelLines(line, radius)) {
            // The sum of the radii is for a fillet outside the circle, the difference for one
            // inside. When both radii are equal the difference is zero and that locus is skipped.
            for (double rho : {circle.radius + radius, std::abs(circle.radius - radius)}) {
                if (rho < kMinRadius)
                    continue;
                for (const Point& p : intersectLineCircle(parallel, circle.center, rho))
                    candidates.push_back(p);
            }
        }
    };
    if (!info1.valid) {
        lineWithCircle(std::get<Line>(first), info2);
    } else if (!info2.valid) {
        lineWithCircle(std::get<Line>(second), info1);
    } else {
        for (double rho1 : {info1.radius + radius, std::abs(info1.radius - radius)}) {
            for (double rho2 : {info2.radius + radius, std::abs(info2.radius - radius)}) {
                if (rho1 < kMinRadius || rho2 < kMinRadius)
                    continue;
                for (const Point& p : intersectCircles(info1.center, rho1, info2.center, rho2))
                    candidates.push_back(p);
            }
        }
    }

    // Several candidates can be truly tangent, so the one nearest the midpoint of the two picks
    // wins; on a tie the earlier one stays.
    const double mx = (pick1.x + pick2.x) / 2.0;
    const double my = (pick1.y + pick2.y) / 2.0;
    double best = 1e9;
    bool found = false;
    for (const Point& p : candidates) {
        const Point t1 = tangentPointOn(first, info1, p);
        const Point t2 = tangentPointOn(second, info2, p);
        // Both distances are measured again from the computed tangent points, and the negated form
        // also rejects NaN. Arcs are tested as full circles here, so a tangent point may lie
        // outside an arc's sweep.
        if (!(std::abs(p.distanceTo(t1) - radius) < kTangentTol)
            || !(std::abs(p.distanceTo(t2) - radius) < kTangentTol))
            continue;
        const double d = std::hypot(p.x - mx, p.y - my);
        if (d < best) {
            best = d;
            found = true;
            result.center = p;
            result.tangent1 = t1;
            result.tangent2 = t2;
        }
    }
    if (!found)
        return false;

    if (!info1.valid)
        result.corner = result.tangent1;
    else if (!info2.valid)
        result.corner = result.tangent2;
    else
        result.corner = Point((result.tangent1.x + result.tangent2.x) / 2.0,
                              (result.tangent1.y + result.tangent2.y) / 2.0, 0.0);
    return true;
}

// Moves the end nearer the corner onto the tangent point; a circle stays whole.
Entity trimToTangent(const Entity& entity, const Point& tangent, const Point& corner, bool& keepEnd)
{
    keepEnd = false;
    if (const auto* line = std::get_if<Line>(&entity)) {
        // With the corner at (0,0), the line (0,0)-(10,0) and tangent (2,0), the end is farther
        // away, so the result is (2,0)-(10,0) and keepEnd is true. Equal distances keep the start.
        if (corner.distanceTo(line->end) > corner.distanceTo(line->start)) {
            keepEnd = true;
            return Line(tangent, line->end);
        }
        return Line(line->start, tangent);
    }
    if (const auto* arc = std::get_if<Arc>(&entity)) {
        // Only one angle is replaced; centre, radius and sense stay, so the remaining piece still
        // lies on the same curve.
        const double beta = std::atan2(tangent.y - arc->center.y, tangent.x - arc->center.x);
        if (corner.distanceTo(arc->endPoint()) > corner.distanceTo(arc->startPoint())) {
            keepEnd = true;
            return Arc(arc->center, arc->radius, beta, arc->endAngle, arc->ccw, kPlaneNormal, kPlaneXDir);
        }
        return Arc(arc->center, arc->radius, arc->startAngle, beta, arc->ccw, kPlaneNormal, kPlaneXDir);
    }
    return entity;
}

// Guards the unchecked line access in the centre searches and must be tested before them.
bool supported(const Entity& e)
{
    return std::holds_alternative<Line>(e) || std::holds_alternative<Circle>(e)
        || std::holds_alternative<Arc>(e);
}

} // namespace

FilletResult calculateFillet2D(const Entity& first, const Entity& second, const Point& pick1,
                               const Point& pick2, double radius)
{
    FilletResult result;
    // Only lines, circles and arcs have a fillet; anything else fails.
    if (!(radius >= kMinRadius) || !supported(first) || !supported(second))
        return result;

    const CircleInfo info1 = getCircleInfo(first);
    const CircleInfo info2 = getCircleInfo(second);
    // Filled apart from result, so every failing path returns an untouched result rather than a
    // half-computed one.
    FilletResult work;
    const bool found = (!info1.valid && !info2.valid)
        ? lineLineCentre(std::get<Line>(first), std::get<Line>(second), pick1, pick2, radius, work)
        : curveCentre(first, second, info1, info2, pick1, pick2, radius, work);
    if (!found)
        return result;

    const Point& c = work.center;
    const Point& t1 = work.tangent1;
    const Point& t2 = work.tangent2;
    // Non-finite coordinates are stopped before they reach the arc and the trimmed entities.
    if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(t1.x) || !std::isfinite(t1.y)
        || !std::isfinite(t2.x) || !std::isfinite(t2.y))
        return result;
    // Coinciding tangent points would leave an arc without a sweep.
    if (t1.distanceTo(t2) < 1e-6)
        return result;

    // The arc always takes the shorter way round, at most half a turn.
    const double alpha1 = std::atan2(t1.y - c.y, t1.x - c.x);
    const double alpha2 = std::atan2(t2.y - c.y, t2.x - c.x);
    // Brought into the range from 0 to below 2 pi, the counter-clockwise sweep shows which way is
    // shorter. Angles 3.0 and -3.0 give -6, which becomes 0.2832 and runs counter-clockwise; 0 and
    // -1.5708 give 4.7124, so the arc runs clockwise.
    double sweep = alpha2 - alpha1;
    while (sweep < 0.0)
        sweep += kTwoPi;
    while (sweep >= kTwoPi)
        sweep -= kTwoPi;
    const bool ccw = sweep <= 3.141592653589793;
    work.arc = Arc(c, radius, alpha1, alpha2, ccw, kPlaneNormal, kPlaneXDir);

    work.trimmed1 = trimToTangent(first, t1, work.corner, work.keepEnd1);
    work.trimmed2 = trimToTangent(second, t2, work.corner, work.keepEnd2);
    work.ok = true;
    return work;
}

FilletResult calculateFillet(const Entity& first, const Entity& second, const Point& pick1,
                             const Point& pick2, double radius, const std::string& plane)
{
    const std::string planeName = plane.empty() ? std::string("Top") : plane;
    // The depth comes from the first entity alone, so the arc and both trimmed entities are lifted
    // to it, even if the second was drawn at another depth.
    const double depth = referenceDepth(first, planeName);
    const FilletResult flat = calculateFillet2D(entityTo2D(first, planeName),
                                                entityTo2D(second, planeName),
                                                to2D(pick1, planeName), to2D(pick2, planeName), radius);
    FilletResult result;
    result.ok = flat.ok;
    if (!flat.ok)
        return result;
    result.corner = to3D(flat.corner, planeName, depth);
    result.center = to3D(flat.center, planeName, depth);
    result.tangent1 = to3D(flat.tangent1, planeName, depth);
    result.tangent2 = to3D(flat.tangent2, planeName, depth);
    // Relies on lifting an arc giving an arc again; another type would make the get throw.
    result.arc = std::get<Arc>(entityTo3D(flat.arc, planeName, depth));
    result.trimmed1 = entityTo3D(flat.trimmed1, planeName, depth);
    result.trimmed2 = entityTo3D(flat.trimmed2, planeName, depth);
    result.keepEnd1 = flat.keepEnd1;
    result.keepEnd2 = flat.keepEnd2;
    return result;
}

} // namespace geom
