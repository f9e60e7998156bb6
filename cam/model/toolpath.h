#pragma once

#include <cmath>
#include <type_traits>
#include <vector>

#include "geometry/geometry.h"

namespace cam {

// A point of a move: only x, y and z. A drawing point also carries a plane
// name, a level and a selection flag that a move never uses, which would
// more than double the size of every toolpath. It converts to and from
// geom::Point so that moves read and write like drawing points.
struct MovePoint {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    MovePoint() = default;
    MovePoint(double xValue, double yValue, double zValue) : x(xValue), y(yValue), z(zValue) {}
    MovePoint(const geom::Point& p) : x(p.x), y(p.y), z(p.z) {}
    operator geom::Point() const { return geom::Point(x, y, z); }

    // As geom::Point's: in X and Y only, and in space.
    double distanceTo(const MovePoint& o) const
    {
        const double dx = x - o.x;
        const double dy = y - o.y;
        return std::sqrt(dx * dx + dy * dy);
    }
    double distanceTo3D(const MovePoint& o) const
    {
        const double dx = x - o.x;
        const double dy = y - o.y;
        const double dz = z - o.z;
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    }
};

// One move of a generated toolpath. A move stores only where it ends and how
// it gets there; it starts at the end of the move before it. Arcs lie in the
// XY plane (clockwise seen from +Z when isCW) about the absolute centre.
// Kept a plain aggregate so generators can brace-initialise it in field order.
struct ToolpathMove {
    MovePoint position;
    bool rapid = false;
    bool isArc = false;
    bool isCW = false;
    MovePoint center{};
    bool compStart = false;
    bool compEnd = false;
    bool isPlunge = false;
    bool isHelix = false;
};

// Toolpaths of millions of moves are copied by the worker, undo, simulation
// and posting: keep a move small.
static_assert(sizeof(ToolpathMove) <= 64, "a toolpath move must stay within 64 bytes");
static_assert(std::is_aggregate_v<ToolpathMove>, "generators brace-initialise moves in field order");

using Toolpath = std::vector<ToolpathMove>;

} // namespace cam
