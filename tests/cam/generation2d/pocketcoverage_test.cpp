#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cam/generation2d/pocketgenerator.h"
#include "geometry/clipper.h"
#include "tests/cam/generation2d/pockettesting.h"

// Whatever the strategy, the disc of the cutter swept along the feed moves of
// a level must cover all the material a round cutter can reach: the centre
// region (outline shrunk by radius plus allowance, islands grown likewise)
// grown back by the radius. The region is built here from the drawn shapes,
// not from the generator's rings, and rasterised at 0.1 mm.

using namespace pockettest;

namespace {

constexpr double kUnits = 1e6;
constexpr double kPitch = 0.1;
// A raster point this close to the swept disc counts as cut (polygon chords
// and the generator's collinear simplification are a few microns).
constexpr double kSlack = 0.01;
constexpr double kAllowance = 0.2;

struct Island {
    double cx, cy, r;
};

struct Shape {
    const char* name;
    std::vector<geom::Point> outline; // counter-clockwise
    std::vector<Island> islands;
};

clip::Paths offset(const clip::Paths& paths, double mm)
{
    clip::ClipperOffset o(2.0, 500.0);
    o.AddPaths(paths, clip::jtRound, clip::etClosedPolygon);
    clip::Paths out;
    o.Execute(out, mm * kUnits);
    return out;
}

// Closed paths of the material the cutter can reach at its radius.
clip::Paths reachableMaterial(const Shape& shape, double radius)
{
    clip::Path outline;
    for (const geom::Point& p : shape.outline)
        outline.emplace_back(std::llround(p.x * kUnits), std::llround(p.y * kUnits));
    clip::Paths islands;
    for (const Island& is : shape.islands) {
        // Circumscribed, so the reference island is never smaller than the circle.
        const int n = 720;
        const double r = is.r / std::cos(kTestPi / n);
        clip::Path circle;
        for (int k = 0; k < n; ++k)
            circle.emplace_back(std::llround((is.cx + r * std::cos(2 * kTestPi * k / n)) * kUnits),
                                std::llround((is.cy + r * std::sin(2 * kTestPi * k / n)) * kUnits));
        islands.push_back(circle);
    }
    clip::Paths centres = offset({outline}, -(radius + kAllowance));
    if (!islands.empty())
        centres = clip::Clipper::Difference(centres, offset(islands, radius + kAllowance));
    return offset(centres, radius);
}

// Raster points of a region (even-odd scan lines over all its edges).
std::vector<std::pair<double, double>> rasterise(const clip::Paths& region, double x0, double y0,
                                                 double x1, double y1)
{
    std::vector<std::pair<double, double>> points;
    for (double y = y0 + kPitch / 2; y < y1; y += kPitch) {
        std::vector<double> xs;
        for (const clip::Path& path : region) {
            for (std::size_t k = 0; k < path.size(); ++k) {
                const clip::IntPoint& a = path[k];
                const clip::IntPoint& b = path[(k + 1) % path.size()];
                const double ay = a.Y / kUnits, by = b.Y / kUnits;
                if ((ay <= y) == (by <= y))
                    continue;
                xs.push_back(a.X / kUnits + (y - ay) / (by - ay) * (b.X - a.X) / kUnits);
            }
        }
        std::sort(xs.begin(), xs.end());
        for (std::size_t k = 0; k + 1 < xs.size(); k += 2)
            for (double x = x0 + kPitch / 2; x < x1; x += kPitch)
                if (x >= xs[k] && x <= xs[k + 1])
                    points.emplace_back(x, y);
    }
    return points;
}

// The nearest approach of the level's feed moves to the drawn walls; arcs
// are sampled.
double closestToWalls(const cam::Toolpath& path, double z, const Shape& shape)
{
    std::vector<Seg> outline;
    for (std::size_t k = 0; k < shape.outline.size(); ++k) {
        const geom::Point& a = shape.outline[k];
        const geom::Point& b = shape.outline[(k + 1) % shape.outline.size()];
        outline.push_back({a.x, a.y, b.x, b.y});
    }
    auto check = [&](const Seg& s) {
        double d = distanceToWalls(s, outline);
        for (const Island& is : shape.islands)
            d = std::min(d, pointSegment(is.cx, is.cy, s) - is.r);
        return d;
    };
    double best = 1e300;
    for (std::size_t k = 1; k < path.size(); ++k) {
        const cam::ToolpathMove& a = path[k - 1];
        const cam::ToolpathMove& b = path[k];
        if (b.rapid || std::abs(a.position.z - z) > 1e-6 || std::abs(b.position.z - z) > 1e-6)
            continue;
        if (!b.isArc) {
            best = std::min(best, check({a.position.x, a.position.y, b.position.x, b.position.y}));
            continue;
        }
        const double cx = b.center.x, cy = b.center.y;
        const double rho = std::hypot(a.position.x - cx, a.position.y - cy);
        const double a0 = std::atan2(a.position.y - cy, a.position.x - cx);
        const double sign = b.isCW ? -1.0 : 1.0;
        const double sweep = arcSweep(a, b);
        for (int i = 0; i <= 32; ++i) {
            const double t = a0 + sign * sweep * i / 32;
            const double x = cx + rho * std::cos(t), y = cy + rho * std::sin(t);
            best = std::min(best, check({x, y, x, y}));
        }
    }
    return best;
}

std::shared_ptr<cam::PocketOperation> pocket(const Shape& shape, int style, double stepover)
{
    auto op = std::make_shared<cam::PocketOperation>();
    op->chains.push_back(gentest::polygon(shape.outline));
    for (const Island& is : shape.islands)
        op->chains.push_back({{{gentest::circle(is.cx, is.cy, is.r), false}}, true});
    op->style = style;
    op->stepoverPercentage = stepover;
    op->stockToLeaveWalls = kAllowance;
    op->climbMilling = true;
    op->useHelixEntry = true;
    op->topOfStock = 0.5;
    op->depth = -3.0;
    op->useDepthCuts = true;
    op->maxRoughingStepDown = 2.0; // levels -1.25 and -3
    return op;
}

const Shape kRectangle{"rectangle", {{0, 0, 0}, {60, 0, 0}, {60, 40, 0}, {0, 40, 0}}, {}};
const Shape kIsland{"island", kRectangle.outline, {{30, 20, 10}}};
const Shape kEll{
    "L", {{0, 0, 0}, {60, 0, 0}, {60, 20, 0}, {25, 20, 0}, {25, 45, 0}, {0, 45, 0}}, {}};

} // namespace

