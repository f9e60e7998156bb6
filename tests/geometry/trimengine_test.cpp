/*
 * Checks what a trim click does to lines, circles, arcs and points: the span under the click is
 * removed, and the parts outside it come back as pieces in order from the entity's start. The
 * Trim2D cases fix the cut, pick and direction rules in flat drawing coordinates. The Trim cases
 * add a named plane, where one model axis is depth and has to survive the trip to 2D and back.
 */
#include "geometry/trimengine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/geometry/entitymatchers.h"

using geom::Entity;
using geom::Point;
using enginetest::arc;
using enginetest::circle;
using enginetest::line;
using enginetest::sameEntity;
using enginetest::sameXY;

namespace {

const geom::Line& asLine(const Entity& e) { return std::get<geom::Line>(e); }
const geom::Arc& asArc(const Entity& e) { return std::get<geom::Arc>(e); }

// Line (0,0)-(10,0) crossed by vertical lines at x = 3 and x = 7.
class TrimLine : public ::testing::Test {
protected:
    Entity target = line(0, 0, 10, 0);
    std::vector<Entity> cutters{line(3, -5, 3, 5), line(7, -5, 7, 5)};
};

TEST_F(TrimLine, RemovesSpanBetweenCutsAroundClick)
{
    const geom::TrimResult r = geom::calculateTrim2D(target, Point(5, 0.5, 0), cutters, 1.0f);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(sameXY(asLine(r.removedSpan).start, 3, 0));
    EXPECT_TRUE(sameXY(asLine(r.removedSpan).end, 7, 0));
    ASSERT_EQ(r.pieces.size(), 2u);
    EXPECT_TRUE(sameXY(asLine(r.pieces[0]).start, 0, 0));
    EXPECT_TRUE(sameXY(asLine(r.pieces[0]).end, 3, 0));
    EXPECT_TRUE(sameXY(asLine(r.pieces[1]).start, 7, 0));
    EXPECT_TRUE(sameXY(asLine(r.pieces[1]).end, 10, 0));
}

TEST_F(TrimLine, ClickNearEndRemovesEndSpan)
{
    // x = 1 lies before the first cut, so the line's own start bounds the span. The cut at 7 does
    // not split what is left: 3..10 stays one piece.
    const geom::TrimResult r = geom::calculateTrim2D(target, Point(1, 0.2, 0), cutters, 1.0f);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(sameXY(asLine(r.removedSpan).start, 0, 0));
    EXPECT_TRUE(sameXY(asLine(r.removedSpan).end, 3, 0));
    ASSERT_EQ(r.pieces.size(), 1u);
    EXPECT_TRUE(sameXY(asLine(r.pieces[0]).start, 3, 0));
    EXPECT_TRUE(sameXY(asLine(r.pieces[0]).end, 10, 0));
}

TEST_F(TrimLine, CutsAtEndsOrCloserThanToleranceDoNotSplit)
{
    // Crossings at the very ends only: the whole line goes.
    std::vector<Entity> atEnds{line(0, -5, 0, 5), line(10.0005, -5, 10.0005, 5)};
    // The crossing at x = 10.0005 lies 0.0005 beyond the line's end, and the one at 0 sits on its
    // start. Neither bounds a span, so no zero-length piece appears at either end.
    geom::TrimResult r = geom::calculateTrim2D(target, Point(5, 0, 0), atEnds, 1.0f);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(sameEntity(r.removedSpan, target));
    EXPECT_TRUE(r.pieces.empty());

    // Two crossings 0.0005 apart are one cut.
    std::vector<Entity> close{line(4, -5, 4, 5), line(4.0005, -5, 4.0005, 5)};
    // Clicking at 8 removes 4..10 and leaves 0..4. If the crossings counted separately, the sliver
    // from 4 to 4.0005 would come back as a second piece, which the size check below catches.
    r = geom::calculateTrim2D(target, Point(8, 0, 0), close, 1.0f);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(sameXY(asLine(r.removedSpan).start, 4, 0));
    ASSERT_EQ(r.pieces.size(), 1u);
    EXPECT_TRUE(sameXY(asLine(r.pieces[0]).end, 4, 0));
}

TEST_F(TrimLine, PickToleranceIsFifteenOverZoom)
{
    // The limit itself is accepted: 15 / 1 = 15 passes and 15.01 fails. At zoom 2 it halves to 7.5
    // drawing units, so the reach on screen stays the same.
    EXPECT_TRUE(geom::calculateTrim2D(target, Point(5, 15, 0), cutters, 1.0f).ok);
    EXPECT_FALSE(geom::calculateTrim2D(target, Point(5, 15.01, 0), cutters, 1.0f).ok);
    EXPECT_TRUE(geom::calculateTrim2D(target, Point(5, 7.5, 0), cutters, 2.0f).ok);
    EXPECT_FALSE(geom::calculateTrim2D(target, Point(5, 7.6, 0), cutters, 2.0f).ok);
}

TEST(Trim2D, CircleCutIntoCounterClockwiseArcs)
{
    const Entity c = circle(0, 0, 5);
    // Radial segments cut at angles 0 and pi/2 only.
    const std::vector<Entity> cutters{line(3, 0, 8, 0), line(0, 3, 0, 8)};
    // (3.6, 3.6) is at pi/4 and about 5.09 from the centre, so it picks the quarter between the
    // cuts. The survivor runs counter-clockwise from pi/2 through pi and back to 0.
    const geom::TrimResult r = geom::calculateTrim2D(c, Point(3.6, 3.6, 0), cutters, 1.0f);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(sameEntity(r.removedSpan, arc(0, 0, 5, 0, M_PI / 2, true)));
    ASSERT_EQ(r.pieces.size(), 1u);
    EXPECT_TRUE(sameEntity(r.pieces[0], arc(0, 0, 5, M_PI / 2, 0, true)));

    // The span across angle 0 is found too.
    const geom::TrimResult wrap = geom::calculateTrim2D(c, Point(0, -5, 0), cutters, 1.0f);
    // The click at 3pi/2 lies after the last cut, so its span starts at pi/2 and passes the end of
    // the turn to reach the cut at 0.
    ASSERT_TRUE(wrap.ok);
    EXPECT_TRUE(sameEntity(wrap.removedSpan, arc(0, 0, 5, M_PI / 2, 0, true)));
}

TEST(Trim2D, CircleWithoutTwoCutsIsRemovedWhole)
{
    const Entity c = circle(0, 0, 5);
    for (const std::vector<Entity>& cutters :
         {std::vector<Entity>{}, std::vector<Entity>{line(3, 0, 8, 0)}}) {
        // One cut is no boundary on a closed curve: going round from it leads back to the same
        // point, so it counts like having no cutters.
        const geom::TrimResult r = geom::calculateTrim2D(c, Point(-5, 0, 0), cutters, 1.0f);
        ASSERT_TRUE(r.ok);
        EXPECT_TRUE(sameEntity(r.removedSpan, c));
        EXPECT_TRUE(r.pieces.empty());
    }
}

TEST(Trim2D, ArcSpansFollowTheArcDirection)
{
    // Counter-clockwise arc 0..pi cut at pi/2 by the y axis.
    const std::vector<Entity> yAxis{line(0, -10, 0, 10)};
    geom::TrimResult r = geom::calculateTrim2D(arc(0, 0, 5, 0, M_PI, true),
                                               Point(-3.5, 3.6, 0), yAxis, 1.0f);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(sameEntity(r.removedSpan, arc(0, 0, 5, M_PI / 2, M_PI, true)));
    ASSERT_EQ(r.pieces.size(), 1u);
    EXPECT_TRUE(sameEntity(r.pieces[0], arc(0, 0, 5, 0, M_PI / 2, true)));

    // Clockwise arc from pi down to 0 (over the top), clicked near pi/4.
    r = geom::calculateTrim2D(arc(0, 0, 5, M_PI, 0, false), Point(3.6, 3.5, 0), yAxis, 1.0f);
    ASSERT_TRUE(r.ok);
    // Removed span and piece keep the clockwise flag, with start and end in travel order. Flipping
    // the flag alone would describe the other three quarters of the circle.
    EXPECT_TRUE(sameEntity(r.removedSpan, arc(0, 0, 5, M_PI / 2, 0, false)));
    ASSERT_EQ(r.pieces.size(), 1u);
    EXPECT_TRUE(sameEntity(r.pieces[0], arc(0, 0, 5, M_PI, M_PI / 2, false)));

    // Clockwise arc from -pi/4 down to -3pi/4 (under the bottom) cut at -pi/2,
    // clicked near its start: offsets count clockwise from the start.
    r = geom::calculateTrim2D(arc(0, 0, 5, -M_PI / 4, -3 * M_PI / 4, false), Point(2.6, -4.4, 0), yAxis, 1.0f);
    ASSERT_TRUE(r.ok);
    // The click is at about -59 degrees, 14 degrees clockwise from the start, while the cut is 45
    // degrees along. The expected angles are written within one positive turn: -pi/4 becomes 7pi/4
    // and -pi/2 becomes 3pi/2.
    EXPECT_TRUE(sameEntity(r.removedSpan, arc(0, 0, 5, 7 * M_PI / 4, 3 * M_PI / 2, false)));
    ASSERT_EQ(r.pieces.size(), 1u);
    EXPECT_TRUE(sameEntity(r.pieces[0], arc(0, 0, 5, 3 * M_PI / 2, 5 * M_PI / 4, false)));
}

TEST(Trim2D, WholeTurnArcIsCutLikeACircle)
{
    // A counter-clockwise arc from 0 to 2 pi is the whole circle, not a zero sweep.
    const Entity whole = arc(0, 0, 5, 0, 2 * M_PI, true);
    const std::vector<Entity> yAxis{line(0, -10, 0, 10)};
    geom::TrimResult r = geom::calculateTrim2D(whole, Point(-5, 0.2, 0), yAxis, 1.0f);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(sameEntity(r.removedSpan, arc(0, 0, 5, M_PI / 2, 3 * M_PI / 2, true)));
    // A whole-turn arc still has a start and an end at angle 0. The half that is left is therefore
    // returned as two arcs meeting there, where a circle would give one.
    ASSERT_EQ(r.pieces.size(), 2u);
    EXPECT_TRUE(sameEntity(r.pieces[0], arc(0, 0, 5, 0, M_PI / 2, true)));
    EXPECT_TRUE(sameEntity(r.pieces[1], arc(0, 0, 5, 3 * M_PI / 2, 0, true)));

    // Uncut, it is removed whole and the preview still shows the whole turn.
    r = geom::calculateTrim2D(arc(0, 0, 5, M_PI, -M_PI, false), Point(5, 0, 0), {}, 1.0f);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.pieces.empty());
    // Half a clockwise turn from pi reaches angle 0, and a quarter reaches pi/2. A zero sweep
    // would give (-5, 0) for both, and a counter-clockwise one would put the quarter point at (0,
    // -5).
    EXPECT_TRUE(sameXY(asArc(r.removedSpan).middlePoint(), 5, 0));
    EXPECT_TRUE(sameXY(asArc(r.removedSpan).pointAt(0.25), 0, 5));
}

