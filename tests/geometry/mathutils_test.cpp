/*
 * Pins down the numeric behaviour of MathUtils with small figures that can be checked by hand:
 * angles, distances, mirroring, intersections, arc membership and turn direction. The local
 * builders make flat shapes at z = 0, and most intersection results go through expectPoints, which
 * fixes the order of the points as well as their values. Several cases come in pairs just inside
 * and just outside a tolerance, so a changed threshold in the implementation shows up here. The
 * tests share no mutable state and can run in any order.
 */
#include "geometry/mathutils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using geom::Arc;
using geom::Circle;
using geom::Line;
using geom::MathUtils;
using geom::Point;

namespace {

constexpr double kEps = 1e-9;

Line line(double x1, double y1, double x2, double y2)
{
    return Line(Point(x1, y1, 0.0), Point(x2, y2, 0.0));
}

Circle circle(double cx, double cy, double r)
{
    // Normal +z and x direction +x put angle 0 at (cx + r, cy), with angles growing
    // counter-clockwise as seen from above.
    return Circle(Point(cx, cy, 0.0), r, Point(0, 0, 1), Point(1, 0, 0));
}

Arc arc(double cx, double cy, double r, double s, double e, bool ccw)
{
    return Arc(Point(cx, cy, 0.0), r, s, e, ccw, Point(0, 0, 1), Point(1, 0, 0));
}

// Compares x and y of every point in order.
void expectPoints(const std::vector<Point>& got, const std::vector<std::pair<double, double>>& want,
                  double tol = 1e-7)
{
    // The size check must be fatal because the loop indexes got by want's size. It leaves only
    // this helper, so the calling test still runs its remaining checks.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].first, tol) << "point " << i;
        EXPECT_NEAR(got[i].y, want[i].second, tol) << "point " << i;
    }
}

} // namespace

TEST(MathUtils, AnglesConvertAndNormaliseIntoOneTurn)
{
    EXPECT_NEAR(MathUtils::degToRad(180.0), M_PI, kEps);
    EXPECT_NEAR(MathUtils::radToDeg(M_PI / 2), 90.0, kEps);
    EXPECT_NEAR(MathUtils::normalizeAngle(-M_PI / 2), 3 * M_PI / 2, kEps);
    EXPECT_NEAR(MathUtils::normalizeAngle(2 * M_PI), 0.0, kEps);
    EXPECT_NEAR(MathUtils::normalizeAngle(7.0), 7.0 - 2 * M_PI, kEps);
    // More than two turns below zero: adding 2 pi once would still leave -2 pi - 1, so a single
    // correction is not enough.
    EXPECT_NEAR(MathUtils::normalizeAngle(-4 * M_PI - 1.0), 2 * M_PI - 1.0, kEps);
}

TEST(MathUtils, DistanceToLineIsPlanarAndDegenerateLinesMeasureToTheirStart)
{
    // The point's z of 9 must not count; a spatial distance would be sqrt(25 + 81), about 10.3.
    EXPECT_NEAR(MathUtils::distancePointToLine(Point(0, 5, 9), line(0, 0, 10, 0)), 5.0, kEps);
    // Infinite line: beyond the segment's end the distance is still perpendicular.
    EXPECT_NEAR(MathUtils::distancePointToLine(Point(30, -2, 0), line(0, 0, 10, 0)), 2.0, kEps);
    EXPECT_NEAR(MathUtils::distancePointToLine(Point(0, 5, 9), line(0, 0, 0, 0)), 5.0, kEps);
    // A length of 5e-11 already counts as degenerate. The distance to the start (0, 0) is 5, while
    // the infinite vertical line through it would give 3.
    EXPECT_NEAR(MathUtils::distancePointToLine(Point(3, 4, 0), line(0, 0, 0, 5e-11)), 5.0, kEps);
}

