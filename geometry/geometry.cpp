/*
 * Gives the drawing entities their geometry: moving, turning, mirroring, offsetting, sampling and
 * transforming themselves in place. Point does the coordinate arithmetic, and the other entities
 * forward each edit to the points they hold, then adjust what points cannot express, such as
 * radii, arc angles or knots. Positions pass through a gp_Trsf in model space, whereas the
 * directions of circles and ellipses and the angles of arcs belong to the frame of the named plane
 * and need the to3D and to2D mapping around the transform. Spline and ellipse sampling evaluates
 * Open CASCADE curves and falls back to simpler points when the kernel rejects the definition.
 */
#include "geometry/geometry.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <Geom_Ellipse.hxx>
#include <Standard_Failure.hxx>
#include <gp_Ax2.hxx>
#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>
#include <gp_Trsf.hxx>

#include "geometry/entitycurves.h"
#include "geometry/mathutils.h"
#include "geometry/planemapping.h"

namespace geom {

namespace {

constexpr double kTwoPi = 2.0 * M_PI;

// With a unit normal and a perpendicular unit x direction this yields the frame's y direction: (0,
// 0, 1) by (1, 0, 0) gives (0, 1, 0).
Point cross(const Point& a, const Point& b)
{
    return Point(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

double dot(const Point& a, const Point& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Point unit(const Point& v)
{
    const double len = std::sqrt(dot(v, v));
    // A zero vector comes back unchanged, since dividing by its length would fill it with NaN.
    if (len == 0.0)
        return Point(v.x, v.y, v.z);
    return Point(v.x / len, v.y / len, v.z / len);
}

// Normals and x directions of circles and ellipses live in their plane's 2D
// frame while a transform is given in model space: lift, transform, map back.
void transformFrameVector(Point& v, const gp_Trsf& t, const std::string& plane)
{
    // Only the coordinates are written back at the end, so the vector's own plane, level and
    // selection survive. The result has unit length because transformAsVector normalises.
    Point model = to3D(v, plane);
    model.transformAsVector(t);
    const Point back = to2D(model, plane);
    v.x = back.x;
    v.y = back.y;
    v.z = back.z;
}

// Grows the radius when side lies on or outside the circle, measured in XY, and shrinks it when
// side lies inside. With radius 10 and d 3, a side point 12 from the centre gives 13 and one at 4
// gives 7.
void offsetRadius(double& radius, const Point& center, const Point& side, double d)
{
    if (center.distanceTo(side) >= radius)
        radius += d;
    else
        radius -= d;
    // Shrinking by more than the radius would turn it negative: radius 10 with d 15 gives -5,
    // which becomes 1e-5.
    if (radius <= 1e-5)
        radius = 1e-5;
}

} // namespace

// ---- Point ----

Point::Point() : x(0.0), y(0.0), z(0.0) {}

Point::Point(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}

double Point::distanceTo(const Point& o) const
{
    const double dx = x - o.x;
    const double dy = y - o.y;
    return std::sqrt(dx * dx + dy * dy);
}

double Point::distanceTo3D(const Point& o) const
{
    const double dx = x - o.x;
    const double dy = y - o.y;
    const double dz = z - o.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

Point Point::clone() const
{
    return Point(x, y, z);
}

void Point::translate(double dx, double dy, double dz)
{
    x += dx;
    y += dy;
    z += dz;
}

void Point::rotate(const Point& c, double angle)
{
    const double ca = std::cos(angle);
    const double sa = std::sin(angle);
    // Both offsets are taken before x is overwritten, because the new y depends on the old x as
    // well. Turning (2, 0) about (1, 0) by pi/2 gives (1, 1).
    const double rx = x - c.x;
    const double ry = y - c.y;
    x = c.x + ca * rx - sa * ry;
    y = c.y + sa * rx + ca * ry;
}

void Point::mirror(const Point& a, const Point& b)
{
    // mirrorPoint returns its computed points at z = 0, so only x and y are taken over and the
    // depth is kept.
    const Point m = MathUtils::mirrorPoint(*this, a, b);
    x = m.x;
    y = m.y;
}

// Leaves the point unchanged, so offset can be called on an entity without first asking its kind.
void Point::offset(const Point&, double) {}

void Point::applyTransform(const gp_Trsf& t)
{
    const gp_Pnt p = gp_Pnt(x, y, z).Transformed(t);
    x = p.X();
    y = p.Y();
    z = p.Z();
}

void Point::transformAsVector(const gp_Trsf& t)
{
    // A zero vector has no direction to turn; it stays as it is.
    if (x == 0.0 && y == 0.0 && z == 0.0)
        return;
    // gp_Dir normalises on construction and takes no part in translation, so (0, 0, 5) under a
    // pure move becomes (0, 0, 1).
    const gp_Dir d = gp_Dir(x, y, z).Transformed(t);
    x = d.X();
    y = d.Y();
    z = d.Z();
}

// ---- Line ----

Line::Line() : start(0.0, 0.0, 0.0), end(0.0, 0.0, 0.0), plane() {}

Line::Line(const Point& s, const Point& e) : start(s), end(e) {}

double Line::length() const
{
    return start.distanceTo(end);
}

double Line::angle() const
{
    return std::atan2(end.y - start.y, end.x - start.x);
}

Point Line::middlePoint() const
{
    return Point((start.x + end.x) / 2.0, (start.y + end.y) / 2.0, 0.0);
}

// t is not clamped: 0 is the start, 1 the end, and values outside that range extend the line.
// Unlike middlePoint, this also interpolates z.
Point Line::pointAt(double t) const
{
    return Point(start.x + t * (end.x - start.x), start.y + t * (end.y - start.y),
                 start.z + t * (end.z - start.z));
}

void Line::reverse()
{
    std::swap(start, end);
}

Line Line::clone() const
{
    // Selection is not carried over, so the copy of a selected line starts unselected.
    Line l(start.clone(), end.clone());
    l.plane = plane;
    l.level = level;
    return l;
}

void Line::translate(double dx, double dy, double dz)
{
    start.translate(dx, dy, dz);
    end.translate(dx, dy, dz);
}

void Line::rotate(const Point& c, double angle)
{
    start.rotate(c, angle);
    end.rotate(c, angle);
}

void Line::mirror(const Point& a, const Point& b)
{
    start.mirror(a, b);
    end.mirror(a, b);
}

// Shifts the line sideways by d towards the side point. For (0, 0) to (10, 0) the left normal is
// (0, 1); a side point (5, -2) projects to -2 on it, so sign is -1 and d = 3 moves the line to y =
// -3. A side point exactly on the line counts as left.
void Line::offset(const Point& side, double d)
{
    const double dx = end.x - start.x;
    const double dy = end.y - start.y;
    const double len = std::sqrt(dx * dx + dy * dy);
    // A line without length in XY has no normal to move along, so it stays where it is.
    if (len < 1e-10)
        return;
    const double nx = -dy / len;
    const double ny = dx / len;
    const double sign = ((side.x - start.x) * nx + (side.y - start.y) * ny >= 0.0) ? 1.0 : -1.0;
    start.x += sign * d * nx;
    start.y += sign * d * ny;
    end.x += sign * d * nx;
    end.y += sign * d * ny;
}

void Line::applyTransform(const gp_Trsf& t)
{
    start.applyTransform(t);
    end.applyTransform(t);
}

// ---- Circle ----

Circle::Circle(const Point& c, double r, const Point& n, const Point& xd)
    : center(c), radius(r), normal(n), xDir(xd)
{
}

Point Circle::startPoint() const
{
    return Point(center.x + radius, center.y, center.z);
}

Point Circle::endPoint() const
{
    return startPoint();
}

Circle Circle::clone() const
{
    Circle c(center.clone(), radius, normal.clone(), xDir.clone());
    c.plane = plane;
    c.level = level;
    return c;
}

void Circle::translate(double dx, double dy, double dz)
{
    center.translate(dx, dy, dz);
}

void Circle::rotate(const Point& c, double angle)
{
    // Only the centre moves; normal and xDir stay, so an angle on the circle still names the same
    // direction as before.
    center.rotate(c, angle);
}

void Circle::mirror(const Point& a, const Point& b)
{
    center.mirror(a, b);
}

void Circle::offset(const Point& side, double d)
{
    offsetRadius(radius, center, side, d);
}

void Circle::applyTransform(const gp_Trsf& t)
{
    center.applyTransform(t);
    transformFrameVector(normal, t, plane);
    transformFrameVector(xDir, t, plane);
    // A mirroring gp_Trsf can carry a scale factor of -1, and the radius has to stay positive.
    radius *= std::abs(t.ScaleFactor());
}

// ---- Arc ----

Arc::Arc(const Point& c, double r, double sa, double ea, bool counterClockwise, const Point& n,
         const Point& xd)
    : center(c), radius(r), startAngle(sa), endAngle(ea), ccw(counterClockwise), normal(n), xDir(xd)
{
}

// Unrolls the two angles so that interpolation runs the way ccw says. A counter-clockwise arc from
// 3*pi/2 to pi/2 gets its end raised to 5*pi/2, so t = 0.5 lands on 2*pi, the direction of xDir.
// At most one turn is added, and equal angles give a sweep of zero.
Point Arc::pointAt(double t) const
{
    double s = startAngle;
    double e = endAngle;
    if (ccw && s > e)
        e += kTwoPi;
    else if (!ccw && e > s)
        s += kTwoPi;
    const double a = s + t * (e - s);
    // The y direction of the arc's frame. normal and xDir must be perpendicular unit vectors for
    // the points to lie at exactly radius from the centre.
    const Point y = cross(normal, xDir);
    const double ca = std::cos(a);
    const double sa = std::sin(a);
    return Point(center.x + radius * (ca * xDir.x + sa * y.x),
                 center.y + radius * (ca * xDir.y + sa * y.y),
                 center.z + radius * (ca * xDir.z + sa * y.z));
}

Point Arc::startPoint() const
{
    return pointAt(0.0);
}

Point Arc::endPoint() const
{
    return pointAt(1.0);
}

Point Arc::middlePoint() const
{
    return pointAt(0.5);
}

void Arc::reverse()
{
    // Swapping the angles alone would select the complementary arc; flipping ccw with them keeps
    // the same points and reverses only the travel. Counter-clockwise 0 to pi/2 becomes clockwise
    // pi/2 to 0.
    std::swap(startAngle, endAngle);
    ccw = !ccw;
}

// Unit direction of travel at the angle, read in XY and not in the arc's frame: at angle 0 it is
// (0, 1) counter-clockwise and (0, -1) clockwise.
Point Arc::tangentAtAngle(double a) const
{
    if (ccw)
        return Point(-std::sin(a), std::cos(a), 0.0);
    return Point(std::sin(a), -std::cos(a), 0.0);
}

// Compares normalised angles, ends included, and handles spans that cross angle 0 separately.
// Counter-clockwise from 3*pi/2 to pi/2, angle 0 passes through A <= E while pi fails both tests.
// Ends that normalise to the same value count as a full turn, so 0 to 2*pi contains every angle.
bool Arc::containsAngle(double a) const
{
    const double A = MathUtils::normalizeAngle(a);
    const double S = MathUtils::normalizeAngle(startAngle);
    const double E = MathUtils::normalizeAngle(endAngle);
    if (ccw) {
        if (E > S)
            return S <= A && A <= E;
        return A >= S || A <= E;
    }
    if (S > E)
        return E <= A && A <= S;
    return A <= S || A >= E;
}

Arc Arc::clone() const
{
    Arc a(center.clone(), radius, startAngle, endAngle, ccw, normal.clone(), xDir.clone());
    a.plane = plane;
    a.level = level;
    return a;
}

void Arc::translate(double dx, double dy, double dz)
{
    center.translate(dx, dy, dz);
}

void Arc::rotate(const Point& c, double angle)
{
    center.rotate(c, angle);
    startAngle += angle;
    endAngle += angle;
}

void Arc::mirror(const Point& a, const Point& b)
{
    // Both ends are evaluated before the centre moves, since startPoint and endPoint are computed
    // from it.
    const Point s = MathUtils::mirrorPoint(startPoint(), a, b);
    const Point e = MathUtils::mirrorPoint(endPoint(), a, b);
    center.mirror(a, b);
    startAngle = std::atan2(s.y - center.y, s.x - center.x);
    endAngle = std::atan2(e.y - center.y, e.x - center.x);
    // A reflection reverses the turning sense. Mirrored across the y axis, a counter-clockwise arc
    // about the origin from 0 to pi/2 becomes a clockwise one from pi to pi/2.
    ccw = !ccw;
}

void Arc::offset(const Point& side, double d)
{
    offsetRadius(radius, center, side, d);
}

void Arc::applyTransform(const gp_Trsf& t)
{
    // The frame and angles are in the plane's 2D frame and the centre in
    // model space: evaluate in the plane frame, transform in model space,
    // and read the new angles back in the plane frame.
    Arc planar = *this;
    planar.center = to2D(center, plane);
    // A full turn has its start and end at one point; read back, the two
    // angles land a rounding error apart on either side, so it must be
    // rebuilt as a full turn rather than taken from them.
    double oldStart = startAngle;
    double oldEnd = endAngle;
    // The same unrolling as in pointAt, so that the difference of the two angles is the true
    // sweep.
    if (ccw && oldStart > oldEnd)
        oldEnd += kTwoPi;
    else if (!ccw && oldEnd > oldStart)
        oldStart += kTwoPi;
    const bool fullTurn = std::abs(oldEnd - oldStart) >= kTwoPi - 1e-9;
    // All three points must be taken while centre, radius and angles still have their old values.
    // The midpoint is needed because start and end alone fit two arcs, one in each direction.
    Point s = to3D(planar.pointAt(0.0), plane);
    Point e = to3D(planar.pointAt(1.0), plane);
    Point m = to3D(planar.pointAt(0.5), plane);
    s.applyTransform(t);
    e.applyTransform(t);
    m.applyTransform(t);
    center.applyTransform(t);
    radius *= std::abs(t.ScaleFactor());

    const Point c2 = to2D(center, plane);
    // normal and xDir are not changed by this method, so the new angles are measured in the frame
    // that pointAt will use to evaluate them.
    const Point X = unit(xDir);
    const Point Y = cross(unit(normal), X);
    auto angleOf = [&](const Point& model) {
        const Point p = to2D(model, plane);
        const Point v(p.x - c2.x, p.y - c2.y, p.z - c2.z);
        return MathUtils::normalizeAngle(std::atan2(dot(v, Y), dot(v, X)));
    };
    startAngle = angleOf(s);
    endAngle = angleOf(e);
    double sweep = endAngle - startAngle;
    if (sweep < 0.0)
        sweep += kTwoPi;
    // Sweep and mid are both measured counter-clockwise from the new start, within one turn, which
    // makes them comparable.
    double mid = angleOf(m) - startAngle;
    if (mid < 0.0)
        mid += kTwoPi;
    if (fullTurn)
        endAngle = ccw ? startAngle + kTwoPi : startAngle - kTwoPi;
    else if (std::abs(sweep) > 1e-5 && std::abs(sweep - kTwoPi) > 1e-5)
        ccw = mid > 0.0 && sweep > mid;
}

// ---- Dimension ----

Dimension::Dimension(DimensionType type, const Point& a, const Point& b, const Point& text,
                     double v, const std::string& lbl)
    : dimType(type), p1(a), p2(b), textPosition(text), value(v), label(lbl), leaderDogleg(text)
{
}

Dimension Dimension::clone() const
{
    // Copies the whole value, so unlike Line::clone it carries the selection over too.
    return *this;
}

void Dimension::translate(double dx, double dy, double dz)
{
    // The points move together so that text, datum and leader keep their place relative to the
    // measured points.
    for (Point* p : {&p1, &p2, &textPosition, &datumPoint, &leaderDogleg})
        p->translate(dx, dy, dz);
}

void Dimension::rotate(const Point& c, double angle)
{
    for (Point* p : {&p1, &p2, &textPosition, &datumPoint, &leaderDogleg})
        p->rotate(c, angle);
}

void Dimension::mirror(const Point& a, const Point& b)
{
    for (Point* p : {&p1, &p2, &textPosition, &datumPoint, &leaderDogleg})
        p->mirror(a, b);
}

void Dimension::offset(const Point&, double) {}

// Moves the anchor points only; the stored value and label are not recomputed from them, not even
// under a scaling transform.
void Dimension::applyTransform(const gp_Trsf& t)
{
    for (Point* p : {&p1, &p2, &textPosition, &datumPoint, &leaderDogleg})
        p->applyTransform(t);
}

// ---- Spline ----

Spline::Spline() = default;

std::vector<Point> Spline::samplePoints(int n) const
{
    // An incomplete definition cannot form a B-spline, so the control polygon stands in for the
    // curve.
    if (controlPoints.size() < 2 || knots.size() < 2 || multiplicities.size() != knots.size())
        return controlPoints;

    try {
        // Weights of the wrong count are ignored.
        const Handle(Geom_BSplineCurve) curve =
            makeBSplineCurve(*this, weights.size() == controlPoints.size());

        if (n < 1) {
            // The control polygon is at least as long as the curve, so it gives a cautious
            // estimate: 30 mm yields 60 segments, 4 mm yields 8 raised to 20, and 5000 mm is
            // capped at 2000.
            double polygon = 0.0;
            for (std::size_t i = 1; i < controlPoints.size(); ++i)
                polygon += controlPoints[i - 1].distanceTo3D(controlPoints[i]);
            // Bound before the cast: a long (or non-finite) polygon would overflow int.
            const double segments = std::ceil(polygon / 0.5);
            // The negated comparison also sends NaN to the cap, because every ordered comparison
            // with NaN is false.
            n = !(segments <= 2000.0) ? 2000 : std::max(20, static_cast<int>(segments));
        }

        const double u0 = curve->FirstParameter();
        const double u1 = curve->LastParameter();
        std::vector<Point> points;
        points.reserve(static_cast<std::size_t>(n) + 1);
        for (int i = 0; i <= n; ++i) {
            // Steps are equal in parameter, not in arc length, so the spacing of the points varies
            // along the curve.
            const gp_Pnt p = curve->Value(u0 + (u1 - u0) * i / n);
            points.emplace_back(p.X(), p.Y(), p.Z());
        }
        return points;
    } catch (const Standard_Failure&) {
        return controlPoints;
    } catch (const std::exception&) {
        return controlPoints;
    }
}

// Reverses the direction of travel while keeping the shape and the parameter range. Poles and
// weights must turn round together, as each weight belongs to the pole at its index.
void Spline::reverse()
{
    if (controlPoints.size() < 2)
        return;
    std::reverse(controlPoints.begin(), controlPoints.end());
    if (!weights.empty())
        std::reverse(weights.begin(), weights.end());
    if (knots.empty())
        return;
    // The loop writes the arrays it mirrors, so it has to read from copies.
    const std::vector<double> K = knots;
    const std::vector<int> M = multiplicities;
    const std::size_t n = K.size();
    const double f = K.front();
    const double l = K.back();
    for (std::size_t i = 0; i < n; ++i) {
        // Mirrors the knot spacing between the first and last knot: 0, 1, 4 becomes 0, 3, 4, still
        // ascending and with the same ends.
        knots[i] = l - (K[n - 1 - i] - f);
        if (i < multiplicities.size() && n - 1 - i < M.size())
            multiplicities[i] = M[n - 1 - i];
    }
}

Spline Spline::clone() const
{
    return *this;
}

void Spline::translate(double dx, double dy, double dz)
{
    for (Point& p : controlPoints)
        p.translate(dx, dy, dz);
}

void Spline::rotate(const Point& c, double angle)
{
    for (Point& p : controlPoints)
        p.rotate(c, angle);
}

void Spline::mirror(const Point& a, const Point& b)
{
    for (Point& p : controlPoints)
        p.mirror(a, b);
}

void Spline::offset(const Point&, double) {}

void Spline::applyTransform(const gp_Trsf& t)
{
    // Transforming the poles transforms the whole curve, so knots, weights and multiplicities need
    // no change.
    for (Point& p : controlPoints)
        p.applyTransform(t);
    normal.transformAsVector(t);
    xDir.transformAsVector(t);
}

// ---- Ellipse ----

Ellipse::Ellipse(const Point& c, double major, double minor, const Point& n, const Point& xd)
    : center(c), majorRadius(major), minorRadius(minor), normal(n), xDir(xd)
{
}

std::vector<Point> Ellipse::samplePoints(int n) const
{
    const int m = std::max(n, 16);
    std::vector<Point> points;
    points.reserve(static_cast<std::size_t>(m) + 1);
    try {
        // Keeps both radii positive, so a collapsed ellipse is still sampled as a very thin one.
        double a = std::max(majorRadius, 1e-7);
        double b = std::max(minorRadius, 1e-7);
        gp_Dir X(xDir.x, xDir.y, xDir.z);
        const gp_Dir N(normal.x, normal.y, normal.z);
        // Geom_Ellipse requires the major radius to be the larger. Swapping the radii and turning
        // X a quarter turn about the normal keeps the same outline, though sampling then starts on
        // the other axis.
        if (b > a) {
            std::swap(a, b);
            X = X.Crossed(N);
        }
        const gp_Ax2 axes(gp_Pnt(center.x, center.y, center.z), N, X);
        Handle(Geom_Ellipse) curve = new Geom_Ellipse(axes, a, b);
        for (int i = 0; i <= m; ++i) {
            const gp_Pnt p = curve->Value(kTwoPi * i / m);
            points.emplace_back(p.X(), p.Y(), p.Z());
        }
        return points;
    } catch (const Standard_Failure&) {
    } catch (const std::exception&) {
    }
    // Reached when the kernel throws, for instance on a zero normal or xDir. Points gathered so
    // far are dropped, and the replacement is aligned with X and Y at the centre's depth, without
    // regard to the frame.
    points.clear();
    for (int i = 0; i <= m; ++i) {
        const double t = kTwoPi * i / m;
        points.emplace_back(center.x + majorRadius * std::cos(t),
                            center.y + minorRadius * std::sin(t), center.z);
    }
    return points;
}

Ellipse Ellipse::clone() const
{
    Ellipse e(center.clone(), majorRadius, minorRadius, normal.clone(), xDir.clone());
    e.plane = plane;
    e.level = level;
    return e;
}

void Ellipse::translate(double dx, double dy, double dz)
{
    center.translate(dx, dy, dz);
}

void Ellipse::rotate(const Point& c, double angle)
{
    center.rotate(c, angle);
}

void Ellipse::mirror(const Point& a, const Point& b)
{
    center.mirror(a, b);
}

// Leaves the ellipse as it is: a curve at constant distance from an ellipse is in general no
// ellipse, so new radii could not describe it.
void Ellipse::offset(const Point&, double) {}

void Ellipse::applyTransform(const gp_Trsf& t)
{
    center.applyTransform(t);
    transformFrameVector(normal, t, plane);
    transformFrameVector(xDir, t, plane);
}

} // namespace geom
