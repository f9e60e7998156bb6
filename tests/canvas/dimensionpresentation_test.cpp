/*
 * Checks the straight segments that a dimension is broken into for drawing, by comparing their end
 * points with coordinates worked out by hand. Each test builds a dimension with make, passes it to
 * dimensionSegments along with a view scale, and then searches the returned list with has or from.
 * The tests share no state, so they can run in any order. Most pass a scale of 0, which leaves
 * arrowheads at their nominal size; the on-screen size rule has a test of its own.
 */
#include "canvas/dimensionpresentation.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using canvas::DimensionSegment;

// The arrow size of 2.5 set here is behind the head coordinates expected below: a head stroke runs
// 2.5 back along the line and 1 to the side.
geom::Dimension make(geom::DimensionType kind, geom::Point p1, geom::Point p2, geom::Point text, double value = 10)
{
    geom::Dimension d(kind, p1, p2, text, value, "");
    d.arrowSize = 2.5;
    return d;
}

bool same(const gp_Pnt& a, const gp_Pnt& b)
{
    return a.Distance(b) < 1e-9;
}

// Whether the segment a-b (either way round) was drawn.
bool has(const std::vector<DimensionSegment>& list, gp_Pnt a, gp_Pnt b)
{
    // Finding a segment says nothing about extra ones, which is why several tests also check the
    // size of the list.
    return std::any_of(list.begin(), list.end(), [&](const DimensionSegment& s) {
        return (same(s.start, a) && same(s.end, b)) || (same(s.start, b) && same(s.end, a));
    });
}

// Segments leaving `tip`, other than those ending in `except`.
std::vector<DimensionSegment> from(const std::vector<DimensionSegment>& list, gp_Pnt tip)
{
    std::vector<DimensionSegment> out;
    // Only the start point is compared, so a segment that merely ends at the tip is left out.
    for (const DimensionSegment& s : list)
        if (same(s.start, tip))
            out.push_back(s);
    return out;
}

TEST(DimensionLines, LinearFeetAndHeads)
{
    const auto horizontal = canvas::dimensionSegments(
        make(geom::Horizontal, geom::Point(0, 0, 0), geom::Point(10, 5, 0), geom::Point(3, 20, 0)), 0);
    // Two extension lines, the dimension line and two strokes for each of the two heads make 7.
    EXPECT_EQ(horizontal.size(), 7u);
    EXPECT_TRUE(has(horizontal, gp_Pnt(0, 0, 0), gp_Pnt(0, 20, 0)));
    EXPECT_TRUE(has(horizontal, gp_Pnt(10, 5, 0), gp_Pnt(10, 20, 0)));
    EXPECT_TRUE(has(horizontal, gp_Pnt(0, 20, 0), gp_Pnt(10, 20, 0)));
    EXPECT_TRUE(has(horizontal, gp_Pnt(0, 20, 0), gp_Pnt(2.5, 21, 0)));
    EXPECT_TRUE(has(horizontal, gp_Pnt(10, 20, 0), gp_Pnt(7.5, 19, 0)));

    const auto vertical = canvas::dimensionSegments(
        make(geom::Vertical, geom::Point(0, 0, 0), geom::Point(10, 5, 0), geom::Point(-8, 2, 0)), 0);
    // The text gives the line's x of -8, while the measured points give its y range of 0 to 5.
    EXPECT_TRUE(has(vertical, gp_Pnt(-8, 0, 0), gp_Pnt(-8, 5, 0)));

    geom::Dimension front = make(geom::Horizontal, geom::Point(0, 0, 0), geom::Point(10, 0, 4), geom::Point(3, 0, 9));
    front.plane = "Front";
    // On the Front plane the line is offset along z, so it sits at the text's z of 9 and the
    // measured points' z of 0 and 4 drop out.
    EXPECT_TRUE(has(canvas::dimensionSegments(front, 0), gp_Pnt(0, 0, 9), gp_Pnt(10, 0, 9)));

    // Coincident points: extension lines to the offset only.
    const auto coincident = canvas::dimensionSegments(
        make(geom::Parallel, geom::Point(1, 1, 0), geom::Point(1, 1, 0), geom::Point(4, 6, 0)), 0);
    ASSERT_EQ(coincident.size(), 2u) << "both extension lines, no dimension line";
    EXPECT_TRUE(has(coincident, gp_Pnt(1, 1, 0), gp_Pnt(1, 6, 0)));

    // A true distance with its text on the line: heads across (0, 0, 1) x u.
    const auto onLine = canvas::dimensionSegments(
        make(geom::True3DDistance, geom::Point(0, 0, 0), geom::Point(10, 0, 0), geom::Point(5, 0, 0)), 0);
    // With the text on the measured line there is nothing to extend: one line plus four head
    // strokes.
    EXPECT_EQ(onLine.size(), 5u);
    EXPECT_TRUE(has(onLine, gp_Pnt(0, 0, 0), gp_Pnt(2.5, 1, 0)));

    geom::Dimension noHeads = make(geom::Horizontal, geom::Point(0, 0, 0), geom::Point(10, 0, 0), geom::Point(3, 5, 0));
    noHeads.arrowSize = 0;
    // An arrow size of 0 drops the four head strokes and leaves the two extension lines and the
    // dimension line.
    EXPECT_EQ(canvas::dimensionSegments(noHeads, 0).size(), 3u);
}

