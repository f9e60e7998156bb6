/*
 * Checks how loose entities are joined into ordered chains, together with the helpers for
 * traversal ends, moving an end, crossing two entities and comparing them. A chain element pairs
 * an entity with a reversed flag, and that flag decides which geometric end counts as its start.
 * The first tests fix this mapping, and the grouping tests then rely on it when they check
 * directions. Two closed profiles are also walked joint by joint in model space, with a far finer
 * tolerance than the one grouping uses to decide that two ends meet.
 */
#include "geometry/chain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "geometry/planemapping.h"

using namespace geom;

namespace {

Line line(double x1, double y1, double x2, double y2)
{
    return Line(Point(x1, y1, 0.0), Point(x2, y2, 0.0));
}

// Angles are in radians, measured from +x: centre (10, 0), radius 5 and a start angle of 0 begin
// the arc at (15, 0).
Arc arc(double cx, double cy, double r, double s, double e, bool ccw)
{
    return Arc(Point(cx, cy, 0.0), r, s, e, ccw, Point(0, 0, 1), Point(1, 0, 0));
}

// z is left out, so height has to be checked by a 3D distance, as expectConnected does.
void expectXY(const Point& p, double x, double y, double tol = 1e-9)
{
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
}

// Every traversal end meets the next traversal start (model space, 1e-6 mm).
void expectConnected(const GeometryChain& chain)
{
    const auto& els = chain.elements;
    // Written as i + 1 < size() because the size is unsigned: size() - 1 would wrap to a huge
    // bound for an empty chain.
    for (std::size_t i = 0; i + 1 < els.size(); ++i) {
        EXPECT_LT(endPoint3D(els[i].entity, els[i].reversed)
                      .distanceTo3D(startPoint3D(els[i + 1].entity, els[i + 1].reversed)),
                  1e-6)
            << "joint after element " << i;
    }
    // A closed chain has one more joint, from the last element back to the first. back() and
    // front() need at least one element.
    if (chain.isClosed) {
        EXPECT_LT(endPoint3D(els.back().entity, els.back().reversed)
                      .distanceTo3D(startPoint3D(els.front().entity, els.front().reversed)),
                  1e-6);
    }
}

// The 50 x 30 rectangle, shuffled and with two sides drawn backwards.
std::vector<Entity> shuffledRectangle()
{
    return {line(50, 30, 50, 0), line(0, 0, 0, 30), line(50, 30, 0, 30), line(0, 0, 50, 0)};
}

} // namespace

TEST(ChainEnds, TraversalEndsFollowTheKindTable)
{
    const Line l = line(1, 2, 3, 4);
    expectXY(getStartPoint(l, false), 1, 2);
    expectXY(getEndPoint(l, false), 3, 4);
    expectXY(getStartPoint(l, true), 3, 4);
    expectXY(getEndPoint(l, true), 1, 2);

    const Arc a = arc(10, 0, 5, 0, M_PI / 2, true);
    expectXY(getStartPoint(a, false), 15, 0);
    expectXY(getEndPoint(a, false), 10, 5);
    expectXY(getStartPoint(a, true), 10, 5);

    // A circle starts and ends at its centre.
    const Circle c(Point(7, 8, 0), 3, Point(0, 0, 1), Point(1, 0, 0));
    expectXY(getStartPoint(c, false), 7, 8);
    expectXY(getEndPoint(c, true), 7, 8);

    Spline s;
    // Without control points there is no pole to return, and the result is the origin.
    expectXY(getStartPoint(s, false), 0, 0);
    s.controlPoints = {Point(1, 1, 0), Point(2, 5, 0), Point(4, 4, 0)};
    expectXY(getStartPoint(s, false), 1, 1);
    expectXY(getStartPoint(s, true), 4, 4);

    const Ellipse e(Point(9, 9, 0), 4, 2, Point(0, 0, 1), Point(1, 0, 0));
    // The centre is (9, 9), yet the result is (0, 0): unlike a circle, an ellipse does not report
    // its centre. The dimension below gives the origin too, whatever its own points are.
    expectXY(getStartPoint(e, false), 0, 0);
    const Dimension d(Horizontal, Point(1, 1, 0), Point(5, 1, 0), Point(3, 4, 0), 4, "4");
    expectXY(getEndPoint(d, false), 0, 0);

    // A line's start is handed back with its own members.
    Line tagged = l;
    tagged.start.level = 7;
    EXPECT_EQ(getStartPoint(tagged, false).level, 7);
}