TEST(MathUtils, MirrorPointReflectsInXYAndCopiesThePointForADegenerateAxis)
{
    // Mirroring across y = x swaps the coordinates, (1, 2) to (2, 1). The input height of 7 is not
    // carried over; a real reflection yields z = 0.
    const Point m = MathUtils::mirrorPoint(Point(1, 2, 7), Point(0, 0, 0), Point(1, 1, 0));
    EXPECT_NEAR(m.x, 2.0, kEps);
    EXPECT_NEAR(m.y, 1.0, kEps);
    EXPECT_EQ(m.z, 0.0);

    Point p(1, 2, 7);
    p.plane = "Front";
    p.level = 4;
    // With both axis points equal there is no direction to reflect about, so the input comes back
    // whole, including z, plane and level.
    const Point same = MathUtils::mirrorPoint(p, Point(3, 3, 0), Point(3, 3, 0));
    EXPECT_EQ(same.x, 1.0);
    EXPECT_EQ(same.y, 2.0);
    EXPECT_EQ(same.z, 7.0);
    EXPECT_EQ(same.plane, "Front");
    EXPECT_EQ(same.level, 4);
}

TEST(MathUtils, LineWithLineHonoursSegmentSlackAndParallelTolerance)
{
    expectPoints(MathUtils::intersect(line(0, 0, 10, 0), line(5, -5, 5, 5), false), {{5, 0}});
    // The crossing at x = 5 lies four lengths past the end of the first segment. The flag false
    // limits hits to the segments, and true below accepts the extended line.
    EXPECT_TRUE(MathUtils::intersect(line(0, 0, 1, 0), line(5, -5, 5, 5), false).empty());
    expectPoints(MathUtils::intersect(line(0, 0, 1, 0), line(5, -5, 5, 5), true), {{5, 0}});
    expectPoints(MathUtils::intersect(line(0, 0, 10, 0), line(10, 0, 10, 10), false), {{10, 0}});

    // Parameters may overshoot the segment by 1e-5 of its length.
    expectPoints(MathUtils::intersect(line(0, 0, 10, 0), line(10.00005, -1, 10.00005, 1), false),
                 {{10.00005, 0}});
    // The parameter is 10.0002 / 10 = 1.00002, an overshoot of 2e-5 and so beyond the slack; the
    // case above overshoots by 5e-6.
    EXPECT_TRUE(
        MathUtils::intersect(line(0, 0, 10, 0), line(10.0002, -1, 10.0002, 1), false).empty());

    EXPECT_TRUE(MathUtils::intersect(line(0, 0, 10, 0), line(0, 1, 10, 1), true).empty());
    // Collinear segments that overlap have no single crossing, so they are handled like parallel
    // ones and give nothing.
    EXPECT_TRUE(MathUtils::intersect(line(0, 0, 10, 0), line(2, 0, 8, 0), true).empty());
    // Nearly parallel: the denominator falls under 1e-10.
    EXPECT_TRUE(MathUtils::intersect(line(0, 0, 1, 0), line(0, 1, 1, 1 + 1e-11), true).empty());

    // Both inputs lie at z = 4, yet the hit is a new flat point at z = 0 with plane "top" and
    // level 1, not one that inherits from the lines.
    const std::vector<Point> hit = MathUtils::intersect(
        Line(Point(0, 0, 4), Point(10, 0, 4)), Line(Point(5, -5, 4), Point(5, 5, 4)), false);
    ASSERT_EQ(hit.size(), 1u);
    EXPECT_EQ(hit[0].z, 0.0);
    EXPECT_EQ(hit[0].plane, "top");
    EXPECT_FALSE(hit[0].selected);
    EXPECT_EQ(hit[0].level, 1);
}

