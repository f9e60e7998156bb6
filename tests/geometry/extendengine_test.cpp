/*
 * Checks extending a line or arc to a boundary, first in plain 2D and then through the plane-aware
 * call that takes a view name. The click decides which end moves, and that end may only travel
 * outwards to the nearest crossing. The returned entity is just the added piece, from the old end
 * to the new one, not the lengthened original. The plane tests compute a Top result and expect the
 * Front result to be the same answer lifted into Front.
 */
#include "geometry/extendengine.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/geometry/entitymatchers.h"

using geom::Entity;
using geom::Point;
using enginetest::arc;
using enginetest::circle;
using enginetest::line;
using enginetest::sameEntity;
using enginetest::sameXY;

namespace {

const Entity kLine = line(0, 0, 10, 0);

TEST(Extend2D, LineEndMovesForwardToBoundary)
{
    // The click at x = 9 is 1 away from the end and 9 from the start, so the end moves.
    const geom::ExtendResult r = geom::calculateExtendToBoundary2D(kLine, line(15, -5, 15, 5), Point(9, 1, 0));
    // ASSERT stops the test here, so the fields below are read only from a successful result.
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(r.extendStart);
    EXPECT_TRUE(sameXY(r.newEnd, 15, 0));
    EXPECT_TRUE(sameEntity(r.entity, line(10, 0, 15, 0)));
}

TEST(Extend2D, LineStartNeverMovesBackward)
{
    // The click picks the start, which can only travel towards negative x. The boundary at x = 15
    // lies the other way, across the line itself, so there is nothing to reach.
    EXPECT_FALSE(geom::calculateExtendToBoundary2D(kLine, line(15, -5, 15, 5), Point(1, 0, 0)).ok);
    const geom::ExtendResult r = geom::calculateExtendToBoundary2D(kLine, line(-5, -5, -5, 5), Point(1, 0, 0));
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.extendStart);
    EXPECT_TRUE(sameXY(r.newEnd, -5, 0));
    EXPECT_TRUE(sameEntity(r.entity, line(0, 0, -5, 0)));
}

TEST(Extend2D, MidwayClickExtendsTheEnd)
{
    // Boundaries on both sides: the tie picks the end.
    const geom::ExtendResult r = geom::calculateExtendToBoundary2D(kLine, circle(5, 0, 8), Point(5, 3, 0));
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(r.extendStart);
    EXPECT_TRUE(sameXY(r.newEnd, 13, 0));
}

TEST(Extend2D, NearestCrossingAheadWins)
{
    // The circle crosses the axis at 17 and 23; the end at 10 stops at the first one.
    geom::ExtendResult r = geom::calculateExtendToBoundary2D(kLine, circle(20, 0, 3), Point(9, 0, 0));
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(sameXY(r.newEnd, 17, 0));
    // An arc boundary counts as its whole circle.
    r = geom::calculateExtendToBoundary2D(kLine, arc(20, 0, 3, 0.0, 0.5, true), Point(9, 0, 0));
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(sameXY(r.newEnd, 17, 0));
}

TEST(Extend2D, NothingToReachFails)
{
    geom::Spline spline;
    spline.controlPoints = {Point(20, -5, 0), Point(20, 5, 0)};
    const geom::Ellipse ellipse(Point(20, 0, 0), 3, 2, Point(0, 0, 1), Point(1, 0, 0));
    const Point click(9, 0, 0);
    // Boundary through the moving end, parallel boundary, unsupported boundaries.
    for (const Entity& boundary : std::vector<Entity>{line(10.0005, -5, 10.0005, 5), line(0, 3, 10, 3),
                                                      spline, ellipse, Point(20, 0, 0)}) {
        const geom::ExtendResult r = geom::calculateExtendToBoundary2D(kLine, boundary, click);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.extendStart);
        // A failed result leaves the entity at the variant's default, a Point.
        EXPECT_TRUE(std::holds_alternative<Point>(r.entity));
    }
    // Circles and other kinds cannot be extended.
    EXPECT_FALSE(geom::calculateExtendToBoundary2D(circle(0, 0, 5), line(-10, 7, 10, 7), click).ok);
    EXPECT_FALSE(geom::calculateExtendToBoundary2D(Point(0, 0, 0), line(-10, 7, 10, 7), click).ok);
}

