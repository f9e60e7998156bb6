/*
 * Solves planar problems in closed form: angle normalisation, distance, reflection and the
 * intersections of lines, circles and arcs. Arcs are intersected by widening them to full circles,
 * running the line or circle formula and dropping the points outside the span, a test that goes
 * back to Arc::containsAngle. An empty result covers both a miss and degenerate input such as
 * parallel lines or concentric circles. Nothing is stored between calls.
 */
#include "geometry/mathutils.h"

#include <algorithm>
#include <cmath>

namespace geom {

namespace {

constexpr double kTwoPi = 2.0 * M_PI;

// The planar formulas read only centre and radius, so a fixed frame is enough here.
Circle fullCircle(const Arc& arc)
{
    return Circle(arc.center, arc.radius, Point(0.0, 0.0, 1.0), Point(1.0, 0.0, 0.0));
}

std::vector<Point> keepOnArc(const std::vector<Point>& candidates, const Arc& arc)
{
    std::vector<Point> kept;
    for (const Point& q : candidates) {
        if (MathUtils::isPointOnArc(q, arc))
            kept.push_back(q);
    }
    return kept;
}

} // namespace

double MathUtils::degToRad(double degrees)
{
    return degrees * 0.017453292519943295;
}

double MathUtils::radToDeg(double radians)
{
    return radians * 57.29577951308232;
}

double MathUtils::normalizeAngle(double angle)
{
    // fmod keeps the sign of its argument, so a negative remainder needs one more turn: -pi/2
    // becomes 3*pi/2.
    double a = std::fmod(angle, kTwoPi);
    if (a < 0.0)
        a += kTwoPi;
    return a;
}

double MathUtils::distancePointToLine(const Point& p, const Line& line)
{
    const Point& a = line.start;
    const Point& b = line.end;
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double len = std::sqrt(dx * dx + dy * dy);
    // Without a direction there is no line to measure to, so the distance to its start point is
    // used.
    if (len < 1e-10)
        return p.distanceTo(a);
    return std::abs(dy * p.x - dx * p.y + b.x * a.y - b.y * a.x) / len;
}

Point MathUtils::mirrorPoint(const Point& p, const Point& a, const Point& b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double d = dx * dx + dy * dy;
    // Two equal axis points define no mirror line; p is returned unchanged, including its z.
    if (d == 0.0)
        return p;
    // c / d and s / d are the cosine and sine of twice the axis angle, which avoids trigonometric
    // calls. For the axis (0, 0) to (1, 1), c = 0, s = 2 and d = 2, so (3, 1) maps to (1, 3).
    const double c = dx * dx - dy * dy;
    const double s = 2.0 * dx * dy;
    const double px = p.x - a.x;
    const double py = p.y - a.y;
    return Point(a.x + (px * c + py * s) / d, a.y + (px * s - py * c) / d, 0.0);
}

std::vector<Point> MathUtils::intersect(const Line& l1, const Line& l2, bool infinite)
{
    const double x1 = l1.start.x, y1 = l1.start.y, x2 = l1.end.x, y2 = l1.end.y;
    const double x3 = l2.start.x, y3 = l2.start.y, x4 = l2.end.x, y4 = l2.end.y;
    // Cross product of the two directions. Near zero the lines are parallel, and overlapping lines
    // also give no point.
    const double den = (x2 - x1) * (y4 - y3) - (y2 - y1) * (x4 - x3);
    if (std::abs(den) < 1e-10)
        return {};
    // t and u are the fractions along l1 and l2 where they meet. For (0, 0)-(4, 0) and (1, -1)-(1,
    // 3), den is 16 and both are 0.25, giving (1, 0).
    const double t = ((y1 - y3) * (x4 - x3) - (x1 - x3) * (y4 - y3)) / den;
    const double u = ((x2 - x1) * (y1 - y3) - (y2 - y1) * (x1 - x3)) / den;
    if (!infinite) {
        // The slack is a fraction of each line's length, so ends that just touch still meet.
        const double lo = -1e-5, hi = 1.0 + 1e-5;
        if (t < lo || t > hi || u < lo || u > hi)
            return {};
    }
    return {Point(x1 + t * (x2 - x1), y1 + t * (y2 - y1), 0.0)};
}

std::vector<Point> MathUtils::intersect(const Line& l, const Circle& c, bool infinite)
{
    const double x1 = l.start.x - c.center.x, y1 = l.start.y - c.center.y;
    const double x2 = l.end.x - c.center.x, y2 = l.end.y - c.center.y;
    const double dx = x2 - x1, dy = y2 - y1;
    const double dr2 = dx * dx + dy * dy;
    // A line without direction has no intersection (the formula would divide by zero).
    if (dr2 == 0.0)
        return {};
    const double det = x1 * y2 - x2 * y1;
    // Negative means a miss, zero a tangent, positive two points. Radius 5 about the origin and
    // the line (-10, 3) to (10, 3) give det -60, disc 6400 and root 80, hence x = 4 and x = -4 at
    // y = 3. Slightly negative values are rounding and count as tangent.
    double disc = c.radius * c.radius * dr2 - det * det;
    if (disc < -1e-6)
        return {};
    if (disc < 0.0)
        disc = 0.0;

    // A horizontal line must get 1 here, not 0, or its two points would collapse into one.
    const double sgn = dy < 0.0 ? -1.0 : 1.0;
    const double root = std::sqrt(disc);
    std::vector<Point> pts;
    pts.emplace_back(c.center.x + (det * dy + sgn * dx * root) / dr2,
                     c.center.y + (-det * dx + std::abs(dy) * root) / dr2, 0.0);
    if (disc > 1e-10) {
        pts.emplace_back(c.center.x + (det * dy - sgn * dx * root) / dr2,
                         c.center.y + (-det * dx - std::abs(dy) * root) / dr2, 0.0);
    }
    if (infinite)
        return pts;

    const double lx = l.end.x - l.start.x, ly = l.end.y - l.start.y;
    const double len2 = lx * lx + ly * ly;
    if (len2 <= 1e-9)
        return {};
    std::vector<Point> kept;
    for (const Point& q : pts) {
        // Projects the point onto the segment; 0 is its start and 1 its end.
        const double t = ((q.x - l.start.x) * lx + (q.y - l.start.y) * ly) / len2;
        if (t >= -1e-4 && t <= 1.0001)
            kept.push_back(q);
    }
    return kept;
}

std::vector<Point> MathUtils::intersect(const Circle& c1, const Circle& c2)
{
    const double r1 = c1.radius, r2 = c2.radius;
    const double d = c1.center.distanceTo(c2.center);
    // Rejects circles too far apart, one inside the other, and equal centres, which would divide
    // by zero below.
    if (d > r1 + r2 + 1e-6 || std::abs(r1 - r2) - 1e-6 > d || d == 0.0)
        return {};
    const double ex = (c2.center.x - c1.center.x) / d;
    const double ey = (c2.center.y - c1.center.y) / d;
    // a is the distance from the first centre to the common chord and h half the chord. Radii 5
    // and 5 with centres 6 apart give a = 3 and h = 4.
    const double a = (r1 * r1 - r2 * r2 + d * d) / (2.0 * d);
    // Within the tolerance above, r1 * r1 - a * a can fall just below zero; the clamp turns that
    // into a tangent point.
    const double h = std::sqrt(std::max(0.0, r1 * r1 - a * a));
    const double mx = c1.center.x + a * ex;
    const double my = c1.center.y + a * ey;
    std::vector<Point> pts;
    pts.emplace_back(mx + h * ey, my - h * ex, 0.0);
    if (h >= 1e-10)
        pts.emplace_back(mx - h * ey, my + h * ex, 0.0);
    return pts;
}

bool MathUtils::isPointOnArc(const Point& p, const Arc& arc)
{
    // The direction from the centre only, by the arc's own span rule.
    return arc.containsAngle(std::atan2(p.y - arc.center.y, p.x - arc.center.x));
}

std::vector<Point> MathUtils::intersect(const Line& l, const Arc& arc, bool infinite)
{
    // infinite extends only the line; the arc's span still limits the result.
    return keepOnArc(intersect(l, fullCircle(arc), infinite), arc);
}

std::vector<Point> MathUtils::intersect(const Circle& c, const Arc& arc)
{
    return keepOnArc(intersect(c, fullCircle(arc)), arc);
}

std::vector<Point> MathUtils::intersect(const Arc& a1, const Arc& a2)
{
    return keepOnArc(keepOnArc(intersect(fullCircle(a1), fullCircle(a2)), a1), a2);
}

bool MathUtils::isCounterClockwise(const Point& a, const Point& b, const Point& c)
{
    // Twice the signed area of the triangle; collinear points give zero and so false.
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) > 0.0;
}

} // namespace geom
