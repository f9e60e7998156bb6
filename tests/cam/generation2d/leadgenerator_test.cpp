#include <gtest/gtest.h>

#include <cmath>
#include <variant>

#include "cam/generation2d/leadgenerator.h"
#include "tests/cam/generation2d/contourtesting.h"

using namespace contourtest;

namespace {

void expectPoint(const geom::Point& p, double x, double y, double tol = 1e-9)
{
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
}

} // namespace

TEST(ContourLeadDistance, MeasuresLinesAndArcsInXY)
{
    const geom::Arc quarter = arc(0, 0, 10, 0.0, kPi / 2, true);
    EXPECT_NEAR(cam::pointDistanceToEntity2D(geom::Point(3, 4, 99), quarter), 5.0, 1e-12);
    // Outside the sweep: to the nearer end point (10,0).
    EXPECT_NEAR(cam::pointDistanceToEntity2D(geom::Point(10, -5, 0), quarter), 5.0, 1e-12);
    EXPECT_NEAR(cam::pointDistanceToEntity2D(geom::Point(0, 0, 0), quarter), 10.0, 1e-12);
    // The same quarter travelled clockwise keeps the same sweep.
    const geom::Arc clockwise = arc(0, 0, 10, kPi / 2, 0.0, false);
    EXPECT_NEAR(cam::pointDistanceToEntity2D(geom::Point(3, 4, 0), clockwise), 5.0, 1e-12);
    EXPECT_NEAR(cam::pointDistanceToEntity2D(geom::Point(10, -5, 0), clockwise), 5.0, 1e-12);

    EXPECT_NEAR(cam::pointDistanceToEntity2D(geom::Point(5, 3, 0), line(0, 0, 10, 0)), 3.0, 1e-12);
    EXPECT_NEAR(cam::pointDistanceToEntity2D(geom::Point(-3, 4, 0), line(0, 0, 10, 0)), 5.0, 1e-12);
    EXPECT_NEAR(cam::pointDistanceToEntity2D(geom::Point(3, 4, 0), line(0, 0, 0, 0)), 5.0, 1e-12);
    EXPECT_EQ(cam::pointDistanceToEntity2D(geom::Point(0, 0, 0), geom::Point(0, 0, 0)), 1e9);
    EXPECT_EQ(cam::minDistanceToEntities2D(geom::Point(0, 0, 0), {}), 1e9);
}

TEST(ContourLeads, DefaultLeadInIsATangentQuarterArcWithAStraight)
{
    const geom::Entity first = line(0, 0, 20, 0);
    const cam::EntityList left =
        cam::generateLeadInCandidate(first, {}, 100, 100, 10, "left", 90);
    ASSERT_EQ(left.size(), 2u);
    const auto& arcIn = std::get<geom::Arc>(left[1]);
    EXPECT_TRUE(arcIn.ccw);
    EXPECT_DOUBLE_EQ(arcIn.radius, 10.0);
    expectPoint(arcIn.center, 0, 10);
    expectPoint(arcIn.startPoint(), -10, 10);
    expectPoint(arcIn.endPoint(), 0, 0);
    const auto& straight = std::get<geom::Line>(left[0]);
    expectPoint(straight.start, -10, 20);
    expectPoint(straight.end, -10, 10);

    const cam::EntityList right =
        cam::generateLeadInCandidate(first, {}, 100, 100, 10, "right", 0); // sweep 0 means 90
    ASSERT_EQ(right.size(), 2u);
    const auto& arcRight = std::get<geom::Arc>(right[1]);
    EXPECT_FALSE(arcRight.ccw);
    expectPoint(arcRight.center, 0, -10);
    expectPoint(std::get<geom::Line>(right[0]).start, -10, -20);

    EXPECT_TRUE(cam::generateLeadInCandidate(first, {}, 0, 100, 10, "left", 90).empty());
    EXPECT_EQ(cam::generateLeadInCandidate(first, {}, 100, 0, 10, "left", 90).size(), 1u);
}

TEST(ContourLeads, LeadOutLeavesAlongTheTangentOfAnArc)
{
    // Ends at (0,10) on a counter-clockwise arc about the origin: travel -X.
    const geom::Entity last = arc(0, 0, 10, 0.0, kPi / 2, true);
    const cam::EntityList out = cam::generateLeadOutCandidate(last, {}, 50, 100, 10, "right", 90);
    ASSERT_EQ(out.size(), 2u);
    const auto& a = std::get<geom::Arc>(out[0]);
    expectPoint(a.center, 0, 15); // right of -X travel is +Y
    expectPoint(a.startPoint(), 0, 10);
    expectPoint(a.endPoint(), -5, 15);
    const auto& l = std::get<geom::Line>(out[1]);
    expectPoint(l.start, -5, 15);
    expectPoint(l.end, -5, 25);
}

