#pragma once

// A large plain drawing for display and print benchmarks: `count` lines,
// arcs and circles in turn on a 5 mm grid, 200 to a row.

#include <vector>

#include "geometry/geometry.h"

namespace bench {

inline std::vector<geom::Entity> gridDrawing(int count)
{
    const geom::Point z(0, 0, 1);
    const geom::Point x(1, 0, 0);
    std::vector<geom::Entity> list;
    list.reserve(count + 1);
    for (int i = 0; i < count; ++i) {
        const double cx = (i % 200) * 5.0;
        const double cy = (i / 200) * 5.0;
        switch (i % 3) {
        case 0:
            list.push_back(geom::Line(geom::Point(cx, cy, 0), geom::Point(cx + 4, cy + 1, 0)));
            break;
        case 1:
            list.push_back(geom::Arc(geom::Point(cx + 2, cy + 2, 0), 2, 0.3, 2.5, true, z, x));
            break;
        default:
            list.push_back(geom::Circle(geom::Point(cx + 2, cy + 2, 0), 1.5, z, x));
            break;
        }
    }
    return list;
}

} // namespace bench
