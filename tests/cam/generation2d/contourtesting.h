#pragma once

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "cam/generation2d/chainpreparation.h"
#include "cam/model/toolpath.h"

namespace contourtest {

constexpr double kPi = 3.14159265358979323846;

// The text of the runtime error that f throws; empty when it throws none.
template <class F>
std::string errorOf(F&& f)
{
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return {};
}

inline geom::Line line(double x0, double y0, double x1, double y1, double z = 0.0)
{
    return geom::Line(geom::Point(x0, y0, z), geom::Point(x1, y1, z));
}

inline geom::Arc arc(double cx, double cy, double r, double a0, double a1, bool ccw,
                     double z = 0.0)
{
    return geom::Arc(geom::Point(cx, cy, z), r, a0, a1, ccw, geom::Point(0, 0, 1),
                     geom::Point(1, 0, 0));
}

// Closed chain of lines through the corners, in the order given.
inline geom::GeometryChain polygon(const std::vector<geom::Point>& corners)
{
    geom::GeometryChain chain;
    for (std::size_t i = 0; i < corners.size(); ++i)
        chain.elements.emplace_back().entity = geom::Line(corners[i], corners[(i + 1) % corners.size()]);
    chain.isClosed = true;
    return chain;
}

inline geom::GeometryChain openChain(const std::vector<geom::Entity>& entities)
{
    geom::GeometryChain chain;
    for (const geom::Entity& e : entities)
        chain.elements.push_back({e, false});
    return chain;
}

inline geom::Point startOf(const geom::Entity& e)
{
    return geom::getStartPoint(e, false);
}

inline geom::Point endOf(const geom::Entity& e)
{
    return geom::getEndPoint(e, false);
}

// Distance in XY from p to the axis-parallel rectangle [x0,x1] x [y0,y1]
// (0 inside).
inline double distanceToBox(const geom::Point& p, double x0, double y0, double x1, double y1)
{
    const double dx = p.x < x0 ? x0 - p.x : p.x > x1 ? p.x - x1 : 0.0;
    const double dy = p.y < y0 ? y0 - p.y : p.y > y1 ? p.y - y1 : 0.0;
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace contourtest
