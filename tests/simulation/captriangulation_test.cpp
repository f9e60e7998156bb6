/*
 * Checks two ways of turning polygons into cap triangles: a scanline method that fails on
 * overlapping input, and ear clipping, which unites its input first. The helpers build shapes in
 * integer coordinates, then sum the triangle areas and compare them with the signed area of the
 * region. While summing, they also demand three vertices and a counter-clockwise turn of each
 * triangle. Outer contours run counter-clockwise and holes clockwise, except where a test feeds
 * other input on purpose.
 */
#include "simulation/captriangulation.h"

#include <gtest/gtest.h>

#include <cmath>

#include "simulation/contourstockmesh.h"

namespace {

clip::Path rect(long long x0, long long y0, long long x1, long long y1, bool counterClockwise = true)
{
    clip::Path p{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    if (!counterClockwise)
        std::reverse(p.begin(), p.end());
    return p;
}

long double doubled(const clip::Path& t)
{
    // Cross product of the two edges from the first vertex, positive for a counter-clockwise turn:
    // (0,0), (100,0), (100,100) gives 100 * 100 - 0 * 100 = 10000, an area of 5000.
    return (long double)(t[1].X - t[0].X) * (t[2].Y - t[0].Y) - (long double)(t[1].Y - t[0].Y) * (t[2].X - t[0].X);
}

// Sum of the triangle areas; every triangle must be counter-clockwise.
long double coveredArea(const clip::Paths& triangles)
{
    long double sum = 0;
    for (const clip::Path& t : triangles) {
        EXPECT_EQ(t.size(), 3u);
        EXPECT_GT(doubled(t), 0) << "clockwise or flat triangle";
        sum += doubled(t) / 2;
    }
    return sum;
}

double regionArea(const clip::Paths& paths)
{
    double a = 0;
    for (const clip::Path& p : paths)
        a += clip::Clipper::Area(p);
    return a;
}

// A comb of teeth along X, in millimetre-scale units.
clip::Path comb(int teeth)
{
    const long long w = 1000000, h = 20000000;
    clip::Path p{{0, 0}, {teeth * 2 * w, 0}};
    // Runs from right to left with four points a tooth: its top edge, down to the gap floor at
    // height w, and across the gap. With the two base points, 200 teeth give 2 + 4 * 200 = 802
    // vertices.
    for (int i = teeth - 1; i >= 0; --i) {
        p.push_back({(2 * i + 2) * w, h});
        p.push_back({(2 * i + 1) * w, h});
        p.push_back({(2 * i + 1) * w, w});
        p.push_back({(2 * i) * w, w});
    }
    p.back() = {0, h};
    return p;
}

} // namespace

TEST(ScanlineCap, EmptySetSucceedsWithNothing)
{
    // Starts filled, so an empty result proves that the call clears its output.
    clip::Paths out{{{1, 1}, {2, 2}, {3, 1}}};
    EXPECT_TRUE(cam::scanlineCapTriangulation({}, out));
    EXPECT_TRUE(out.empty());
}

TEST(ScanlineCap, RingIsCoveredExactly)
{
    const clip::Paths ring{rect(0, 0, 100, 100), rect(25, 25, 75, 75, false)};
    clip::Paths out;
    ASSERT_TRUE(cam::scanlineCapTriangulation(ring, out));
    EXPECT_EQ(coveredArea(out), 7500);
}

TEST(ScanlineCap, OverlappingPolygonsThatWereNotUnitedFail)
{
    // Squares of 10 mm: the trapezoids cover half the summed area, far more
    // than the allowance of two units per unit of perimeter.
    const long long mm = 1000000;
    clip::Paths out;
    // The summed area is 2e14 square units, so half of it missing is 1e14; the perimeters total
    // 8e7 units, which allows only 1.6e8.
    EXPECT_FALSE(cam::scanlineCapTriangulation({rect(0, 0, 10 * mm, 10 * mm), rect(5 * mm, 0, 15 * mm, 10 * mm)}, out));
    EXPECT_TRUE(out.empty());
}

TEST(EarClip, CoversCombsPlatesAndIslands)
{
    clip::Paths plate{rect(0, 0, 300000000, 100000000)};
    for (int i = 0; i < 10; ++i) {
        // Holes of 12 vertices, clockwise.
        clip::Path hole;
        const double cx = 20e6 + 28e6 * i, cy = 50e6;
        for (int k = 11; k >= 0; --k)
            hole.push_back({std::llround(cx + 8e6 * std::cos(k * M_PI / 6)), std::llround(cy + 8e6 * std::sin(k * M_PI / 6))});
        plate.push_back(hole);
    }
    clip::Paths nested{rect(0, 0, 100, 100), rect(10, 10, 90, 90, false), rect(30, 30, 70, 70)};
    // Counter-clockwise wavy ring of 2000 vertices with a wavy hole: the
    // z-order index is in use.
    clip::Paths wavy(2);
    for (int k = 0; k < 1000; ++k) {
        const double a = 2 * M_PI * k / 1000;
        const double ro = 50e6 + 3e6 * std::sin(37 * a), ri = 30e6 + 2e6 * std::sin(23 * a);
        wavy[0].push_back({std::llround(ro * std::cos(a)), std::llround(ro * std::sin(a))});
        // The negated angle makes this contour clockwise, a hole. Its radius peaks at 32e6 and the
        // outer one never drops below 47e6, so the two cannot touch.
        wavy[1].push_back({std::llround(ri * std::cos(-a)), std::llround(ri * std::sin(-a))});
    }
    const struct {
        const char* name;
        clip::Paths polygons;
        std::size_t vertices;
        std::size_t holes;
    } rows[] = {
        {"200-tooth comb", {comb(200)}, 802, 0},
        {"plate with 10 holes", plate, 4 + 120, 10},
        {"island in a hole", nested, 12, 1},
        {"wavy ring", wavy, 2000, 1},
    };
    for (const auto& row : rows) {
        clip::Paths out;
        ASSERT_TRUE(cam::earClipTriangulation(row.polygons, out)) << row.name;
        EXPECT_NEAR(double(coveredArea(out)), regionArea(row.polygons), double(row.vertices)) << row.name;
        // No points added; an island is a polygon of its own.
        const std::size_t polygons = row.name == std::string("island in a hole") ? 2 : 1;
        // Each hole adds two triangles and each polygon takes two off: the plate gives 124 + 2 *
        // 10 - 2 = 142, the nested squares 12 + 2 - 4 = 10.
        EXPECT_EQ(out.size(), row.vertices + 2 * row.holes - 2 * polygons) << row.name;
    }
}

TEST(EarClip, ClockwiseAndOverlappingInputIsUnitedFirst)
{
    clip::Paths out;
    ASSERT_TRUE(cam::earClipTriangulation({rect(0, 0, 10, 10, false)}, out));
    EXPECT_EQ(coveredArea(out), 100);
    ASSERT_TRUE(cam::earClipTriangulation({rect(0, 0, 10, 10), rect(5, 0, 15, 10)}, out));
    EXPECT_EQ(coveredArea(out), 150);
    // Repeated and collinear vertices drop out.
    ASSERT_TRUE(cam::earClipTriangulation({{{0, 0}, {5, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}}, out));
    EXPECT_EQ(out.size(), 2u);
    EXPECT_EQ(coveredArea(out), 100);
    EXPECT_TRUE(cam::earClipTriangulation({}, out));
    EXPECT_TRUE(out.empty());
}
