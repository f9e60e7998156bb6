#pragma once

#include <string>

#include "geometry/geometry.h"

namespace geom {

struct FilletResult {
    bool ok = false;
    // Line-line: the lines' intersection; line with curve: the tangent point
    // on the line; two curves: the midpoint of the tangent points.
    Point corner{0.0, 0.0, 0.0};
    Point center{0.0, 0.0, 0.0};
    Point tangent1{0.0, 0.0, 0.0};
    Point tangent2{0.0, 0.0, 0.0};
    Arc arc{Point(0.0, 0.0, 0.0), 0.0, 0.0, 0.0, false, Point(0.0, 0.0, 1.0), Point(1.0, 0.0, 0.0)};
    Entity trimmed1{Line(Point(0.0, 0.0, 0.0), Point(0.0, 0.0, 0.0))};
    Entity trimmed2{Line(Point(0.0, 0.0, 0.0), Point(0.0, 0.0, 0.0))};
    // The entity's start moved onto the tangent point (it keeps its end).
    bool keepEnd1 = false;
    bool keepEnd2 = false;
};

// Model-space fillet of two lines, circles or arcs in the named plane
// ("Top" when empty); everything lies at the first entity's depth.
FilletResult calculateFillet(const Entity& first, const Entity& second, const Point& pick1,
                             const Point& pick2, double radius, const std::string& plane);

// The same in plane coordinates.
FilletResult calculateFillet2D(const Entity& first, const Entity& second, const Point& pick1,
                               const Point& pick2, double radius);

} // namespace geom
