/*
 * Checks the finishing pass along pocket walls, move by move. Most tests build walls directly and
 * call the pass alone through finish(), so exact indexes into the toolpath can be compared; the
 * last two run the complete pocket generator and look for the finish moves among the roughing. The
 * expected coordinates come from a 100 x 60 pocket and a 10 mm cutter, whose centre runs 5.2 mm
 * off the wall: the 5 mm radius plus a 0.2 mm allowance.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "cam/generation2d/pocketgenerator.h"
#include "cam/generation2d/pocketwallfinish.h"
#include "tests/cam/generation2d/pockettesting.h"

using namespace pockettest;
using cam::Vec2;

namespace {

clip::Path boxPath(double x0, double y0, double x1, double y1)
{
    return cam::toClipperPath({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

// Sets only the direction and switches the finish on. Lead sizes, allowance and compensation
// method come from the model's defaults, so changing those defaults changes the numbers expected
// below.
std::shared_ptr<cam::PocketOperation> finishOp(bool climb)
{
    auto op = std::make_shared<cam::PocketOperation>();
    op->climbMilling = climb;
    op->finishWalls = true;
    return op;
}

// Runs the pass at level -10 into an empty toolpath, so index 0 is the first move of the finish
// itself.
cam::Toolpath finish(const cam::PocketOperation& op, const cam::PocketWalls& walls,
                     Vec2 from = Vec2(50, 20))
{
    cam::Toolpath moves;
    cam::appendPocketWallFinish(op, *cutter(), moves, walls, -10.0, 10.0, from);
    return moves;
}

void expectAt(const cam::ToolpathMove& m, double x, double y, double z = -10.0)
{
    EXPECT_NEAR(m.position.x, x, 1e-9);
    EXPECT_NEAR(m.position.y, y, 1e-9);
    EXPECT_NEAR(m.position.z, z, 1e-9);
}

// An arc's centre must also carry the z of the arc's end.
void expectCentre(const cam::ToolpathMove& m, double x, double y)
{
    EXPECT_TRUE(m.isArc);
    EXPECT_NEAR(m.center.x, x, 1e-9);
    EXPECT_NEAR(m.center.y, y, 1e-9);
    EXPECT_NEAR(m.center.z, m.position.z, 1e-12);
}

} // namespace

TEST(PocketWallFinish, ClimbLeadsOnTheLongEdge)
{
    const cam::PocketWalls walls(boxPath(0, 0, 100, 60), {});
    const cam::Toolpath m = finish(*finishOp(true), walls);
    // Two rapids, the plunge, lead line and arc, five loop moves, the overlap, then lead arc and
    // line: 2 + 1 + 2 + 5 + 1 + 2 = 13.
    ASSERT_EQ(m.size(), 13u);
    EXPECT_TRUE(gentest::isRapid(m[0]));
    expectAt(m[0], 45, 15.2, 25);
    expectAt(m[1], 45, 15.2, 10);
    EXPECT_TRUE(m[2].isPlunge);
    EXPECT_FALSE(m[2].compStart) << "with a lead the compensation starts on the lead line";
    expectAt(m[2], 45, 15.2);
    expectAt(m[3], 45, 10.2);
    EXPECT_TRUE(m[3].compStart);
    // The lead-in arc has a radius of 5 and turns a quarter about (50, 10.2), from (45, 10.2) down
    // to (50, 5.2), so it meets the edge in the direction of travel.
    expectAt(m[4], 50, 5.2);
    expectCentre(m[4], 50, 10.2);
    EXPECT_FALSE(m[4].isCW);
    // Counter-clockwise round the rectangle back to the edge middle.
    expectAt(m[5], 94.8, 5.2);
    expectAt(m[6], 94.8, 54.8);
    expectAt(m[7], 5.2, 54.8);
    expectAt(m[8], 5.2, 5.2);
    expectAt(m[9], 50, 5.2);
    // The loop closes at x = 50 and runs on for 1 mm, so the cutter leaves beyond the point where
    // it came in. The lead-out is therefore centred on 51, not 50.
    expectAt(m[10], 51, 5.2);
    EXPECT_FALSE(m[10].compEnd);
    expectAt(m[11], 56, 10.2);
    expectCentre(m[11], 51, 10.2);
    EXPECT_FALSE(m[11].isCW);
    expectAt(m[12], 56, 15.2);
    EXPECT_TRUE(m[12].compEnd);
}

// Conventional milling runs the loop clockwise; the leads used to be searched
// on the wall side, so no lead ever fitted and the pass plunged on the wall.
TEST(PocketWallFinish, ConventionalGetsMirroredClockwiseLeads)
{
    const cam::PocketWalls walls(boxPath(0, 0, 100, 60), {});
    const cam::Toolpath m = finish(*finishOp(false), walls);
    ASSERT_EQ(m.size(), 13u);
    // All x values mirror the climb case about 50: 45 becomes 55, the overlap 51 becomes 49 and
    // the exit 56 becomes 44. The y values stay.
    expectAt(m[2], 55, 15.2);
    expectAt(m[3], 55, 10.2);
    expectAt(m[4], 50, 5.2);
    expectCentre(m[4], 50, 10.2);
    EXPECT_TRUE(m[4].isCW);
    expectAt(m[5], 5.2, 5.2);
    expectAt(m[6], 5.2, 54.8);
    expectAt(m[10], 49, 5.2);
    expectAt(m[11], 44, 10.2);
    expectCentre(m[11], 49, 10.2);
    EXPECT_TRUE(m[11].isCW);
    expectAt(m[12], 44, 15.2);
}

TEST(PocketWallFinish, CompensationFlagsAndFallbackStart)
{
    const cam::PocketWalls walls(boxPath(0, 0, 100, 60), {});
    // Neither of these methods may flag a move, although the leads are still cut.
    for (int method : {0, 2}) {
        auto op = finishOp(true);
        op->finishCompensation = method;
        for (const cam::ToolpathMove& mv : finish(*op, walls))
            EXPECT_FALSE(mv.compStart || mv.compEnd) << method;
    }
    auto op = finishOp(true);
    op->finishUseLeadInOut = false;
    const cam::Toolpath m = finish(*op, walls);
    // Without leads there remain two rapids, the plunge, five loop moves and the overlap.
    // Compensation then has to start on the plunge and end on the overlap.
    ASSERT_EQ(m.size(), 2u + 1u + 5u + 1u);
    EXPECT_TRUE(m[2].isPlunge);
    EXPECT_TRUE(m[2].compStart);
    const cam::ToolpathMove& start = m[2];
    // With no lead to place, the middle of either long edge is accepted, so y may be 5.2 or 54.8.
    EXPECT_TRUE(std::abs(start.position.y - 5.2) < 1e-9 || std::abs(start.position.y - 54.8) < 1e-9)
        << "the middle of a long edge";
    EXPECT_NEAR(start.position.x, 50.0, 1e-9);
    const cam::ToolpathMove& overlap = m.back();
    EXPECT_TRUE(overlap.compEnd);
    EXPECT_NEAR(start.position.distanceTo(overlap.position), 1.0, 1e-9);
    for (const cam::ToolpathMove& mv : m)
        EXPECT_FALSE(mv.isArc);
}

TEST(PocketWallFinish, PassesStepInToTheFinalAllowance)
{
    const cam::PocketWalls walls(boxPath(0, 0, 100, 60), {});
    // Collects the end y of each plain arc that has a move after it. Each pass adds two values,
    // first the lead-in arc, which ends on the loop, then the lead-out arc, which ends off it.
    auto lowestY = [](const cam::Toolpath& m) {
        std::vector<double> out;
        for (std::size_t i = 0; i < m.size(); ++i) {
            if (m[i].isArc && !m[i].isHelix && i + 1 < m.size())
                out.push_back(m[i].position.y); // the lead-in arc ends on the loop
        }
        return out;
    };
    auto op = finishOp(true);
    op->finishWallPasses = 2;
    op->finishWallAllowance = 0.2;
    std::vector<double> ys = lowestY(finish(*op, walls));
    // Two passes give four values, so the loops are at indexes 0 and 2. The first runs 0.1 mm
    // further from the wall than the last, which lands on 5 + 0.2.
    ASSERT_EQ(ys.size(), 4u);
    EXPECT_NEAR(ys[0], 5.3, 1e-9);
    EXPECT_NEAR(ys[2], 5.2, 1e-9);
    // Zero passes still cut one loop at the final allowance.
    op->finishWallPasses = 0;
    ys = lowestY(finish(*op, walls));
    ASSERT_EQ(ys.size(), 2u);
    EXPECT_NEAR(ys[0], 5.2, 1e-9);

    // A 1 % lead radius is below 0.2 mm and becomes half the cutter radius.
    op->finishWallPasses = 1;
    op->finishLeadInRadiusPercent = 1.0;
    const cam::Toolpath m = finish(*op, walls);
    // Move 4 is the lead-in arc, so the distance from its end to its centre is the lead radius.
    EXPECT_NEAR(std::hypot(m[4].position.x - m[4].center.x, m[4].position.y - m[4].center.y), 2.5, 1e-9);
}

TEST(PocketWallFinish, IslandLoopTurnsTheOtherWayWithLeadsInThePocket)
{
    const cam::PocketWalls walls(boxPath(0, 0, 100, 60), {boxPath(40, 20, 60, 40)});
    std::vector<Seg> wallSegs = box(0, 0, 100, 60);
    for (const Seg& s : box(40, 20, 60, 40))
        wallSegs.push_back(s);
    const cam::Toolpath m = finish(*finishOp(true), walls);
    std::vector<std::size_t> plunges;
    for (std::size_t i = 0; i < m.size(); ++i) {
        // Only plunges that reach the level count; each marks the start of one loop.
        if (m[i].isPlunge && std::abs(m[i].position.z + 10.0) < 1e-9)
            plunges.push_back(i);
    }
    ASSERT_EQ(plunges.size(), 2u);
    std::vector<double> turns;
    for (std::size_t k = 0; k < plunges.size(); ++k) {
        // A loop's moves run up to the next plunge, or to the end of the path for the last loop.
        const std::size_t end = k + 1 < plunges.size() ? plunges[k + 1] : m.size();
        double sum = 0.0;
        for (std::size_t i = plunges[k] + 1; i < end; ++i) {
            const cam::ToolpathMove& a = m[i - 1];
            const cam::ToolpathMove& b = m[i];
            if (b.rapid)
                continue;
            // Lead arcs start and end on the pocket side, at least the lead clearance off the walls.
            if (b.isArc) {
                EXPECT_GE(pointToWalls(b.center.x, b.center.y, wallSegs), 5.15 - 1e-9);
            }
            // Shoelace sum over the feed moves, with arcs taken as chords. The leads leave the
            // figure open, so only the sign is used: positive is counter-clockwise.
            sum += a.position.x * b.position.y - b.position.x * a.position.y;
        }
        EXPECT_GE(pointToWalls(m[plunges[k]].position.x, m[plunges[k]].position.y, wallSegs), 5.15);
        // Plunge, lead line, lead arc: the arc comes two moves after the plunge.
        EXPECT_TRUE(m[plunges[k] + 2].isArc) << "each loop has its lead";
        turns.push_back(sum);
    }
    EXPECT_TRUE((turns[0] > 0) != (turns[1] > 0)) << turns[0] << " " << turns[1];
}

TEST(PocketWallFinish, FinalDepthOnlyOrEveryLevel)
{
    for (bool finalOnly : {true, false}) {
        auto op = rectanglePocket();
        op->finishWalls = true;
        op->finishAtFinalDepthOnly = finalOnly;
        cam::PocketGenerator::generate(op, cutter());
        int passes = 0;
        // Each finish pass ends with exactly one compEnd flag, so adding the flags counts the
        // passes: one at the bottom, or one for each of the six levels.
        for (const cam::ToolpathMove& mv : op->toolpath)
            passes += mv.compEnd;
        EXPECT_EQ(passes, finalOnly ? 1 : 6);
        // Roughing leaves the finish allowance too: only the finish loop runs at 5.2.
        double nearest = 1e300;
        for (const cam::ToolpathMove& mv : op->toolpath) {
            // Feeds at or above the stock top are skipped. Only move ends are measured.
            if (!mv.rapid && mv.position.z < 0.5)
                nearest = std::min(nearest, pointToWalls(mv.position.x, mv.position.y, box(0, 0, 100, 60)));
        }
        EXPECT_NEAR(nearest, 5.2, 1e-6);
    }
}

// The same leads when the whole pocket is generated, whatever corner the
// roughing ended in.
TEST(PocketWallFinish, GeneratedPocketUsesTheBottomEdgeLeads)
{
    for (bool climb : {true, false}) {
        auto op = rectanglePocket();
        op->finishWalls = true;
        op->climbMilling = climb;
        cam::PocketGenerator::generate(op, cutter());
        const cam::Toolpath& m = op->toolpath;
        // Helical entries are arcs too, so they are excluded to find the lead-in. This relies on
        // roughing the rectangle without plain arcs before it.
        const auto arc = std::find_if(m.begin(), m.end(),
                                      [](const cam::ToolpathMove& mv) { return mv.isArc && !mv.isHelix; });
        ASSERT_NE(arc, m.end());
        // Mirrors the expected x values about 50: climb gives 45, 51 and 56, conventional gives
        // 55, 49 and 44.
        const double s = climb ? 1.0 : -1.0;
        expectAt(*(arc - 2), 50 - 5 * s, 15.2);
        expectAt(*(arc - 1), 50 - 5 * s, 10.2);
        expectAt(*arc, 50, 5.2);
        expectCentre(*arc, 50, 10.2);
        EXPECT_EQ(arc->isCW, !climb);
        // Searching from arc + 1 finds the lead-out of the same pass. The move before it is the 1
        // mm overlap.
        const auto out = std::find_if(arc + 1, m.end(),
                                      [](const cam::ToolpathMove& mv) { return mv.isArc; });
        ASSERT_NE(out, m.end());
        expectAt(*(out - 1), 50 + s, 5.2);
        expectAt(*out, 50 + 6 * s, 10.2);
        expectCentre(*out, 50 + s, 10.2);
        EXPECT_EQ(out->isCW, !climb);
        expectAt(*(out + 1), 50 + 6 * s, 15.2);
    }
}
