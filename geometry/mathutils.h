#pragma once

#include <vector>

#include "geometry/geometry.h"

namespace geom {

// Planar formulas shared by snapping, the edit engines and the arc filter.
// Only x and y of the arguments are read; computed points lie at z = 0.
class MathUtils {
public:
    MathUtils() = delete;

    static double degToRad(double degrees);
    static double radToDeg(double radians);
    // Into [0, 2*pi).
    static double normalizeAngle(double angle);

    // Distance in XY to the infinite line through the line's ends.
    static double distancePointToLine(const Point& p, const Line& line);
    // Reflection of p across the line through a and b.
    static Point mirrorPoint(const Point& p, const Point& a, const Point& b);

    static std::vector<Point> intersect(const Line& l1, const Line& l2, bool infinite);
    static std::vector<Point> intersect(const Line& l, const Circle& c, bool infinite);
    static std::vector<Point> intersect(const Circle& c1, const Circle& c2);
    static std::vector<Point> intersect(const Line& l, const Arc& arc, bool infinite);
    static std::vector<Point> intersect(const Circle& c, const Arc& arc);
    static std::vector<Point> intersect(const Arc& a1, const Arc& a2);

    // Whether the direction from the arc's centre to p lies on the arc's span.
    static bool isPointOnArc(const Point& p, const Arc& arc);
    static bool isCounterClockwise(const Point& a, const Point& b, const Point& c);
};

} // namespace geom
