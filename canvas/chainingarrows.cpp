/*
 * Turns the first and last entities of a chain into travel arrows. chainEnds collects the two
 * points and the two directions, getting each direction from travelDirection, which flattens the
 * entity into its own plane, takes a unit tangent there and lifts it back to model space.
 * arrowGlyph separately turns one point and one direction into three line segments. Nothing here
 * keeps state between calls.
 */
#include "canvas/chainingarrows.h"

#include <cmath>

#include "geometry/planemapping.h"

namespace canvas {

namespace {

double length(const geom::Point& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

geom::Point cross(const geom::Point& a, const geom::Point& b)
{
    return geom::Point(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

geom::Point add(const geom::Point& a, const geom::Point& b, double s)
{
    return geom::Point(a.x + s * b.x, a.y + s * b.y, a.z + s * b.z);
}

const std::string& planeOf(const geom::Entity& e)
{
    // The explicit return type keeps this a reference into the entity, so the result lives only as
    // long as the entity does.
    return std::visit([](const auto& v) -> const std::string& { return v.plane; }, e);
}

// A 2D direction of the plane frame lifted as a vector (no depth).
geom::Point liftDirection(const geom::Point& d, const std::string& plane)
{
    // Subtracting the lifted origin cancels any offset the plane mapping adds, leaving a pure
    // direction.
    const geom::Point origin = geom::to3D(geom::Point(0, 0, 0), plane, 0.0);
    const geom::Point tip = geom::to3D(geom::Point(d.x, d.y, 0.0), plane, 0.0);
    return geom::Point(tip.x - origin.x, tip.y - origin.y, tip.z - origin.z);
}

} // namespace

std::optional<ArrowGlyph> arrowGlyph(const geom::Point& point, const geom::Point& direction, double f,
                                     const QString& plane)
{
    const double len = length(direction);
    if (len < 0.0001)
        return std::nullopt;
    const geom::Point d(direction.x / len, direction.y / len, direction.z / len);
    // Plane normal, with Z for every name not matched below. Crossing it with the direction keeps
    // the barbs in the plane.
    geom::Point n(0, 0, 1);
    if (plane == QLatin1String("Right") || plane == QLatin1String("Left"))
        n = geom::Point(1, 0, 0);
    else if (plane == QLatin1String("Front") || plane == QLatin1String("Back"))
        n = geom::Point(0, 1, 0);
    geom::Point side = cross(d, n);
    // A direction along the normal gives a near-zero cross product, so another axis is used; X
    // replaces Y when the direction itself runs mostly along Y.
    if (length(side) < 0.001)
        side = std::abs(d.y) > 0.8 ? cross(d, geom::Point(1, 0, 0)) : cross(d, geom::Point(0, 1, 0));
    const double sideLength = length(side);
    if (sideLength < 0.0001)
        return std::nullopt;
    const geom::Point s(side.x / sideLength, side.y / sideLength, side.z / sideLength);
    // With f = 1, point (0, 0, 0), direction (1, 0, 0) and normal Z, the tip is (25, 0, 0) and the
    // barbs end at (17, -4, 0) and (17, 4, 0).
    const geom::Point tip = add(point, d, 25.0 * f);
    const geom::Point back = add(tip, d, -8.0 * f);
    ArrowGlyph glyph;
    glyph.edges[0] = {point, tip};
    glyph.edges[1] = {tip, add(back, s, 4.0 * f)};
    glyph.edges[2] = {tip, add(back, s, -4.0 * f)};
    return glyph;
}

geom::Point travelDirection(const geom::Entity& entity, bool atEnd)
{
    const std::string& plane = planeOf(entity);
    const geom::Entity planar = geom::entityTo2D(entity, plane);
    if (const auto* line = std::get_if<geom::Line>(&planar)) {
        const double dx = line->end.x - line->start.x;
        const double dy = line->end.y - line->start.y;
        // A line has the same direction at both ends, so atEnd matters only for arcs.
        const double len = std::sqrt(dx * dx + dy * dy);
        // A line along the plane normal has no in-plane direction.
        if (len > 1e-5)
            return liftDirection(geom::Point(dx / len, dy / len, 0.0), plane);
        return geom::Point(1, 0, 0);
    }
    if (const auto* arc = std::get_if<geom::Arc>(&planar)) {
        const double a = atEnd ? arc->endAngle : arc->startAngle;
        // Derivative of (cos a, sin a), negated for clockwise travel: at angle 0 it is (0, 1)
        // counterclockwise and (0, -1) clockwise.
        const geom::Point t = arc->ccw ? geom::Point(-std::sin(a), std::cos(a), 0.0)
                                       : geom::Point(std::sin(a), -std::cos(a), 0.0);
        return liftDirection(t, plane);
    }
    return geom::Point(1, 0, 0);
}

ChainEnds chainEnds(const geom::Entity& first, const geom::Entity& last)
{
    ChainEnds ends;
    const auto isLineOrArc = [](const geom::Entity& e) {
        return std::holds_alternative<geom::Line>(e) || std::holds_alternative<geom::Arc>(e);
    };
    // Other entity kinds keep the default point at the origin.
    if (isLineOrArc(first))
        ends.startPoint = geom::startPoint3D(first);
    if (isLineOrArc(last))
        ends.endPoint = geom::endPoint3D(last);
    ends.startDirection = travelDirection(first, false);
    ends.endDirection = travelDirection(last, true);
    // Measured in the plane of the chain's first entity.
    const std::string& plane = planeOf(first);
    const geom::Point a = geom::to2D(ends.startPoint, plane);
    const geom::Point b = geom::to2D(ends.endPoint, plane);
    // Depth along the normal is ignored: ends 0.3 apart on both in-plane axes are about 0.42
    // apart, so the chain counts as closed.
    ends.open = std::hypot(b.x - a.x, b.y - a.y) >= 0.5;
    return ends;
}

} // namespace canvas
