/*
 * Shared helpers for the generation tests: they turn a thrown error into comparable text, build
 * simple geometry in a horizontal plane, and sort moves into rapid, plunge and feed by their
 * flags. The move checks also require unrelated flags to be clear, so a wrongly marked move fails
 * them.
 */
#pragma once

#include <stdexcept>
#include <string>

#include "cam/model/toolpath.h"
#include "geometry/chain.h"

namespace gentest {

// The text of the runtime error that f throws; empty when it throws none.
template <class F>
std::string errorOf(F&& f)
{
    // Other exception types pass through and fail the calling test, so a wrong kind of error is
    // not mistaken for a refusal.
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

inline geom::Circle circle(double cx, double cy, double r, double z = 0.0)
{
    return geom::Circle(geom::Point(cx, cy, z), r, geom::Point(0, 0, 1), geom::Point(1, 0, 0));
}

// Closed polyline chain through the given corners.
inline geom::GeometryChain polygon(const std::vector<geom::Point>& corners)
{
    geom::GeometryChain chain;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const geom::Point& a = corners[i];
        // The modulo joins the last corner back to the first, so no corner needs repeating.
        const geom::Point& b = corners[(i + 1) % corners.size()];
        chain.elements.emplace_back().entity = geom::Line(a, b);
    }
    chain.isClosed = true;
    return chain;
}

inline bool isRapid(const cam::ToolpathMove& m)
{
    return m.rapid && !m.isArc && !m.isPlunge && !m.isHelix && !m.isCW && !m.compStart && !m.compEnd;
}

inline bool isPlunge(const cam::ToolpathMove& m)
{
    return m.isPlunge && !m.rapid && !m.isArc && !m.isHelix;
}

inline bool isFeed(const cam::ToolpathMove& m)
{
    return !m.rapid && !m.isArc && !m.isPlunge && !m.isHelix && !m.isCW && !m.compStart && !m.compEnd;
}

} // namespace gentest
