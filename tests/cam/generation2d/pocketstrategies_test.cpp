#include <gtest/gtest.h>

#include <cmath>

#include "cam/generation2d/pocketgenerator.h"
#include "tests/cam/generation2d/pockettesting.h"

using namespace pockettest;

namespace {

// Straight cuts at the floor, in order.
std::vector<Seg> floorCuts(const cam::Toolpath& path, double z)
{
    std::vector<Seg> cuts;
    for (std::size_t i = 1; i < path.size(); ++i) {
        const cam::ToolpathMove& a = path[i - 1];
        const cam::ToolpathMove& b = path[i];
        if (gentest::isFeed(b) && std::abs(a.position.z - z) < 1e-9 && std::abs(b.position.z - z) < 1e-9)
            cuts.push_back({a.position.x, a.position.y, b.position.x, b.position.y});
    }
    return cuts;
}

bool hasCut(const std::vector<Seg>& cuts, double ax, double ay, double bx, double by)
{
    return std::any_of(cuts.begin(), cuts.end(), [&](const Seg& s) {
        return std::hypot(s.ax - ax, s.ay - ay) < 1e-6 && std::hypot(s.bx - bx, s.by - by) < 1e-6;
    });
}

std::shared_ptr<cam::PocketOperation> oneLevel(int style)
{
    auto op = rectanglePocket(style);
    op->useDepthCuts = false;
    return op;
}

} // namespace

TEST(PocketStrategies, ZigZagRowsAtThePassAngle)
{
    auto op = oneLevel(1);
    cam::PocketGenerator::generate(op, cutter());
    std::vector<Seg> cuts = floorCuts(op->toolpath, -10.0);
    // Half a stepover above the lowest point of the first ring, towards +X, then back.
    EXPECT_TRUE(hasCut(cuts, 5.2, 8.2, 94.8, 8.2));
    EXPECT_TRUE(hasCut(cuts, 94.8, 14.2, 5.2, 14.2));
    EXPECT_TRUE(hasCut(cuts, 5.2, 20.2, 94.8, 20.2));

    op = oneLevel(1);
    op->passAngle = 90.0;
    cam::PocketGenerator::generate(op, cutter());
    cuts = floorCuts(op->toolpath, -10.0);
    EXPECT_TRUE(hasCut(cuts, 91.8, 5.2, 91.8, 54.8));
    EXPECT_TRUE(hasCut(cuts, 85.8, 54.8, 85.8, 5.2));
}

TEST(PocketStrategies, ZigZagEntersEachSideOfAnIslandAndRunsTheWallLoops)
{
    auto op = oneLevel(1);
    op->chains.push_back(rectangle(40, 20, 60, 40));
    cam::PocketGenerator::generate(op, cutter());
    const std::vector<Seg> cuts = floorCuts(op->toolpath, -10.0);
    // The fourth row (y 26.2, run towards -X) is split by the island grown by
    // the allowance; the far piece is cut first, the other after a new entry.
    EXPECT_TRUE(hasCut(cuts, 94.8, 26.2, 65.2, 26.2));
    EXPECT_TRUE(hasCut(cuts, 34.8, 26.2, 5.2, 26.2));
    // Loop round the island, clockwise for climb milling.
    double islandTurn = 0.0;
    for (const Seg& s : cuts) {
        const bool nearIsland = std::abs(s.ay - 30) < 15.3 && std::abs(s.ax - 50) < 15.3
            && std::abs(s.by - 30) < 15.3 && std::abs(s.bx - 50) < 15.3;
        if (nearIsland && pointToWalls(s.ax, s.ay, box(40, 20, 60, 40)) < 5.3
            && pointToWalls(s.bx, s.by, box(40, 20, 60, 40)) < 5.3)
            islandTurn += (s.ax - 50) * (s.by - 30) - (s.bx - 50) * (s.ay - 30);
    }
    EXPECT_LT(islandTurn, 0.0);
}