TEST(ChainEnds, UpdateEndpointMovesTheTraversalEnd)
{
    // movesGeometricStart is true exactly when reversed and atStart differ, because the start of a
    // reversed walk is the geometric end.
    struct Case {
        bool reversed;
        bool atStart;
        bool movesGeometricStart;
    };
    for (const Case c : {Case{false, true, true}, Case{false, false, false}, Case{true, true, false},
                         Case{true, false, true}}) {
        Entity l = line(0, 0, 10, 0);
        updateEndpoint(l, c.reversed, c.atStart, Point(-1, -2, 0));
        const Line& got = std::get<Line>(l);
        expectXY(c.movesGeometricStart ? got.start : got.end, -1, -2);
        // The other end must stay put: (10, 0) when the start was moved, (0, 0) when the end was.
        expectXY(c.movesGeometricStart ? got.end : got.start, c.movesGeometricStart ? 10 : 0, 0);

        Entity a = arc(0, 0, 5, 0, M_PI / 2, true);
        updateEndpoint(a, c.reversed, c.atStart, Point(-3, -3, 0));
        const Arc& ga = std::get<Arc>(a);
        EXPECT_DOUBLE_EQ(ga.radius, 5.0);
        // An arc takes only the direction of the new point. Seen from the centre, (-3, -3) lies at
        // -3/4 pi, and the radius stays 5, so the end lands on the old circle and not on the point
        // itself. The angle is not shifted into 0 to 2 pi; 5/4 pi would fail here.
        EXPECT_NEAR(c.movesGeometricStart ? ga.startAngle : ga.endAngle, -3 * M_PI / 4, 1e-12);
        EXPECT_NEAR(c.movesGeometricStart ? ga.endAngle : ga.startAngle,
                    c.movesGeometricStart ? M_PI / 2 : 0.0, 1e-12);
    }

    Entity circle = Circle(Point(0, 0, 0), 2, Point(0, 0, 1), Point(1, 0, 0));
    // A circle has no end to move, so the call must leave its centre alone.
    updateEndpoint(circle, false, true, Point(9, 9, 0));
    expectXY(std::get<Circle>(circle).center, 0, 0);
}

TEST(ChainEnds, IntersectionOfLinesIgnoresDirectionAndOfLineAndArcPrefersTheHint)
{
    const Line a = line(0, 0, 10, 0);
    const Line b = line(20, -5, 20, 5);
    for (bool r1 : {false, true}) {
        for (bool r2 : {false, true}) {
            // Both lines count as infinite: the first stops at x = 10 and still meets the second
            // at (20, 0).
            const auto p = getIntersectionPoint(a, b, r1, r2, Point(0, 0, 0));
            ASSERT_TRUE(p);
            expectXY(*p, 20, 0);
        }
    }
    // Parallel lines give no point.
    EXPECT_FALSE(getIntersectionPoint(a, line(0, 3, 10, 3), false, false, Point(0, 0, 0)));

    // Candidates (5, 0) then (-5, 0); the second only wins when strictly nearer.
    const Line across = line(-10, 0, 10, 0);
    const Arc ring = arc(0, 0, 5, 0, 0.1, true); // taken as its full circle
    // The hint is about 1.41 from (-5, 0) and about 11.05 from (5, 0), so the later candidate
    // wins.
    expectXY(*getIntersectionPoint(across, ring, false, false, Point(-6, 1, 0)), -5, 0);
    expectXY(*getIntersectionPoint(across, ring, false, false, Point(6, 1, 0)), 5, 0);
    // The hint is sqrt(74) from both candidates, so the first one stays. Passing the arc first
    // does not change their order, which comes from the line.
    expectXY(*getIntersectionPoint(ring, across, false, false, Point(0, 7, 0)), 5, 0);
    // Followed backwards, the line lists (-5, 0) first, which then wins the tie.
    expectXY(*getIntersectionPoint(across, ring, true, false, Point(0, 7, 0)), -5, 0);

    // Two circles of radius 5 with centres 8 apart cross at x = 4, y = 3 and y = -3. The hint (4,
    // 2) is 1 from the upper crossing and 5 from the lower.
    expectXY(*getIntersectionPoint(arc(0, 0, 5, 0, 1, true), arc(8, 0, 5, 2, 3, true), false, false,
                                   Point(4, 2, 0)),
             4, 3);

    const Circle c(Point(0, 0, 0), 5, Point(0, 0, 1), Point(1, 0, 0));
    // The line does run through this circle, but a line paired with a Circle gives no point; only
    // the Arc form of the same ring does.
    EXPECT_FALSE(getIntersectionPoint(across, c, false, false, Point(0, 0, 0)));
    EXPECT_FALSE(getIntersectionPoint(Point(1, 1, 0), across, false, false, Point(0, 0, 0)));
}