TEST(Trim2D, CutOnArcCircleButOffArcIsIgnored)
{
    // The y axis meets the circle at pi/2 and 3pi/2; only pi/2 lies on this arc.
    const Entity a = arc(0, 0, 5, 0, M_PI, true);
    // The first segment runs below the circle. The second crosses it at (0, -5), outside the arc's
    // 0..pi sweep, so the arc has no cuts and goes whole.
    const std::vector<Entity> low{line(-1, -10, 1, -10), line(0, -6, 0, -4)};
    const geom::TrimResult r = geom::calculateTrim2D(a, Point(4, 3, 0), low, 1.0f);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(sameEntity(r.removedSpan, a));
    EXPECT_TRUE(r.pieces.empty());
}

TEST(Trim2D, PointsAreDeletedOtherKindsRefused)
{
    const geom::TrimResult p = geom::calculateTrim2D(Point(2, 2, 0), Point(2.5, 2, 0), {}, 1.0f);
    ASSERT_TRUE(p.ok);
    EXPECT_TRUE(p.pieces.empty());
    EXPECT_TRUE(sameEntity(p.removedSpan, Point(2, 2, 0)));

    geom::Spline s;
    s.controlPoints = {Point(0, 0, 0), Point(1, 1, 0)};
    const geom::Ellipse e(Point(0, 0, 0), 5, 3, Point(0, 0, 1), Point(1, 0, 0));
    const geom::Dimension d(geom::Horizontal, Point(0, 0, 0), Point(5, 0, 0), Point(2, 2, 0), 5, "5");
    for (const Entity& other : std::vector<Entity>{s, e, d})
        EXPECT_FALSE(geom::calculateTrim2D(other, Point(0, 0, 0), {line(-5, 0, 5, 0)}, 1.0f).ok);
}