TEST(DimensionLines, HeadsKeepTheirSizeOnScreen)
{
    const geom::Dimension d =
        make(geom::Horizontal, geom::Point(0, 0, 0), geom::Point(50, 0, 0), geom::Point(20, 10, 0));
    // Size times scale is 12.5 at both 5 and 10, so from 5 upwards a head keeps its size on
    // screen. Below that it stays at the nominal 2.5 rather than growing, and a scale of 0 does
    // not divide by zero.
    EXPECT_DOUBLE_EQ(canvas::effectiveArrowSize(d, 0), 2.5);
    EXPECT_DOUBLE_EQ(canvas::effectiveArrowSize(d, 5), 2.5);
    EXPECT_DOUBLE_EQ(canvas::effectiveArrowSize(d, 10), 1.25);
    const auto near = from(canvas::dimensionSegments(d, 5), gp_Pnt(0, 10, 0));
    const auto far = from(canvas::dimensionSegments(d, 10), gp_Pnt(0, 10, 0));
    ASSERT_FALSE(near.empty());
    ASSERT_FALSE(far.empty());
    // Measures the reach of a head along x. The dimension line starts at the same tip but stays at
    // y = 10, so it is skipped; otherwise its length of 50 would hide the head.
    auto length = [](const std::vector<DimensionSegment>& s) {
        double best = 0;
        for (const auto& x : s)
            if (std::abs(x.end.Y() - 10) > 1e-9)
                best = std::max(best, std::abs(x.end.X() - x.start.X()));
        return best;
    };
    EXPECT_NEAR(length(far), length(near) / 2, 1e-9);
}

TEST(DimensionLines, AngularArcAndStubs)
{
    // The text's distance from the vertex is the arc radius, and each stub runs from 4 inside the
    // arc to 3 outside it: a radius of 20 gives 16 to 23. The value of 90 puts the second stub on
    // the y axis.
    for (auto [distance, in, out] : {std::tuple{20.0, 16.0, 23.0}, std::tuple{25.0, 21.0, 28.0}}) {
        const auto list = canvas::dimensionSegments(
            make(geom::Angular, geom::Point(0, 0, 0), geom::Point(10, 0, 0), geom::Point(distance, 0, 0), 90), 0);
        EXPECT_TRUE(has(list, gp_Pnt(in, 0, 0), gp_Pnt(out, 0, 0)));
        EXPECT_TRUE(has(list, gp_Pnt(0, in, 0), gp_Pnt(0, out, 0)));
        // 36 arc pieces, two stubs and four head strokes.
        EXPECT_EQ(list.size(), 36u + 2 + 4);
    }
    const auto atVertex = canvas::dimensionSegments(
        make(geom::Angular, geom::Point(0, 0, 0), geom::Point(10, 0, 0), geom::Point(0, 0, 0), 90), 0);
    // Text on the vertex gives no usable radius, so 30 takes its place and the stub runs from 30 -
    // 4 to 30 + 3.
    EXPECT_TRUE(has(atVertex, gp_Pnt(26, 0, 0), gp_Pnt(33, 0, 0))) << "radius 30";
}

