#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "cam/generation2d/drillgenerator.h"
#include "cam/model/operations.h"
#include "tests/cam/generation2d/generationtesting.h"

using gentest::errorOf;

namespace {

std::shared_ptr<cam::DrillOperation> drillAt(std::vector<geom::Point> holes)
{
    auto op = std::make_shared<cam::DrillOperation>();
    op->holePoints = std::move(holes);
    return op;
}

std::vector<double> zs(const cam::Toolpath& path)
{
    std::vector<double> out;
    for (const cam::ToolpathMove& m : path)
        out.push_back(m.position.z);
    return out;
}

void expectOrder(const std::vector<geom::Point>& got, const std::vector<geom::Point>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].x, want[i].x) << i;
        EXPECT_EQ(got[i].y, want[i].y) << i;
    }
}

} // namespace

TEST(DrillGenerator, G81WithDefaultHeightsGivesTwelveMoves)
{
    auto op = drillAt({geom::Point(10, 0, 0), geom::Point(-10, 0, 0)});
    cam::DrillGenerator::generate(op, std::make_shared<cam::Drill>());
    const cam::Toolpath& path = op->toolpath;
    ASSERT_EQ(path.size(), 12u);
    const std::vector<double> perHole = {50, 25, 1.0, 0, 25, 50};
    for (std::size_t i = 0; i < 12; ++i) {
        const double x = i < 6 ? 10.0 : -10.0; // equal distances: the first listed wins
        EXPECT_EQ(path[i].position.x, x) << i;
        EXPECT_EQ(path[i].position.y, 0.0) << i;
        EXPECT_DOUBLE_EQ(path[i].position.z, perHole[i % 6]) << i;
        if (i % 6 == 3)
            EXPECT_TRUE(gentest::isPlunge(path[i])) << i;
        else
            EXPECT_TRUE(gentest::isRapid(path[i])) << i;
    }
}

TEST(DrillGenerator, SortsHoles)
{
    using cam::HoleSortMethod;
    const std::vector<geom::Point> holes = {geom::Point(5, 0, 0), geom::Point(1, 1, 0), geom::Point(1, 0, 0)};
    expectOrder(cam::DrillGenerator::sortHoles(holes, HoleSortMethod::XZigzag),
                {geom::Point(1, 0, 0), geom::Point(1, 1, 0), geom::Point(5, 0, 0)});
    expectOrder(cam::DrillGenerator::sortHoles(holes, HoleSortMethod::YZigzag),
                {geom::Point(1, 0, 0), geom::Point(5, 0, 0), geom::Point(1, 1, 0)});
    expectOrder(cam::DrillGenerator::sortHoles(holes, HoleSortMethod::AsSelected), holes);
    expectOrder(cam::DrillGenerator::sortHoles(holes, HoleSortMethod::ShortestPath),
                {geom::Point(1, 0, 0), geom::Point(1, 1, 0), geom::Point(5, 0, 0)});
    // A NaN coordinate read from a file sorts last instead of breaking the sort.
    std::vector<geom::Point> broken;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int i = 0; i < 200; ++i)
        broken.push_back(i % 3 == 0 ? geom::Point(nan, i, 0) : geom::Point(200 - i, nan, 0));
    for (HoleSortMethod m : {HoleSortMethod::XZigzag, HoleSortMethod::YZigzag}) {
        const std::vector<geom::Point> sorted = cam::DrillGenerator::sortHoles(broken, m);
        ASSERT_EQ(sorted.size(), broken.size());
        for (std::size_t i = 1; i < sorted.size(); ++i) {
            const double a = m == HoleSortMethod::XZigzag ? sorted[i - 1].x : sorted[i - 1].y;
            const double b = m == HoleSortMethod::XZigzag ? sorted[i].x : sorted[i].y;
            EXPECT_FALSE(std::isnan(a) && !std::isnan(b)) << i;
        }
    }

    // Nearest neighbour ignores Z.
    expectOrder(cam::DrillGenerator::sortHoles({geom::Point(3, 0, -50), geom::Point(2, 0, 50)},
                                               HoleSortMethod::ShortestPath),
                {geom::Point(2, 0, 0), geom::Point(3, 0, 0)});
}

TEST(DrillGenerator, TipCompensation)
{
    EXPECT_NEAR(cam::DrillGenerator::calculateTipCompensation(10.0, 118.0), 3.0043, 5e-5);
    EXPECT_NEAR(cam::DrillGenerator::calculateTipCompensation(10.0, 90.0), 5.0, 1e-12);
    EXPECT_EQ(cam::DrillGenerator::calculateTipCompensation(10.0, 1.0), 0.0);
    EXPECT_EQ(cam::DrillGenerator::calculateTipCompensation(10.0, 179.0), 0.0);
    EXPECT_EQ(cam::DrillGenerator::calculateTipCompensation(0.0, 118.0), 0.0);

    auto op = drillAt({geom::Point(0, 0, 0)});
    op->useTipComp = true;
    op->breakthrough = -1.0; // its size counts, whatever the sign
    cam::DrillGenerator::generate(op, std::make_shared<cam::Drill>());
    EXPECT_NEAR(op->toolpath[3].position.z, -4.0043, 5e-5);

    // A broken tip angle would put NaN into the program.
    op->tipAngle = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(errorOf([&] { cam::DrillGenerator::generate(op, std::make_shared<cam::Drill>()); }),
              "Drill: the hole bottom is not finite; check the tip angle and breakthrough.");
    EXPECT_TRUE(op->toolpath.empty());
}