TEST(Trim2D, IntersectionsAndDistancesByKind)
{
    const Entity l = line(-10, 0, 10, 0);
    const Entity c = circle(0, 0, 5);
    const Entity a = arc(0, 0, 5, 0, M_PI, true);
    // Bounded forms, operands swapped where the routine wants the line or circle first.
    EXPECT_EQ(geom::getIntersections(c, l).size(), 2u);
    EXPECT_EQ(geom::getIntersections(a, line(0, -10, 0, 10)).size(), 1u);
    EXPECT_EQ(geom::getIntersections(line(6, -1, 7, 1), c).size(), 0u);
    // The circles cross at (2.5, 4.33) and (2.5, -4.33), and only the upper point is on the arc.
    // Both operand orders have to agree.
    EXPECT_EQ(geom::getIntersections(a, circle(5, 0, 5)).size(), 1u);
    EXPECT_EQ(geom::getIntersections(circle(5, 0, 5), a).size(), 1u);
    geom::Spline s;
    s.controlPoints = {Point(-10, -10, 0), Point(10, 10, 0)};
    for (const Entity& other : std::vector<Entity>{Point(0, 0, 0), s}) {
        EXPECT_TRUE(geom::getIntersections(l, other).empty());
        EXPECT_TRUE(geom::getIntersections(other, l).empty());
    }

    EXPECT_DOUBLE_EQ(geom::distanceToLineSegment(Point(3, 4, 0), Point(0, 0, 0), Point(0, 0, 0)), 5.0);
    // Past the segment's end the distance is to the endpoint: 3 along and 4 up give 5, where the
    // endless line would give 4.
    EXPECT_DOUBLE_EQ(geom::distanceToLineSegment(Point(13, 4, 0), Point(0, 0, 0), Point(10, 0, 0)), 5.0);
    EXPECT_DOUBLE_EQ(geom::distanceToEntity(Point(0, 2, 0), c), 3.0);
    // Off its span an arc measures to the nearer end.
    EXPECT_DOUBLE_EQ(geom::distanceToEntity(Point(5, -3, 0), a), 3.0);
    // The spline passes through this very point, so 1e9 is no measured distance but a value far
    // outside the pick limit at ordinary zooms.
    EXPECT_DOUBLE_EQ(geom::distanceToEntity(Point(0, 0, 0), s), 1e9);
}

