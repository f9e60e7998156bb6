/*
 * Converts points between model space and a plane's own 2D frame. to2D and to3D reorder
 * coordinates by the plane's name, and entityTo3D carries whole entities across by lifting their
 * defining points one at a time. The functions share no state and work on copies, so the caller's
 * data stays as it was.
 */
#include "canvas/planecoordinates.h"

#include <type_traits>

namespace canvas {

namespace {

bool isSide(const QString& plane)
{
    return plane == QLatin1String("Right") || plane == QLatin1String("Left");
}

bool isFront(const QString& plane)
{
    return plane == QLatin1String("Front") || plane == QLatin1String("Back");
}

// A z of exactly 0 counts as "no depth given". With depth 5, a point at z 2 stays at 2 while one
// at z 0 goes to 5.
geom::Point lift(const geom::Point& p, const QString& plane, double depth)
{
    return to3D(p, plane, p.z != 0.0 ? p.z : depth);
}

} // namespace

geom::Point to2D(const geom::Point& p, const QString& plane)
{
    geom::Point r = p;
    // The swap loses nothing: on "Right", model point (10, 20, 30) becomes (20, 30) with depth 10,
    // and to3D with depth 10 restores it.
    if (isSide(plane)) {
        r.x = p.y;
        r.y = p.z;
        r.z = p.x;
    } else if (isFront(plane)) {
        r.y = p.z;
        r.z = p.y;
    }
    return r;
}

geom::Point to3D(const geom::Point& p, const QString& plane, double depth)
{
    geom::Point r = p;
    if (isSide(plane)) {
        r.x = depth;
        r.y = p.x;
        r.z = p.y;
    } else if (isFront(plane)) {
        r.y = depth;
        r.z = p.y;
    } else {
        r.z = depth;
    }
    return r;
}

geom::Entity entityTo3D(const geom::Entity& e, const QString& plane, double depth)
{
    geom::Entity r = e;
    std::visit(
        [&](auto& v) {
            using T = std::decay_t<decltype(v)>;
            // Returning here also skips the plane assignment below, so an ellipse keeps the plane
            // name it came with.
            if constexpr (std::is_same_v<T, geom::Ellipse>) {
                return;
            } else {
                if constexpr (std::is_same_v<T, geom::Point>) {
                    const std::string name = v.plane;
                    v = lift(v, plane, depth);
                    v.plane = name;
                } else if constexpr (std::is_same_v<T, geom::Line>) {
                    v.start = lift(v.start, plane, depth);
                    v.end = lift(v.end, plane, depth);
                } else if constexpr (std::is_same_v<T, geom::Circle> || std::is_same_v<T, geom::Arc>) {
                    // Radius and angles are left alone, because they are read within the plane
                    // named below.
                    v.center = lift(v.center, plane, depth);
                } else if constexpr (std::is_same_v<T, geom::Dimension>) {
                    v.p1 = lift(v.p1, plane, depth);
                    v.p2 = lift(v.p2, plane, depth);
                    v.textPosition = lift(v.textPosition, plane, depth);
                    v.datumPoint = lift(v.datumPoint, plane, depth);
                    v.leaderDogleg = lift(v.leaderDogleg, plane, depth);
                } else if constexpr (std::is_same_v<T, geom::Spline>) {
                    for (geom::Point& p : v.controlPoints)
                        p = lift(p, plane, depth);
                }
                v.plane = plane.toStdString();
            }
        },
        r);
    return r;
}

bool isPlaneLocal(const std::string& plane)
{
    return plane.empty() || plane == "top" || plane == "Top";
}

} // namespace canvas
