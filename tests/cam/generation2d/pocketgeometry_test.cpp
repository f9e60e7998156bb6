/*
 * Checks the geometry helpers behind pocket generation: sampling chains into points, turning
 * points into integer polygons, measuring distances, testing moves against walls, and building
 * loops of feed moves. Small cases pin down results worked out by hand, mostly at the limits:
 * empty paths, touching ends, zero lengths. The edge index is instead compared with plain scans
 * over the same walls, using random probes and probes placed on vertices and edges. Coordinates
 * are millimetres in Vec2 and millionths of a millimetre in clipper paths, so distances measured
 * on integer points are divided by 1e6.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "cam/generation2d/pocketgeometry.h"
#include "cam/generation2d/pocketwalls.h"
#include "tests/cam/generation2d/generationtesting.h"

using cam::Vec2;

namespace {

clip::Path square(double x0, double y0, double x1, double y1)
{
    return cam::toClipperPath({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

// The loop stops one step short of a full turn, so the first vertex is not repeated; code walking
// the edges has to wrap round to close the circle.
clip::Path circlePath(double cx, double cy, double r, int n)
{
    std::vector<Vec2> pts;
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * M_PI * i / n;
        pts.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    return cam::toClipperPath(pts);
}

// The blocked-move rule written out edge by edge, as the index must answer it.
bool blockedByScan(const Vec2& a, const Vec2& b, const clip::Path& boundary,
                   const clip::Paths& islands, double clearance)
{
    // The modulo supplies the closing edge from the last vertex to the first. Edges that merely
    // touch at an end do not count as crossed, which is why the sampled points below are needed as
    // well.
    auto crosses = [&](const clip::Path& poly) {
        const std::vector<Vec2> pts = cam::fromClipperPath(poly);
        for (std::size_t i = 0; i < pts.size(); ++i) {
            if (cam::intersectsSegment(a, b, pts[i], pts[(i + 1) % pts.size()]))
                return true;
        }
        return false;
    };
    if (crosses(boundary))
        return true;
    for (const clip::Path& island : islands) {
        if (crosses(island))
            return true;
    }
    // Samples are at most 0.5 mm apart, with at least 10 steps: an 80 mm move gets 160 steps, a 3
    // mm move 10 rather than 6. Both ends are tested, since i runs up to n.
    const int n = std::max(10, static_cast<int>(std::ceil((b - a).length() / 0.5)));
    for (int i = 0; i <= n; ++i) {
        const clip::IntPoint p = cam::toIntPoint(a + (b - a) * (static_cast<double>(i) / n));
        // PointInPolygon gives 0 outside, 1 inside and -1 on an edge. Comparing with 0 lets a move
        // run on the boundary itself, while the island test below blocks a point on an island's
        // edge.
        if (clip::Clipper::PointInPolygon(p, boundary) == 0)
            return true;
        for (const clip::Path& island : islands) {
            if (clip::Clipper::PointInPolygon(p, island) != 0)
                return true;
        }
        // A clearance of 0.001 mm or less switches the distance test off; otherwise a move along
        // the boundary, at distance 0, would be blocked.
        if (clearance > 0.001) {
            if (cam::pointToPolygonDistance(p, boundary) / 1e6 < clearance)
                return true;
            for (const clip::Path& island : islands) {
                if (cam::pointToPolygonDistance(p, island) / 1e6 < clearance)
                    return true;
            }
        }
    }
    return false;
}

} // namespace

TEST(PocketGeometry, ChainSampling)
{
    geom::GeometryChain circle;
    circle.elements.push_back({gentest::circle(5, 5, 10), false});
    const std::vector<Vec2> pts = cam::chainToPoints(circle);
    // 64 steps plus the closing point. Index 16 is a quarter turn, so its y is 5 + 10 = 15; the
    // conversion then drops the repeated end and leaves 64 vertices.
    ASSERT_EQ(pts.size(), 65u);
    EXPECT_NEAR(pts.front().x, 15.0, 1e-12);
    EXPECT_NEAR(pts[16].y, 15.0, 1e-9) << "counter-clockwise from angle 0";
    EXPECT_NEAR(pts.back().distanceTo(pts.front()), 0.0, 1e-9);
    const clip::Path path = cam::toClipperPath(pts);
    ASSERT_EQ(path.size(), 64u);
    EXPECT_EQ(path[0].X, 15000000);
    EXPECT_EQ(path[0].Y, 5000000);

    geom::GeometryChain lines;
    lines.elements.push_back({gentest::line(0, 0, 10, 0), false});
    lines.elements.push_back({gentest::line(10, 0, 10, 10), false});
    const std::vector<Vec2> corner = cam::chainToPoints(lines);
    // The two lines share (10, 0), which is kept once.
    ASSERT_EQ(corner.size(), 3u);
    EXPECT_DOUBLE_EQ(corner[2].y, 10.0);

    // A reversed quarter arc of radius 1 runs from its end back to its start in 32 steps.
    const geom::Arc quarter(geom::Point(0, 0, 0), 1.0, 0.0, M_PI / 2, true, geom::Point(0, 0, 1),
                            geom::Point(1, 0, 0));
    geom::GeometryChain arc;
    arc.elements.push_back({quarter, true});
    const std::vector<Vec2> arcPts = cam::chainToPoints(arc);
    ASSERT_EQ(arcPts.size(), 33u);
    EXPECT_NEAR(arcPts.front().y, 1.0, 1e-12);
    EXPECT_NEAR(arcPts.back().x, 1.0, 1e-12);
    const geom::Arc half(geom::Point(0, 0, 0), 100.0, 0.0, M_PI, true, geom::Point(0, 0, 1),
                         geom::Point(1, 0, 0));
    geom::GeometryChain big;
    big.elements.push_back({half, false});
    // The arc is 314.16 mm long, so 3142 steps keep each just under 0.1 mm, and the start adds one
    // point.
    EXPECT_EQ(cam::chainToPoints(big).size(), 3143u);

    geom::GeometryChain points;
    points.elements.push_back({geom::Point(1, 2, 0), false});
    EXPECT_TRUE(cam::chainToPoints(points).empty());
    EXPECT_TRUE(cam::toClipperPath({}).empty());
    // Repeated points collapse, so a path can come back with fewer than three vertices.
    EXPECT_EQ(cam::toClipperPath({{1, 1}, {1, 1}, {1, 1}}).size(), 1u);
}

TEST(PocketGeometry, DistancesCrossingsAndContainment)
{
    EXPECT_DOUBLE_EQ(cam::pointToSegmentDistance({3, 4}, {0, 0}, {0, 0}), 5.0);
    // With no edges the distance is a huge value, so an empty polygon never wins a search for the
    // nearest wall.
    EXPECT_DOUBLE_EQ(cam::pointToPolygonDistance({0, 0}, {}), 1e18);
    EXPECT_FALSE(cam::intersectsSegment({0, 0}, {10, 0}, {10, 0}, {10, 10}));
    EXPECT_TRUE(cam::intersectsSegment({0, 0}, {10, 0}, {5, -5}, {5, 5}));
    EXPECT_FALSE(cam::intersectsSegment({0, 0}, {10, 0}, {0, 1}, {10, 1}));

    const clip::Path outer = square(0, 0, 100, 100);
    // Crosses the outer square between its three tested vertices: still inside.
    const clip::Path wanders = cam::toClipperPath({{10, 10}, {150, 50}, {50, 50}, {20, 80}});
    // The vertex (150, 50) lies outside, yet the answer is true, so it is not among those tested.
    EXPECT_TRUE(cam::isInside(wanders, outer));
    EXPECT_FALSE(cam::isInside({}, outer));
    EXPECT_FALSE(cam::isInside(square(50, 50, 200, 60), outer));
}

TEST(PocketGeometry, BlockedSegmentAlongTheBoundary)
{
    const clip::Path boundary = square(0, 0, 100, 100);
    EXPECT_FALSE(cam::isSegmentBlocked({0, 0}, {100, 0}, boundary, {}, 0.0));
    EXPECT_TRUE(cam::isSegmentBlocked({0, 0}, {100, 0}, boundary, {}, 1.0));
    // 0.001 is not above the threshold, so this behaves like zero clearance.
    EXPECT_FALSE(cam::isSegmentBlocked({0, 0}, {100, 0}, boundary, {}, 0.001));
    EXPECT_TRUE(cam::isSegmentBlocked({50, 50}, {150, 50}, boundary, {}, 0.0));
    const clip::Paths island{square(40, 40, 60, 60)};
    EXPECT_TRUE(cam::isSegmentBlocked({10, 50}, {90, 50}, boundary, island, 0.0));
    EXPECT_FALSE(cam::isSegmentBlocked({10, 20}, {90, 20}, boundary, island, 5.0));
    // The island's lower edge is at y 40, so this move passes 4 mm away, inside the 5 mm
    // clearance; at y 20 the gap is 20 mm.
    EXPECT_TRUE(cam::isSegmentBlocked({10, 36}, {90, 36}, boundary, island, 5.0));
}

// The edge index must give the same answers as scanning every edge, for
// points on vertices and edges as well as anywhere else.
TEST(PocketGeometry, EdgeIndexAgreesWithTheScan)
{
    const clip::Path boundary = cam::toClipperPath(
        {{0, 0}, {150, 0}, {150, 100}, {80, 100}, {75, 60}, {70, 100}, {0, 100}});
    const clip::Paths islands{circlePath(30, 30, 12, 500), circlePath(110, 40, 15.5, 700),
                              square(20, 60, 50, 85)};
    const cam::PocketWalls walls(boundary, islands);

    // The fixed seed repeats the same probes on each run, and the ranges reach 10 mm beyond the
    // boundary to cover outside points.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> x(-10, 160), y(-10, 110);
    std::vector<clip::IntPoint> probes;
    for (int i = 0; i < 3000; ++i)
        probes.push_back(cam::toIntPoint({x(rng), y(rng)}));
    for (const clip::Path* p : {&boundary, &islands[0], &islands[2]}) {
        // A stride of 7 takes just the first vertex of the boundary and of the square, but 72 of
        // the 500-sided circle.
        for (std::size_t i = 0; i < p->size(); i += 7) {
            const clip::IntPoint a = (*p)[i], b = (*p)[(i + 1) % p->size()];
            probes.push_back(a);
            probes.push_back(clip::IntPoint((a.X + b.X) / 2, (a.Y + b.Y) / 2));
        }
    }
    // On the level of a vertex, where rays pass through vertices.
    for (const clip::Path& island : islands) {
        for (std::size_t i = 0; i < island.size(); i += 25)
            probes.push_back(clip::IntPoint(cam::toIntPoint({x(rng), 0}).X, island[i].Y));
    }
    int onWall = 0;
    for (const clip::IntPoint& p : probes) {
        const int inBoundary = clip::Clipper::PointInPolygon(p, boundary);
        onWall += inBoundary == -1;
        ASSERT_EQ(walls.boundaryContains(p), inBoundary) << p.X << " " << p.Y;
        bool inIsland = false;
        for (const clip::Path& island : islands) {
            const int in = clip::Clipper::PointInPolygon(p, island);
            // No early exit here, so that onWall counts edge hits on each island.
            inIsland = inIsland || in != 0;
            onWall += in == -1;
        }
        ASSERT_EQ(walls.onOrInIsland(p), inIsland) << p.X << " " << p.Y;
        const double d = cam::getDistanceToNearestBoundary(p, boundary, islands);
        ASSERT_DOUBLE_EQ(walls.distanceMm(p), d) << p.X << " " << p.Y;
        // The comparison is strict: a point exactly c away is not nearer than c.
        for (double c : {0.5, 3.0, 12.0})
            ASSERT_EQ(walls.nearerThan(p, c), d < c) << p.X << " " << p.Y << " " << c;
    }
    // Guards against the edge cases silently dropping out of the probes.
    EXPECT_GT(onWall, 50);

    for (int i = 0; i < 1500; ++i) {
        const Vec2 a(x(rng), y(rng));
        // Every third move is short, at most 8 mm by 5.5 mm, so that unblocked moves turn up too.
        // Clearance cycles through 0, 2.5, 5 and 7.5; as 3 and 4 share no factor, short and long
        // moves both meet each value.
        const Vec2 b = i % 3 == 0 ? a + Vec2(x(rng) * 0.05, y(rng) * 0.05) : Vec2(x(rng), y(rng));
        const double clearance = (i % 4) * 2.5;
        ASSERT_EQ(walls.isSegmentBlocked(a, b, clearance),
                  blockedByScan(a, b, boundary, islands, clearance))
            << a.x << "," << a.y << " " << b.x << "," << b.y << " " << clearance;
    }
}

TEST(PocketGeometry, SimplifyAndAppendLoops)
{
    // The middle point is 0.001 off the line between its neighbours: dropped at a tolerance of
    // 0.005, kept at 0.0005.
    const std::vector<Vec2> bump{{0, 0}, {1, 0.001}, {2, 0}};
    EXPECT_EQ(cam::simplifyCollinear(bump, 0.005).size(), 2u);
    EXPECT_EQ(cam::simplifyCollinear(bump, 0.0005).size(), 3u);
    const std::vector<Vec2> closed{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    EXPECT_EQ(cam::simplifyCollinear(closed, 0.001).size(), 5u);

    cam::Toolpath moves;
    // The cutter is taken to stand at the first point already, so a single point adds no move.
    cam::appendPolygonLoop(moves, {{0, 0}}, -1.0);
    EXPECT_TRUE(moves.empty());
    cam::appendPolygonLoop(moves, {{0, 0}, {5, 0}}, -1.0);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_TRUE(gentest::isFeed(moves[0]));
    EXPECT_DOUBLE_EQ(moves[0].position.x, 5.0);
    EXPECT_DOUBLE_EQ(moves[0].position.z, -1.0);
    cam::appendPolygonLoop(moves, closed, -2.0);
    // One earlier move plus four for the five points. The loop closes through its repeated last
    // point, as two points above gave one move and no return.
    EXPECT_EQ(moves.size(), 5u);
}