TEST(Trim, FrontLineLiesAtStartDepthWithPlaneAndLevel)
{
    // A Front line whose ends differ in depth (model y) comes back flat at its start's y.
    geom::Line l(Point(0, 5, 0), Point(10, 9, 0));
    l.level = 4;
    // In Front the drawing axes are x and z. The cutters stand at depths y = 0 and y = 30, away
    // from the line, and still cut it because crossings are found in the flat view.
    const std::vector<Entity> cutters{geom::Line(Point(3, 0, -5), Point(3, 0, 5)),
                                      geom::Line(Point(7, 30, -5), Point(7, 30, 5))};
    const geom::TrimResult r = geom::calculateTrim(l, Point(5, 100, 0.5), cutters, 1.0f, "Front");
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.pieces.size(), 2u);
    EXPECT_TRUE(sameEntity(r.removedSpan, [] {
        geom::Line e(Point(3, 5, 0), Point(7, 5, 0));
        e.plane = "Front";
        e.level = 4;
        return e;
    }()));
    for (const Entity& piece : r.pieces) {
        EXPECT_EQ(asLine(piece).plane, "Front");
        EXPECT_EQ(asLine(piece).level, 4);
        // Following the slope, the cut at x = 3 would lie at y = 6.2. The flat rule puts it at 5
        // and also pulls the far end down from 9.
        EXPECT_DOUBLE_EQ(asLine(piece).start.y, 5.0);
        EXPECT_DOUBLE_EQ(asLine(piece).end.y, 5.0);
    }
    EXPECT_TRUE(enginetest::samePoint(asLine(r.pieces[1]).end, Point(10, 5, 0)));
}

