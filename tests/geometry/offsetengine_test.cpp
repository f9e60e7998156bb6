/*
 * Checks that chains of lines, arcs and circles shift sideways by a distance, rejoin at their
 * corners, and fail in a defined way when the offset is too large. Chains are built by hand or
 * grouped from loose sides, offset in place either toward a picked point or by a left/right flag,
 * then compared by traversal starts, joints or whole-chain equality. Two forms are exercised:
 * offsetChain2D works in the plane's own frame, while offsetChain takes model-space chains and
 * picks on a named plane. Left and right refer to the direction of travel, so each element's
 * reversed flag matters throughout.
 */
#include "geometry/offsetengine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry/planemapping.h"

using namespace geom;

namespace {

Line line(double x1, double y1, double x2, double y2)
{
    return Line(Point(x1, y1, 0.0), Point(x2, y2, 0.0));
}

Arc arc(double cx, double cy, double r, double s, double e, bool ccw)
{
    return Arc(Point(cx, cy, 0.0), r, s, e, ccw, Point(0, 0, 1), Point(1, 0, 0));
}

GeometryChain chainOf(const std::vector<Entity>& entities, const std::vector<bool>& reversed,
                      bool closed)
{
    GeometryChain chain;
    // An empty reversed list means that the elements are followed forward; otherwise it must hold
    // one flag per entity.
    for (std::size_t i = 0; i < entities.size(); ++i)
        chain.elements.push_back({entities[i], reversed.empty() ? false : bool(reversed[i])});
    chain.isClosed = closed;
    return chain;
}

void expectPoint(const Point& p, double x, double y, double z, double tol = 1e-9)
{
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
    EXPECT_NEAR(p.z, z, tol);
}

void expectSameChain(const GeometryChain& a, const GeometryChain& b)
{
    EXPECT_EQ(a.isClosed, b.isClosed);
    // Fatal because the loop indexes both chains with the first one's size.
    ASSERT_EQ(a.elements.size(), b.elements.size());
    for (std::size_t i = 0; i < a.elements.size(); ++i) {
        EXPECT_EQ(a.elements[i].reversed, b.elements[i].reversed) << i;
        EXPECT_TRUE(areEntitiesEqual(a.elements[i].entity, b.elements[i].entity)) << i;
    }
}

// The 50 x 30 rectangle as grouped from shuffled, mixed-direction sides: it is
// followed clockwise, (0,0) -> (0,30) -> (50,30) -> (50,0).
GeometryChain rectangle(const std::string& plane = "", double depth = 0.0)
{
    // The sides are deliberately out of order and partly against the travel direction, so the
    // grouping has to set reversed flags that the offset must then respect.
    std::vector<Entity> sides = {line(50, 30, 50, 0), line(0, 0, 0, 30), line(50, 30, 0, 30),
                                 line(0, 0, 50, 0)};
    // An empty plane name leaves the sides flat at z = 0. Otherwise each side is lifted before
    // grouping, so the chain is formed from model-space ends.
    if (!plane.empty()) {
        for (Entity& e : sides)
            e = entityTo3D(e, plane, depth);
    }
    // The expectation does not stop the helper. If grouping produced no chain, at(0) throws
    // instead of reading past the end.
    const auto chains = groupIntoChains(sides);
    EXPECT_EQ(chains.size(), 1u);
    return chains.at(0);
}

// A closed slot: bottom line, right half circle, top line, left side.
GeometryChain slot(const std::string& plane = "", double depth = 0.0)
{
    // The parts are listed in travel order, (0, 0) to (40, 0), round the arc to (40, 20), then (0,
    // 20) and back. That is counter-clockwise, so the left side is the inside, the opposite of the
    // rectangle above.
    std::vector<Entity> parts = {line(0, 0, 40, 0), arc(40, 10, 10, -M_PI / 2, M_PI / 2, true),
                                 line(40, 20, 0, 20), line(0, 20, 0, 0)};
    if (!plane.empty()) {
        for (Entity& e : parts)
            e = entityTo3D(e, plane, depth);
    }
    return chainOf(parts, {}, true);
}

std::vector<Point> traversalStarts(const GeometryChain& chain)
{
    std::vector<Point> starts;
    // Passing the reversed flag gives the end where the traversal enters the element, which may be
    // the stored end point.
    for (const ChainElement& el : chain.elements)
        starts.push_back(startPoint3D(el.entity, el.reversed));
    return starts;
}

void expectConnected(const GeometryChain& chain)
{
    const auto& els = chain.elements;
    for (std::size_t i = 0; i < els.size(); ++i) {
        // An open chain has no joint from its last element back to the first; in a closed one the
        // index wraps round to check it.
        if (i + 1 == els.size() && !chain.isClosed)
            break;
        const ChainElement& next = els[(i + 1) % els.size()];
        EXPECT_LT(endPoint3D(els[i].entity, els[i].reversed)
                      .distanceTo3D(startPoint3D(next.entity, next.reversed)),
                  1e-6)
            << "joint after element " << i;
    }
}

} // namespace

