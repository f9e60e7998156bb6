/*
 * Checks the chamfer between two lines: where their corner lies, how far from it the chamfer
 * points sit and which end of each line survives the trim. The 2D form runs through a fixture
 * whose lines and picks a test may change before it calls run(), which reads them at that moment.
 * The method settles the distances, and the picks settle the side of the corner. The model-space
 * form is then tried on other planes, where the result must come back at the first line's depth.
 */
#include "geometry/chamferengine.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/geometry/entitymatchers.h"

using geom::ChamferMethod;
using geom::Point;
using enginetest::line;
using enginetest::sameXY;

namespace {

// Corner at (10, 0) between a line along +x and one going up.
class ChamferCorner : public ::testing::Test {
protected:
    // Tests may overwrite these members, since gtest builds a fresh fixture for each test.
    geom::Line first = line(0, 0, 10, 0);
    geom::Line second = line(10, 0, 10, 10);
    Point pick1{5, 0, 0};
    Point pick2{10, 5, 0};

    geom::ChamferResult run(ChamferMethod m, double d1, double d2, double angle)
    {
        return geom::calculateChamfer2D(first, second, pick1, pick2, m, d1, d2, angle);
    }
};

TEST_F(ChamferCorner, OneDistance)
{
    // The 99 must have no effect: this method uses the first distance on both lines.
    const geom::ChamferResult r = run(ChamferMethod::OneDistance, 2, 99, 0);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(sameXY(r.corner, 10, 0));
    EXPECT_TRUE(sameXY(r.point1, 8, 0));
    EXPECT_TRUE(sameXY(r.point2, 10, 2));
    EXPECT_TRUE(sameXY(r.chamferLine.start, 8, 0));
    EXPECT_TRUE(sameXY(r.chamferLine.end, 10, 2));
    EXPECT_TRUE(sameXY(r.trimmed1.start, 0, 0));
    EXPECT_TRUE(sameXY(r.trimmed1.end, 8, 0));
    // False means the start was kept. The first line ends at the corner and loses that end; the
    // second starts there, so its end is kept and keepEnd2 is true.
    EXPECT_FALSE(r.keepEnd1);
    EXPECT_TRUE(sameXY(r.trimmed2.start, 10, 2));
    EXPECT_TRUE(sameXY(r.trimmed2.end, 10, 10));
    EXPECT_TRUE(r.keepEnd2);
}

TEST_F(ChamferCorner, SecondDistanceByMethod)
{
    // y2 is the expected height on the second line. The method is a plain int so that the table
    // can hold 7, which must act like 1 and take d2 as given.
    struct Case {
        int method;
        double d2;
        double angle;
        double y2;
    };
    // With an angle, the second distance follows from the law of sines. For 60 degrees at the
    // first point and 90 at the corner, the third angle is 30, and 2 * sin(60) / sin(150) =
    // 3.4641.
    for (const Case& c : {Case{1, 3, 0, 3}, Case{2, 0, 45, 2},
                          Case{2, 0, 60, 2 * std::sin(M_PI / 3) / std::sin(5 * M_PI / 6)},
                          Case{7, 3, 0, 3}}) {
        const geom::ChamferResult r = run(static_cast<ChamferMethod>(c.method), 2, c.d2, c.angle);
        ASSERT_TRUE(r.ok) << c.method;
        EXPECT_TRUE(sameXY(r.point1, 8, 0)) << c.method;
        EXPECT_TRUE(sameXY(r.point2, 10, c.y2)) << c.method << " " << c.angle;
    }
    EXPECT_NEAR(run(ChamferMethod::DistanceAndAngle, 2, 0, 60).point2.y, 3.4641016, 1e-6);
    // A triangle that cannot close (sin(angle + corner) = 0) uses the first distance.
    EXPECT_TRUE(sameXY(run(ChamferMethod::DistanceAndAngle, 2, 0, 90).point2, 10, 2));
}

TEST_F(ChamferCorner, LinesNeedNotReachTheCorner)
{
    first = line(0, 0, 7, 0);
    second = line(10, 3, 10, 10);
    geom::ChamferResult r = run(ChamferMethod::OneDistance, 2, 0, 0);
    ASSERT_TRUE(r.ok);
    // Trimming can also lengthen a line: the first grows from x = 7 to 8, the second from y = 3
    // down to 2.
    EXPECT_TRUE(sameXY(r.trimmed1.end, 8, 0));
    EXPECT_TRUE(sameXY(r.trimmed2.start, 10, 2));

    // A pick across the corner puts the point on the extension; the trim still
    // keeps the end farther from the corner.
    pick1 = Point(15, 0, 0);
    r = run(ChamferMethod::OneDistance, 2, 0, 0);
    ASSERT_TRUE(r.ok);
    // The pick at x = 15 lies beyond the corner at 10, so the distance of 2 is laid off that way.
    EXPECT_TRUE(sameXY(r.point1, 12, 0));
    EXPECT_TRUE(sameXY(r.trimmed1.start, 0, 0));
    EXPECT_TRUE(sameXY(r.trimmed1.end, 12, 0));
}

TEST_F(ChamferCorner, DegenerateInputFails)
{
    // In turn: parallel lines without a corner, a first distance of zero and a negative second
    // distance.
    EXPECT_FALSE(geom::calculateChamfer2D(first, line(0, 3, 10, 3), pick1, pick2, ChamferMethod::OneDistance, 2, 0, 0).ok);
    EXPECT_FALSE(run(ChamferMethod::OneDistance, 0, 0, 0).ok);
    EXPECT_FALSE(run(ChamferMethod::TwoDistances, 2, -1, 0).ok);
    // A zero-length line: the corner is still found, the chamfer fails.
    second = line(10, 0, 10, 0.0000001);
    const geom::ChamferResult r = run(ChamferMethod::OneDistance, 2, 0, 0);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(sameXY(r.corner, 10, 0));
    // The model-space form keeps nothing of a failure.
    const geom::ChamferResult m = geom::calculateChamfer(first, second, pick1, pick2, ChamferMethod::OneDistance,
                                                         2, 0, 0, "Top");
    EXPECT_FALSE(m.ok);
    EXPECT_TRUE(sameXY(m.corner, 0, 0));
}

TEST(Chamfer, PlaneResultsLieAtFirstLineDepth)
{
    // Right: 2D x = model Y, 2D y = model Z, depth = model X.
    const geom::Line l1(Point(30, 0, 0), Point(30, 10, 0));
    // In 2D these lines form the fixture's corner at (10, 0), although one lies at X = 30 and the
    // other at X = -4. The second line's results therefore move to 30 as well.
    const geom::Line l2(Point(-4, 10, 0), Point(-4, 10, 10));
    geom::ChamferResult r = geom::calculateChamfer(l1, l2, Point(30, 5, 0), Point(30, 10, 5),
                                                   ChamferMethod::OneDistance, 2, 0, 0, "Right");
    ASSERT_TRUE(r.ok);
    for (const Point& p : {r.corner, r.point1, r.point2, r.chamferLine.start, r.chamferLine.end,
                           r.trimmed1.start, r.trimmed1.end, r.trimmed2.start, r.trimmed2.end})
        EXPECT_DOUBLE_EQ(p.x, 30.0);
    EXPECT_TRUE(enginetest::samePoint(r.point2, Point(30, 10, 2)));
    EXPECT_EQ(r.chamferLine.plane, "Right");
    EXPECT_EQ(r.trimmed2.plane, "Right");

    // Front: the depth is model y of the first line's start, method 2 as on Top.
    const geom::Line f1(Point(0, 12, 0), Point(10, 12, 0));
    const geom::Line f2(Point(10, 40, 0), Point(10, 40, 10));
    // The picks have y = 0, which matches neither 12 nor 40: their depth plays no part.
    r = geom::calculateChamfer(f1, f2, Point(5, 0, 0), Point(10, 0, 5), ChamferMethod::DistanceAndAngle, 2, 0, 60,
                               "Front");
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(enginetest::samePoint(r.point1, Point(8, 12, 0)));
    // The same 60 degree case as in 2D, with the second distance of 2 * sqrt(3) now running up
    // model z.
    EXPECT_TRUE(enginetest::samePoint(r.point2, Point(10, 12, 2 * std::sqrt(3.0)), 1e-9));
    EXPECT_TRUE(enginetest::samePoint(r.trimmed2.end, Point(10, 12, 10)));
    EXPECT_EQ(r.trimmed1.plane, "Front");
    EXPECT_EQ(r.trimmed1.level, 1);
    EXPECT_TRUE(r.keepEnd2);
}

} // namespace