TEST(DrillGenerator, FindsHolesInGeometryThenChains)
{
    auto op = std::make_shared<cam::DrillOperation>();
    op->geometry.push_back(gentest::line(0, 0, 5, 5));
    geom::GeometryChain chain;
    chain.elements.push_back({geom::Arc(geom::Point(7, 8, 0), 2, 0, 1, true, geom::Point(0, 0, 1), geom::Point(1, 0, 0)), false});
    op->chains.push_back(chain);
    op->sortMethod = 3;
    cam::DrillGenerator::generate(op, std::make_shared<cam::Drill>());
    ASSERT_FALSE(op->toolpath.empty());
    EXPECT_EQ(op->toolpath.front().position.x, 7.0);
    EXPECT_EQ(op->toolpath.front().position.y, 8.0);

    auto empty = std::make_shared<cam::DrillOperation>();
    empty->geometry.push_back(gentest::line(0, 0, 5, 5));
    EXPECT_EQ(errorOf([&] { cam::DrillGenerator::generate(empty, std::make_shared<cam::Drill>()); }),
              "Drilling: no hole points or circle centres were selected; no toolpath generated.");
    EXPECT_TRUE(empty->toolpath.empty());

    auto flat = drillAt({geom::Point(0, 0, 0)});
    flat->depth = flat->topOfStock;
    EXPECT_EQ(errorOf([&] { cam::DrillGenerator::generate(flat, std::make_shared<cam::Drill>()); }),
              "Drill: absolute Depth must be below Top of Stock.");

    // Missing pointers are ignored without any change.
    auto kept = drillAt({geom::Point(0, 0, 0)});
    kept->toolpath.push_back(cam::ToolpathMove{});
    cam::DrillGenerator::generate(kept, nullptr);
    EXPECT_EQ(kept->toolpath.size(), 1u);
}

TEST(DrillGenerator, CyclesAndPlaneCorrections)
{
    struct Case {
        int cycle;
        double retract;
        double peck;
        std::vector<double> z;
    };
    // Top 0.5, depth -5, clearance 50.
    const std::vector<Case> cases = {
        // G83: pecks from R as the control makes them, back to R and down to
        // 0.5 above the last peck; no rapid approach to the top.
        {2, 2.5, 2, {50, 2.5, 0.5, 2.5, 1, -1.5, 2.5, -1, -3.5, 2.5, -3, -5, 2.5, 50}},
        // G73: chip break 0.5 up.
        {3, 2.5, 2, {50, 2.5, 0.5, 1, -1.5, -1, -3.5, -3, -5, 2.5, 50}},
        // R far above the top: the pecks in air are made too.
        {3, 8.5, 4, {50, 8.5, 4.5, 5, 0.5, 1, -3.5, -3, -5, 8.5, 50}},
        // A peck larger than the way from R to the bottom: one plunge.
        {2, 2.5, 7.6, {50, 2.5, -5, 2.5, 50}},
        // A peck of 0.01 or less becomes 2 mm.
        {3, 2.5, 0.01, {50, 2.5, 0.5, 1, -1.5, -1, -3.5, -3, -5, 2.5, 50}},
        // Pecks shorter than the back-off come back to R at most.
        {2, 2.5, 0.4, {}},
        // G85 feeds out.
        {5, 25, 2, {50, 25, 1, -5, 25, 50}},
        // R only 0.3 above the top: no approach move.
        {0, 0.8, 2, {50, 0.8, -5, 0.8, 50}},
    };
    for (const Case& c : cases) {
        auto op = drillAt({geom::Point(1, 2, 0)});
        op->depth = -5.0;
        op->cycleType = c.cycle;
        op->retractHeight = c.retract;
        op->peckAmount = c.peck;
        cam::DrillGenerator::generate(op, std::make_shared<cam::Drill>());
        if (c.z.empty()) {
            double highest = -1e9;
            for (std::size_t i = 2; i < op->toolpath.size(); ++i) {
                if (!gentest::isRapid(op->toolpath[i]))
                    highest = std::max(highest, op->toolpath[i].position.z);
            }
            EXPECT_DOUBLE_EQ(op->toolpath[2].position.z, 2.1);
            EXPECT_LT(highest, c.retract) << "peck " << c.peck;
            continue;
        }
        EXPECT_EQ(zs(op->toolpath), c.z) << "cycle " << c.cycle << " peck " << c.peck;
        if (c.cycle == 5) {
            EXPECT_TRUE(gentest::isFeed(op->toolpath[4]));
        }
    }

    // R at the top of stock is raised to top + 2 and the clearance to R + 20 when needed.
    auto op = drillAt({geom::Point(0, 0, 0)});
    op->clearanceHeight = 1.0;
    op->retractHeight = 0.5;
    cam::DrillGenerator::generate(op, std::make_shared<cam::Drill>());
    EXPECT_EQ(zs(op->toolpath), (std::vector<double>{22.5, 2.5, 1.0, 0, 2.5, 22.5}));
    EXPECT_EQ(op->retractHeight, 0.5); // the operation keeps its own heights
}