TEST(MathUtils, LineWithCircleOrdersPointsByTheLineDirection)
{
    const Circle c = circle(0, 0, 5);
    // A horizontal line reports first the point farthest along its direction. Vertical lines
    // differ: both directions below give the upper point first, so callers cannot treat the first
    // hit as the far one in general.
    expectPoints(MathUtils::intersect(line(-10, 0, 10, 0), c, false), {{5, 0}, {-5, 0}});
    expectPoints(MathUtils::intersect(line(10, 0, -10, 0), c, false), {{-5, 0}, {5, 0}});
    expectPoints(MathUtils::intersect(line(0, -10, 0, 10), c, false), {{0, 5}, {0, -5}});
    expectPoints(MathUtils::intersect(line(0, 10, 0, -10), c, false), {{0, 5}, {0, -5}});
    expectPoints(MathUtils::intersect(line(-10, 5, 10, 5), c, false), {{0, 5}});
    EXPECT_TRUE(MathUtils::intersect(line(6, -10, 6, 10), c, false).empty());
    // The segment lies wholly inside the circle and ends at x = 3, so neither crossing at x = 5 or
    // x = -5 is on it.
    EXPECT_TRUE(MathUtils::intersect(line(0, 0, 3, 0), c, false).empty());
    expectPoints(MathUtils::intersect(line(0, 0, 3, 0), c, true), {{5, 0}, {-5, 0}});
    // An off-centre circle: points are relative to its centre.
    expectPoints(MathUtils::intersect(line(0, 7, 20, 7), circle(10, 10, 5), false), {{14, 7}, {6, 7}});
}

TEST(MathUtils, LineWithCircleToleratesNearTangentsAndShortSegments)
{
    const Circle c = circle(0, 0, 5);
    // r^2 dr^2 - D^2 = 25 * 400 - (20 * 5.0000000002)^2 is about -8e-7: still a tangent.
    expectPoints(MathUtils::intersect(line(-10, 5.0000000002, 10, 5.0000000002), c, true), {{0, 5.0000000002}});
    // About -4e-6: a miss.
    EXPECT_TRUE(MathUtils::intersect(line(-10, 5.000000001, 10, 5.000000001), c, true).empty());

    // Segment end short of the circle by 1e-4 of its length still counts.
    expectPoints(MathUtils::intersect(line(0, 0, 4.9996, 0), c, false), {{5, 0}});
    // Reaching x = 5 needs the parameter 5 / 4.99, about 1.002, well over the slack of 1e-4. For
    // 4.9996 above it is about 1.00008.
    EXPECT_TRUE(MathUtils::intersect(line(0, 0, 4.99, 0), c, false).empty());

    // A segment of (almost) no length keeps no point; neither does a point-line.
    EXPECT_TRUE(MathUtils::intersect(line(5, 0, 5 + 1e-5, 0), c, false).empty());
    EXPECT_TRUE(MathUtils::intersect(line(5, 0, 5, 0), c, true).empty());
}

TEST(MathUtils, CircleWithCircle)
{
    // Equal radii put the common chord at x = 4, half of the centre distance. Its half-length is
    // sqrt(25 - 16) = 3, and the lower point comes first.
    expectPoints(MathUtils::intersect(circle(0, 0, 5), circle(8, 0, 5)), {{4, -3}, {4, 3}});
    expectPoints(MathUtils::intersect(circle(0, 0, 5), circle(8, 0, 3)), {{5, 0}});
    // A gap below 1e-6 still touches.
    expectPoints(MathUtils::intersect(circle(0, 0, 5), circle(8 + 5e-7, 0, 3)), {{5, 0}}, 1e-6);
    EXPECT_TRUE(MathUtils::intersect(circle(0, 0, 5), circle(8.00001, 0, 3)).empty());
    // Coincident circles share infinitely many points and report none. In the next case the centre
    // distance 1 is below 5 - 1 = 4, so the small circle lies inside without touching.
    EXPECT_TRUE(MathUtils::intersect(circle(0, 0, 5), circle(0, 0, 5)).empty());
    EXPECT_TRUE(MathUtils::intersect(circle(0, 0, 5), circle(1, 0, 1)).empty());
    // Internal tangent.
    expectPoints(MathUtils::intersect(circle(0, 0, 5), circle(2, 0, 3)), {{5, 0}});
}

