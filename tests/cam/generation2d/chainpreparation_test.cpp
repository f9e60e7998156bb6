/*
 * Checks the steps that turn a picked geometry chain into cutter-ready entities: orienting and
 * sampling the elements, building an OpenCASCADE wire and reading it back, measuring area and arc
 * length, and offsetting open paths sideways. Chains carry a reversed flag per element, while
 * entity lists are already in travel order, so most checks compare start and end points of
 * neighbours. The sign rule matters throughout: a counter-clockwise loop has a negative area here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <variant>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <Geom_Ellipse.hxx>
#include <gp_Ax2.hxx>
#include <gp_Elips.hxx>

#include "cam/generation2d/chainpreparation.h"
#include "geometry/clipper.h"
#include "tests/cam/generation2d/contourtesting.h"

using namespace contourtest;

namespace {

// Compares X and Y and ignores Z, so tests that care about the height check it separately.
void expectPoint(const geom::Point& p, double x, double y, double tol = 1e-6)
{
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
}

// Clipper works on integers, so coordinates are scaled by a million and rounded: 10 becomes
// 10000000. The scaling is the same on both axes and positive, which keeps the orientation and
// thus the sign of the area.
clip::Path toClip(const std::vector<geom::Point>& corners)
{
    clip::Path path;
    for (const geom::Point& p : corners)
        path.emplace_back(std::llround(p.x * 1e6), std::llround(p.y * 1e6));
    return path;
}

} // namespace

// Pins down the sign convention. The 10 by 10 square gives -100 when run counter-clockwise and 100
// clockwise, while Clipper reports the opposite signs. Code that mixes both must flip one of them,
// or inside and outside change places.
TEST(ContourSignedArea, CounterClockwiseIsNegativeUnlikeTheClipperArea)
{
    const std::vector<geom::Point> ccw = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    const std::vector<geom::Point> cw = {{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}};
    const cam::EntityList ccwList = cam::chainToOrientedEntities(polygon(ccw));
    const cam::EntityList cwList = cam::chainToOrientedEntities(polygon(cw));

    EXPECT_DOUBLE_EQ(cam::getSignedArea(ccwList), -100.0);
    EXPECT_DOUBLE_EQ(cam::getSignedArea(cwList), 100.0);
    // The polygon adapter counts the same loops the other way round.
    EXPECT_GT(clip::Clipper::Area(toClip(ccw)), 0.0);
    EXPECT_LT(clip::Clipper::Area(toClip(cw)), 0.0);

    // A lone circle is a whole loop by itself. With its normal along +Z it counts as
    // counter-clockwise, so radius 2 gives minus 4 pi.
    const geom::Circle circle(geom::Point(3, 4, 0), 2.0, geom::Point(0, 0, 1), geom::Point(1, 0, 0));
    EXPECT_DOUBLE_EQ(cam::getSignedArea({circle}), -kPi * 4.0);

    // A counter-clockwise half disc: 16 chords per arc come close to -pi r^2 / 2.
    const cam::EntityList halfDisc = {arc(0, 0, 5, 0, kPi, true), line(-5, 0, 5, 0)};
    // Sixteen chords over the half circle enclose 16 * 12.5 * sin(pi/16), about 39.02, against the
    // exact 39.27. The gap of 0.25 explains the tolerance of 0.4.
    EXPECT_NEAR(cam::getSignedArea(halfDisc), -kPi * 25.0 / 2.0, 0.4);
    EXPECT_LT(cam::getSignedArea(halfDisc), 0.0);
}

// A reversed element must come out with its ends swapped, so that each entity starts where the
// previous one stopped. An arc also flips its turning sense, while a point passes through as it
// is.
TEST(ContourChainEntities, FollowTheDirectionOfTravel)
{
    geom::GeometryChain chain;
    chain.elements.push_back({line(10, 0, 0, 0), true}); // travelled (0,0) -> (10,0)
    // Quarter arc about (10,5) from (10,0) up to (15,5), stored the other way.
    chain.elements.push_back({arc(10, 5, 5, 0.0, -kPi / 2, false), true});
    chain.elements.push_back({geom::Point(1, 2, 3), false});

    const cam::EntityList list = cam::chainToOrientedEntities(chain);
    ASSERT_EQ(list.size(), 3u);
    const auto& first = std::get<geom::Line>(list[0]);
    expectPoint(first.start, 0, 0);
    expectPoint(first.end, 10, 0);
    const auto& second = std::get<geom::Arc>(list[1]);
    EXPECT_TRUE(second.ccw);
    // The stored angles are exchanged without being moved into the range from 0 to 2 pi: the start
    // stays at -pi/2 and does not become 3 pi/2.
    EXPECT_NEAR(second.startAngle, -kPi / 2, 1e-12);
    EXPECT_NEAR(second.endAngle, 0.0, 1e-12);
    expectPoint(second.startPoint(), 10, 0);
    expectPoint(second.endPoint(), 15, 5);
    EXPECT_TRUE(std::holds_alternative<geom::Point>(list[2]));
}

TEST(ContourChainEntities, SamplesEllipsesIntoLinesInTravelOrder)
{
    geom::GeometryChain chain;
    chain.elements.push_back({geom::Ellipse(geom::Point(0, 0, 0), 20, 10, geom::Point(0, 0, 1),
                                            geom::Point(1, 0, 0)),
                              true});
    const cam::EntityList list = cam::chainToOrientedEntities(chain);
    ASSERT_EQ(list.size(), 64u);
    // Starts at the second line, since each one is compared with its predecessor: a gap or a
    // swapped pair would break the chain of equal points.
    for (std::size_t i = 1; i < list.size(); ++i)
        expectPoint(startOf(list[i]), endOf(list[i - 1]).x, endOf(list[i - 1]).y);
    // Reversed: clockwise, so the loop's area is positive.
    EXPECT_GT(cam::getSignedArea(list), 0.0);
}

// A full circle comes back from the wire as two arcs of pi each, so no arc has coinciding ends,
// which getArcLength would measure as zero. The seam lies at the circle's reference direction:
// centre (5,5) plus radius 3 along X gives (8,5).
TEST(ContourWire, FullCircleBecomesTwoHalfArcs)
{
    geom::GeometryChain chain;
    chain.elements.push_back(
        {geom::Circle(geom::Point(5, 5, 2), 3.0, geom::Point(0, 0, 1), geom::Point(1, 0, 0)), false});
    chain.isClosed = true;
    const TopoDS_Wire wire = cam::createWireFromChain(chain);
    ASSERT_FALSE(wire.IsNull());
    const cam::EntityList list = cam::wireToEntities(wire);
    ASSERT_EQ(list.size(), 2u);
    for (const geom::Entity& e : list) {
        const auto& a = std::get<geom::Arc>(e);
        EXPECT_TRUE(a.ccw);
        EXPECT_NEAR(a.radius, 3.0, 1e-9);
        expectPoint(a.center, 5, 5);
        EXPECT_NEAR(a.center.z, 2.0, 1e-9);
        EXPECT_NEAR(cam::getArcLength(a), 3.0 * kPi, 1e-6);
    }
    expectPoint(startOf(list[0]), 8, 5);
    expectPoint(endOf(list[0]), 2, 5);
    expectPoint(endOf(list[1]), 8, 5);

    // Reversing the single element must turn both halves clockwise and with them make the area
    // positive.
    chain.elements.front().reversed = true;
    const cam::EntityList reversed = cam::wireToEntities(cam::createWireFromChain(chain));
    ASSERT_EQ(reversed.size(), 2u);
    EXPECT_FALSE(std::get<geom::Arc>(reversed[0]).ccw);
    EXPECT_GT(cam::getSignedArea(reversed), 0.0);
}

TEST(ContourWire, LinesAndArcsRoundTrip)
{
    // A slot: two lines joined by half circles, counter-clockwise.
    geom::GeometryChain chain;
    chain.elements.push_back({line(0, 0, 20, 0), false});
    chain.elements.push_back({arc(20, 5, 5, -kPi / 2, kPi / 2, true), false});
    chain.elements.push_back({line(20, 10, 0, 10), false});
    chain.elements.push_back({arc(0, 5, 5, kPi / 2, 3 * kPi / 2, true), false});
    chain.isClosed = true;
    const cam::EntityList list = cam::wireToEntities(cam::createWireFromChain(chain));
    ASSERT_EQ(list.size(), 4u);
    EXPECT_TRUE(std::holds_alternative<geom::Line>(list[0]));
    const auto& right = std::get<geom::Arc>(list[1]);
    EXPECT_TRUE(right.ccw);
    expectPoint(right.startPoint(), 20, 0);
    expectPoint(right.endPoint(), 20, 10);
    // The slot is a 20 by 10 rectangle plus a full disc of radius 5, about 278.5 in all. With 16
    // chords per half circle the area falls short by about 0.5, within the tolerance of 1.
    EXPECT_NEAR(cam::getSignedArea(list), -(200.0 + kPi * 25.0), 1.0);
}

// Edges that do not meet give a null wire and a warning on stderr, not an exception. Callers
// therefore have to test IsNull before they use the result.
TEST(ContourWire, DisconnectedEdgesGiveANullWire)
{
    geom::GeometryChain chain = polygon({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
    // Moves the start of the second side from (10,0) to (10,1), which leaves a 1 mm gap after the
    // first side.
    std::get<geom::Line>(chain.elements[1].entity).start = geom::Point(10, 1, 0);
    // Capturing keeps the expected warning out of the test log. Each capture has to be ended by
    // GetCapturedStderr before the next one begins.
    testing::internal::CaptureStderr();
    const TopoDS_Wire wire = cam::createWireFromChain(chain);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(wire.IsNull());
    EXPECT_NE(err.find("Warning: Failed to create wire from chain. Edges may not be connected."),
              std::string::npos);

    // Marked closed but ending short of its start.
    geom::GeometryChain open = polygon({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
    std::get<geom::Line>(open.elements[2].entity).end = geom::Point(0, 1, 0);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(cam::createWireFromChain(open).IsNull());
    testing::internal::GetCapturedStderr();
    // The same geometry is valid once it no longer claims to be closed: its edges do meet one
    // after another, and just the last end misses the start.
    open.isClosed = false;
    EXPECT_FALSE(cam::createWireFromChain(open).IsNull());

    // Points yield no edges, so a chain made of them has nothing to build a wire from.
    geom::GeometryChain points;
    points.elements.push_back({geom::Point(1, 1, 0), false});
    testing::internal::CaptureStderr();
    EXPECT_TRUE(cam::createWireFromChain(points).IsNull());
    testing::internal::GetCapturedStderr();
}

TEST(ContourWire, CurvedEdgesAreSampledAlongTheirLength)
{
    // One closed ellipse edge: its end points coincide, yet it is about 97 mm
    // long and must come back as chords of about half a millimetre.
    const gp_Elips elips(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1), gp_Dir(1, 0, 0)), 20.0, 10.0);
    const TopoDS_Edge edge = BRepBuilderAPI_MakeEdge(Handle(Geom_Ellipse)(new Geom_Ellipse(elips)));
    const TopoDS_Wire closed = BRepBuilderAPI_MakeWire(edge).Wire();
    const cam::EntityList loop = cam::wireToEntities(closed);
    // About 97 mm at half a millimetre per chord makes some 194 chords. Sampling by the distance
    // between the end points would see a length of zero here.
    EXPECT_GE(loop.size(), 180u);
    EXPECT_LE(loop.size(), 200u);
    double longest = 0.0;
    for (const geom::Entity& e : loop) {
        const auto& l = std::get<geom::Line>(e);
        longest = std::max(longest, l.start.distanceTo3D(l.end));
    }
    EXPECT_LT(longest, 0.75);
    EXPECT_NEAR(cam::getSignedArea(loop), -kPi * 200.0, 1.0);

    // A short curved edge still gets at least ten chords.
    const TopoDS_Edge shortEdge =
        BRepBuilderAPI_MakeEdge(Handle(Geom_Ellipse)(new Geom_Ellipse(elips)), 0.0, 0.05);
    EXPECT_EQ(cam::wireToEntities(BRepBuilderAPI_MakeWire(shortEdge).Wire()).size(), 10u);
}

TEST(ContourDirection, SameDirectionReverseAndArcLength)
{
    cam::EntityList a = {line(0, 0, 10, 0), line(10, 0, 10, 5)};
    cam::EntityList b = a;
    // Reverses in place both the order of the list and every entity in it. Doing one without the
    // other would leave the ends apart.
    cam::reverseEntities(b);
    expectPoint(startOf(b[0]), 10, 5);
    expectPoint(endOf(b[1]), 0, 0);
    EXPECT_TRUE(cam::isSameDirection(a, a, false));
    EXPECT_FALSE(cam::isSameDirection(a, b, false));
    // With nothing to compare against, the direction counts as the same, so an empty list does not
    // call for a reversal.
    EXPECT_TRUE(cam::isSameDirection(a, {}, false));

    const cam::EntityList ccw =
        cam::chainToOrientedEntities(polygon({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}));
    cam::EntityList cw = ccw;
    cam::reverseEntities(cw);
    // The last argument marks the lists as closed loops. Start and end of a loop coincide, so they
    // cannot tell the direction, and the turning sense has to.
    EXPECT_TRUE(cam::isSameDirection(ccw, ccw, true));
    EXPECT_FALSE(cam::isSameDirection(ccw, cw, true));

    cam::EntityList arcs = {arc(0, 0, 2, 0.0, kPi / 2, true)};
    cam::reverseEntities(arcs);
    const auto& reversedArc = std::get<geom::Arc>(arcs[0]);
    EXPECT_FALSE(reversedArc.ccw);
    expectPoint(reversedArc.startPoint(), 0, 2);

    // The sweep follows the turning sense. From 0 to pi/2 counter-clockwise is a quarter turn,
    // radius 2 times pi/2; clockwise between the same angles is three quarters, giving 3 pi.
    // Swapping the angles has the same effect as swapping the sense.
    EXPECT_NEAR(cam::getArcLength(arc(0, 0, 2, 0.0, kPi / 2, true)), kPi, 1e-12);
    EXPECT_NEAR(cam::getArcLength(arc(0, 0, 2, 0.0, kPi / 2, false)), 3 * kPi, 1e-12);
    EXPECT_NEAR(cam::getArcLength(arc(0, 0, 2, kPi / 2, 0.0, true)), 3 * kPi, 1e-12);
    // Equal angles mean an empty arc and not a full turn.
    EXPECT_EQ(cam::getArcLength(arc(0, 0, 2, 1.0, 1.0, true)), 0.0);
}

// Each entity is shifted to its side and neighbours are then trimmed or extended to where they
// cross. The output list is reused between calls and keeps its expected size, so a call replaces
// the old content.
TEST(ContourOpenOffset, JoinsNeighboursAtTheirIntersection)
{
    cam::EntityList out;
    // Perpendicular lines, offset to the left of travel.
    ASSERT_TRUE(cam::offsetOpenEntities({line(0, 0, 10, 0), line(10, 0, 10, 10)}, "left", 2, out));
    ASSERT_EQ(out.size(), 2u);
    // Left of +X is +Y and left of +Y is -X, so the shifted lines are y = 2 and x = 8 and meet at
    // (8,2).
    expectPoint(startOf(out[0]), 0, 2);
    expectPoint(endOf(out[0]), 8, 2);
    expectPoint(startOf(out[1]), 8, 2);
    expectPoint(endOf(out[1]), 8, 10);

    // Collinear lines meet at their shared offset point; right is -Y here.
    ASSERT_TRUE(cam::offsetOpenEntities({line(0, 0, 5, 0), line(5, 0, 10, 0)}, "right", 1, out));
    ASSERT_EQ(out.size(), 2u);
    expectPoint(endOf(out[0]), 5, -1);
    expectPoint(startOf(out[1]), 5, -1);

    // An arc that would shrink below the least radius is dropped and its
    // neighbours are joined directly.
    ASSERT_TRUE(cam::offsetOpenEntities(
        {line(0, 0, 10, 0), arc(10, 1, 1, -kPi / 2, 0.0, true), line(11, 1, 11, 10)}, "left", 2,
        out));
    ASSERT_EQ(out.size(), 2u);
    // The arc of radius 1 would need radius -1. Without it, the lines y = 2 and x = 9 cross at
    // (9,2).
    expectPoint(endOf(out[0]), 9, 2);
    expectPoint(startOf(out[1]), 9, 2);

    // An arc on the outside grows.
    ASSERT_TRUE(cam::offsetOpenEntities({arc(0, 0, 5, 0.0, kPi / 2, true)}, "right", 1, out));
    EXPECT_NEAR(std::get<geom::Arc>(out[0]).radius, 6.0, 1e-12);
}

TEST(ContourOpenOffset, RemovesFlippedMiddleLinesAndRefusesFlippedEnds)
{
    // A small V notch offset to its inside: both short flanks turn over and
    // are removed; the long lines then meet in the middle.
    cam::EntityList out;
    // The long lines move to y = -5. Between its new crossings the first flank would run from
    // about (12.07,-5) to (11,-6.07), against its original direction, and the second mirrors it.
    // With both gone, the long lines are collinear and join at x = 11, halfway between 10 and 12.
    ASSERT_TRUE(cam::offsetOpenEntities(
        {line(0, 0, 10, 0), line(10, 0, 11, 1), line(11, 1, 12, 0), line(12, 0, 22, 0)}, "right",
        5, out));
    ASSERT_EQ(out.size(), 2u);
    expectPoint(startOf(out[0]), 0, -5);
    expectPoint(endOf(out[0]), 11, -5);
    expectPoint(endOf(out[1]), 22, -5);

    // The first line turning over cannot be repaired.
    EXPECT_FALSE(cam::offsetOpenEntities({line(0, 0, 1, 1), line(1, 1, 2, 0)}, "right", 5, out));
}

// A distance of practically zero or the side "off" still succeeds and hands back the path
// unshifted. Input without a line or arc to offset is refused, whatever the distance.
TEST(ContourOpenOffset, TinyDistanceOrSideOffCopiesThePath)
{
    const cam::EntityList path = {line(0, 0, 10, 0), line(10, 0, 10, 10)};
    cam::EntityList out;
    ASSERT_TRUE(cam::offsetOpenEntities(path, "left", 0.00005, out));
    expectPoint(endOf(out[0]), 10, 0);
    ASSERT_TRUE(cam::offsetOpenEntities(path, "off", 5, out));
    expectPoint(endOf(out[0]), 10, 0);
    EXPECT_FALSE(cam::offsetOpenEntities({}, "left", 5, out));
    EXPECT_FALSE(cam::offsetOpenEntities({geom::Point(1, 1, 0)}, "left", 5, out));
}
