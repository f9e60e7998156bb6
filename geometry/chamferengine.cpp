/*
 * Computes the straight cut across the corner of two lines, together with both lines trimmed to
 * it. The model-space entry flattens lines and picks into the plane, lets the 2D routine do all
 * the geometry and lifts the outcome back at one common depth. The 2D routine finds the corner,
 * turns each direction towards its pick, derives the two distances and only then sets ok. Callers
 * must test ok first, as the other fields may hold defaults.
 */
#include "geometry/chamferengine.h"

#include <algorithm>
#include <cmath>
#include <variant>

namespace geom {

namespace {

constexpr double kMinLength = 1e-6;
constexpr double kMinSine = 1e-6;
constexpr double kPi = 3.141592653589793;

// Solves both line equations by determinants. For (0,0)-(10,0) and (5,-5)-(5,5), d is 100, a is 0
// and b is 50, which gives (5,0). Because d grows with both lengths, very short lines can be
// refused as well as parallel ones; out is then left untouched.
bool intersectLinesInfinite(const Line& l1, const Line& l2, Point& out)
{
    const double x1 = l1.start.x, y1 = l1.start.y, x2 = l1.end.x, y2 = l1.end.y;
    const double x3 = l2.start.x, y3 = l2.start.y, x4 = l2.end.x, y4 = l2.end.y;
    const double d = (y3 - y4) * (x1 - x2) - (x3 - x4) * (y1 - y2);
    if (std::abs(d) < 1e-9)
        return false;
    const double a = x1 * y2 - y1 * x2;
    const double b = x3 * y4 - y3 * x4;
    out.x = ((x3 - x4) * a - b * (x1 - x2)) / d;
    out.y = ((y3 - y4) * a - b * (y1 - y2)) / d;
    return true;
}

// Unit direction of the line in x and y; false for a line too short to have one.
bool unitDirection(const Line& line, double& ux, double& uy)
{
    const double dx = line.end.x - line.start.x;
    const double dy = line.end.y - line.start.y;
    // Checked before dividing, so a line of no length cannot yield NaN directions.
    const double len = std::hypot(dx, dy);
    if (len < kMinLength)
        return false;
    ux = dx / len;
    uy = dy / len;
    return true;
}

// Keeps the end farther from the corner; the nearer one moves to the chamfer point.
Line trimToPoint(const Line& line, const Point& corner, const Point& point, bool& keepEnd)
{
    // On a tie the end is the one that moves. The line is shortened if it ran past the chamfer
    // point and lengthened if it stopped short of it.
    if (corner.distanceTo(line.end) <= corner.distanceTo(line.start)) {
        keepEnd = false;
        return Line(line.start, point);
    }
    keepEnd = true;
    return Line(point, line.end);
}

Line liftLine(const Line& line, const std::string& plane, double depth)
{
    return std::get<Line>(entityTo3D(line, plane, depth));
}

} // namespace

ChamferResult calculateChamfer2D(const Line& line1, const Line& line2, const Point& pick1,
                                 const Point& pick2, ChamferMethod method, double distance1,
                                 double distance2, double angle)
{
    ChamferResult result;
    Point corner(0.0, 0.0, 0.0);
    if (!intersectLinesInfinite(line1, line2, corner))
        return result;
    result.corner = corner;

    // The directions run from start to end at first. A negative dot product with the vector from
    // corner to pick flips one; a pick exactly square to the corner leaves it as it is.
    double u1x = 0.0, u1y = 0.0, u2x = 0.0, u2y = 0.0;
    if (!unitDirection(line1, u1x, u1y) || !unitDirection(line2, u2x, u2y))
        return result;
    // Each chamfer point goes to the side of the corner where its line was picked.
    if ((pick1.x - corner.x) * u1x + (pick1.y - corner.y) * u1y < 0.0) {
        u1x = -u1x;
        u1y = -u1y;
    }
    if ((pick2.x - corner.x) * u2x + (pick2.y - corner.y) * u2y < 0.0) {
        u2x = -u2x;
        u2y = -u2y;
    }

    const double a1 = distance1;
    double a2 = distance2;
    switch (method) {
    case ChamferMethod::OneDistance:
        a2 = distance1;
        break;
    case ChamferMethod::DistanceAndAngle: {
        // Triangle corner-point1-point2 with the given angle at point1.
        const double theta = std::acos(std::clamp(u1x * u2x + u1y * u2y, -1.0, 1.0));
        const double alpha = angle * kPi / 180.0;
        const double s = std::sin(alpha + theta);
        // Law of sines: the angle at point2 is 180 degrees minus alpha and theta, and its sine
        // equals s. With lines at 90 degrees, an angle of 30 and a distance of 10, a2 is 0.5 * 10
        // / 0.866, about 5.77. When alpha and theta together pass 180 degrees the sides never
        // meet, a2 turns negative and the length check below refuses it.
        a2 = std::abs(s) <= kMinSine ? distance1 : std::sin(alpha) * distance1 / s;
        break;
    }
    default:
        a2 = distance2;
        break;
    }
    // Written as a negated comparison so that NaN distances fail too.
    if (!(a1 >= kMinLength) || !(a2 >= kMinLength))
        return result;

    result.point1 = Point(corner.x + u1x * a1, corner.y + u1y * a1, 0.0);
    result.point2 = Point(corner.x + u2x * a2, corner.y + u2y * a2, 0.0);
    result.chamferLine = Line(result.point1, result.point2);
    result.trimmed1 = trimToPoint(line1, corner, result.point1, result.keepEnd1);
    result.trimmed2 = trimToPoint(line2, corner, result.point2, result.keepEnd2);
    result.ok = true;
    return result;
}

ChamferResult calculateChamfer(const Line& line1, const Line& line2, const Point& pick1,
                               const Point& pick2, ChamferMethod method, double distance1,
                               double distance2, double angle, const std::string& plane)
{
    const std::string planeName = plane.empty() ? std::string("Top") : plane;
    // The 2D routine writes z as 0, so the depth has to be taken here, before flattening, and put
    // back on lifting.
    const double depth = to2D(line1.start, planeName).z;
    const Line flat1 = std::get<Line>(entityTo2D(line1, planeName));
    const Line flat2 = std::get<Line>(entityTo2D(line2, planeName));
    const ChamferResult flat = calculateChamfer2D(flat1, flat2, to2D(pick1, planeName),
                                                  to2D(pick2, planeName), method, distance1,
                                                  distance2, angle);
    ChamferResult result;
    result.ok = flat.ok;
    // A failed run returns plain defaults, without the corner the 2D routine may already have
    // found.
    if (!flat.ok)
        return result;
    result.keepEnd1 = flat.keepEnd1;
    result.keepEnd2 = flat.keepEnd2;
    result.corner = to3D(flat.corner, planeName, depth);
    result.point1 = to3D(flat.point1, planeName, depth);
    result.point2 = to3D(flat.point2, planeName, depth);
    result.chamferLine = liftLine(flat.chamferLine, planeName, depth);
    result.trimmed1 = liftLine(flat.trimmed1, planeName, depth);
    result.trimmed2 = liftLine(flat.trimmed2, planeName, depth);
    return result;
}

} // namespace geom