TEST(Extend2D, ArcEndTurnsToNearestBoundaryCrossing)
{
    // A line through the centre crossing the circle at 120 and 300 degrees.
    const double c120 = std::cos(2 * M_PI / 3), s120 = std::sin(2 * M_PI / 3);
    const Entity boundary = line(20 * c120, 20 * s120, -20 * c120, -20 * s120);
    // The click (1, 10) is next to the arc's end at (0, 10). Turning on counter-clockwise from 90
    // degrees, the end meets 120 after 30 degrees, while 300 would take 210.
    const geom::ExtendResult r = geom::calculateExtendToBoundary2D(arc(0, 0, 10, 0, M_PI / 2, true), boundary,
                                                                   Point(1, 10, 0));
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(r.extendStart);
    EXPECT_TRUE(sameXY(r.newEnd, 10 * c120, 10 * s120));
    EXPECT_TRUE(sameEntity(r.entity, arc(0, 0, 10, M_PI / 2, 2 * M_PI / 3, true), 1e-9));
}

TEST(Extend2D, ArcStartAndClockwiseArcsTurnBackwardsAlongTheirSense)
{
    const double c120 = std::cos(2 * M_PI / 3), s120 = std::sin(2 * M_PI / 3);
    const Entity boundary = line(20 * c120, 20 * s120, -20 * c120, -20 * s120);
    // Start of the ccw arc: it turns clockwise from 0 and first meets 300 degrees.
    geom::ExtendResult r = geom::calculateExtendToBoundary2D(arc(0, 0, 10, 0, M_PI / 2, true), boundary,
                                                             Point(10, 1, 0));
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.extendStart);
    EXPECT_TRUE(sameXY(r.newEnd, -10 * c120, -10 * s120));
    // The piece keeps the arc's sense, so it runs from the new start at 300 degrees to the old
    // start at 0.
    EXPECT_TRUE(sameEntity(r.entity, arc(0, 0, 10, 5 * M_PI / 3, 0, true), 1e-9));

    // The same quarter as a clockwise arc from 90 down to 0: its end turns on to 300.
    r = geom::calculateExtendToBoundary2D(arc(0, 0, 10, M_PI / 2, 0, false), boundary, Point(10, 1, 0));
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(r.extendStart);
    EXPECT_TRUE(sameEntity(r.entity, arc(0, 0, 10, 0, 5 * M_PI / 3, false), 1e-9));
}

TEST(Extend2D, ArcWhoseCircleMeetsBoundaryOnlyInsideItsSweepFails)
{
    // The x axis meets the circle at 0 and 180 degrees, both on this half circle.
    EXPECT_FALSE(geom::calculateExtendToBoundary2D(arc(0, 0, 10, 0, M_PI, true), line(-20, 0, 20, 0),
                                                   Point(-9, 1, 0))
                     .ok);
}

TEST(Extend, FrontLineAndArcStayAtTheirDepth)
{
    // Front: 2D x = model X, 2D y = model Z, depth = model Y.
    const Entity frontLine = geom::Line(Point(0, 20, 0), Point(10, 20, 0));
    // The boundary lies at depth Y = -4 and the line at Y = 20. They never touch in space, but
    // they cross in the Front view, and that is what counts.
    const Entity boundary = geom::Line(Point(15, -4, -5), Point(15, -4, 5));
    geom::ExtendResult r = geom::calculateExtendToBoundary(frontLine, boundary, Point(9, 0, 1), "Front");
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(enginetest::samePoint(r.newEnd, Point(15, 20, 0)));
    geom::Line piece(Point(10, 20, 0), Point(15, 20, 0));
    // The input line still carries the plane "top" from its constructor; the piece takes the plane
    // named in the call.
    piece.plane = "Front";
    EXPECT_TRUE(sameEntity(r.entity, piece));

    // A Front arc gives the Top answer lifted into the Front plane.
    const double c120 = std::cos(2 * M_PI / 3), s120 = std::sin(2 * M_PI / 3);
    // A centre with unequal x and y makes swapped axes show up, and z = 20 becomes the depth along
    // Y once lifted into Front.
    geom::Arc flat = arc(3, 4, 10, 0, M_PI / 2, true);
    flat.center.z = 20.0;
    const geom::Line flatBoundary(Point(3 + 20 * c120, 4 + 20 * s120, -7), Point(3 - 20 * c120, 4 - 20 * s120, -7));
    const Point click(4, 14, 0);
    const geom::ExtendResult top = geom::calculateExtendToBoundary(flat, flatBoundary, click, "Top");
    r = geom::calculateExtendToBoundary(geom::entityTo3D(flat, "Front"), geom::entityTo3D(flatBoundary, "Front"),
                                        geom::to3D(click, "Front"), "Front");
    ASSERT_TRUE(top.ok);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.extendStart, top.extendStart);
    EXPECT_TRUE(enginetest::samePoint(r.newEnd, geom::to3D(top.newEnd, "Front"), 1e-9));
    EXPECT_DOUBLE_EQ(r.newEnd.y, 20.0);
    EXPECT_TRUE(sameEntity(r.entity, geom::entityTo3D(top.entity, "Front")));
    EXPECT_EQ(std::get<geom::Arc>(r.entity).plane, "Front");
}

} // namespace
