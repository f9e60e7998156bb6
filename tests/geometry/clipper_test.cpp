#include "geometry/clipper.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kUnits = 1e6; // integer units per millimetre
constexpr double kUnits2 = kUnits * kUnits;

clip::Path rect(double x0, double y0, double x1, double y1)
{
    auto u = [](double mm) { return static_cast<long long>(std::llround(mm * kUnits)); };
    return {{u(x0), u(y0)}, {u(x1), u(y0)}, {u(x1), u(y1)}, {u(x0), u(y1)}};
}

clip::Path reversed(clip::Path p)
{
    return clip::Path(p.rbegin(), p.rend());
}

double totalAreaMm2(const clip::Paths& paths)
{
    double a = 0.0;
    for (const auto& p : paths)
        a += clip::Clipper::Area(p);
    return a / kUnits2;
}

clip::Paths offsetRect(clip::JoinType jt, double deltaMm)
{
    clip::ClipperOffset off(2.0, 1000.0);
    off.AddPath(rect(0, 0, 50, 30), jt, clip::etClosedPolygon);
    clip::Paths out;
    off.Execute(out, deltaMm * kUnits, deltaMm);
    return out;
}

} // namespace

TEST(ClipperAdapter, IntPointEquality)
{
    EXPECT_TRUE(clip::IntPoint(1, 2) == clip::IntPoint(1, 2));
    EXPECT_TRUE(clip::IntPoint(1, 2) != clip::IntPoint(2, 1));
    EXPECT_FALSE(clip::IntPoint(1, 2) != clip::IntPoint(1, 2));
}

TEST(ClipperAdapter, OrientationAndArea)
{
    const clip::Path ccw = rect(0, 0, 10, 10);
    EXPECT_TRUE(clip::Clipper::Orientation(ccw));
    EXPECT_NEAR(clip::Clipper::Area(ccw) / kUnits2, 100.0, 1e-9);

    const clip::Path cw = reversed(ccw);
    EXPECT_FALSE(clip::Clipper::Orientation(cw));
    EXPECT_NEAR(clip::Clipper::Area(cw) / kUnits2, -100.0, 1e-9);

    const clip::Path two{{0, 0}, {5, 5}};
    EXPECT_EQ(clip::Clipper::Area(two), 0.0);
    EXPECT_TRUE(clip::Clipper::Orientation(two));
}

TEST(ClipperAdapter, PointInPolygonGivesInsideOutsideBoundary)
{
    const clip::Path sq = rect(0, 0, 10, 10);
    EXPECT_EQ(clip::Clipper::PointInPolygon({5000000, 5000000}, sq), 1);
    EXPECT_EQ(clip::Clipper::PointInPolygon({15000000, 5000000}, sq), 0);
    EXPECT_EQ(clip::Clipper::PointInPolygon({10000000, 5000000}, sq), -1);

    // A notched outline in small units, either winding: rays through
    // vertices, points on horizontal, slanted and closing edges, the notch.
    const clip::Path notch{{0, 0}, {10, 0}, {10, 10}, {5, 4}, {0, 10}};
    struct Case { clip::IntPoint p; int where; };
    const Case cases[] = {
        {{2, 2}, 1}, {{5, 6}, 0}, {{5, 3}, 1}, {{5, 4}, -1}, {{10, 10}, -1},
        {{4, 0}, -1}, {{0, 5}, -1}, {{10, 7}, -1}, {{-1, 4}, 0}, {{2, 4}, 1},
        {{-3, 10}, 0}, {{12, 0}, 0}, {{8, 4}, 1}, {{0, 11}, 0}, {{3, 7}, 0},
        {{2, 8}, 0}, {{8, 8}, 0}, {{9, 9}, 0}, {{1, 9}, 0}, {{5, 0}, -1},
    };
    for (const clip::Path& path : {notch, reversed(notch)})
        for (const Case& c : cases)
            EXPECT_EQ(clip::Clipper::PointInPolygon(c.p, path), c.where) << c.p.X << "," << c.p.Y;
    // Fewer than three points enclose nothing, not even their own vertices.
    EXPECT_EQ(clip::Clipper::PointInPolygon({0, 0}, clip::Path{{0, 0}, {4, 4}}), 0);
}