TEST(MathUtils, ArcIntersectionsKeepOnlyPointsOnTheSpan)
{
    const Line y3 = line(-10, 3, 10, 3);
    expectPoints(MathUtils::intersect(y3, arc(0, 0, 5, 0, M_PI / 2, true), false), {{4, 3}});
    // The line meets the full circle at x = 4 and x = -4. Running clockwise from 0 to pi/2 covers
    // the other three quarters, so the same two angles now keep the opposite point.
    expectPoints(MathUtils::intersect(y3, arc(0, 0, 5, 0, M_PI / 2, false), false), {{-4, 3}});

    // Circle with arc: the upper half keeps (4, 3) only.
    expectPoints(MathUtils::intersect(circle(8, 0, 5), arc(0, 0, 5, 0, M_PI, true)), {{4, 3}});
    // Two arcs: both spans must hold the point.
    expectPoints(MathUtils::intersect(arc(0, 0, 5, 0, M_PI, true), arc(8, 0, 5, M_PI / 2, M_PI, true)),
                 {{4, 3}});
    // Seen from (8, 0), the point (4, 3) lies at about 143 degrees, outside this span of 180 to
    // 270. The span does hold (4, -3), but the first arc's upper half rejects that one.
    EXPECT_TRUE(
        MathUtils::intersect(arc(0, 0, 5, 0, M_PI, true), arc(8, 0, 5, M_PI, 3 * M_PI / 2, true))
            .empty());
}

TEST(MathUtils, PointOnArcUsesTheDirectionOnly)
{
    const Arc quarter = arc(0, 0, 5, 0, M_PI / 2, true);
    // The point is far off the circle of radius 5, but its direction of 45 degrees is within the
    // quarter, and the radius is not compared.
    EXPECT_TRUE(MathUtils::isPointOnArc(Point(100, 100, 0), quarter));
    EXPECT_TRUE(MathUtils::isPointOnArc(Point(1, 0, 0), quarter)); // end of the span counts
    EXPECT_FALSE(MathUtils::isPointOnArc(Point(-1, 1, 0), quarter));
    // The centre itself has direction 0.
    EXPECT_TRUE(MathUtils::isPointOnArc(Point(0, 0, 0), quarter));
    EXPECT_FALSE(MathUtils::isPointOnArc(Point(0, 0, 0), arc(0, 0, 5, 1, 2, true)));
    // Clockwise from 0 down to pi/2 passes through 3pi/2.
    const Arc cw = arc(0, 0, 5, 0, M_PI / 2, false);
    EXPECT_TRUE(MathUtils::isPointOnArc(Point(0, -1, 0), cw));
    // The clockwise arc leaves out exactly the quarter between 0 and pi/2, where this direction of
    // 45 degrees falls.
    EXPECT_FALSE(MathUtils::isPointOnArc(Point(1, 1, 0), cw));
    // Unnormalised angles.
    EXPECT_TRUE(MathUtils::isPointOnArc(Point(-1, 0.1, 0), arc(0, 0, 5, -7 * M_PI / 2, -2 * M_PI, true)));
}

TEST(MathUtils, CounterClockwiseTurn)
{
    EXPECT_TRUE(MathUtils::isCounterClockwise(Point(0, 0, 0), Point(1, 0, 0), Point(0, 1, 0)));
    EXPECT_FALSE(MathUtils::isCounterClockwise(Point(0, 0, 0), Point(1, 0, 0), Point(0, -1, 0)));
    // Collinear points are not a counter-clockwise turn, and the z of 5 has no effect on the
    // result.
    EXPECT_FALSE(MathUtils::isCounterClockwise(Point(0, 0, 0), Point(1, 1, 0), Point(2, 2, 5)));
}