TEST(Trim, FrontArcGivesTopResultLiftedIntoFront)
{
    // The same 2D drawing at target depth 12 (boundaries elsewhere), once on
    // Top and once on Front.
    geom::Arc flat = arc(4, 6, 5, 0.3, 2.8, true);
    flat.center.z = 12.0;
    flat.level = 3;
    geom::Line cut(Point(4, 0, -30), Point(4, 20, -30));
    const std::vector<Entity> topCutters{cut};
    const std::vector<Entity> frontCutters{geom::entityTo3D(cut, "Front")};
    const Point click(2, 10, 0);

    // Seen from the centre (4, 6) the click is at about 2.03 radians, beyond the cut at pi/2, so
    // the span from pi/2 to 2.8 goes and 0.3 to pi/2 remains.
    const geom::TrimResult top = geom::calculateTrim(flat, click, topCutters, 1.0f, "Top");
    const geom::TrimResult front = geom::calculateTrim(geom::entityTo3D(flat, "Front"),
                                                       geom::to3D(click, "Front"), frontCutters,
                                                       1.0f, "Front");
    ASSERT_TRUE(top.ok);
    ASSERT_TRUE(front.ok);
    EXPECT_TRUE(sameEntity(front.removedSpan, geom::entityTo3D(top.removedSpan, "Front")));
    EXPECT_DOUBLE_EQ(asArc(front.removedSpan).center.y, 12.0);
    ASSERT_EQ(front.pieces.size(), top.pieces.size());
    ASSERT_EQ(front.pieces.size(), 1u);
    for (size_t i = 0; i < top.pieces.size(); ++i)
        EXPECT_TRUE(sameEntity(front.pieces[i], geom::entityTo3D(top.pieces[i], "Front")));
    EXPECT_EQ(asArc(front.pieces[0]).plane, "Front");
    EXPECT_EQ(asArc(front.pieces[0]).level, 3);
}

// An entity on plane "3D" holds model coordinates (a DXF import): its pieces
// keep the plane and their shape in space instead of taking the active
// plane's name and the depth of the entity's start.
TEST(Trim, ModelEntityPiecesKeepThePlaneAndTheirDepths)
{
    const auto model = [](Entity e) {
        std::visit([](auto& v) { v.plane = "3D"; v.level = 6; }, e);
        return e;
    };
    const auto modelLine = [&](Point a, Point b) { return model(geom::Line(a, b)); };
    struct Case {
        const char* name;
        std::string plane;
        Entity target;
        std::vector<Entity> cutters;
        Point click;
        std::vector<Entity> pieces;
    };
    geom::Arc half = arc(0, 0, 5, 0, M_PI, true);
    half.center.z = 5;
    geom::Arc quarter = arc(0, 0, 5, 0, M_PI / 2, true);
    quarter.center.z = 5;
    // Cut points are interpolated along the entity in space. The first line has z = x, so its cuts
    // are at z = 3 and 7. The second climbs 6 in y over 10 in x, giving 2 + 0.3 * 6 = 3.8 at x =
    // 3. The arc stays at z = 5.
    const Case cases[] = {
        {"rising line on Top", "Top", modelLine(Point(0, 0, 0), Point(10, 0, 10)),
         {line(3, -5, 3, 5), line(7, -5, 7, 5)}, Point(5, 0.5, 0),
         {modelLine(Point(0, 0, 0), Point(3, 0, 3)), modelLine(Point(7, 0, 7), Point(10, 0, 10))}},
        {"line across Front depths", "Front", modelLine(Point(0, 2, 0), Point(10, 8, 0)),
         {geom::Line(Point(3, 0, -5), Point(3, 0, 5))}, Point(6, 0, 0.2),
         {modelLine(Point(0, 2, 0), Point(3, 3.8, 0))}},
        {"arc above Top", "Top", model(half), {line(0, -1, 0, 9)}, Point(-3.5, 3.5, 0), {model(quarter)}},
    };
    for (const Case& c : cases) {
        const geom::TrimResult r = geom::calculateTrim(c.target, c.click, c.cutters, 1.0f, c.plane);
        ASSERT_TRUE(r.ok) << c.name;
        ASSERT_EQ(r.pieces.size(), c.pieces.size()) << c.name;
        for (std::size_t i = 0; i < c.pieces.size(); ++i)
            EXPECT_TRUE(sameEntity(r.pieces[i], c.pieces[i])) << c.name << " piece " << i;
        EXPECT_EQ(std::visit([](const auto& v) { return v.plane; }, r.removedSpan), "3D") << c.name;
    }

    // An arc standing across the plane has no arc as its image in it: it
    // is left alone rather than flattened.
    geom::Arc standing(Point(0, 0, 0), 5, 0, M_PI, true, Point(0, 1, 0), Point(1, 0, 0));
    // The click is on the arc's own circle, 5 from its centre, so the refusal comes from the
    // orientation and not from the pick distance.
    EXPECT_FALSE(geom::calculateTrim(model(standing), Point(5, 0, 0), {line(0, -9, 0, 9)}, 1.0f, "Top").ok);
}

TEST(Trim, EmptyPlaneNameMeansTop)
{
    const geom::TrimResult r = geom::calculateTrim(line(0, 0, 10, 0), Point(5, 0, 0),
                                                   {line(3, -5, 3, 5)}, 1.0f, "");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(asLine(r.removedSpan).plane, "Top");
}

} // namespace