TEST(ClipperAdapter, DifferenceMakesHoleAndEvenOddCancelsDuplicate)
{
    const clip::Paths outer{rect(0, 0, 10, 10)};
    const clip::Path inner = rect(3, 3, 7, 7);

    const clip::Paths holed = clip::Clipper::Difference(outer, {inner});
    ASSERT_EQ(holed.size(), 2u);
    int positive = 0, negative = 0;
    for (const auto& p : holed) {
        const double a = clip::Clipper::Area(p) / kUnits2;
        if (a > 0) {
            ++positive;
            EXPECT_NEAR(a, 100.0, 1e-9);
        } else {
            ++negative;
            EXPECT_NEAR(a, -16.0, 1e-9);
        }
    }
    EXPECT_EQ(positive, 1);
    EXPECT_EQ(negative, 1);

    // Listed twice, the inner square covers nothing under the even-odd rule.
    const clip::Paths whole = clip::Clipper::Difference(outer, {inner, inner});
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_NEAR(totalAreaMm2(whole), 100.0, 1e-9);
}

TEST(ClipperAdapter, IntersectionTreatsNestedSubjectAsHole)
{
    // The subject is a ring (square with an island), the clip its right half.
    const clip::Paths ring{rect(0, 0, 10, 10), rect(3, 3, 7, 7)};
    const clip::Paths out = clip::Clipper::Intersection(ring, {rect(5, -1, 11, 11)});
    EXPECT_NEAR(totalAreaMm2(out), 50.0 - 8.0, 1e-9);
    EXPECT_TRUE(clip::Clipper::Intersection({}, {rect(0, 0, 1, 1)}).empty());
}

TEST(ClipperAdapter, RoundOffsetOfRectangle)
{
    const clip::Paths inward = offsetRect(clip::jtRound, -3.0);
    ASSERT_EQ(inward.size(), 1u);
    EXPECT_NEAR(totalAreaMm2(inward), 1056.0, 1056.0 * 1e-6);
    long long minX = inward[0][0].X, maxX = minX, minY = inward[0][0].Y, maxY = minY;
    for (const auto& p : inward[0]) {
        minX = std::min(minX, p.X);
        maxX = std::max(maxX, p.X);
        minY = std::min(minY, p.Y);
        maxY = std::max(maxY, p.Y);
    }
    EXPECT_NEAR((maxX - minX) / kUnits, 44.0, 1e-6);
    EXPECT_NEAR((maxY - minY) / kUnits, 24.0, 1e-6);
    EXPECT_NEAR(minX / kUnits, 3.0, 1e-6);
    EXPECT_NEAR(minY / kUnits, 3.0, 1e-6);

    const clip::Paths outward = offsetRect(clip::jtRound, 3.0);
    ASSERT_EQ(outward.size(), 1u);
    const double exact = 1500.0 + 2.0 * 3.0 * 80.0 + M_PI * 9.0; // 2008.27
    EXPECT_NEAR(totalAreaMm2(outward), exact, 0.02);
}

TEST(ClipperAdapter, JoinTypesUseOurNumbering)
{
    // Mitre corners keep the full 56 x 36 box; square corners are cut at
    // 3 mm from the corner; round joins lie in between square and nothing.
    const double mitre = totalAreaMm2(offsetRect(static_cast<clip::JoinType>(0), 3.0));
    const double round = totalAreaMm2(offsetRect(static_cast<clip::JoinType>(1), 3.0));
    const double square = totalAreaMm2(offsetRect(static_cast<clip::JoinType>(2), 3.0));
    const double other = totalAreaMm2(offsetRect(static_cast<clip::JoinType>(7), 3.0));

    EXPECT_NEAR(mitre, 56.0 * 36.0, 1e-6);
    const double cut = 6.0 - 3.0 * std::sqrt(2.0);
    EXPECT_NEAR(square, 1980.0 + 4.0 * (9.0 - cut * cut / 2.0), 1e-3);
    EXPECT_NEAR(round, 1980.0 + M_PI * 9.0, 0.02);
    EXPECT_DOUBLE_EQ(other, round);
}

