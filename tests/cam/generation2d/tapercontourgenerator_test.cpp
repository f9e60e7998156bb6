/*
 * Tests contours cut level by level with an offset that changes with depth, which leaves a sloping
 * wall. Each test starts from taper(), adds a chain or picked geometry, generates and reads the
 * toolpath back. With a 5 mm cutter radius and a 5 degree taper, the offset at depth d is 5 + d *
 * tan(5) for an external wall and 5 - d * tan(5) for an internal one. The rest covers the moves
 * between levels, the side that is cut and the inputs that are refused.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "cam/generation2d/tapercontourgenerator.h"
#include "cam/model/operations.h"
#include "tests/cam/generation2d/generationtesting.h"

using gentest::errorOf;

namespace {

constexpr double kPi = 3.14159265358979323846;

// From 0 to -3 in steps of 1 gives levels at -1, -2 and -3. The operation has no geometry yet;
// each test adds its own.
std::shared_ptr<cam::TaperContourOperation> taper()
{
    auto op = std::make_shared<cam::TaperContourOperation>();
    op->topOfStock = 0.0;
    op->depth = -3.0;
    op->maxRoughingStepDown = 1.0;
    op->taperAngle = 5.0;
    return op;
}

// The offsets expected below take this default cutter to be 10 mm in diameter.
std::shared_ptr<cam::EndMill> cutter()
{
    return std::make_shared<cam::EndMill>();
}

// A 40 x 40 square about the origin, clockwise unless ccw.
geom::GeometryChain square(bool ccw, double gap = 0.0)
{
    std::vector<geom::Point> c = {{-20, -20, 0}, {-20, 20, 0}, {20, 20, 0}, {20, -20, 0}};
    if (ccw)
        std::reverse(c.begin(), c.end());
    geom::GeometryChain chain = gentest::polygon(c);
    // Clears the flag, so whether the loop counts as closed has to be worked out from the distance
    // between its ends.
    chain.isClosed = false;
    // Moves only the last end point along x, which opens the loop by exactly the gap.
    std::get<geom::Line>(chain.elements.back().entity).end.x += gap;
    return chain;
}

} // namespace

TEST(TaperContourGenerator, OffsetGrowsWithDepth)
{
    for (bool external : {true, false}) {
        auto op = taper();
        op->isExternalWall = external;
        op->compensation = 0; // outside the loop
        op->chains.push_back({{{gentest::circle(0, 0, 20), false}}, true});
        cam::TaperContourGenerator::generate(op, cutter());
        std::vector<double> levels;
        std::vector<double> radii;
        for (const cam::ToolpathMove& m : op->toolpath) {
            if (!m.isArc)
                continue;
            levels.push_back(m.position.z);
            // The distance of the arc's end from the origin, less the circle's radius of 20, is
            // the offset at that level.
            radii.push_back(std::hypot(m.position.x, m.position.y) - 20.0);
            EXPECT_FALSE(m.isCW);
            EXPECT_NEAR(m.position.y, 0.0, 1e-9); // starts and ends on the circle's x direction
        }
        EXPECT_EQ(levels, (std::vector<double>{-1.0, -2.0, -3.0}));
        ASSERT_EQ(radii.size(), 3u);
        const double t = std::tan(5.0 * kPi / 180.0);
        // tan(5) is about 0.0875 per mm of depth. An external wall moves outwards to 5.0875,
        // 5.1750 and 5.2625, an internal one inwards to about 4.9125, 4.8250 and 4.7375.
        const double sign = external ? 1.0 : -1.0;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(radii[k], 5.0 + sign * t * (k + 1), 1e-6) << "external " << external;
        if (external) {
            EXPECT_NEAR(radii[0], 5.0875, 1e-4);
            EXPECT_NEAR(radii[1], 5.1750, 1e-4);
            EXPECT_NEAR(radii[2], 5.2625, 1e-4);
        }
    }
}

TEST(TaperContourGenerator, LevelEntriesAndExits)
{
    auto op = taper();
    op->geometry.push_back(gentest::circle(0, 0, 20)); // no chain: the picked geometry
    cam::TaperContourGenerator::generate(op, cutter());
    const cam::Toolpath& p = op->toolpath;
    // Five moves for each of the three levels and one closing rapid.
    ASSERT_EQ(p.size(), 3u * 5u + 1u);
    // Each level reads approach, 10, down, cut, up to 25. The first approach is at 50, the later
    // ones at 25, and the path closes at 50.
    const std::vector<double> z = {50, 10, -1, -1, 25, 25, 10, -2, -2, 25, 25, 10, -3, -3, 25, 50};
    for (std::size_t i = 0; i < p.size(); ++i) {
        EXPECT_DOUBLE_EQ(p[i].position.z, z[i]) << i;
        const int k = static_cast<int>(i % 5);
        if (i + 1 == p.size() || k == 0 || k == 1 || k == 4) {
            EXPECT_TRUE(gentest::isRapid(p[i])) << i;
        } else if (k == 2) {
            EXPECT_TRUE(gentest::isFeed(p[i])) << i; // down to the level, not flagged a plunge
        }
    }
}

// A gap of 0.05 still counts as a closed loop and is cut outside, one of 0.2 counts as open. The
// right-hand side of a clockwise path is the inside, so there the cutter stays within the square.
TEST(TaperContourGenerator, SideFollowsLoopDirection)
{
    struct Case {
        bool ccw;
        double gap;
        bool outside;
    };
    // Compensation 0 cuts outside a closed loop; an open chain is cut on its right.
    for (const Case c : {Case{false, 0.0, true}, Case{true, 0.0, true}, Case{false, 0.05, true},
                         Case{false, 0.2, false}}) {
        auto op = taper();
        op->compensation = 0;
        op->chains.push_back(square(c.ccw, c.gap));
        cam::TaperContourGenerator::generate(op, cutter());
        ASSERT_FALSE(op->toolpath.empty());
        double maxAbs = 0.0;
        for (const cam::ToolpathMove& m : op->toolpath)
            maxAbs = std::max({maxAbs, std::abs(m.position.x), std::abs(m.position.y)});
        if (c.outside) {
            EXPECT_GT(maxAbs, 24.0) << "ccw " << c.ccw << " gap " << c.gap;
        } else {
            // Not 15, because an open path offset inwards can still begin level with the chain's
            // end at 20.
            EXPECT_LT(maxAbs, 20.5) << "ccw " << c.ccw << " gap " << c.gap;
        }
    }
}

TEST(TaperContourGenerator, CircleIsCutOutsideEitherWayRound)
{
    // A full circle has no chord area; its travel direction picks the outside.
    for (bool reversed : {false, true}) {
        auto op = taper();
        op->compensation = 0;
        op->chains.push_back({{{gentest::circle(0, 0, 20), reversed}}, true});
        cam::TaperContourGenerator::generate(op, cutter());
        ASSERT_EQ(op->toolpath.size(), 16u);
        // Move 3 is the cut of the first level, so its offset is 5 + tan(5) and it ends at x =
        // 25.0875 for both directions.
        EXPECT_NEAR(op->toolpath[3].position.x, 25.0 + std::tan(5.0 * kPi / 180.0), 1e-6);
        EXPECT_EQ(op->toolpath[3].isCW, reversed);
    }
}

TEST(TaperContourGenerator, Refusals)
{
    // The limit itself is refused, for either sign.
    for (double angle : {89.0, -89.0}) {
        auto op = taper();
        op->taperAngle = angle;
        op->geometry.push_back(gentest::circle(0, 0, 20));
        EXPECT_EQ(errorOf([&] { cam::TaperContourGenerator::generate(op, cutter()); }),
                  "Taper angle must be finite and below 89 degrees.");
    }
    auto steep = taper();
    // Just below the limit, tan(88.9) is about 52, so a depth of 0.01 shifts the offset by only
    // some 0.52 mm and stays usable.
    steep->taperAngle = 88.9;
    steep->depth = -0.01;
    steep->chains.push_back({{{gentest::circle(0, 0, 20), false}}, true});
    EXPECT_NO_THROW(cam::TaperContourGenerator::generate(steep, cutter()));

    auto collapse = taper();
    collapse->isExternalWall = false;
    // tan(80) is about 5.67, so an internal wall has used up the 5 mm offset within the first
    // millimetre. No partial path may remain.
    collapse->taperAngle = 80.0;
    collapse->chains.push_back({{{gentest::circle(0, 0, 20), false}}, true});
    EXPECT_EQ(errorOf([&] { cam::TaperContourGenerator::generate(collapse, cutter()); }),
              "Taper cutter offset collapses at the requested depth; revise angle, cutter or depth.");
    EXPECT_TRUE(collapse->toolpath.empty());

    auto two = taper();
    two->chains.push_back(square(true));
    two->chains.push_back(square(false));
    EXPECT_EQ(errorOf([&] { cam::TaperContourGenerator::generate(two, cutter()); }),
              "Taper Contour currently supports one chain per operation; split multiple chains into "
              "separate operations.");

    // Neither chain nor geometry is not an error; it simply yields no moves.
    auto none = taper();
    EXPECT_NO_THROW(cam::TaperContourGenerator::generate(none, cutter()));
    EXPECT_TRUE(none->toolpath.empty());

    auto deep = taper();
    // 1000 / 0.0011 is about 909,000 levels, far beyond the limit of 100,000.
    deep->maxRoughingStepDown = 0.0011;
    deep->depth = -1000.0;
    deep->chains.push_back(square(true));
    EXPECT_EQ(errorOf([&] { cam::TaperContourGenerator::generate(deep, cutter()); }),
              "Taper contour would need more than 100,000 depth levels; increase the step down.");
    EXPECT_TRUE(deep->toolpath.empty());
}