TEST(DimensionLines, CircularLeaderLandingAndHead)
{
    const auto inside = canvas::dimensionSegments(
        make(geom::Circular, geom::Point(0, 0, 0), geom::Point(0, 0, 0), geom::Point(4, 0, 0), 10), 0);
    EXPECT_TRUE(has(inside, gp_Pnt(0, 0, 0), gp_Pnt(4, 0, 0)));
    // The landing is 15 long. The circle point at x = 10 lies to the right of the text, so the
    // landing runs left, from 4 to -11.
    EXPECT_TRUE(has(inside, gp_Pnt(4, 0, 0), gp_Pnt(-11, 0, 0))) << "landing away from the circle point";
    EXPECT_TRUE(has(inside, gp_Pnt(10, 0, 0), gp_Pnt(7.5, 1, 0))) << "head on the circle";

    geom::Dimension right = make(geom::Circular, geom::Point(0, 0, 0), geom::Point(0, 0, 0), geom::Point(0, -20, 3), 5);
    right.plane = "Right";
    const auto list = canvas::dimensionSegments(right, 0);
    // On the Right plane the landing runs along y with x and z unchanged, again 15 long.
    EXPECT_TRUE(has(list, gp_Pnt(0, -20, 3), gp_Pnt(0, -35, 3)));
}

TEST(DimensionLines, OrdinateOnASidePlaneIsTurnedIntoPlace)
{
    geom::Dimension d = make(geom::OrdinateX, geom::Point(0, 10, 20), geom::Point(0, 0, 0), geom::Point(0, 30, 40));
    d.plane = "Right";
    d.leaderDogleg = geom::Point(0, 10, 21);
    const auto list = canvas::dimensionSegments(d, 8);
    // Straight leader in the plane's (y, z) frame, tick arrowSize long in mm
    // whatever the view scale.
    EXPECT_TRUE(has(list, gp_Pnt(0, 10, 20), gp_Pnt(0, 10, 40)));
    EXPECT_TRUE(has(list, gp_Pnt(0, 10, 40), gp_Pnt(0, 30, 40)));
    // The tick is 2.5 long and centred on y = 10. At a scale of 8 an arrowhead would already have
    // shrunk, so this also shows that the tick does not follow the head rule.
    EXPECT_TRUE(has(list, gp_Pnt(0, 8.75, 20), gp_Pnt(0, 11.25, 20)));
}

TEST(DimensionLines, SymmetricDiameterAboutAVerticalAxis)
{
    geom::Dimension d = make(geom::SymmetricDiameter, geom::Point(10, 0, 0), geom::Point(0, 0, 0), geom::Point(3, 8, 0));
    d.symmetryAxisVertical = true;
    const auto list = canvas::dimensionSegments(d, 0);
    // The point at x = 10 is mirrored across the axis to x = -10, and the text supplies the height
    // of 8.
    EXPECT_TRUE(has(list, gp_Pnt(10, 8, 0), gp_Pnt(-10, 8, 0)));
    EXPECT_TRUE(has(list, gp_Pnt(0, 6, 0), gp_Pnt(0, 10, 0))) << "centre mark on the axis";
}

TEST(DimensionLines, LeaderKindsPointAtTheirFeature)
{
    geom::Dimension d = make(geom::RadiusCallout, geom::Point(0, 0, 0), geom::Point(0, 0, 0), geom::Point(20, 10, 0));
    d.leaderDogleg = geom::Point(10, 10, 0);
    const auto list = canvas::dimensionSegments(d, 0);
    EXPECT_TRUE(has(list, gp_Pnt(0, 0, 0), gp_Pnt(10, 10, 0)));
    EXPECT_TRUE(has(list, gp_Pnt(10, 10, 0), gp_Pnt(20, 10, 0)));
    // Two leader pieces that meet at the dogleg, and one head of two strokes.
    EXPECT_EQ(list.size(), 4u);

    // A kind with no drawing rule gives an empty list, yet the shape built from it must not be
    // null.
    const geom::Dimension other = make(static_cast<geom::DimensionType>(99), geom::Point(0, 0, 0),
                                       geom::Point(1, 0, 0), geom::Point(2, 0, 0));
    EXPECT_TRUE(canvas::dimensionSegments(other, 0).empty());
    EXPECT_FALSE(canvas::buildDimensionShape(other, 0).IsNull()) << "an empty compound";
}

} // namespace