TEST(OffsetChain, RectanglePickedOutsideGrowsByTheDistance)
{
    GeometryChain chain = rectangle();
    // The pick lies to the right of the side x = 50, hence outside. Each side moves out by 3, so
    // the corner (0, 0) goes to (-3, -3) and (50, 30) to (53, 33).
    ASSERT_TRUE(offsetChain(chain, Point(60, 15, 0), 3.0));
    EXPECT_TRUE(chain.isClosed);
    const auto starts = traversalStarts(chain);
    ASSERT_EQ(starts.size(), 4u);
    expectPoint(starts[0], -3, -3, 0);
    expectPoint(starts[1], -3, 33, 0);
    expectPoint(starts[2], 53, 33, 0);
    expectPoint(starts[3], 53, -3, 0);
    expectConnected(chain);
    EXPECT_EQ(std::get<Line>(chain.elements[0].entity).plane, "top");

    // The same offset by the side flag: the loop runs clockwise, so outside is left.
    GeometryChain byFlag = rectangle();
    ASSERT_TRUE(offsetChain(byFlag, true, 3.0));
    expectSameChain(byFlag, chain);
}

TEST(OffsetChain, TooLargeInwardOffsetFailsAndKeepsTheCallersChain)
{
    const GeometryChain before = rectangle();
    GeometryChain chain = before;
    // The height is 30, so moving both long sides inward by 16 would put the lower one at y = 16
    // and the upper one at y = 14. They have passed each other, which counts as failure, and the
    // caller's chain must come back unmodified.
    EXPECT_FALSE(offsetChain(chain, Point(25, 15, 0), 16.0));
    expectSameChain(chain, before);

    // Inward by less than half the width still works.
    ASSERT_TRUE(offsetChain(chain, Point(25, 15, 0), 14.0));
    const auto starts = traversalStarts(chain);
    expectPoint(starts[0], 14, 14, 0);
    expectPoint(starts[2], 36, 16, 0);

    // The plane-frame form reports the turn-over too.
    GeometryChain flat = before;
    // Only the return value is checked here; the chain's contents after a failed plane-frame call
    // are not part of this expectation.
    EXPECT_FALSE(offsetChain2D(flat, Point(25, 15, 0), 16.0));
}

TEST(OffsetChain, FrontRectangleComesBackAtItsDepthOnItsPlane)
{
    GeometryChain chain = rectangle("Front", 20.0);
    ASSERT_TRUE(chain.isClosed);
    // The pick is given in model space: on Front it reads as (60, 15) at depth 20, the same
    // outside pick as in the flat test. The corners therefore match that test, with model z taking
    // the role of y.
    ASSERT_TRUE(offsetChain(chain, Point(60, 20, 15), 3.0));
    const auto starts = traversalStarts(chain);
    ASSERT_EQ(starts.size(), 4u);
    expectPoint(starts[0], -3, 20, -3);
    expectPoint(starts[1], -3, 20, 33);
    expectPoint(starts[2], 53, 20, 33);
    expectPoint(starts[3], 53, 20, -3);
    for (const ChainElement& el : chain.elements) {
        const Line& l = std::get<Line>(el.entity);
        EXPECT_EQ(l.plane, "Front");
        // Depth is compared far more tightly than the corner positions, since both ends of each
        // line must sit on the plane and not merely near it.
        EXPECT_DOUBLE_EQ(l.start.y, 20.0);
        EXPECT_DOUBLE_EQ(l.end.y, 20.0);
    }
}

