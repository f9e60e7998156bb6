/*
 * Pins down the behaviour of the entity types: defaults, cloning, distances, arc direction,
 * offsets, mirroring, curve sampling and transforms by OpenCASCADE gp_Trsf objects. Much of it
 * fixes conventions other code can come to rely on, such as the variant order, arc angles kept
 * without normalising, and which calls ignore z. Arcs appear mostly as unit circles around the
 * origin, so expected points are plain cosines and sines. Splines are mostly single Bezier spans,
 * whose samples can be worked out by hand.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include <gp_Ax1.hxx>
#include <gp_Ax2.hxx>
#include <gp_Trsf.hxx>
#include <gp_Vec.hxx>

#include "geometry/geometry.h"

using namespace geom;

namespace {

constexpr double kPi = M_PI;
constexpr double kEps = 1e-9;

// Uses EXPECT, so a mismatch is reported and the test goes on. Failures point at these lines
// rather than the caller, which is why the table-driven tests add a SCOPED_TRACE.
void expectPoint(const Point& p, double x, double y, double z, double eps = kEps)
{
    EXPECT_NEAR(p.x, x, eps);
    EXPECT_NEAR(p.y, y, eps);
    EXPECT_NEAR(p.z, z, eps);
}

Arc standardArc(double start, double end, bool ccw)
{
    return Arc(Point(0, 0, 0), 1.0, start, end, ccw, Point(0, 0, 1), Point(1, 0, 0));
}

Spline bezier(const std::vector<Point>& poles)
{
    Spline s;
    s.controlPoints = poles;
    s.knots = {0.0, 1.0};
    // A clamped span repeats each end knot degree + 1 times, which equals the pole count. With 4
    // poles the multiplicities add up to 8 = 4 poles + degree 3 + 1, as a valid B-spline needs.
    s.multiplicities = {static_cast<int>(poles.size()), static_cast<int>(poles.size())};
    s.degree = static_cast<int>(poles.size()) - 1;
    return s;
}

// A straight cubic Bezier along X whose control polygon is `length` long.
Spline straightBezier(double length)
{
    // Evenly spaced poles make x proportional to the parameter, so equal parameter steps give
    // equally spaced samples.
    return bezier({Point(0, 0, 0), Point(length / 3, 0, 0), Point(2 * length / 3, 0, 0),
                   Point(length, 0, 0)});
}

} // namespace

TEST(Entities, VariantOrderAndDefaults)
{
    // Reordering the alternatives of the variant changes these indices, which would mislead any
    // code that relies on index().
    EXPECT_EQ(Entity(Point()).index(), 0u);
    EXPECT_EQ(Entity(Line()).index(), 1u);
    EXPECT_EQ(Entity(Circle(Point(), 1, Point(0, 0, 1), Point(1, 0, 0))).index(), 2u);
    EXPECT_EQ(Entity(standardArc(0, 1, true)).index(), 3u);
    EXPECT_EQ(Entity(Dimension(Smart, Point(), Point(), Point(), 0, "")).index(), 4u);
    EXPECT_EQ(Entity(Spline()).index(), 5u);
    EXPECT_EQ(Entity(Ellipse(Point(), 2, 1, Point(0, 0, 1), Point(1, 0, 0))).index(), 6u);

    Entity def;
    ASSERT_TRUE(std::holds_alternative<Point>(def));
    expectPoint(std::get<Point>(def), 0, 0, 0);

    const Point p(1, 2, 3);
    EXPECT_FALSE(p.selected);
    EXPECT_EQ(p.plane, "top");
    EXPECT_EQ(p.level, 1);

    // The two constructors differ: a default line has an empty plane name, one built from two
    // points gets "top".
    const Line defaultLine;
    EXPECT_EQ(defaultLine.plane, "");
    expectPoint(defaultLine.start, 0, 0, 0);
    EXPECT_EQ(Line(Point(), Point(1, 0, 0)).plane, "top");

    const Spline spline;
    EXPECT_EQ(spline.degree, 3);
    EXPECT_FALSE(spline.periodic);
    expectPoint(spline.normal, 0, 0, 1);
    expectPoint(spline.xDir, 1, 0, 0);
    EXPECT_EQ(spline.plane, "top");

    const Dimension d(Angular, Point(1, 0, 0), Point(2, 0, 0), Point(3, 4, 5), 30, "A");
    // The dogleg starts out at the text position, while the datum point starts at the origin.
    expectPoint(d.leaderDogleg, 3, 4, 5);
    expectPoint(d.datumPoint, 0, 0, 0);
    EXPECT_EQ(d.plane, "top");
    EXPECT_EQ(d.level, 1);
    EXPECT_FALSE(d.hasRelativeCoordinates);
    EXPECT_EQ(d.secondaryValue, 0.0);
    EXPECT_EQ(d.chamferDistance, 0.0);
    EXPECT_EQ(d.chamferAngle, 45.0);
    EXPECT_EQ(d.textHeight, 16.0);
    EXPECT_EQ(d.arrowSize, 2.5);
    EXPECT_EQ(d.lineThickness, 1.2);
    EXPECT_FALSE(d.displayAsDiameter);
    EXPECT_EQ(d.decimalPlaces, 2);
    EXPECT_EQ(d.importedTextHAlign, 0);
    EXPECT_EQ(d.importedTextVAlign, 0);
    // Pins the enumerator's number, so inserting another kind before it makes this fail.
    EXPECT_EQ(static_cast<int>(TurningOrdinate), 14);
}

TEST(Entities, ClonesDropSelectionButKeepPlaneAndLevel)
{
    Line l(Point(0, 0, 0), Point(1, 1, 0));
    l.selected = true;
    l.plane = "Front";
    l.level = 4;
    l.start.plane = "Right";
    const Line lc = l.clone();
    EXPECT_FALSE(lc.selected);
    EXPECT_EQ(lc.plane, "Front");
    EXPECT_EQ(lc.level, 4);
    // The cloned line gets fresh end points, so the "Right" set on the start is gone even though
    // the line's own plane survives.
    EXPECT_EQ(lc.start.plane, "top");

    Arc a = standardArc(0.5, 2.5, false);
    a.selected = true;
    a.plane = "Left";
    a.level = 3;
    const Arc ac = a.clone();
    EXPECT_FALSE(ac.selected);
    EXPECT_EQ(ac.plane, "Left");
    EXPECT_EQ(ac.level, 3);
    EXPECT_EQ(ac.startAngle, 0.5);
    EXPECT_EQ(ac.endAngle, 2.5);
    EXPECT_FALSE(ac.ccw);

    Point p(1, 2, 3);
    p.selected = true;
    p.plane = "Back";
    const Point pc = p.clone();
    EXPECT_FALSE(pc.selected);
    // Unlike lines and arcs, a cloned point goes back to the plane "top".
    EXPECT_EQ(pc.plane, "top");

    // Dimensions and splines copy everything, the selection flag included.
    Dimension d(Smart, Point(), Point(), Point(), 1, "x");
    d.selected = true;
    EXPECT_TRUE(d.clone().selected);
    Spline s;
    s.selected = true;
    EXPECT_TRUE(s.clone().selected);
}

TEST(Entities, PlanarDistancesAndLinePoints)
{
    const Point a(1, 2, 3), b(1, 2, 10);
    // a and b differ only in z. distanceTo measures in XY and gives 0, distanceTo3D gives 7, and
    // length() follows the planar measure.
    EXPECT_DOUBLE_EQ(a.distanceTo(b), 0.0);
    EXPECT_DOUBLE_EQ(a.distanceTo3D(b), 7.0);
    EXPECT_DOUBLE_EQ(Line(a, b).length(), 0.0);

    const Line l(Point(0, 0, 5), Point(2, 2, 5));
    // The line lies at z = 5, but middlePoint returns z = 0, whereas pointAt interpolates z as
    // well.
    expectPoint(l.middlePoint(), 1, 1, 0);
    expectPoint(l.pointAt(0.25), 0.5, 0.5, 5);
    // The parameter is not clamped: 2.0 runs past the end by another full length.
    expectPoint(l.pointAt(2.0), 4, 4, 5);
    EXPECT_NEAR(l.angle(), kPi / 4, kEps);

    Circle c(Point(1, 2, 3), 4, Point(1, 0, 0), Point(0, 1, 0));
    // The start point is the centre plus the radius along X, 1 + 4 = 5, even though this circle's
    // normal points along X.
    expectPoint(c.startPoint(), 5, 2, 3);
    expectPoint(c.endPoint(), 5, 2, 3);
}

TEST(Entities, ArcPointsFollowDirection)
{
    struct Case {
        double start, end;
        bool ccw;
        double midAngle;
    };
    // The middle angle is the start plus half the signed sweep. In the last row, going clockwise
    // from 0 to π/2 sweeps -3π/2, so the middle is at -3π/4.
    const Case cases[] = {
        {3 * kPi / 2, kPi / 2, true, 0.0},   // passes angle 0 counter-clockwise
        {kPi / 2, 3 * kPi / 2, false, 0.0},  // passes angle 0 clockwise
        {0.0, 2 * kPi, true, kPi},           // whole circle
        {0.0, kPi / 2, true, kPi / 4},
        {0.0, kPi / 2, false, -3 * kPi / 4}, // long way round
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " -> " << c.end << " ccw " << c.ccw);
        const Arc arc = standardArc(c.start, c.end, c.ccw);
        expectPoint(arc.middlePoint(), std::cos(c.midAngle), std::sin(c.midAngle), 0);
        expectPoint(arc.startPoint(), std::cos(c.start), std::sin(c.start), 0);
        expectPoint(arc.endPoint(), std::cos(c.end), std::sin(c.end), 0);
    }

    // Equal angles give a zero sweep.
    const Arc zero = standardArc(1.0, 1.0, true);
    expectPoint(zero.pointAt(0.7), std::cos(1.0), std::sin(1.0), 0);

    // The stored frame is used as it is.
    const Arc flipped(Point(0, 0, 0), 2, 0, kPi / 2, true, Point(0, 0, -1), Point(1, 0, 0));
    // With the normal pointing down, the frame's second axis is (-Z) × X = -Y, so a quarter turn
    // ends at (0, -2) instead of (0, 2).
    expectPoint(flipped.endPoint(), 0, -2, 0);
}

TEST(Entities, ArcContainsAngleRespectsDirectionWithoutNormalising)
{
    struct Case {
        double start, end;
        bool ccw;
        double angle;
        bool inside;
    };
    // From 4.0 counter-clockwise to 1.0 the arc passes 2π, so it holds 6.0 and 0.0 but not 2.0;
    // clockwise it is the other way round. An angle of -4.0 is the same direction as about 2.28,
    // inside 1.0 to 4.0.
    const Case cases[] = {
        {4.0, 1.0, true, 0.0, true},
        {4.0, 1.0, true, 6.0, true},
        {4.0, 1.0, true, 2.0, false},
        {4.0, 1.0, false, 2.0, true},
        {4.0, 1.0, false, 0.0, false},
        {1.0, 4.0, true, 2.0, true},
        {1.0, 4.0, false, 2.0, false},
        {1.0, 4.0, false, 5.0, true},
        {1.0, 4.0, true, 4.0, true},             // ends count as inside
        {1.0, 4.0, true, 2.5 + 2 * kPi, true},   // any turn of the angle
        {1.0, 4.0, true, -4.0, true},
        {-1.0, 1.0, true, 0.0, true},            // negative stored angle
        {-1.0, 1.0, false, 0.0, false},
        {0.0, 2 * kPi, true, 3.0, true},         // whole circle
        {2.0, 2.0, false, 5.0, true},            // equal ends accept all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " -> " << c.end << " ccw " << c.ccw
                                        << " at " << c.angle);
        const Arc arc = standardArc(c.start, c.end, c.ccw);
        EXPECT_EQ(arc.containsAngle(c.angle), c.inside);
        // Asking must not rewrite the stored angles, even when the check has to reduce them
        // internally.
        EXPECT_EQ(arc.startAngle, c.start);
        EXPECT_EQ(arc.endAngle, c.end);
    }

    // Angles outside 0 to 2π must survive. The calls in between leave them alone, reverse swaps
    // them to -3 and 7 and flips the direction, and rotating by 10 gives 7 and 17 with no
    // wrapping.
    Arc arc = standardArc(7.0, -3.0, true);
    arc.pointAt(0.5);
    arc.containsAngle(1.0);
    arc.reverse();
    EXPECT_EQ(arc.startAngle, -3.0);
    EXPECT_EQ(arc.endAngle, 7.0);
    EXPECT_FALSE(arc.ccw);
    arc.rotate(Point(0, 0, 0), 10.0);
    EXPECT_DOUBLE_EQ(arc.startAngle, 7.0);
    EXPECT_DOUBLE_EQ(arc.endAngle, 17.0);
}

TEST(Entities, TangentFollowsDirection)
{
    const Arc ccw = standardArc(0, 1, true);
    const Arc cw = standardArc(0, 1, false);
    expectPoint(ccw.tangentAtAngle(0), 0, 1, 0);
    expectPoint(cw.tangentAtAngle(0), 0, -1, 0);
}

TEST(Entities, OffsetsMoveTowardTheSidePoint)
{
    Line l(Point(0, 0, 2), Point(10, 0, 2));
    // The distance is positive and the side point gives the direction: y goes to -1.5 here, and
    // the next call, with a point above, brings it back to 0. The line's z stays 2 whatever the
    // side point's z is.
    l.offset(Point(5, -3, 0), 1.5);
    expectPoint(l.start, 0, -1.5, 2);
    expectPoint(l.end, 10, -1.5, 2);
    l.offset(Point(5, 10, 0), 1.5);
    expectPoint(l.start, 0, 0, 2);

    Line dot(Point(1, 1, 0), Point(1, 1, 0));
    // A line without length has no perpendicular to move along, so it stays put.
    dot.offset(Point(5, 5, 0), 3);
    expectPoint(dot.start, 1, 1, 0);

    Circle c(Point(0, 0, 0), 5, Point(0, 0, 1), Point(1, 0, 0));
    // A side point outside the circle grows the radius from 5 to 6, one inside shrinks it from 6
    // to 4. Taking 10 off that 4 would give -6, so the radius stops at 1e-5.
    c.offset(Point(10, 0, 0), 1);
    EXPECT_DOUBLE_EQ(c.radius, 6);
    c.offset(Point(1, 0, 0), 2);
    EXPECT_DOUBLE_EQ(c.radius, 4);
    c.offset(Point(1, 0, 0), 10);
    EXPECT_DOUBLE_EQ(c.radius, 1e-5);

    Arc a = standardArc(0, 1, true);
    a.offset(Point(0.2, 0, 0), 0.5);
    EXPECT_DOUBLE_EQ(a.radius, 0.5);
}

TEST(Entities, RotateAndMirrorInXY)
{
    Point p(2, 0, 7);
    // (2, 0) lies 1 to the right of the pivot, so a quarter turn takes it 1 above, to (1, 1). z is
    // untouched.
    p.rotate(Point(1, 0, 0), kPi / 2);
    expectPoint(p, 1, 1, 7);

    Point q(3, 1, 4);
    q.mirror(Point(0, 0, 0), Point(0, 1, 0));
    expectPoint(q, -3, 1, 4);

    // Mirroring a counter-clockwise quarter arc across the Y axis.
    Arc a = standardArc(0, kPi / 2, true);
    a.center = Point(2, 0, 0);
    a.mirror(Point(0, 0, 0), Point(0, 1, 0));
    expectPoint(a.center, -2, 0, 0);
    // Across the Y axis an angle a becomes π - a, so 0 turns into π and π/2 stays. The direction
    // flag flips so that the arc still covers the mirrored quarter.
    EXPECT_NEAR(a.startAngle, kPi, kEps);
    EXPECT_NEAR(a.endAngle, kPi / 2, kEps);
    EXPECT_FALSE(a.ccw);
    expectPoint(a.middlePoint(), -2 - std::cos(kPi / 4), std::sin(kPi / 4), 0);

    Ellipse e(Point(1, 0, 0), 3, 1, Point(0, 0, 1), Point(1, 0, 0));
    e.rotate(Point(0, 0, 0), kPi / 2);
    expectPoint(e.center, 0, 1, 0);
    // Rotating an ellipse moves its centre only; the direction of its major axis stays.
    expectPoint(e.xDir, 1, 0, 0);

    Dimension d(Smart, Point(1, 0, 0), Point(2, 0, 0), Point(3, 0, 0), 1, "");
    d.datumPoint = Point(4, 0, 0);
    d.leaderDogleg = Point(5, 0, 0);
    d.mirror(Point(0, 0, 0), Point(0, 1, 0));
    // The five points start at different positive x values, so one that the mirror skipped would
    // stay positive.
    for (const Point* pt : {&d.p1, &d.p2, &d.textPosition, &d.datumPoint, &d.leaderDogleg})
        EXPECT_LT(pt->x, 0);
}

TEST(Entities, SplineSampleCounts)
{
    // A count of zero or less picks the number of segments from the length, two per unit, held
    // between 20 and 2000. Length 1.2 is raised to 20, 30 gives 60 and 5000 is capped at 2000;
    // there is one point more than segments. An explicit count such as 3000 is not capped.
    EXPECT_EQ(straightBezier(1.2).samplePoints(-1).size(), 21u);
    EXPECT_EQ(straightBezier(1.2).samplePoints(0).size(), 21u);
    EXPECT_EQ(straightBezier(5000).samplePoints(-1).size(), 2001u);
    EXPECT_EQ(straightBezier(3e9).samplePoints(-1).size(), 2001u); // beyond int segments
    EXPECT_EQ(straightBezier(30).samplePoints(-1).size(), 61u);
    EXPECT_EQ(straightBezier(1.2).samplePoints(10).size(), 11u);
    EXPECT_EQ(straightBezier(5000).samplePoints(3000).size(), 3001u);

    const std::vector<Point> pts = straightBezier(9).samplePoints(6);
    expectPoint(pts.front(), 0, 0, 0);
    expectPoint(pts.back(), 9, 0, 0);
    // The fourth of seven points is at half the parameter range, so half of 9.
    expectPoint(pts[3], 4.5, 0, 0);
}

TEST(Entities, SplineFallsBackToControlPoints)
{
    Spline bad = straightBezier(3);
    // Three multiplicities for two knots cannot form a curve, so the control points are returned
    // instead of samples.
    bad.multiplicities = {4, 4, 1};
    const std::vector<Point> copy = bad.samplePoints(-1);
    ASSERT_EQ(copy.size(), 4u);
    expectPoint(copy[1], 1, 0, 0);

    Spline single;
    single.controlPoints = {Point(1, 1, 1)};
    EXPECT_EQ(single.samplePoints(5).size(), 1u);

    // Multiplicities that do not fit the degree make OpenCASCADE refuse the curve.
    Spline refused = straightBezier(3);
    // The list sizes agree here, but the multiplicities add up to 2 where 8 is needed. The refusal
    // must not escape as an exception: 4 control points come back instead of 9 samples.
    refused.multiplicities = {1, 1};
    EXPECT_EQ(refused.samplePoints(8).size(), 4u);
}

TEST(Entities, SplineWeightsOnlyWhenOnePerPole)
{
    // Rational quadratic quarter circle of radius 1.
    Spline arc = bezier({Point(1, 0, 0), Point(1, 1, 0), Point(0, 1, 0)});
    // The middle weight is cos(45°), which turns the quadratic into an exact circular arc. Samples
    // stay on radius 1 only if the weights reach the curve.
    arc.weights = {1.0, std::sqrt(0.5), 1.0};
    for (const Point& p : arc.samplePoints(8))
        EXPECT_NEAR(std::hypot(p.x, p.y), 1.0, 1e-9);

    Spline plain = arc;
    plain.weights.clear();
    Spline wrong = arc;
    // Two weights for three poles are ignored as a whole, so the samples have to equal those of
    // the unweighted curve.
    wrong.weights = {1.0, 0.3};
    const std::vector<Point> a = plain.samplePoints(8);
    const std::vector<Point> b = wrong.samplePoints(8);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        expectPoint(b[i], a[i].x, a[i].y, a[i].z);
    // Without weights the middle sample is (0.75, 0.75), at radius about 1.06. This shows that the
    // weights do make a difference in the checks above.
    EXPECT_GT(std::abs(std::hypot(a[4].x, a[4].y) - 1.0), 1e-3);
}

TEST(Entities, SplineReverse)
{
    Spline s;
    s.controlPoints = {Point(0, 0, 0), Point(1, 2, 0), Point(3, 2, 0), Point(4, 0, 0),
                       Point(5, 1, 0)};
    // The inner knot is off centre on purpose. Reversal maps a knot k to first + last - k, so 0.3
    // becomes 0.7; a knot at 0.5 would hide a missing flip.
    s.knots = {0.0, 0.3, 1.0};
    s.multiplicities = {4, 1, 4};
    s.weights = {1, 2, 3, 4, 5};
    const std::vector<Point> forward = s.samplePoints(10);

    s.reverse();
    ASSERT_EQ(s.knots.size(), 3u);
    EXPECT_DOUBLE_EQ(s.knots[0], 0.0);
    EXPECT_NEAR(s.knots[1], 0.7, 1e-12);
    EXPECT_DOUBLE_EQ(s.knots[2], 1.0);
    EXPECT_EQ(s.multiplicities, (std::vector<int>{4, 1, 4}));
    EXPECT_EQ(s.weights, (std::vector<double>{5, 4, 3, 2, 1}));
    expectPoint(s.controlPoints.front(), 5, 1, 0);

    const std::vector<Point> backward = s.samplePoints(10);
    ASSERT_EQ(backward.size(), forward.size());
    for (std::size_t i = 0; i < forward.size(); ++i) {
        // Sample i of the reversed curve must match the forward sample counted from the back. That
        // holds only if poles, weights and knots are all reversed together.
        const Point& f = forward[forward.size() - 1 - i];
        expectPoint(backward[i], f.x, f.y, f.z, 1e-9);
    }

    Spline lone;
    lone.controlPoints = {Point(1, 0, 0)};
    lone.knots = {0, 2};
    lone.reverse();
    EXPECT_EQ(lone.knots, (std::vector<double>{0, 2}));
}

TEST(Entities, EllipseSampling)
{
    const Ellipse e(Point(1, 2, 3), 4, 2, Point(0, 0, 1), Point(1, 0, 0));
    const std::vector<Point> few = e.samplePoints(4);
    // A request for 4 segments is raised to 16, and the closing point repeats the first, which
    // makes 17.
    ASSERT_EQ(few.size(), 17u);
    expectPoint(few.front(), 5, 2, 3);
    expectPoint(few.back(), few.front().x, few.front().y, few.front().z);
    // A quarter of the way round, the point is one minor radius above the centre: y = 2 + 2.
    expectPoint(few[4], 1, 4, 3);
    EXPECT_EQ(e.samplePoints(64).size(), 65u);

    // Minor above major: the same closed curve.
    const Ellipse swapped(Point(0, 0, 0), 2, 4, Point(0, 0, 1), Point(1, 0, 0));
    for (const Point& p : swapped.samplePoints(32))
        EXPECT_NEAR(p.x * p.x / 4 + p.y * p.y / 16, 1.0, 1e-9);

    const Ellipse tiny(Point(1, 1, 0), 0, 0, Point(0, 0, 1), Point(1, 0, 0));
    // Zero radii are raised to 1e-7, so the samples form a tiny ring around the centre.
    for (const Point& p : tiny.samplePoints(16))
        EXPECT_NEAR(p.distanceTo(Point(1, 1, 0)), 1e-7, 1e-12);

    // Tilted frame: the samples lie in the ellipse's own plane.
    const Ellipse tilted(Point(0, 0, 0), 3, 1, Point(1, 0, 0), Point(0, 1, 0));
    for (const Point& p : tilted.samplePoints(20))
        EXPECT_NEAR(p.x, 0.0, 1e-12);

    // A frame that cannot be built samples as an axis-aligned XY ellipse.
    const Ellipse broken(Point(1, 2, 3), 4, 2, Point(1, 0, 0), Point(1, 0, 0));
    const std::vector<Point> fallback = broken.samplePoints(8);
    ASSERT_EQ(fallback.size(), 17u);
    for (const Point& p : fallback) {
        EXPECT_NEAR((p.x - 1) * (p.x - 1) / 16 + (p.y - 2) * (p.y - 2) / 4, 1.0, 1e-9);
        EXPECT_DOUBLE_EQ(p.z, 3);
    }
}

TEST(Entities, TransformsOnTopPlane)
{
    gp_Trsf rot;
    rot.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), kPi / 2);
    Arc a = standardArc(0, kPi / 2, true);
    a.applyTransform(rot);
    EXPECT_NEAR(a.startAngle, kPi / 2, kEps);
    EXPECT_NEAR(a.endAngle, kPi, kEps);
    EXPECT_TRUE(a.ccw);

    gp_Trsf mirror;
    // A gp_Ax2 mirrors through the plane at right angles to its main direction, here the YZ plane,
    // so x changes sign.
    mirror.SetMirror(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(1, 0, 0)));
    Arc m = standardArc(0, kPi / 2, true);
    m.applyTransform(mirror);
    EXPECT_NEAR(m.startAngle, kPi, kEps);
    EXPECT_NEAR(m.endAngle, kPi / 2, kEps);
    // The reflection shows up in the direction flag; the normal stays +Z and the angles stay
    // measured from +X.
    EXPECT_FALSE(m.ccw);
    expectPoint(m.normal, 0, 0, 1);
    expectPoint(m.xDir, 1, 0, 0);

    // A whole circle keeps its direction flag.
    Arc whole = standardArc(0, 2 * kPi, false);
    whole.applyTransform(rot);
    EXPECT_FALSE(whole.ccw);

    gp_Trsf scale;
    scale.SetScale(gp_Pnt(1, 1, 0), 2.0);
    Ellipse e(Point(3, 1, 0), 5, 2, Point(0, 0, 1), Point(1, 0, 0));
    e.applyTransform(scale);
    expectPoint(e.center, 5, 1, 0);
    // For an ellipse the scale moves only the centre, from 3 to 5 about x = 1, and the radii stay.
    // The circle below does scale its radius, from 3 to 6.
    EXPECT_DOUBLE_EQ(e.majorRadius, 5);
    EXPECT_DOUBLE_EQ(e.minorRadius, 2);

    Circle c(Point(0, 0, 0), 3, Point(0, 0, 1), Point(1, 0, 0));
    c.applyTransform(scale);
    EXPECT_DOUBLE_EQ(c.radius, 6);
    expectPoint(c.center, -1, -1, 0);

    gp_Trsf negative;
    negative.SetScale(gp_Pnt(0, 0, 0), -3.0);
    Point dir(0, 0, 2);
    dir.transformAsVector(negative);
    // The negative scale turns the direction round, and the result has length 1 instead of 2 × 3 =
    // 6.
    expectPoint(dir, 0, 0, -1);
    Circle nc(Point(1, 0, 0), 2, Point(0, 0, 1), Point(1, 0, 0));
    nc.applyTransform(negative);
    // The radius takes the size of the factor without its sign, 2 × 3 = 6, while the centre moves
    // to the opposite side.
    EXPECT_DOUBLE_EQ(nc.radius, 6);
    expectPoint(nc.center, -3, 0, 0);

    Spline s = straightBezier(3);
    gp_Trsf move;
    move.SetTranslation(gp_Vec(1, 2, 3));
    s.applyTransform(move);
    expectPoint(s.controlPoints.back(), 4, 2, 3);
    // The normal is a direction, so a translation must not shift it the way it shifts the poles.
    expectPoint(s.normal, 0, 0, 1);

    Dimension d(Smart, Point(0, 0, 0), Point(1, 0, 0), Point(0, 1, 0), 7, "");
    d.applyTransform(scale);
    expectPoint(d.p2, 1, -1, 0);
    expectPoint(d.leaderDogleg, -1, 1, 0);
    // The points move with the scale, but the stored value stays as it was.
    EXPECT_DOUBLE_EQ(d.value, 7);
}

TEST(Entities, FullTurnArcStaysFullUnderScaling)
{
    // Read back from one point, a full turn's two angles could come out a
    // rounding error apart and leave no sweep at all.
    gp_Trsf scale;
    scale.SetScale(gp_Pnt(0, 0, 0), 25.4);
    for (const bool ccw : {true, false}) {
        int lost = 0;
        // Rounding differs from angle to angle, so whole-degree starts all round the circle are
        // tried. Lost sweeps are counted and reported as one number per direction.
        for (int deg = 0; deg < 360; ++deg) {
            const double a = deg * kPi / 180.0;
            const double b = (deg + 360) * kPi / 180.0;
            // The clockwise arc runs from the larger angle down to the smaller, so its sweep is a
            // full turn as well, not zero.
            Arc arc = ccw ? standardArc(a, b, true) : standardArc(b, a, false);
            arc.applyTransform(scale);
            // Half a turn on lies the opposite point, one diameter away: 2 × 25.4 = 50.8. If the
            // sweep collapsed, both points would coincide and the distance would be 0.
            if (std::abs(arc.pointAt(0.5).distanceTo3D(arc.pointAt(0.0)) - 50.8) > 1e-9)
                ++lost;
            EXPECT_EQ(arc.ccw, ccw);
            EXPECT_NEAR(arc.pointAt(0.25).distanceTo3D(Point(0, 0, 0)), 25.4, 1e-9);
        }
        EXPECT_EQ(lost, 0) << (ccw ? "counter-clockwise" : "clockwise");
    }

    // A part arc keeps its own sweep.
    Arc part = standardArc(0, kPi / 2, true);
    part.applyTransform(scale);
    // Guards against the full-turn handling widening an ordinary arc: a quarter turn must stay a
    // quarter.
    EXPECT_NEAR(part.endAngle - part.startAngle, kPi / 2, kEps);
}