TEST(GroupIntoChains, ShuffledRectangleGivesOneClosedChainWithTheRightDirections)
{
    const std::vector<Entity> input = shuffledRectangle();
    const std::vector<GeometryChain> chains = groupIntoChains(input);
    ASSERT_EQ(chains.size(), 1u);
    const GeometryChain& chain = chains[0];
    EXPECT_TRUE(chain.isClosed);
    ASSERT_EQ(chain.elements.size(), 4u);

    // Seeded by the right side, grown at both ends: left, top (backwards), right, bottom (backwards).
    const std::vector<std::size_t> order = {1, 2, 0, 3};
    // The walk goes up the left side from (0, 0), along the top to (50, 30), down the right side
    // and back along the bottom. Top and bottom are drawn against that walk, hence their flags.
    const std::vector<bool> reversed = {false, true, false, true};
    for (std::size_t i = 0; i < 4; ++i) {
        // Equality ignores which way a line is drawn, so the flag needs its own check.
        EXPECT_TRUE(areEntitiesEqual(chain.elements[i].entity, input[order[i]])) << i;
        EXPECT_EQ(chain.elements[i].reversed, reversed[i]) << i;
    }
    expectConnected(chain);
}

TEST(GroupIntoChains, CirclesAndPointsComeFirstAsTheirOwnChains)
{
    // The circle is second and the point last here, so their places at the front of the result
    // cannot come from input order.
    const std::vector<Entity> input = {line(0, 0, 10, 0),
                                       Circle(Point(5, 5, 0), 2, Point(0, 0, 1), Point(1, 0, 0)),
                                       line(10, 0, 10, 10), Point(0, 0, 0)};
    const auto chains = groupIntoChains(input);
    ASSERT_EQ(chains.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<Circle>(chains[0].elements.at(0).entity));
    EXPECT_TRUE(chains[0].isClosed);
    // The point sits on the line's start but is never grown into it.
    EXPECT_TRUE(std::holds_alternative<Point>(chains[1].elements.at(0).entity));
    EXPECT_FALSE(chains[1].isClosed);
    // The lines share (10, 0) and form one chain; its free ends (0, 0) and (10, 10) leave it open.
    EXPECT_EQ(chains[2].elements.size(), 2u);
    EXPECT_FALSE(chains[2].isClosed);
}

TEST(GroupIntoChains, EndsChainStrictlyWithinTwoTenthsInPlane)
{
    struct Case {
        Line second;
        std::size_t chains;
    };
    // The first line ends at (10, 0), so the gaps are 0.15, 0.25, 0.19 and 0 in turn. Only 0.25 is
    // over the limit of 0.2.
    const Case cases[] = {
        {line(10.15, 0, 10.15, 10), 1},
        {line(10.25, 0, 10.25, 10), 2},
        {line(10, 0.19, 20, 0.19), 1},
        {Line(Point(10, 0, 30), Point(10, 10, 30)), 1}, // different height, same x and y
    };
    for (const Case& c : cases) {
        const auto chains = groupIntoChains({line(0, 0, 10, 0), c.second});
        EXPECT_EQ(chains.size(), c.chains) << c.second.start.x << ", " << c.second.start.y;
    }
}

TEST(GroupIntoChains, LoneAndDegenerateEntitiesStayOpen)
{
    // Start and end coincide, but that alone does not close a chain of one line.
    auto chains = groupIntoChains({line(3, 3, 3, 3)});
    ASSERT_EQ(chains.size(), 1u);
    EXPECT_EQ(chains[0].elements.size(), 1u);
    EXPECT_FALSE(chains[0].isClosed);

    // Two lines that go there and back close.
    chains = groupIntoChains({line(0, 0, 10, 0), line(10, 0, 0, 0)});
    ASSERT_EQ(chains.size(), 1u);
    EXPECT_TRUE(chains[0].isClosed);

    // Dimensions end at the origin, so they join a line that ends there.
    const Dimension d(Horizontal, Point(1, 1, 0), Point(5, 1, 0), Point(3, 4, 0), 4, "4");
    // The line ends 0.1 from the origin, inside the 0.2 limit, while the dimension's own points
    // are 4 or more away from either end of it or play no part.
    chains = groupIntoChains({line(5, 5, 0.1, 0), d});
    ASSERT_EQ(chains.size(), 1u);
    EXPECT_EQ(chains[0].elements.size(), 2u);
}