TEST(OffsetChain, FrontProfileWithAnArcOffsetsLikeItsTopTwin)
{
    // byPick decides whether topPick or leftSide is used; the other field is ignored for that row.
    // The arc starts at radius 10, so outward by 2 gives 12 and inward by 3 gives 7.
    struct Case {
        const char* name;
        bool byPick;
        Point topPick;
        bool leftSide;
        double distance;
        double arcRadius;
    };
    const Case cases[] = {
        {"outside by pick", true, Point(60, 10, 0), false, 2.0, 12.0},
        {"inside by flag", false, Point(), true, 3.0, 7.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeometryChain top = slot();
        GeometryChain front = slot("Front", 20.0);
        if (c.byPick) {
            ASSERT_TRUE(offsetChain(top, c.topPick, c.distance));
            // The pick is lifted with the same mapping as the chain, so both calls describe the
            // same side of the same figure.
            ASSERT_TRUE(offsetChain(front, to3D(c.topPick, "Front", 20.0), c.distance));
        } else {
            ASSERT_TRUE(offsetChain(top, c.leftSide, c.distance));
            ASSERT_TRUE(offsetChain(front, c.leftSide, c.distance));
        }
        ASSERT_EQ(front.elements.size(), 4u);
        EXPECT_NEAR(std::get<Arc>(top.elements[1].entity).radius, c.arcRadius, 1e-9);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(front.elements[i].reversed, top.elements[i].reversed);
            // Offsetting and then lifting must equal lifting and then offsetting. Comparing with
            // the lifted Top result also covers angles and direction, which the joint check alone
            // would not pin down.
            EXPECT_TRUE(areEntitiesEqual(front.elements[i].entity,
                                         entityTo3D(top.elements[i].entity, "Front", 20.0)))
                << i;
        }
        expectConnected(front);
        const Arc& a = std::get<Arc>(front.elements[1].entity);
        EXPECT_EQ(a.plane, "Front");
        // An arc keeps its angles in the plane's frame, so its depth in the model is read through
        // startPoint3D and endPoint3D.
        EXPECT_NEAR(startPoint3D(a).y, 20.0, 1e-9);
        EXPECT_NEAR(endPoint3D(a).y, 20.0, 1e-9);
    }
}

TEST(OffsetChain, EmptyChainsSucceedInEveryForm)
{
    GeometryChain chain;
    // With no elements there is nothing to collapse, so both forms report success for a pick and
    // for a side flag, and the chain stays empty.
    EXPECT_TRUE(offsetChain2D(chain, Point(1, 1, 0), 2.0));
    EXPECT_TRUE(offsetChain2D(chain, true, 2.0));
    EXPECT_TRUE(offsetChain(chain, Point(1, 1, 0), 2.0));
    EXPECT_TRUE(offsetChain(chain, false, 2.0));
    EXPECT_TRUE(chain.elements.empty());
}

TEST(OffsetChain, CollapsedCircleEmptiesThePlaneFormButNotTheModelForm)
{
    const GeometryChain before =
        chainOf({Circle(Point(0, 0, 0), 2, Point(0, 0, 1), Point(1, 0, 0))}, {}, true);
    GeometryChain flat = before;
    // The pick is inside the circle, so its radius of 2 would shrink by 3 to -1. The plane form
    // drops the element, is left with an empty chain and reports failure.
    EXPECT_FALSE(offsetChain2D(flat, Point(0.5, 0, 0), 3.0));
    EXPECT_TRUE(flat.elements.empty());

    GeometryChain model = before;
    // The model form reports the same failure but leaves its argument alone, so a caller can retry
    // on the same chain, as the outward call below does.
    EXPECT_FALSE(offsetChain(model, Point(0.5, 0, 0), 3.0));
    expectSameChain(model, before);
    EXPECT_DOUBLE_EQ(std::get<Circle>(model.elements[0].entity).radius, 2.0);

    // Outward the circle simply grows.
    ASSERT_TRUE(offsetChain(model, Point(5, 0, 0), 3.0));
    EXPECT_DOUBLE_EQ(std::get<Circle>(model.elements[0].entity).radius, 5.0);
}