TEST(ContourLeads, SafeLeadsShrinkUntilClearOfTheContour)
{
    // Tool path along y = 5 (5 mm outside the bottom edge of a block whose
    // face lies at y = 10), cutter 10 mm: the full lead passes 5 mm from it.
    const cam::EntityList geometry = {line(-100, 10, 100, 10)};
    const geom::Entity first = line(0, 5, 20, 5);
    cam::EntityList lead =
        cam::getSafeLeadInSegments(first, geometry, true, 100, 100, 10, "right", 90, -1);
    ASSERT_EQ(lead.size(), 2u);
    EXPECT_DOUBLE_EQ(std::get<geom::Arc>(lead[1]).radius, 10.0);

    // A wall below the path at y = -6 admits only a 25 % arc of 2.5 mm
    // (after the 75 % and 50 % ones fail; the straight would reach lower).
    const cam::EntityList tight = {line(-100, 10, 100, 10), line(-100, -6, 100, -6)};
    lead = cam::getSafeLeadInSegments(first, tight, true, 100, 100, 10, "right", 90, 1.0);
    ASSERT_FALSE(lead.empty());
    const auto& small = std::get<geom::Arc>(lead.back());
    EXPECT_LE(small.radius, 5.0);
    for (const geom::Entity& e : lead)
        EXPECT_FALSE(cam::checkSegmentsGouge({e}, tight, 1.0));

    // No room at all, or leads off: no lead.
    const cam::EntityList wall = {line(-100, 5.5, 100, 5.5), line(-100, 4.5, 100, 4.5)};
    EXPECT_TRUE(
        cam::getSafeLeadInSegments(first, wall, true, 100, 100, 10, "right", 90, 1.0).empty());
    EXPECT_TRUE(
        cam::getSafeLeadOutSegments(first, geometry, false, 100, 100, 10, "right", 90, -1).empty());
}

TEST(ContourLeads, GougeTestUsesTheClearanceLessSlack)
{
    const cam::EntityList geometry = {line(0, 0, 10, 0)};
    EXPECT_FALSE(cam::checkSegmentsGouge({line(0, 4.96, 10, 4.96)}, geometry, 5.0));
    EXPECT_TRUE(cam::checkSegmentsGouge({line(0, 4.94, 10, 4.94)}, geometry, 5.0));
    EXPECT_FALSE(cam::checkSegmentsGouge({}, geometry, 5.0));
    EXPECT_FALSE(cam::checkSegmentsGouge({line(0, 0, 1, 0)}, {}, 5.0));
}

TEST(ContourStartPoint, StartsAtTheMiddleOfTheNearestPiece)
{
    // Offset square path, started elsewhere; the contour's first line is its
    // bottom edge, so the path must start at the middle of its bottom side.
    const cam::EntityList geometry =
        cam::chainToOrientedEntities(polygon({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}));
    cam::EntityList path = {line(15, -5, 15, 15), line(15, 15, -5, 15), line(-5, 15, -5, -5),
                            line(-5, -5, 15, -5)};
    cam::adjustClosedStartPoint(path, geometry);
    ASSERT_EQ(path.size(), 5u);
    expectPoint(startOf(path.front()), 5, -5);
    expectPoint(endOf(path.front()), 15, -5);
    expectPoint(startOf(path[1]), 15, -5);
    expectPoint(startOf(path.back()), -5, -5);
    expectPoint(endOf(path.back()), 5, -5);

    // Arcs are split at half their sweep.
    cam::EntityList circle = {arc(0, 0, 5, 0.0, kPi, true), arc(0, 0, 5, kPi, 2 * kPi, true)};
    cam::adjustClosedStartPoint(circle, {line(-1, -10, 1, -10)});
    ASSERT_EQ(circle.size(), 3u);
    expectPoint(startOf(circle.front()), 0, -5);
    expectPoint(endOf(circle.back()), 0, -5);

    cam::EntityList onlyCircles = {geom::Circle(geom::Point(0, 0, 0), 3, geom::Point(0, 0, 1),
                                                geom::Point(1, 0, 0))};
    cam::adjustClosedStartPoint(onlyCircles, geometry);
    EXPECT_EQ(onlyCircles.size(), 1u);
}