// One run per pocket style the dialog offers: 0 concentric, 1 zig-zag,
// 2 true spiral, 3 dynamic motion.
class PocketCoverage : public testing::TestWithParam<int> {};

TEST_P(PocketCoverage, ClearsTheWholeRegionAtEveryLevel)
{
    const int style = GetParam();
    std::ostringstream left;
    for (const Shape* shape : {&kRectangle, &kIsland, &kEll}) {
        for (double diameter : {3.0, 6.0, 10.0}) {
            const double r = diameter / 2;
            const auto material = rasterise(reachableMaterial(*shape, r), -1, -1, 61, 46);
            for (double stepover : {30.0, 50.0, 60.0, 70.0, 90.0}) {
                auto op = pocket(*shape, style, stepover);
                const std::string error = gentest::errorOf(
                    [&] { cam::PocketGenerator::generate(op, cutter(diameter)); });
                std::ostringstream name;
                name << shape->name << " D" << diameter << " style " << style << " " << stepover
                     << "%";
                if (!error.empty()) {
                    ADD_FAILURE() << name.str() << ": " << error;
                    continue;
                }
                int worst = 0;
                for (double z : {-1.25, -3.0}) {
                    const SweptMoves swept(op->toolpath, z, r + kSlack, -1, -1, 61, 46);
                    ASSERT_GT(swept.size(), 0u) << name.str();
                    const int uncut = static_cast<int>(std::count_if(
                        material.begin(), material.end(),
                        [&](const auto& p) { return !swept.covers(p.first, p.second); }));
                    worst = std::max(worst, uncut);
                }
                EXPECT_EQ(worst, 0) << name.str();
                // Nothing comes nearer the walls than the keep-down links may
                // (the radius plus 0.1 mm).
                for (double z : {-1.25, -3.0})
                    EXPECT_GE(closestToWalls(op->toolpath, z, *shape), r + 0.1 - 1e-6)
                        << name.str() << " at " << z;
                if (worst > 0)
                    left << name.str() << ": " << worst << "\n";
            }
        }
    }
    if (!left.str().empty())
        std::cout << "raster points left uncut:\n" << left.str();
}

INSTANTIATE_TEST_SUITE_P(EveryStyle, PocketCoverage, testing::Values(0, 1, 2, 3));
