#pragma once

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "cam/model/operations.h"
#include "cam/model/tool.h"
#include "tests/cam/generation2d/generationtesting.h"

namespace pockettest {

inline geom::GeometryChain rectangle(double x0, double y0, double x1, double y1)
{
    return gentest::polygon({geom::Point(x0, y0, 0), geom::Point(x1, y0, 0), geom::Point(x1, y1, 0),
                             geom::Point(x0, y1, 0)});
}

inline std::shared_ptr<cam::EndMill> cutter(double d = 10.0)
{
    auto t = std::make_shared<cam::EndMill>();
    t->diameter = d;
    return t;
}

// The rectangle (0,0)-(100,60) cut from 0.5 to -10 in steps of at most 2 mm.
inline std::shared_ptr<cam::PocketOperation> rectanglePocket(int style = 0)
{
    auto op = std::make_shared<cam::PocketOperation>();
    op->chains.push_back(rectangle(0, 0, 100, 60));
    op->style = style;
    op->topOfStock = 0.5;
    op->depth = -10.0;
    op->useDepthCuts = true;
    op->maxRoughingStepDown = 2.0;
    return op;
}

struct Seg {
    double ax, ay, bx, by;
};

inline double pointSegment(double px, double py, const Seg& s)
{
    const double dx = s.bx - s.ax, dy = s.by - s.ay;
    const double len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(((px - s.ax) * dx + (py - s.ay) * dy) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(px - (s.ax + t * dx), py - (s.ay + t * dy));
}

inline bool crosses(const Seg& a, const Seg& b)
{
    auto side = [](double ax, double ay, double bx, double by, double px, double py) {
        return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
    };
    const double d1 = side(b.ax, b.ay, b.bx, b.by, a.ax, a.ay);
    const double d2 = side(b.ax, b.ay, b.bx, b.by, a.bx, a.by);
    const double d3 = side(a.ax, a.ay, a.bx, a.by, b.ax, b.ay);
    const double d4 = side(a.ax, a.ay, a.bx, a.by, b.bx, b.by);
    return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0));
}

inline double segmentSegment(const Seg& a, const Seg& b)
{
    if (crosses(a, b))
        return 0.0;
    return std::min({pointSegment(a.ax, a.ay, b), pointSegment(a.bx, a.by, b),
                     pointSegment(b.ax, b.ay, a), pointSegment(b.bx, b.by, a)});
}

// Edges of an axis-aligned rectangle.
inline std::vector<Seg> box(double x0, double y0, double x1, double y1)
{
    return {{x0, y0, x1, y0}, {x1, y0, x1, y1}, {x1, y1, x0, y1}, {x0, y1, x0, y0}};
}

inline double distanceToWalls(const Seg& s, const std::vector<Seg>& walls)
{
    double best = 1e300;
    for (const Seg& w : walls)
        best = std::min(best, segmentSegment(s, w));
    return best;
}

inline double pointToWalls(double x, double y, const std::vector<Seg>& walls)
{
    double best = 1e300;
    for (const Seg& w : walls)
        best = std::min(best, pointSegment(x, y, w));
    return best;
}

} // namespace pockettest