TEST(DrillGenerator, PecksFromTheRPlaneTheProgramStates)
{
    // Q 3, R 2 above a top of 0, depth -12: the control's first peck ends at
    // R - Q, and the last one exactly at the bottom of the cycle.
    struct Step {
        double z;
        char kind; // 'r' rapid, 'p' plunge
    };
    struct Case {
        int cycle;
        std::vector<Step> steps; // after the rapids to clearance and to R
    };
    const Case cases[] = {
        // G83: out to R after every peck, back in to 0.5 above the depth reached.
        {2,
         {{-1, 'p'}, {2, 'r'}, {-0.5, 'p'}, {-4, 'p'}, {2, 'r'}, {-3.5, 'p'}, {-7, 'p'}, {2, 'r'}, {-6.5, 'p'},
          {-10, 'p'}, {2, 'r'}, {-9.5, 'p'}, {-12, 'p'}, {2, 'r'}}},
        // G73: backs off 0.5 after every peck.
        {3,
         {{-1, 'p'}, {-0.5, 'r'}, {-4, 'p'}, {-3.5, 'r'}, {-7, 'p'}, {-6.5, 'r'}, {-10, 'p'}, {-9.5, 'r'},
          {-12, 'p'}, {2, 'r'}}},
    };
    for (const Case& c : cases) {
        auto op = drillAt({geom::Point(10, 10, 0)});
        op->cycleType = c.cycle;
        op->peckAmount = 3.0;
        op->clearanceHeight = 50.0;
        op->retractHeight = 2.0;
        op->topOfStock = 0.0;
        op->depth = -12.0;
        cam::DrillGenerator::generate(op, std::make_shared<cam::Drill>());
        const cam::Toolpath& path = op->toolpath;
        ASSERT_EQ(path.size(), c.steps.size() + 3) << "cycle " << c.cycle;
        EXPECT_EQ(path[0].position.z, 50.0);
        EXPECT_EQ(path[1].position.z, 2.0);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const cam::ToolpathMove& m = path[i + 2];
            EXPECT_DOUBLE_EQ(m.position.z, c.steps[i].z) << "cycle " << c.cycle << " step " << i;
            EXPECT_TRUE(c.steps[i].kind == 'r' ? gentest::isRapid(m) : gentest::isPlunge(m))
                << "cycle " << c.cycle << " step " << i;
        }
        EXPECT_EQ(path.back().position.z, 50.0);
    }
}

TEST(DrillGenerator, RetractPlaneTravelWithoutClearanceReturn)
{
    auto op = drillAt({geom::Point(0, 0, 0), geom::Point(5, 0, 0)});
    op->useClearanceReturn = false;
    op->sortMethod = 3;
    cam::DrillGenerator::generate(op, std::make_shared<cam::Drill>());
    EXPECT_EQ(zs(op->toolpath), (std::vector<double>{50, 25, 1, 0, 25, 25, 25, 1, 0, 25, 50}));
}

TEST(DrillGenerator, RefusesRunawayPecking)
{
    auto op = drillAt({geom::Point(0, 0, 0)});
    op->cycleType = 2;
    op->depth = -1e7;
    op->peckAmount = 0.02;
    EXPECT_EQ(errorOf([&] { cam::DrillGenerator::generate(op, std::make_shared<cam::Drill>()); }),
              "Drilling would need more than 100,000 pecks per hole; increase the peck amount.");
    EXPECT_TRUE(op->toolpath.empty());

    // Many holes with moderate pecking are bounded by the move count.
    auto many = std::make_shared<cam::DrillOperation>();
    for (int i = 0; i < 100; ++i)
        many->holePoints.push_back(geom::Point(i, 0, 0));
    many->cycleType = 3;
    many->depth = -1000.0;
    many->peckAmount = 0.011;
    EXPECT_EQ(errorOf([&] { cam::DrillGenerator::generate(many, std::make_shared<cam::Drill>()); }),
              "Drilling exceeds five million moves; reduce the holes or the pecks.");
    EXPECT_TRUE(many->toolpath.empty());

    // Too many holes are refused before they are sorted.
    auto crowd = std::make_shared<cam::DrillOperation>();
    crowd->holePoints.assign(1250001, geom::Point(1, 1, 0));
    EXPECT_EQ(errorOf([&] { cam::DrillGenerator::generate(crowd, std::make_shared<cam::Drill>()); }),
              "Drilling exceeds five million moves; reduce the holes or the pecks.");
}
