/*
 * Checks rounding the corner between two lines, circles or arcs: the fillet arc, its tangent
 * points and the two trimmed entities. The picks choose which of the possible fillets is meant,
 * and keepEnd1 and keepEnd2 tell whether an entity's end survived while its start moved to the
 * tangent point. The 2D tests pin down the geometry by hand-worked numbers. The plane tests then
 * check that results land in the named plane at the first entity's depth.
 */
#include "geometry/filletengine.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/geometry/entitymatchers.h"

using geom::Entity;
using geom::Point;
using enginetest::arc;
using enginetest::circle;
using enginetest::line;
using enginetest::sameAngle;
using enginetest::sameEntity;
using enginetest::sameXY;

namespace {

// Both axis lines start at the origin, so that shared point is the corner and their starts are the
// ends that get trimmed.
const Entity kXAxis = line(0, 0, 10, 0);
const Entity kYAxis = line(0, 0, 0, 10);

TEST(Fillet2D, TwoLinesOnTheAxes)
{
    // A radius of 2 puts the centre 2 away from both axes, at (2, 2), and its feet on the axes are
    // the tangent points (2, 0) and (0, 2).
    const geom::FilletResult r = geom::calculateFillet2D(kXAxis, kYAxis, Point(5, 0, 0), Point(0, 5, 0), 2.0);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(sameXY(r.corner, 0, 0));
    EXPECT_TRUE(sameXY(r.center, 2, 2));
    EXPECT_TRUE(sameXY(r.tangent1, 2, 0));
    EXPECT_TRUE(sameXY(r.tangent2, 0, 2));
    // Clockwise from -90 degrees, facing (2, 0), to 180 degrees, facing (0, 2), is a quarter turn;
    // counter-clockwise the same angles would give three quarters.
    EXPECT_TRUE(sameEntity(r.arc, arc(2, 2, 2, -M_PI / 2, M_PI, false)));
    EXPECT_TRUE(sameEntity(r.trimmed1, line(2, 0, 10, 0)));
    EXPECT_TRUE(sameEntity(r.trimmed2, line(0, 2, 0, 10)));
    EXPECT_TRUE(r.keepEnd1);
    EXPECT_TRUE(r.keepEnd2);
}

TEST(Fillet2D, PicksChooseTheAngle)
{
    // First pick on the negative x axis: the fillet sits between -x and +y.
    geom::FilletResult r = geom::calculateFillet2D(kXAxis, kYAxis, Point(-5, 0, 0), Point(0, 5, 0), 2.0);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(sameXY(r.center, -2, 2));
    EXPECT_TRUE(sameXY(r.tangent1, -2, 0));
    EXPECT_TRUE(sameXY(r.tangent2, 0, 2));
    // The line ending at the corner is lengthened to the tangent point.
    EXPECT_TRUE(sameEntity(r.trimmed1, line(-2, 0, 10, 0)));

    // Crossing lines: each of the four quadrants by the picks.
    const Entity h = line(-10, 0, 10, 0), v = line(0, -10, 0, 10);
    // Each sign pair puts the picks on one half of each line, and the radius-1 centre must land in
    // that quadrant, at (sx, sy).
    for (int sx : {-1, 1})
        for (int sy : {-1, 1}) {
            r = geom::calculateFillet2D(h, v, Point(5 * sx, 0, 0), Point(0, 5 * sy, 0), 1.0);
            ASSERT_TRUE(r.ok);
            EXPECT_TRUE(sameXY(r.center, sx, sy));
            // The arc takes the short way, a quarter turn.
            const geom::Arc& a = r.arc;
            double sweep = a.ccw ? a.endAngle - a.startAngle : a.startAngle - a.endAngle;
            // Adding 4π before fmod keeps the argument positive, since fmod keeps the sign of its
            // input. From π to -π/2 counter-clockwise the raw -3π/2 becomes 5π/2 and then π/2.
            sweep = std::fmod(sweep + 4 * M_PI, 2 * M_PI);
            EXPECT_NEAR(sweep, M_PI / 2, 1e-9);
        }
}

TEST(Fillet2D, LineShortOfTheCornerIsExtended)
{
    // Both lines stop 5 short of the origin. The corner comes from the lines taken as endless, and
    // each start moves out to its tangent point, from 5 to 2.
    const geom::FilletResult r = geom::calculateFillet2D(line(5, 0, 10, 0), line(0, 5, 0, 10), Point(7, 0, 0),
                                                         Point(0, 7, 0), 2.0);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(sameEntity(r.trimmed1, line(2, 0, 10, 0)));
    EXPECT_TRUE(sameEntity(r.trimmed2, line(0, 2, 0, 10)));
}

TEST(Fillet2D, ImpossibleFilletsFail)
{
    // Parallel lines have no corner to round.
    EXPECT_FALSE(geom::calculateFillet2D(kXAxis, line(0, 3, 10, 3), Point(5, 0, 0), Point(5, 3, 0), 1.0).ok);
    EXPECT_FALSE(geom::calculateFillet2D(kXAxis, kYAxis, Point(5, 0, 0), Point(0, 5, 0), 0.0).ok);
    EXPECT_FALSE(geom::calculateFillet2D(kXAxis, kYAxis, Point(5, 0, 0), Point(0, 5, 0), -1.0).ok);
    // The second line has no length and so no direction to be tangent to.
    EXPECT_FALSE(geom::calculateFillet2D(kXAxis, line(3, 3, 3, 3), Point(5, 0, 0), Point(3, 3, 0), 1.0).ok);
    // Circles too far apart for a radius-1 fillet.
    EXPECT_FALSE(
        geom::calculateFillet2D(circle(0, 0, 2), circle(20, 0, 2), Point(2, 0, 0), Point(18, 0, 0), 1.0).ok);
    // Only lines, circles and arcs have fillets.
    EXPECT_FALSE(geom::calculateFillet2D(kXAxis, Point(0, 5, 0), Point(5, 0, 0), Point(0, 5, 0), 1.0).ok);
    const geom::FilletResult failed =
        geom::calculateFillet2D(kXAxis, line(0, 3, 10, 3), Point(5, 0, 0), Point(5, 3, 0), 1.0);
    // After a failure the centre is still the origin and trimmed1 still holds a line, unlike a
    // default Entity, which holds a Point.
    EXPECT_TRUE(sameXY(failed.center, 0, 0));
    EXPECT_TRUE(std::holds_alternative<geom::Line>(failed.trimmed1));
}

TEST(Fillet2D, LineWithCircle)
{
    // The circle's lowest point is (5, 2), which leaves a gap of 2 above the axis. A radius-1
    // fillet just fits, centred at (5, 1) and touching both on opposite sides.
    const geom::FilletResult r = geom::calculateFillet2D(kXAxis, circle(5, 4, 2), Point(5, 0, 0), Point(5, 2, 0), 1.0);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(sameXY(r.center, 5, 1));
    EXPECT_TRUE(sameXY(r.tangent1, 5, 0));
    EXPECT_TRUE(sameXY(r.tangent2, 5, 2));
    EXPECT_TRUE(sameXY(r.corner, 5, 0));
    // A sweep of exactly half a turn counts as counter-clockwise.
    EXPECT_TRUE(sameEntity(r.arc, arc(5, 1, 1, -M_PI / 2, M_PI / 2, true)));
    // Both ends of the line are 5 away from the corner (5, 0). The tie keeps the start and moves
    // the end.
    EXPECT_TRUE(sameEntity(r.trimmed1, line(0, 0, 5, 0)));
    EXPECT_FALSE(r.keepEnd1);
    // A full circle has no end to trim, so it comes back unchanged and its keep flag stays false.
    EXPECT_TRUE(sameEntity(r.trimmed2, circle(5, 4, 2)));
    EXPECT_FALSE(r.keepEnd2);
}

TEST(Fillet2D, ArcsCountAsCirclesAndKeepTheirSense)
{
    // Arc first: the quarter of (5, 3) r 2 from 180 to 270 degrees, then the x axis.
    const Entity a = arc(5, 3, 2, M_PI, 3 * M_PI / 2, true);
    const geom::FilletResult r = geom::calculateFillet2D(a, kXAxis, Point(4, 1.5, 0), Point(4, 0, 0), 1.0);
    ASSERT_TRUE(r.ok);
    // The centre is 1 above the axis and 2 + 1 = 3 from (5, 3), so its x offset is sqrt(9 - 4) =
    // sqrt(5). The picks at x = 4 select the left solution, about 2.764.
    const double cx = 5 - std::sqrt(5.0);
    EXPECT_TRUE(sameXY(r.center, cx, 1));
    // The tangent point is 2 out of 3 along the way from the arc's centre (5, 3) to the fillet's
    // centre, about (3.509, 1.667).
    EXPECT_TRUE(sameXY(r.tangent1, 5 + (cx - 5) * 2 / 3, 3 - 4.0 / 3));
    EXPECT_TRUE(sameXY(r.tangent2, cx, 0));
    EXPECT_TRUE(sameXY(r.corner, cx, 0));
    // Its end (5, 1) lies nearer the corner than its start (3, 3): the end moves.
    const geom::Arc& trimmed = std::get<geom::Arc>(r.trimmed1);
    EXPECT_TRUE(enginetest::samePoint(trimmed.center, Point(5, 3, 0)));
    EXPECT_DOUBLE_EQ(trimmed.radius, 2.0);
    EXPECT_TRUE(trimmed.ccw);
    EXPECT_TRUE(sameAngle(trimmed.startAngle, M_PI));
    // atan2 gives about -138.2 degrees where the trimmed arc may hold 221.8, so the comparison has
    // to ignore full turns. The end has moved back from 270 degrees to that angle.
    EXPECT_TRUE(sameAngle(trimmed.endAngle, std::atan2(r.tangent1.y - 3, r.tangent1.x - 5)));
    EXPECT_FALSE(r.keepEnd1);
    EXPECT_TRUE(sameEntity(r.trimmed2, line(cx, 0, 10, 0)));
    EXPECT_TRUE(r.keepEnd2);

    // Two circles: the fillet between them on the picked side touches both.
    const geom::FilletResult cc =
        geom::calculateFillet2D(circle(0, 0, 2), circle(5, 0, 2), Point(1.5, 1.5, 0), Point(3.5, 1.5, 0), 1.0);
    ASSERT_TRUE(cc.ok);
    // The centre is 3 from both (0, 0) and (5, 0): x is 2.5 and y is sqrt(9 - 6.25) = sqrt(2.75).
    // The picks above the axis rule out the mirrored solution below it.
    EXPECT_TRUE(sameXY(cc.center, 2.5, std::sqrt(2.75)));
    EXPECT_TRUE(sameXY(cc.tangent1, 2.5 * 2 / 3, std::sqrt(2.75) * 2 / 3));
    EXPECT_TRUE(sameXY(cc.tangent2, 5 - 2.5 * 2 / 3, std::sqrt(2.75) * 2 / 3));
    // With no line involved, the expected corner is the midpoint of the two tangent points.
    EXPECT_TRUE(sameXY(cc.corner, 2.5, std::sqrt(2.75) * 2 / 3));
    EXPECT_TRUE(sameEntity(cc.trimmed1, circle(0, 0, 2)));
    EXPECT_FALSE(cc.keepEnd1);
}

TEST(Fillet, RightPlaneKeepsFirstEntityDepth)
{
    // Right: 2D x = model Y, 2D y = model Z, depth = model X.
    const Entity first = geom::Line(Point(30, 0, 0), Point(30, 10, 0));
    const Entity second = geom::Line(Point(-8, 0, 0), Point(-8, 0, 10));
    const geom::FilletResult r = geom::calculateFillet(first, second, Point(30, 5, 0), Point(0, 0, 5), 2.0, "Right");
    ASSERT_TRUE(r.ok);
    for (const Point& p : {r.corner, r.center, r.tangent1, r.tangent2})
        EXPECT_DOUBLE_EQ(p.x, 30.0);
    EXPECT_TRUE(enginetest::samePoint(r.center, Point(30, 2, 2)));
    EXPECT_EQ(r.arc.plane, "Right");
    EXPECT_DOUBLE_EQ(r.arc.center.x, 30.0);
    for (const Entity& e : {r.trimmed1, r.trimmed2}) {
        const geom::Line& l = std::get<geom::Line>(e);
        // The inputs carry the plane "top" from their constructor; the trimmed lines must take the
        // plane named in the call.
        EXPECT_EQ(l.plane, "Right");
        EXPECT_DOUBLE_EQ(l.start.x, 30.0);
        EXPECT_DOUBLE_EQ(l.end.x, 30.0);
    }
    EXPECT_TRUE(r.keepEnd1);
}

TEST(Fillet, FrontArcGivesTopResultLiftedIntoFront)
{
    geom::Arc flat = arc(5, 3, 2, M_PI, 3 * M_PI / 2, true);
    // Different depths, -6 for the arc and 11 for the line, show which one the result takes.
    flat.center.z = -6.0;
    const geom::Line flatLine(Point(0, 0, 11), Point(10, 0, 11));
    const Point pick1(4, 1.5, 0), pick2(4, 0, 0);
    // The Top result is the reference. Filleting the lifted inputs has to equal lifting the Top
    // result, so the Front numbers need no separate derivation.
    const geom::FilletResult top = geom::calculateFillet(flat, flatLine, pick1, pick2, 1.0, "Top");
    const geom::FilletResult front =
        geom::calculateFillet(geom::entityTo3D(flat, "Front"), geom::entityTo3D(flatLine, "Front"),
                              geom::to3D(pick1, "Front"), geom::to3D(pick2, "Front"), 1.0, "Front");
    ASSERT_TRUE(top.ok);
    ASSERT_TRUE(front.ok);
    EXPECT_TRUE(sameEntity(front.arc, geom::entityTo3D(top.arc, "Front")));
    EXPECT_TRUE(sameEntity(front.trimmed1, geom::entityTo3D(top.trimmed1, "Front")));
    EXPECT_TRUE(sameEntity(front.trimmed2, geom::entityTo3D(top.trimmed2, "Front")));
    EXPECT_TRUE(enginetest::samePoint(front.center, geom::to3D(top.center, "Front")));
    EXPECT_TRUE(enginetest::samePoint(front.corner, geom::to3D(top.corner, "Front")));
    // Everything, the second entity included, lies at the first entity's depth.
    EXPECT_DOUBLE_EQ(front.arc.center.y, -6.0);
    EXPECT_DOUBLE_EQ(std::get<geom::Line>(front.trimmed2).end.y, -6.0);
    EXPECT_EQ(front.arc.plane, "Front");
    EXPECT_EQ(std::get<geom::Arc>(front.trimmed1).plane, "Front");
}

TEST(Fillet, FailureReturnsDefaults)
{
    const geom::FilletResult r = geom::calculateFillet(kXAxis, line(0, 3, 10, 3), Point(5, 0, 0),
                                                       Point(5, 3, 0), 1.0, "Front");
    EXPECT_FALSE(r.ok);
    // A failed call returns the untouched default arc, so its plane is "top" and not the requested
    // "Front".
    EXPECT_EQ(r.arc.plane, "top");
    EXPECT_DOUBLE_EQ(r.arc.radius, 0.0);
}

} // namespace
