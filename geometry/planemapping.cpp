/*
 * Converts points and entities between model space and the 2D frame of a named plane. Everything
 * rests on to2D and to3D, which only reorder coordinates, so a round trip through both is exact as
 * long as both get the same plane name. The entity functions apply them to the defining points of
 * a copy. The evaluators map into the entity's own plane, compute there and lift the result.
 */
#include "geometry/planemapping.h"

#include <cmath>
#include <type_traits>

#include "geometry/chain.h"

namespace geom {

namespace {

bool isSidePlane(const std::string& plane)
{
    return plane == "Right" || plane == "Left";
}

bool isFrontPlane(const std::string& plane)
{
    return plane == "Front" || plane == "Back";
}

// Writes the coordinates only, so a copied point keeps its other fields, such as its plane name.
void setCoordinates(Point& p, double x, double y, double z)
{
    p.x = x;
    p.y = y;
    p.z = z;
}

// Applies `map` to every defining point of the entity, in place.
template <typename Map>
void mapDefiningPoints(Entity& e, Map map)
{
    std::visit(
        [&](auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Point>) {
                v = map(v);
            } else if constexpr (std::is_same_v<T, Line>) {
                v.start = map(v.start);
                v.end = map(v.end);
            } else if constexpr (std::is_same_v<T, Dimension>) {
                v.p1 = map(v.p1);
                v.p2 = map(v.p2);
                v.textPosition = map(v.textPosition);
                v.datumPoint = map(v.datumPoint);
                v.leaderDogleg = map(v.leaderDogleg);
            } else if constexpr (std::is_same_v<T, Spline>) {
                for (Point& p : v.controlPoints)
                    p = map(p);
            } else {
                v.center = map(v.center);
            }
        },
        e);
}

const std::string& planeOf(const Entity& e)
{
    // The spelled-out return type keeps this a reference into the entity; without it the lambda
    // would return a copy that dies at once. The result is valid only as long as the entity lives.
    return std::visit([](const auto& v) -> const std::string& { return v.plane; }, e);
}

} // namespace

Point to2D(const Point& p, const std::string& plane)
{
    Point r = p;
    // Depth moves to z: on Right, (1,2,3) becomes (2,3,1), and to3D turns it back. Front swaps y
    // and z, giving (1,3,2), and the same swap undoes itself.
    if (isSidePlane(plane))
        setCoordinates(r, p.y, p.z, p.x);
    else if (isFrontPlane(plane))
        setCoordinates(r, p.x, p.z, p.y);
    return r;
}

Point to3D(const Point& p, const std::string& plane)
{
    Point r = p;
    if (isSidePlane(plane))
        setCoordinates(r, p.z, p.x, p.y);
    else if (isFrontPlane(plane))
        setCoordinates(r, p.x, p.z, p.y);
    return r;
}

Point to3D(const Point& p, const std::string& plane, double depth)
{
    Point r = p;
    // The incoming z is ignored: (2,3,9) at depth 5 becomes (5,2,3) on Right, (2,5,3) on Front and
    // (2,3,5) on the top plane.
    if (isSidePlane(plane))
        setCoordinates(r, depth, p.x, p.y);
    else if (isFrontPlane(plane))
        setCoordinates(r, p.x, depth, p.y);
    else
        setCoordinates(r, p.x, p.y, depth);
    return r;
}

Entity entityTo2D(const Entity& e, const std::string& plane)
{
    Entity r = e;
    mapDefiningPoints(r, [&plane](const Point& p) { return to2D(p, plane); });
    return r;
}

Entity entityTo3D(const Entity& e, const std::string& plane)
{
    Entity r = e;
    mapDefiningPoints(r, [&plane](const Point& p) { return to3D(p, plane); });
    std::visit([&plane](auto& v) { v.plane = plane; }, r);
    return r;
}