TEST(ClipperAdapter, OpenPathsAreWidenedBothWays)
{
    const clip::Path line{{0, 0}, {10000000, 0}};
    const double stadium = 10.0 * 2.0 + M_PI; // 10 mm long, 1 mm each side, round ends
    for (double delta : {1.0, -1.0}) {
        clip::ClipperOffset off(2.0, 1000.0);
        off.AddPath(line, clip::jtRound, clip::etOpenRound);
        clip::Paths out;
        off.Execute(out, delta * kUnits, delta);
        ASSERT_EQ(out.size(), 1u) << delta;
        EXPECT_NEAR(totalAreaMm2(out), stadium, 0.01) << delta;
        EXPECT_EQ(clip::Clipper::PointInPolygon({5000000, 900000}, out[0]), 1);
    }

    // Butt ends stop at the path's ends; unknown end types are closed polygons.
    clip::ClipperOffset butt(2.0, 1000.0);
    butt.AddPath(line, clip::jtRound, clip::etOpenButt);
    clip::Paths out;
    butt.Execute(out, 1e6);
    EXPECT_NEAR(totalAreaMm2(out), 20.0, 1e-6);

    clip::ClipperOffset unknown(2.0, 1000.0);
    unknown.AddPath(rect(0, 0, 10, 10), clip::jtMiter, static_cast<clip::EndType>(9));
    unknown.Execute(out, -1e6);
    EXPECT_NEAR(totalAreaMm2(out), 64.0, 1e-6);
}

TEST(ClipperAdapter, MixedGroupsShrinkPolygonsAndWidenOpenPaths)
{
    // A pocket boundary shrinks while an open slot inside it is still widened,
    // and the two merge as one offset.
    clip::ClipperOffset off(2.0, 1000.0);
    off.AddPath(rect(0, 0, 50, 30), clip::jtRound, clip::etClosedPolygon);
    off.AddPath({{60000000, 0}, {70000000, 0}}, clip::jtRound, clip::etOpenRound);
    off.AddPath(rect(100, 0, 110, 10), clip::jtRound, clip::etClosedPolygon);
    clip::Paths out;
    off.Execute(out, -3e6, -3.0);
    ASSERT_EQ(out.size(), 3u);
    const double slot = 10.0 * 6.0 + M_PI * 9.0;
    EXPECT_NEAR(totalAreaMm2(out), 1056.0 + slot + 16.0, 0.05);

    // The queue stays: a second run gives the same, Clear empties it.
    clip::Paths again;
    off.Execute(again, -3e6, -3.0);
    EXPECT_NEAR(totalAreaMm2(again), totalAreaMm2(out), 1e-9);
    off.Clear();
    off.Execute(again, -3e6, -3.0);
    EXPECT_TRUE(again.empty());
}

TEST(ClipperAdapter, ExecuteWithEmptyQueueClearsSolution)
{
    clip::ClipperOffset off(2.0, 1000.0);
    clip::Paths out{rect(0, 0, 1, 1)};
    off.Execute(out, 1e6);
    EXPECT_TRUE(out.empty());
}

TEST(ClipperAdapter, CleanPolygonDropsNearCollinearVertices)
{
    // A 10 mm square with a vertex 500 units off the middle of its bottom edge
    // and one exactly on its right edge.
    clip::Path p{{0, 0}, {5000000, 500}, {10000000, 0}, {10000000, 4000000},
                 {10000000, 10000000}, {0, 10000000}};
    clip::Path cleaned = p;
    clip::CleanPolygon(cleaned, 1000);
    EXPECT_EQ(cleaned.size(), 4u);
    EXPECT_NEAR(clip::Clipper::Area(cleaned) / kUnits2, 100.0, 1e-9);

    // A distance below the bump keeps it (the exactly collinear vertex goes).
    cleaned = p;
    clip::CleanPolygon(cleaned, 100);
    EXPECT_EQ(cleaned.size(), 5u);

    clip::Path two{{0, 0}, {1, 1}};
    clip::CleanPolygon(two, 1e9);
    EXPECT_EQ(two.size(), 2u);

    // A sliver within the distance collapses to nothing.
    clip::Path sliver{{0, 0}, {10000000, 0}, {5000000, 200}};
    clip::CleanPolygon(sliver, 1000);
    EXPECT_TRUE(sliver.empty());
}

