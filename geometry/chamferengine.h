#pragma once

#include <string>

#include "geometry/geometry.h"

namespace geom {

enum class ChamferMethod : int {
    OneDistance = 0,       // "1 Distance"
    TwoDistances = 1,      // "2 Distances"
    DistanceAndAngle = 2,  // "Distance and angle"
};

struct ChamferResult {
    bool ok = false;
    Point corner{0.0, 0.0, 0.0};
    Point point1{0.0, 0.0, 0.0};
    Point point2{0.0, 0.0, 0.0};
    Line chamferLine{Point(0.0, 0.0, 0.0), Point(0.0, 0.0, 0.0)};
    Line trimmed1{Point(0.0, 0.0, 0.0), Point(0.0, 0.0, 0.0)};
    Line trimmed2{Point(0.0, 0.0, 0.0), Point(0.0, 0.0, 0.0)};
    // trimmed1 runs from point1 to line1's end (its start side was cut).
    bool keepEnd1 = false;
    bool keepEnd2 = false;
};

// Model-space chamfer of two lines in the named plane ("Top" when empty);
// angle in degrees. Everything lies at the depth of line1's start.
ChamferResult calculateChamfer(const Line& line1, const Line& line2, const Point& pick1,
                               const Point& pick2, ChamferMethod method, double distance1,
                               double distance2, double angle, const std::string& plane);

// The same in plane coordinates.
ChamferResult calculateChamfer2D(const Line& line1, const Line& line2, const Point& pick1,
                                 const Point& pick2, ChamferMethod method, double distance1,
                                 double distance2, double angle);

} // namespace geom
