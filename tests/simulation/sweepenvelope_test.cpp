#include "simulation/sweepenvelope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kScale = 1000000.0;

// A disc of radius r (mm) swept from a to b (mm), as the offset gives it.
clip::Path capsule(double ax, double ay, double bx, double by, double r)
{
    clip::ClipperOffset offset(2.0, 1000);
    offset.AddPath({{std::llround(ax * kScale), std::llround(ay * kScale)},
                    {std::llround(bx * kScale), std::llround(by * kScale)}},
                   clip::jtRound, clip::etOpenRound);
    clip::Paths out;
    offset.Execute(out, r * kScale);
    EXPECT_EQ(out.size(), 1u);
    clip::Path p = out.front();
    if (clip::Clipper::Area(p) < 0.0)
        std::reverse(p.begin(), p.end());
    return p;
}

double areaMm2(const clip::Paths& paths)
{
    double sum = 0.0;
    for (const clip::Path& p : paths)
        sum += clip::Clipper::Area(p);
    return sum / (kScale * kScale);
}

// The pieces of a cutter along one line, each with its own radius: the
// strip is the union of their outlines, up to rounding.
TEST(StripUnion, IsTheUnionOfOutlinesAlongOneLine)
{
    struct Case {
        const char* name;
        double angle;             // of the line, degrees
        double step;              // length of a piece, mm
        std::vector<double> radii; // mm, one per piece
        double offLine;           // every other piece ends this far off the line, mm
    } cases[] = {
        {"ramp down a ball", 0.0, 0.25, {0.2, 0.5, 0.9, 1.3, 1.8, 2.2, 2.6, 2.9, 3.0, 3.0, 3.0}, 0.0},
        {"ramp up and down, diagonal", 37.0, 0.1, {3.0, 2.5, 2.0, 1.2, 0.4, 0.05, 0.4, 1.5, 2.9, 3.0}, 0.0},
        {"equal radii", 90.0, 1.0, {1.5, 1.5, 1.5, 1.5}, 0.0},
        {"a small disc beside large ones", -120.0, 0.5, {2.0, 0.01, 2.0, 0.3, 1.0}, 0.0},
        {"long pieces", 10.0, 4.0, {0.5, 1.0, 0.7}, 0.0},
        {"pieces a unit off the line", 0.0, 0.25, {1.0, 1.2, 1.4, 1.3, 1.1}, 0.000001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double ux = std::cos(c.angle * M_PI / 180.0), uy = std::sin(c.angle * M_PI / 180.0);
        clip::Paths outlines;
        double x = 3.0, y = 4.0;
        for (std::size_t k = 0; k < c.radii.size(); ++k) {
            const double off = k % 2 == 0 ? c.offLine : 0.0;
            const double nx = 3.0 + (k + 1) * c.step * ux - off * uy;
            const double ny = 4.0 + (k + 1) * c.step * uy + off * ux;
            outlines.push_back(capsule(x, y, nx, ny, c.radii[k]));
            x = nx;
            y = ny;
        }
        const clip::IntPoint from{std::llround(3.0 * kScale), std::llround(4.0 * kScale)};
        const clip::IntPoint to{std::llround(x * kScale), std::llround(y * kScale)};
        const clip::Path strip = cam::stripUnion(outlines, from, to);
        ASSERT_GE(strip.size(), 3u);
        EXPECT_GT(clip::Clipper::Area(strip), 0.0);

        const clip::Paths expected = clip::Clipper::Union(outlines);
        ASSERT_EQ(expected.size(), 1u);
        // Up to a unit or two of rounding along the outline.
        EXPECT_NEAR(areaMm2({strip}), areaMm2(expected), 1e-6);
        EXPECT_LT(areaMm2(clip::Clipper::Difference(expected, {strip})), 1e-6);
        EXPECT_LT(areaMm2(clip::Clipper::Difference({strip}, expected)), 1e-6);
        // Far fewer points than the outlines that made it.
        std::size_t points = 0;
        for (const clip::Path& p : outlines)
            points += p.size();
        EXPECT_LT(strip.size(), points);
    }
}

TEST(StripUnion, NoLineOrNoOutlineGivesNothing)
{
    const clip::Paths one = {capsule(0, 0, 1, 0, 0.5)};
    const clip::IntPoint origin{0, 0};
    EXPECT_TRUE(cam::stripUnion(one, origin, origin).empty());
    EXPECT_TRUE(cam::stripUnion({}, origin, {1000000, 0}).empty());
    EXPECT_TRUE(cam::stripUnion({{{0, 0}, {5, 5}}}, origin, {1000000, 0}).empty());
}

} // namespace