TEST(OffsetChain, CollapsedCornerArcIsDroppedAndItsNeighboursJoinDirectly)
{
    // A counter-clockwise triangle with a rounded corner of radius 1 at (10, 0).
    GeometryChain chain = chainOf({line(0, 0, 9, 0), arc(9, 1, 1, -M_PI / 2, 0, true),
                                   line(10, 1, 10, 10), line(10, 10, 0, 0)},
                                  {}, true);
    // Left of a counter-clockwise loop is inside. The corner arc would get radius 1 - 2 = -1, so
    // it disappears and only the three lines remain.
    ASSERT_TRUE(offsetChain2D(chain, true, 2.0));
    ASSERT_EQ(chain.elements.size(), 3u);
    // Shifting the diagonal y = x inward by 2 gives y = x - k. It meets the bottom line y = 2 at x
    // = 2 + k and the right line x = 8 at y = 8 - k.
    const double k = 2.0 * std::sqrt(2.0);
    const Line& bottom = std::get<Line>(chain.elements[0].entity);
    const Line& right = std::get<Line>(chain.elements[1].entity);
    const Line& diagonal = std::get<Line>(chain.elements[2].entity);
    expectPoint(bottom.start, 2 + k, 2, 0);
    expectPoint(bottom.end, 8, 2, 0);
    expectPoint(right.start, 8, 2, 0);
    expectPoint(right.end, 8, 8 - k, 0);
    expectPoint(diagonal.start, 8, 8 - k, 0);
    expectPoint(diagonal.end, 2 + k, 2, 0);
}

TEST(OffsetChain, JointAfterADroppedArcIsSearchedWhereThatArcEnded)
{
    // East to (0, 0), a clockwise arc of radius 5 to (5, -5) that collapses when
    // offset to the right by 6, then a clockwise arc whose offset circle crosses
    // the offset line at x = -1 and x = 6.
    GeometryChain chain = chainOf({line(-10, 0, 0, 0), arc(0, -5, 5, M_PI / 2, 0, false),
                                   arc(2.5, -6, 9.5, M_PI, M_PI / 2, false)},
                                  {}, false);
    // The right side of clockwise travel is the inside, so the radii become 5 - 6 = -1, which
    // drops the first arc, and 9.5 - 6 = 3.5. The line moves down to y = -6, through the centre
    // (2.5, -6) of the remaining arc, hence two candidates for the joint.
    ASSERT_TRUE(offsetChain2D(chain, false, 6.0));
    ASSERT_EQ(chain.elements.size(), 2u);
    const Line& l = std::get<Line>(chain.elements[0].entity);
    const Arc& a = std::get<Arc>(chain.elements[1].entity);
    EXPECT_DOUBLE_EQ(a.radius, 3.5);
    // Near (5, -5), not near the line's own old end (0, 0), which is nearer (-1, -6).
    expectPoint(l.start, -10, -6, 0);
    expectPoint(l.end, 6, -6, 0);
    // The joint (6, -6) lies due east of the centre (2.5, -6), so the start angle moves from pi to
    // 0. The end angle stays because the chain is open there.
    EXPECT_NEAR(a.startAngle, 0.0, 1e-12);
    EXPECT_NEAR(a.endAngle, M_PI / 2, 1e-12);
}

TEST(OffsetChain, ParallelNeighboursMeetAtTheMidpointOfTheirFacingEnds)
{
    GeometryChain chain = chainOf({line(0, 0, 4, 0), line(6, 0, 10, 0)}, {}, false);
    // Both lines move up to y = 1 and cannot intersect. Their facing ends (4, 1) and (6, 1) are
    // joined at x = 5, so each line grows by 1 to close the gap.
    ASSERT_TRUE(offsetChain2D(chain, true, 1.0));
    const Line& a = std::get<Line>(chain.elements[0].entity);
    const Line& b = std::get<Line>(chain.elements[1].entity);
    expectPoint(a.start, 0, 1, 0);
    expectPoint(a.end, 5, 1, 0);
    expectPoint(b.start, 5, 1, 0);
    expectPoint(b.end, 10, 1, 0);
}