TEST(ClipperAdapter, CleanPolygonsDropsEmptyAndCollapsedPaths)
{
    clip::Paths set{{}, rect(0, 0, 10, 10), {{0, 0}, {10000000, 0}, {5000000, 200}},
                    rect(20, 0, 30, 10)};
    clip::CleanPolygons(set, 1000);
    ASSERT_EQ(set.size(), 2u);
    EXPECT_NEAR(totalAreaMm2(set), 200.0, 1e-9);
    EXPECT_EQ(clip::Clipper::PointInPolygon({25000000, 5000000}, set[1]), 1);
}

TEST(ClipperAdapter, UnionUsesNonZeroFill)
{
    // Two overlapping squares merge into one outer.
    const clip::Paths merged = clip::Clipper::Union({rect(0, 0, 10, 10), rect(5, 0, 15, 10)});
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_NEAR(clip::Clipper::Area(merged[0]), 1.5e14, 1.0);

    // A same-wound square inside another adds nothing; even-odd would leave a ring.
    const clip::Paths nested = clip::Clipper::Union({rect(0, 0, 20, 20), rect(5, 5, 15, 15)});
    ASSERT_EQ(nested.size(), 1u);
    EXPECT_NEAR(totalAreaMm2(nested), 400.0, 1e-9);

    // An oppositely wound square inside is a hole: outer positive, hole negative.
    const clip::Paths holed = clip::Clipper::Union({rect(0, 0, 20, 20), reversed(rect(5, 5, 15, 15))});
    ASSERT_EQ(holed.size(), 2u);
    EXPECT_NEAR(totalAreaMm2(holed), 300.0, 1e-9);
    EXPECT_NE(clip::Clipper::Orientation(holed[0]), clip::Clipper::Orientation(holed[1]));

    EXPECT_TRUE(clip::Clipper::Union({}).empty());
}

TEST(ClipperAdapter, UnionTreeNestsIslandsInsideHoles)
{
    const std::vector<clip::PolyNode> tree = clip::Clipper::UnionTree(
        {rect(0, 0, 30, 30), reversed(rect(5, 5, 25, 25)), rect(10, 10, 20, 20)});
    ASSERT_EQ(tree.size(), 1u);
    const clip::PolyNode& outer = tree[0];
    EXPECT_FALSE(outer.isHole);
    EXPECT_NEAR(clip::Clipper::Area(outer.contour) / kUnits2, 900.0, 1e-9);
    ASSERT_EQ(outer.children.size(), 1u);
    const clip::PolyNode& hole = outer.children[0];
    EXPECT_TRUE(hole.isHole);
    EXPECT_NEAR(clip::Clipper::Area(hole.contour) / kUnits2, -400.0, 1e-9);
    ASSERT_EQ(hole.children.size(), 1u);
    const clip::PolyNode& island = hole.children[0];
    EXPECT_FALSE(island.isHole);
    EXPECT_NEAR(clip::Clipper::Area(island.contour) / kUnits2, 100.0, 1e-9);
    EXPECT_TRUE(island.children.empty());
}

TEST(ClipperAdapter, DifferenceReportsLibraryFailureApartFromEmptyResult)
{
    bool ok = false;
    // Clipping a square by a larger one is empty, and that is a success.
    const clip::Paths none = clip::Clipper::Difference({rect(2, 2, 8, 8)}, {rect(0, 0, 10, 10)}, &ok);
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(ok);

    const clip::Paths holed = clip::Clipper::Difference({rect(0, 0, 10, 10)}, {rect(3, 3, 7, 7)}, &ok);
    EXPECT_TRUE(ok);
    EXPECT_NEAR(totalAreaMm2(holed), 84.0, 1e-9);

    // Beyond the library's coordinate range.
    const long long huge = 5000000000000000000LL;
    ok = true;
    const clip::Paths failed =
        clip::Clipper::Difference({{{0, 0}, {huge, 0}, {huge, 10}, {0, 10}}}, {rect(0, 0, 1, 1)}, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(failed.empty());

    // The pointer is optional.
    EXPECT_TRUE(clip::Clipper::Difference({rect(2, 2, 8, 8)}, {rect(0, 0, 10, 10)}, nullptr).empty());
}