TEST(PocketStrategies, TrueSpiralMorphsOutwardAtTheCappedStepover)
{
    auto op = oneLevel(2);
    cam::PocketGenerator::generate(op, cutter());
    const cam::Toolpath& path = op->toolpath;
    int entries = 0, retracts = 0;
    for (const cam::ToolpathMove& m : path) {
        entries += m.isHelix && m.isArc && std::abs(m.position.z + 10.0) < 1e-9 && m.isCW == false;
        retracts += m.rapid;
    }
    EXPECT_GT(entries, 0);
    // Retract and travel to the entry, down to the feed plane, and the last retract.
    EXPECT_EQ(retracts, 3) << "the rings are linked without leaving the floor";
    // Rings 4.5 mm apart (45 % of the cutter), not 6 mm.
    // Each morphing turn arrives on a corner of the ring it replaces.
    auto onRing = [&](double inset) {
        return std::any_of(path.begin(), path.end(), [&](const cam::ToolpathMove& m) {
            const double dx = std::min(m.position.x, 100 - m.position.x);
            const double dy = std::min(m.position.y, 60 - m.position.y);
            return gentest::isFeed(m) && std::abs(dx - inset) < 1e-6 && std::abs(dy - inset) < 1e-6;
        });
    };
    EXPECT_TRUE(onRing(9.7));
    EXPECT_TRUE(onRing(14.2));
    EXPECT_FALSE(onRing(11.2));
}

TEST(PocketStrategies, DynamicMotionHalfLoops)
{
    for (bool climb : {true, false}) {
        auto op = oneLevel(3);
        op->climbMilling = climb;
        cam::PocketGenerator::generate(op, cutter());
        int loops = 0;
        for (std::size_t i = 1; i < op->toolpath.size(); ++i) {
            const cam::ToolpathMove& m = op->toolpath[i];
            if (!m.isArc || m.isHelix)
                continue;
            ++loops;
            const cam::ToolpathMove& prev = op->toolpath[i - 1];
            // 50 % of the 6 mm stepover wide, so 1.5 mm about the track point.
            EXPECT_NEAR(std::hypot(m.position.x - m.center.x, m.position.y - m.center.y), 1.5, 1e-9);
            EXPECT_NEAR(std::hypot(prev.position.x - m.center.x, prev.position.y - m.center.y), 1.5, 1e-9);
            EXPECT_EQ(m.isCW, !climb);
        }
        EXPECT_GT(loops, 100) << climb;
    }
}

// The clean-up pass used to link with a margin of 0, so its keep-down feeds
// cut within the cutter radius of the island on these layouts.
TEST(PocketStrategies, DynamicMotionCleanUpLinksStayOffTheWalls)
{
    struct Layout {
        double x, size, stepover;
    };
    for (const Layout& l : {Layout{40, 15, 40}, Layout{20, 8, 60}, Layout{35, 15, 40}}) {
        SCOPED_TRACE(l.x);
        auto op = oneLevel(3);
        op->stepoverPercentage = l.stepover;
        op->chains.push_back(rectangle(l.x, 15, l.x + l.size, 15 + l.size));
        cam::PocketGenerator::generate(op, cutter());
        std::vector<Seg> walls = box(0, 0, 100, 60);
        for (const Seg& s : box(l.x, 15, l.x + l.size, 15 + l.size))
            walls.push_back(s);
        for (const Seg& cut : floorCuts(op->toolpath, -10.0))
            ASSERT_GE(distanceToWalls(cut, walls), 5.1 - 0.01);
    }
}

// A manual entry point picks the first loop and its start vertex; the helix
// is still placed by the entry search around that vertex.
TEST(PocketStrategies, ConcentricManualEntryPointChoosesTheFirstLoop)
{
    auto op = oneLevel(0);
    op->chains.push_back(rectangle(40, 20, 60, 40));
    op->useManualEntryPoint = true;
    op->manualEntryPoint = geom::Point(90, 30, 0);
    cam::PocketGenerator::generate(op, cutter());
    const cam::Toolpath& path = op->toolpath;
    const auto helixEnd = std::find_if(path.begin(), path.end(), [](const cam::ToolpathMove& m) {
        return m.isHelix && m.isArc && std::abs(m.position.z + 10.0) < 1e-9;
    });
    ASSERT_NE(helixEnd, path.end());
    // Last helix arc, flat closing turn, feed to the entry point, feed to the
    // loop's start vertex.
    const cam::ToolpathMove& start = *(helixEnd + 4);
    EXPECT_TRUE(gentest::isFeed(start));
    EXPECT_NEAR(start.position.x, 82.8, 1e-6);
    EXPECT_NEAR(std::min(start.position.y - 17.2, 42.8 - start.position.y), 0.0, 1e-6);
    EXPECT_GT(helixEnd->center.x, 60.0) << "entered in the right-hand branch";
}
