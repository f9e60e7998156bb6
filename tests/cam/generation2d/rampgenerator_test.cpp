/*
 * Tests contours cut as a ramp, where the cutter sinks steadily along the path instead of plunging
 * to each level. Each test adjusts the operation from rampContour(), generates it and checks the
 * toolpath by index, counting from the first plunge or from the known entry moves. Closed loops
 * spiral down lap after lap, while open chains either return to their start above the part or ramp
 * back and forth. Both finish with a level pass at full depth, since the last ramp reaches that
 * depth only at its end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "cam/generation2d/contourgenerator.h"
#include "cam/model/operations.h"
#include "tests/cam/generation2d/contourtesting.h"

using namespace contourtest;

namespace {

// One cutter with default values shared by all tests, so no test may change it. The 5 mm path
// offset expected below is its radius.
auto endMill = std::make_shared<cam::EndMill>();

// Method 1 selects the ramp. The tests override depth, compensation and leads as needed;
// unchanged, 5 mm in steps of at most 2 mm makes three laps.
std::shared_ptr<cam::ContourOperation> rampContour(const geom::GeometryChain& chain)
{
    auto op = std::make_shared<cam::ContourOperation>();
    op->chains.push_back(chain);
    op->method = 1;
    op->topOfStock = 0.0;
    op->depth = -5.0;
    op->useDepthCuts = true;
    op->maxRoughingStepDown = 2.0;
    return op;
}

// Rapids never move sideways below the retract height.
void expectNoLowSidewaysRapid(const cam::Toolpath& path, double retract)
{
    // Starts at 1 because a move's start is the end of the one before it.
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (!path[i].rapid)
            continue;
        const geom::Point& from = path[i - 1].position;
        const geom::Point& to = path[i].position;
        // The lower of the two ends decides, so a rapid that starts deep and travels sideways
        // while rising is caught too.
        if (std::min(from.z, to.z) < retract - 1e-9) {
            EXPECT_NEAR(from.distanceTo(to), 0.0, 1e-9) << "move " << i;
        }
    }
}

// Returns path.size() when there is no plunge, so check the result before indexing with it.
std::size_t firstPlunge(const cam::Toolpath& path)
{
    for (std::size_t i = 0; i < path.size(); ++i)
        if (path[i].isPlunge)
            return i;
    return path.size();
}

} // namespace

// A depth of 5 with steps of at most 2 needs three laps, each sinking 5/3 mm rather than 2, 2 and
// 1.
TEST(ContourRamp, ClosedLoopSpiralsDownThenCutsOneFlatLap)
{
    auto op = rampContour(polygon({{0, 0, 0}, {20, 0, 0}, {20, 20, 0}, {0, 20, 0}}));
    op->compensation = 2;
    cam::ContourGenerator::generate(op, endMill);
    const cam::Toolpath& path = op->toolpath;

    // Straight to the retract height above the lead-in: no clearance rapid first.
    ASSERT_GE(path.size(), 4u);
    EXPECT_TRUE(path[0].rapid);
    EXPECT_DOUBLE_EQ(path[0].position.z, 25.0);
    EXPECT_DOUBLE_EQ(path[1].position.z, 10.0);
    const std::size_t plunge = firstPlunge(path);
    ASSERT_EQ(plunge, 2u);
    EXPECT_DOUBLE_EQ(path[plunge].position.z, 0.0);

    // Lead-in at the top (line, arc), three ramped laps of the nine-piece
    // loop, one flat lap, lead-out (arc, line), a rapid up, the closing rapids.
    const std::size_t loop = 9;
    // That is 3 + 2 + 27 + 9 + 2 + 1 + 2 = 46 moves, with the laps starting at index 5, after the
    // three entry moves and the two lead-in moves.
    ASSERT_EQ(path.size(), 3 + 2 + 3 * loop + loop + 2 + 1 + 2);
    EXPECT_DOUBLE_EQ(path[3].position.z, 0.0);
    EXPECT_DOUBLE_EQ(path[4].position.z, 0.0);
    const double lapEnds[] = {-5.0 / 3.0, -10.0 / 3.0, -5.0};
    for (int k = 0; k < 3; ++k) {
        const std::size_t last = 5 + (k + 1) * loop - 1;
        EXPECT_NEAR(path[last].position.z, lapEnds[k], 1e-9) << k;
        // Every single piece must sink, corners included, and must remain an ordinary feed or arc
        // without the helix flag.
        for (std::size_t i = 5 + k * loop; i <= last; ++i) {
            EXPECT_LT(path[i].position.z, path[i - 1].position.z);
            EXPECT_FALSE(path[i].isHelix);
            EXPECT_FALSE(path[i].rapid);
        }
    }
    // Covers eleven moves, the nine of the flat lap and the two of the lead-out, which must leave
    // at full depth.
    for (std::size_t i = 5 + 3 * loop; i < 5 + 4 * loop + 2; ++i)
        EXPECT_DOUBLE_EQ(path[i].position.z, -5.0);
    const cam::ToolpathMove& up = path[5 + 4 * loop + 2];
    EXPECT_TRUE(up.rapid);
    EXPECT_DOUBLE_EQ(up.position.z, 25.0);
    EXPECT_DOUBLE_EQ(path.back().position.z, 50.0);
    expectNoLowSidewaysRapid(path, 25.0);
}

TEST(ContourRamp, DescentIsProportionalToLengthAlongLinesAndArcs)
{
    // A quarter arc is r * pi / 2 long, and with r = 20 / pi that makes 10.
    const double r = 20.0 / kPi; // a quarter arc 10 mm long
    auto op = rampContour(
        openChain({line(0, 0, 30, 0), arc(30, r, r, -kPi / 2, 0.0, true)}));
    op->compensation = 0;
    op->useLeadInOut = false;
    op->depth = -2.0;
    cam::ContourGenerator::generate(op, endMill);
    const cam::Toolpath& path = op->toolpath;
    const std::size_t plunge = firstPlunge(path);
    ASSERT_LT(plunge + 2, path.size());
    // The whole path is 30 + 10 = 40 mm and sinks 2 mm in one lap. The line is 30/40 of it and so
    // ends at -1.5; the arc takes the remaining 0.5.
    EXPECT_NEAR(path[plunge + 1].position.z, -1.5, 1e-9);
    EXPECT_TRUE(path[plunge + 2].isArc);
    EXPECT_FALSE(path[plunge + 2].isHelix);
    EXPECT_NEAR(path[plunge + 2].position.z, -2.0, 1e-9);
}

TEST(ContourRamp, DepthAtTheTopGivesFlatLaps)
{
    auto op = rampContour(polygon({{0, 0, 0}, {20, 0, 0}, {20, 20, 0}, {0, 20, 0}}));
    op->useLeadInOut = false;
    op->compensation = 0;
    // Equal to the stock top, so there is nothing to descend. One ramp lap is still made, level,
    // followed by the usual flat lap.
    op->depth = 0.0;
    cam::ContourGenerator::generate(op, endMill);
    for (const cam::ToolpathMove& m : op->toolpath)
        if (!m.rapid) {
            EXPECT_DOUBLE_EQ(m.position.z, 0.0);
        }
    // Plunge, one lap of four sides (split in five pieces) and the flat lap.
    EXPECT_EQ(op->toolpath.size(), 3u + 5 + 5 + 1 + 2);
}

// An open path cut one way cannot run on into the next lap. The cutter lifts to 25, returns above
// the start and plunges to the depth the previous lap ended at, so no lap begins in uncut depth.
TEST(ContourRamp, OpenOneWayGoesBackForEachLap)
{
    auto op = rampContour(openChain({line(0, 0, 40, 0)}));
    op->compensation = 0;
    op->useLeadInOut = false;
    op->depth = -4.0; // two laps
    cam::ContourGenerator::generate(op, endMill);
    const std::vector<std::string> expected = {
        "R 0 0 25", "R 0 0 10", "P 0 0 0", "F 40 0 -2",            // lap 0
        "R 40 0 25", "R 0 0 25", "P 0 0 -2", "F 40 0 -4",           // lap 1
        "R 40 0 25", "R 0 0 25", "P 0 0 -4", "F 40 0 -4",           // at depth
        "R 40 0 25", "R 40 0 25", "R 40 0 50"};
    std::vector<std::string> got;
    for (const cam::ToolpathMove& m : op->toolpath) {
        char buf[64];
        // Adding 0.0 turns a negative zero into a plain one; otherwise %g would print "-0" and the
        // text comparison would fail.
        std::snprintf(buf, sizeof buf, "%s %g %g %g", m.rapid ? "R" : m.isPlunge ? "P" : "F",
                      m.position.x + 0.0, m.position.y + 0.0, m.position.z + 0.0);
        got.push_back(buf);
    }
    EXPECT_EQ(got, expected);
}

// Zigzag keeps the cutter down and reverses at each end. Three laps over 6 mm end at x = 40, 0 and
// 40, so the level pass runs back to x = 0, where the lead-in was, and can leave along it.
TEST(ContourRamp, OpenZigzagRampsBackAndForthAndLeavesAlongTheLeadIn)
{
    auto op = rampContour(openChain({line(0, 0, 40, 0)}));
    op->compensation = 2;
    op->compMethod = 1;
    op->cuttingMethod = 1;
    op->depth = -6.0; // three laps
    cam::ContourGenerator::generate(op, endMill);
    const cam::Toolpath& path = op->toolpath;
    const std::size_t p = firstPlunge(path);
    // Lead-in (line, arc) at the top; the first move carries compStart.
    EXPECT_TRUE(path[p + 1].compStart);
    // The ramp starts only after the lead-in, which stays level at the stock top.
    EXPECT_DOUBLE_EQ(path[p + 2].position.z, 0.0);
    // Path offset 5 mm to the right: y = -5, from x 0 to 40 and back.
    EXPECT_NEAR(path[p + 3].position.x, 40.0, 1e-9);
    EXPECT_NEAR(path[p + 3].position.z, -2.0, 1e-9);
    EXPECT_NEAR(path[p + 4].position.x, 0.0, 1e-9);
    EXPECT_NEAR(path[p + 4].position.z, -4.0, 1e-9);
    EXPECT_NEAR(path[p + 5].position.x, 40.0, 1e-9);
    EXPECT_NEAR(path[p + 5].position.z, -6.0, 1e-9);
    // Back at depth and out along the reversed lead-in, which ends the
    // compensation at the lead-in's start.
    EXPECT_NEAR(path[p + 6].position.x, 0.0, 1e-9);
    EXPECT_DOUBLE_EQ(path[p + 6].position.z, -6.0);
    const cam::ToolpathMove& backArc = path[p + 7];
    EXPECT_TRUE(backArc.isArc);
    EXPECT_FALSE(backArc.isCW); // the clockwise lead-in arc, run backwards
    const cam::ToolpathMove& backLine = path[p + 8];
    EXPECT_TRUE(backLine.compEnd);
    // The exit ends exactly above or at the plunge point, since both lead moves are retraced in
    // reverse order.
    EXPECT_NEAR(backLine.position.distanceTo(path[p].position), 0.0, 1e-9);
    EXPECT_TRUE(path[p + 9].rapid);
    EXPECT_DOUBLE_EQ(path[p + 9].position.z, 25.0);
    // From the lead-in to the end of the exit the cutter never lifts.
    for (std::size_t i = p + 1; i < p + 9; ++i)
        EXPECT_FALSE(path[i].rapid);
}

TEST(ContourRamp, RefusesAStepThatCannotDescend)
{
    auto op = rampContour(openChain({line(0, 0, 40, 0)}));
    // Switched off so that the ramp's own step check is reached.
    op->useDepthCuts = false;
    // The limit itself, 0.001, is refused as well, and NaN must not slip through the comparison.
    for (double step : {0.0, 0.001, -1.0, std::nan("")}) {
        op->maxRoughingStepDown = step;
        // Plants a leftover move, so the empty path below proves that a refusal clears the earlier
        // result.
        op->toolpath.resize(1);
        EXPECT_EQ(errorOf([&] { cam::ContourGenerator::generate(op, endMill); }),
                  "Ramp contour requires a finite rough step greater than 0.001 mm.")
            << step;
        EXPECT_TRUE(op->toolpath.empty());
    }
    // Just above the step limit, so the step is accepted and the lap count refuses instead: 1000 /
    // 0.0011 is about 909,000 laps.
    op->maxRoughingStepDown = 0.0011;
    op->depth = -1000.0;
    EXPECT_EQ(errorOf([&] { cam::ContourGenerator::generate(op, endMill); }),
              "Contour ramp would need more than 100,000 laps; increase the step down.");
    // With depth cuts on, the height check refuses first.
    op->useDepthCuts = true;
    op->maxRoughingStepDown = 0.0;
    EXPECT_EQ(errorOf([&] { cam::ContourGenerator::generate(op, endMill); }),
              "Depth cuts require a finite rough step greater than 0.001 mm.");
}

TEST(ContourRamp, TooShortPassRisesStraightUp)
{
    // Only 0.0005 mm long, too short to cut, so the plunge is followed directly by a rapid.
    auto op = rampContour(openChain({line(10, 10, 10.0005, 10)}));
    // The second chain forces a sideways move after the short pass, which must happen at the
    // retract height.
    op->chains.push_back(openChain({line(30, 0, 60, 0)}));
    op->compensation = 0;
    op->useLeadInOut = false;
    cam::ContourGenerator::generate(op, endMill);
    const cam::Toolpath& path = op->toolpath;
    ASSERT_GE(path.size(), 5u);
    EXPECT_TRUE(path[2].isPlunge);
    EXPECT_TRUE(path[3].rapid);
    // The rise is at the plunge point, x = 10, and not at the chain's far end.
    EXPECT_DOUBLE_EQ(path[3].position.x, 10.0);
    EXPECT_DOUBLE_EQ(path[3].position.z, 25.0);
    expectNoLowSidewaysRapid(path, 25.0);
}