Entity entityTo3D(const Entity& e, const std::string& plane, double depth)
{
    Entity r = e;
    std::visit(
        [&](auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Point>) {
                v = to3D(v, plane, depth);
                v.plane = plane;
            } else if constexpr (std::is_same_v<T, Line>) {
                // Both ends get the same depth, so a line that sloped in depth comes back parallel
                // to the plane.
                v.start = to3D(v.start, plane, depth);
                v.end = to3D(v.end, plane, depth);
                v.plane = plane;
            } else if constexpr (std::is_same_v<T, Circle> || std::is_same_v<T, Arc>) {
                v.center = to3D(v.center, plane, depth);
                v.plane = plane;
            }
        },
        r);
    return r;
}

Point startPoint3D(const Entity& e, bool reversed)
{
    const std::string& plane = planeOf(e);
    return to3D(getStartPoint(entityTo2D(e, plane), reversed), plane);
}

Point endPoint3D(const Entity& e, bool reversed)
{
    return startPoint3D(e, !reversed);
}

Point arcPoint3D(const Arc& arc, double t)
{
    Arc planar = arc;
    planar.center = to2D(arc.center, arc.plane);
    return to3D(planar.pointAt(t), arc.plane);
}

Point circlePoint3D(const Circle& circle, double a)
{
    const Point c = to2D(circle.center, circle.plane);
    const Point& n = circle.normal;
    const Point& x = circle.xDir;
    // The in-plane y axis is normal x xDir: (0,0,1) and (1,0,0) give (0,1,0), so angles then run
    // counter-clockwise in the plane frame. Both vectors must be perpendicular and of unit length,
    // as neither is normalised here.
    const Point y(n.y * x.z - n.z * x.y, n.z * x.x - n.x * x.z, n.x * x.y - n.y * x.x);
    const double ca = std::cos(a);
    const double sa = std::sin(a);
    const double r = circle.radius;
    const Point p(c.x + r * (ca * x.x + sa * y.x), c.y + r * (ca * x.y + sa * y.y),
                  c.z + r * (ca * x.z + sa * y.z));
    return to3D(p, circle.plane);
}

std::vector<Point> samplePoints3D(const Entity& e, int n)
{
    const std::string& plane = planeOf(e);
    std::vector<Point> points;
    const Entity planar = entityTo2D(e, plane);
    if (const auto* spline = std::get_if<Spline>(&planar))
        points = spline->samplePoints(n);
    else if (const auto* ellipse = std::get_if<Ellipse>(&planar))
        points = ellipse->samplePoints(n);
    for (Point& p : points)
        p = to3D(p, plane);
    return points;
}

Frame3D frameTo3D(const Point& normal, const Point& xDir, const std::string& plane)
{
    // The Front/Back mapping is a reflection, so the lifted normal must turn
    // over to keep normal x xDir on the lifted in-plane y axis.
    const double handedness = isFrontPlane(plane) ? -1.0 : 1.0;
    // to3D has no translation, so it serves for directions too. On Front, normal (0,0,1) lifts to
    // (0,1,0) and is turned to (0,-1,0); crossed with xDir (1,0,0) that gives (0,0,1), the lifted
    // in-plane y axis.
    const Point n = to3D(normal, plane);
    const Point x = to3D(xDir, plane);
    return Frame3D{Point(handedness * n.x, handedness * n.y, handedness * n.z),
                   Point(x.x, x.y, x.z)};
}

double referenceDepth(const Entity& e, const std::string& plane)
{
    Point ref(0.0, 0.0, 0.0);
    if (const auto* p = std::get_if<Point>(&e))
        ref = *p;
    else if (const auto* line = std::get_if<Line>(&e))
        ref = line->start;
    else if (const auto* circle = std::get_if<Circle>(&e))
        ref = circle->center;
    else if (const auto* arc = std::get_if<Arc>(&e))
        ref = arc->center;
    // After to2D the depth is in z, whichever model axis it came from: x for the side planes, y
    // for Front and Back, z otherwise.
    return to2D(ref, plane).z;
}

} // namespace geom