// Height on the Front plane runs along model z. Comparing ends by model x and y alone would make
// the plane corners (0, 0) and (0, 20) look the same, so grouping has to work in plane
// coordinates.
TEST(GroupIntoChains, FrontProfileChainsLikeItsTopTwin)
{
    // A slot: bottom line, right half circle, top line, left side; shuffled.
    const std::vector<Entity> top = {line(40, 20, 0, 20), arc(40, 10, 10, -M_PI / 2, M_PI / 2, true),
                                     line(0, 0, 0, 20), line(40, 0, 0, 0)};
    std::vector<Entity> front;
    for (const Entity& e : top)
        front.push_back(entityTo3D(e, "Front", 20.0));

    const auto topChains = groupIntoChains(top);
    const auto frontChains = groupIntoChains(front);
    ASSERT_EQ(topChains.size(), 1u);
    ASSERT_EQ(frontChains.size(), 1u);
    EXPECT_TRUE(topChains[0].isClosed);
    EXPECT_TRUE(frontChains[0].isClosed);
    ASSERT_EQ(frontChains[0].elements.size(), 4u);
    // Comparing position by position makes the order of growth and the directions match too, not
    // just the set of entities.
    for (std::size_t i = 0; i < 4; ++i) {
        const ChainElement& t = topChains[0].elements[i];
        const ChainElement& f = frontChains[0].elements[i];
        EXPECT_EQ(t.reversed, f.reversed) << i;
        // The Top element is mapped with the same plane and depth that built the front list, so
        // both sides are in model space.
        EXPECT_TRUE(areEntitiesEqual(entityTo3D(t.entity, "Front", 20.0), f.entity)) << i;
    }
    expectConnected(frontChains[0]);
}

TEST(AreEntitiesEqual, ToleranceAndKindRules)
{
    const Dimension dim(Horizontal, Point(1, 1, 0), Point(5, 1, 0), Point(3, 4, 0), 4, "4");
    Spline s1;
    s1.controlPoints = {Point(0, 0, 0), Point(1, 2, 0), Point(3, 0, 0)};
    Spline s2 = s1;
    s2.controlPoints[1] = Point(9, 9, 9); // inner poles are not compared
    // With the poles reversed the end points still match, since they may pair up in either order.
    std::reverse(s2.controlPoints.begin(), s2.controlPoints.end());
    Spline s3 = s1;
    // The poles stay those of s1, so only the degree can make this pair differ.
    s3.degree = 2;

    struct Case {
        Entity a;
        Entity b;
        bool equal;
    };
    // Lengths and radii match within about 1e-4: a radius off by 0.00005 passes, one off by 0.0002
    // does not. Kinds must agree, so a point differs from a zero-length line at the same place.
    // Normals and axis directions are ignored, but an ellipse's two radii may not be swapped. An
    // arc equals its reverse, with angles and flag swapped, yet a full turn added to one angle
    // makes it differ. A dimension is not even equal to itself.
    const Case cases[] = {
        {Point(1, 2, 3), Point(1, 2, 3.00009), true},
        {Point(1, 2, 3), Point(1, 2, 3.0002), false}, // 3D distance
        {line(0, 0, 10, 0), line(10, 0, 0, 0), true},
        {line(0, 0, 10, 0), line(0, 0, 10, 0.001), false},
        {Point(0, 0, 0), Line(Point(0, 0, 0), Point(0, 0, 0)), false},
        {Circle(Point(0, 0, 0), 5, Point(0, 0, 1), Point(1, 0, 0)),
         Circle(Point(0, 0, 0), 5.00005, Point(1, 0, 0), Point(0, 1, 0)), true},
        {Circle(Point(0, 0, 0), 5, Point(0, 0, 1), Point(1, 0, 0)),
         Circle(Point(0, 0, 0), 5.0002, Point(0, 0, 1), Point(1, 0, 0)), false},
        {arc(0, 0, 5, 0, 1, true), arc(0, 0, 5, 1, 0, false), true},
        {arc(0, 0, 5, 0, 1, true), arc(0, 0, 5, 0, 1 + 2 * M_PI, true), false},
        {dim, dim, false},
        {s1, s2, true},
        {s1, s3, false},
        {Spline(), Spline(), true},
        {Ellipse(Point(0, 0, 0), 4, 2, Point(0, 0, 1), Point(1, 0, 0)),
         Ellipse(Point(0, 0, 0), 4, 2, Point(0, 0, 1), Point(0, 1, 0)), true},
        {Ellipse(Point(0, 0, 0), 4, 2, Point(0, 0, 1), Point(1, 0, 0)),
         Ellipse(Point(0, 0, 0), 2, 4, Point(0, 0, 1), Point(1, 0, 0)), false},
    };
    // The number in the message is the row of the table, counted from 0.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(areEntitiesEqual(cases[i].a, cases[i].b), cases[i].equal) << "case " << i;
}
