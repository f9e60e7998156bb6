#pragma once

#include <vector>

#include "cam/model/toolpath.h"
#include "geometry/chain.h"
#include "geometry/clipper.h"

namespace cam {

// Shared by the pocket generator, its roughing strategies, its entries and
// its wall finish. Tool positions are millimetre points; walls, offsets and
// containment tests are integer polygons at 1,000,000 units per millimetre.

constexpr double kPocketUnits = 1000000.0;

struct Vec2 {
    double x = 0.0;
    double y = 0.0;

    Vec2() = default;
    Vec2(double x, double y) : x(x), y(y) {}

    double distanceTo(const Vec2& o) const;
    double length() const;
    // The zero vector for lengths up to 1e-7.
    Vec2 normalized() const;
    Vec2 operator+(const Vec2& o) const { return Vec2(x + o.x, y + o.y); }
    Vec2 operator-(const Vec2& o) const { return Vec2(x - o.x, y - o.y); }
    Vec2 operator*(double s) const { return Vec2(x * s, y * s); }
};

// One loop of the offset rings with its place in the loop tree. Nodes live by
// value in one vector and point into it, so the vector must not grow once
// the links are made.
struct LoopNode {
    clip::Path path;
    int ring = 0;  // 0 is the ring nearest the walls
    int index = 0; // own position in the node list
    LoopNode* parent = nullptr;
    std::vector<LoopNode*> children;
    bool visited = false;
    double boundaryDistance = 0.0; // mm from the first vertex to the nearest wall
};

// The chain's entities sampled in travel order (x and y only).
std::vector<Vec2> chainToPoints(const geom::GeometryChain& chain);

// Rounds half away from zero; a closing point that repeats the first is dropped.
clip::Path toClipperPath(const std::vector<Vec2>& points);
std::vector<Vec2> fromClipperPath(const clip::Path& path);
clip::IntPoint toIntPoint(const Vec2& p);

// Distances in integer units.
double pointToSegmentDistance(const clip::IntPoint& p, const clip::IntPoint& a,
                              const clip::IntPoint& b);
// 1e18 for an empty polygon.
double pointToPolygonDistance(const clip::IntPoint& p, const clip::Path& polygon);
// In millimetres.
double getDistanceToNearestBoundary(const clip::IntPoint& p, const clip::Path& boundary,
                                    const clip::Paths& islands);

// True when the segments cross away from their end points.
bool intersectsSegment(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& d);

// A straight move from a to b is not allowed: it crosses a wall, leaves the
// boundary, touches an island or passes closer than the clearance (mm) to a
// wall. The clearance is ignored up to 0.001 mm.
bool isSegmentBlocked(const Vec2& a, const Vec2& b, const clip::Path& boundary,
                      const clip::Paths& islands, double clearance);

// The first, middle and last vertex of inner lie inside or on outer.
bool isInside(const clip::Path& inner, const clip::Path& outer);

// Ramer-Douglas-Peucker; the first and the last point always stay.
std::vector<Vec2> simplifyCollinear(const std::vector<Vec2>& points, double tolerance);

// Feed moves to every point of the simplified loop after the first (the
// cutter is already at the first).
void appendPolygonLoop(Toolpath& moves, const std::vector<Vec2>& loop, double z);

// Appending through these refuses a toolpath beyond the move limit.
void appendPocketMove(Toolpath& moves, const ToolpathMove& move);
void appendPocketMoves(Toolpath& moves, const Toolpath& more);
ToolpathMove pocketRapid(double x, double y, double z);
ToolpathMove pocketFeed(double x, double y, double z);
ToolpathMove pocketPlunge(double x, double y, double z);

extern const char* const kPocketTooManyMoves;

} // namespace cam
