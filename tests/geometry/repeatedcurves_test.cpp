#include "geometry/repeatedcurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace geom;

namespace {

constexpr double kPi = 3.14159265358979323846;

Line line(double x1, double y1, double x2, double y2)
{
    return Line(Point(x1, y1, 0.0), Point(x2, y2, 0.0));
}

Arc arc(double s, double e, bool ccw)
{
    return Arc(Point(0, 0, 0), 5.0, s, e, ccw, Point(0, 0, 1), Point(1, 0, 0));
}

Spline spline(double bend)
{
    Spline s;
    s.controlPoints = {Point(0, 0, 0), Point(3, bend, 0), Point(6, -bend, 0), Point(9, 0, 0)};
    s.weights = {1, 1, 1, 1};
    s.knots = {0, 1};
    s.multiplicities = {4, 4};
    s.degree = 3;
    return s;
}

Spline reversed(Spline s)
{
    s.reverse();
    return s;
}

GeometryChain chainOf(const std::vector<Entity>& entities)
{
    GeometryChain chain;
    for (const Entity& e : entities)
        chain.elements.push_back({e, false});
    return chain;
}

TEST(RepeatedCurves, SameCurveInEitherDirectionButNotJustTheSameEnds)
{
    Circle tilted(Point(0, 0, 0), 5.0, Point(0, 1, 0), Point(1, 0, 0));
    Point spot(1, 2, 3);
    struct Case {
        const char* what;
        Entity a, b;
        bool same;
    };
    const Case cases[] = {
        {"a line and its reverse", line(0, 0, 80, 0), line(80, 0, 0, 0), true},
        {"lines 0.001 apart", line(0, 0, 80, 0), line(0, 0.001, 80, 0.001), false},
        {"an arc and its reverse", arc(0, kPi / 2, true), arc(kPi / 2, 0, false), true},
        // Between one pair of angles lie two arcs: a quarter and the rest.
        {"an arc and the rest of its circle", arc(0, kPi / 2, true), arc(kPi / 2, 0, true), false},
        {"circles in two planes", Circle(Point(0, 0, 0), 5.0, Point(0, 0, 1), Point(1, 0, 0)), tilted, false},
        {"a spline and its reverse", spline(2), reversed(spline(2)), true},
        {"splines with the same ends", spline(2), spline(3), false},
        {"a point is no curve", spot, spot, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sameCurve(c.a, c.b), c.same) << c.what;
        EXPECT_EQ(sameCurve(c.b, c.a), c.same) << c.what;
    }
}

TEST(RepeatedCurves, TheFirstElementThatRunsOverAnEarlierCurve)
{
    // Out along the bottom, back over it, then round: copies 1 and 2 are the
    // first pair found, whatever else repeats later.
    const auto repeated = findRepeatedCurve(chainOf({line(0, 0, 80, 0), line(80, 0, 0, 0), line(0, 0, 0, 60),
                                                     line(0, 60, 0, 0), line(0, 0, 80, 0)}));
    ASSERT_TRUE(repeated);
    EXPECT_EQ(repeated->first, 0u);
    EXPECT_EQ(repeated->second, 1u);

    const auto later = findRepeatedCurve(
        chainOf({line(0, 0, 80, 0), line(80, 0, 80, 60), line(80, 60, 0, 60), line(80, 0, 80, 60)}));
    ASSERT_TRUE(later);
    EXPECT_EQ(later->first, 1u);
    EXPECT_EQ(later->second, 3u);

    // A closed rectangle and a circle made of two arcs run every curve once.
    EXPECT_FALSE(findRepeatedCurve(
        chainOf({line(0, 0, 80, 0), line(80, 0, 80, 60), line(80, 60, 0, 60), line(0, 60, 0, 0)})));
    EXPECT_FALSE(findRepeatedCurve(chainOf({arc(0, kPi / 2, true), arc(kPi / 2, 0, true)})));
    EXPECT_FALSE(findRepeatedCurve(GeometryChain()));
    // A sliver out and back, as imported bodies have them, is no fault.
    EXPECT_FALSE(findRepeatedCurve(
        chainOf({line(0, 0, 80, 0), line(80, 0, 80, 0.05), line(80, 0.05, 80, 0), line(80, 0, 80, 60)})));
}

} // namespace