TEST(OffsetChain, ElementsWithoutAnOffsetComeBackUnchanged)
{
    Spline s;
    s.controlPoints = {Point(0, 0, 0), Point(2, 3, 0), Point(5, 0, 0)};
    // Points, a spline and an ellipse have no offset here. They are passed through and the call
    // still succeeds, even though these elements do not connect.
    const GeometryChain before =
        chainOf({Point(1, 1, 0), s, Ellipse(Point(3, 3, 0), 2, 1, Point(0, 0, 1), Point(1, 0, 0)),
                 Point(7, 7, 0)},
                {}, true);
    GeometryChain flat = before;
    ASSERT_TRUE(offsetChain2D(flat, Point(50, 50, 0), 4.0));
    expectSameChain(flat, before);
    GeometryChain model = before;
    ASSERT_TRUE(offsetChain(model, false, 4.0));
    expectSameChain(model, before);
}

TEST(OffsetChain, PickSideOnAnArcFollowsItsDirectionOfTravel)
{
    // The four combinations cover both stored directions, each followed forward and backward.
    // Travel is counter-clockwise exactly when ccw and reversed differ.
    struct Case {
        bool ccw;
        bool reversed;
    };
    for (const Case c : {Case{true, false}, Case{true, true}, Case{false, false}, Case{false, true}}) {
        SCOPED_TRACE(testing::Message() << "ccw " << c.ccw << " reversed " << c.reversed);
        const GeometryChain base = chainOf({arc(0, 0, 5, 0, M_PI / 2, c.ccw)}, {c.reversed}, false);
        const bool followedCcw = c.ccw != c.reversed;

        // A picked point always pulls the arc toward itself.
        GeometryChain inside = base;
        // The pick (1, 1) is about 1.4 from the centre and so inside radius 5, giving 4. The pick
        // (8, 8) below is about 11.3 away and gives 6, whatever the direction of travel.
        ASSERT_TRUE(offsetChain2D(inside, Point(1, 1, 0), 1.0));
        EXPECT_DOUBLE_EQ(std::get<Arc>(inside.elements[0].entity).radius, 4.0);
        GeometryChain outside = base;
        ASSERT_TRUE(offsetChain2D(outside, Point(8, 8, 0), 1.0));
        EXPECT_DOUBLE_EQ(std::get<Arc>(outside.elements[0].entity).radius, 6.0);

        // The left of a counter-clockwise traversal is the inside.
        GeometryChain left = base;
        ASSERT_TRUE(offsetChain2D(left, true, 1.0));
        EXPECT_DOUBLE_EQ(std::get<Arc>(left.elements[0].entity).radius, followedCcw ? 4.0 : 6.0);
    }
}

TEST(OffsetChain, KeptElementsKeepTheirOwnDepthWhenAnEarlierOneIsDropped)
{
    // The arc at z = 5 collapses; the line at z = 0 must not inherit its depth.
    const Arc high(Point(0, 0, 5), 1, -M_PI / 2, 0, true, Point(0, 0, 1), Point(1, 0, 0));
    GeometryChain chain = chainOf({high, line(1, 0, 1, 10)}, {}, false);
    // Left of the counter-clockwise arc is inside, so its radius becomes 1 - 2 = -1. The line
    // travels in +y, so its left is -x and it moves from x = 1 to x = -1.
    ASSERT_TRUE(offsetChain(chain, true, 2.0));
    ASSERT_EQ(chain.elements.size(), 1u);
    // The surviving line was element 1 and is now element 0. Its depth has to be matched by its
    // original position, or it would pick up the arc's z = 5.
    const Line& l = std::get<Line>(chain.elements[0].entity);
    expectPoint(l.start, -1, 0, 0);
    expectPoint(l.end, -1, 10, 0);
}
