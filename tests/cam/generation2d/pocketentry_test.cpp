#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "cam/generation2d/pocketentry.h"
#include "tests/cam/generation2d/pockettesting.h"

using gentest::errorOf;
using namespace pockettest;
using cam::Vec2;

namespace {

clip::Path boxPath(double x0, double y0, double x1, double y1)
{
    return cam::toClipperPath({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

} // namespace

TEST(PocketEntry, HelixTurnsAndFlatClosingTurn)
{
    const cam::Toolpath h = cam::generateHelix({10, 20}, 0.0, -2.5, 3.0, 1.0, true);
    ASSERT_EQ(h.size(), 8u);
    for (std::size_t i = 0; i < h.size(); ++i) {
        EXPECT_TRUE(h[i].isArc && h[i].isHelix && !h[i].isCW && !h[i].rapid);
        EXPECT_DOUBLE_EQ(h[i].position.x, i % 2 == 0 ? 7.0 : 13.0);
        EXPECT_DOUBLE_EQ(h[i].center.x, 10.0);
        EXPECT_DOUBLE_EQ(h[i].center.z, h[i].position.z);
    }
    EXPECT_NEAR(h[0].position.z, -2.5 / 6.0, 1e-12);
    EXPECT_DOUBLE_EQ(h[5].position.z, -2.5);
    EXPECT_DOUBLE_EQ(h[6].position.z, -2.5);
    EXPECT_DOUBLE_EQ(h[7].position.z, -2.5);

    EXPECT_TRUE(cam::generateHelix({0, 0}, 1.0, 1.0005, 3.0, 1.0, true).empty());
    EXPECT_EQ(cam::generateHelix({0, 0}, 0.0, -2.0, 3.0, 0.0, false).size(), 6u) << "pitch 0 is 1 mm";
    EXPECT_TRUE(cam::generateHelix({0, 0}, 0.0, -2.0, 3.0, -1.0, false)[0].isCW);
}

TEST(PocketEntry, RampLegsAlternateAndClose)
{
    // At 2 degrees over 10 mm a leg drops at most 0.349 mm: 1 mm takes three.
    const cam::Toolpath r = cam::generateLinearRamp({0, 0}, {10, 0}, 0.0, -1.0, 2.0);
    ASSERT_EQ(r.size(), 4u);
    const double xs[] = {10, 0, 10, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(r[i].isHelix && !r[i].isArc);
        EXPECT_DOUBLE_EQ(r[i].position.x, xs[i]);
    }
    EXPECT_NEAR(r[0].position.z, -1.0 / 3.0, 1e-12);
    EXPECT_DOUBLE_EQ(r[2].position.z, -1.0);
    EXPECT_DOUBLE_EQ(r[3].position.z, -1.0);
    // A near-zero angle is taken as 2 degrees.
    EXPECT_EQ(cam::generateLinearRamp({0, 0}, {10, 0}, 0.0, -1.0, 0.1).size(), 4u);
    EXPECT_TRUE(cam::generateLinearRamp({0, 0}, {0.05, 0}, 0.0, -1.0, 2.0).empty());
}

TEST(PocketEntry, RampCorridorAndHelixFit)
{
    const cam::PocketWalls slot(boxPath(0, 0, 80, 11.5), {});
    Vec2 a(-1, -1), b(-1, -1);
    ASSERT_TRUE(cam::findRampCorridor({40, 5.75}, 5.0, 60.0, slot, 5.0, a, b));
    EXPECT_NEAR(a.y, 5.75, 1e-9);
    EXPECT_NEAR(b.y, 5.75, 1e-9);
    EXPECT_DOUBLE_EQ(b.x - a.x, 60.0) << "along the slot, up to the maximum length";
    Vec2 c(-1, -1), d(-1, -1);
    EXPECT_FALSE(cam::findRampCorridor({40, 5.75}, 5.0, 60.0, slot, 5.6, c, d));
    EXPECT_DOUBLE_EQ(c.x, -1.0) << "unchanged on failure";

    cam::PocketOperation op;
    op.helixRadiusPercent = 12.0; // nominal 1.2 mm with a 10 mm cutter
    const cam::EndMill tool;
    EXPECT_DOUBLE_EQ(cam::fitHelixRadius(op, tool, 5.0, 6.4), 1.2);
    EXPECT_DOUBLE_EQ(cam::fitHelixRadius(op, tool, 5.0, 6.11), 0.9);
    EXPECT_DOUBLE_EQ(cam::fitHelixRadius(op, tool, 5.0, 5.81), 0.6);
    EXPECT_DOUBLE_EQ(cam::fitHelixRadius(op, tool, 5.0, 5.79), 0.0) << "0.42 mm is below 0.5";
    op.useHelixEntry = false;
    EXPECT_DOUBLE_EQ(cam::fitHelixRadius(op, tool, 5.0, 100.0), 0.0);
}

TEST(PocketEntry, FirstEntryOfTheToolpathAndLaterOnes)
{
    const cam::PocketWalls walls(boxPath(0, 0, 100, 60), {});
    cam::PocketOperation op;
    const cam::EndMill tool;
    cam::Toolpath moves;
    Vec2 pos;
    cam::executePocketEntry(op, tool, moves, {50, 30}, walls, 5.0, -2.0, 10.0, pos);
    ASSERT_GE(moves.size(), 4u);
    EXPECT_TRUE(gentest::isRapid(moves[0]));
    EXPECT_DOUBLE_EQ(moves[0].position.x, 55.0) << "straight over the helix start";
    EXPECT_DOUBLE_EQ(moves[0].position.z, 25.0);
    EXPECT_TRUE(gentest::isRapid(moves[1]));
    EXPECT_DOUBLE_EQ(moves[1].position.z, 10.0);
    EXPECT_TRUE(moves[2].isHelix && moves[2].isArc);
    EXPECT_TRUE(gentest::isFeed(moves.back()));
    EXPECT_DOUBLE_EQ(moves.back().position.x, 50.0);
    EXPECT_DOUBLE_EQ(pos.x, 50.0);

    // A later entry starts with a rapid up to the retract height.
    const std::size_t before = moves.size();
    pos = Vec2(20, 30);
    cam::executePocketEntry(op, tool, moves, {80, 30}, walls, 5.0, -2.0, -1.0, pos);
    EXPECT_TRUE(gentest::isRapid(moves[before]));
    EXPECT_DOUBLE_EQ(moves[before].position.x, 20.0);
    EXPECT_DOUBLE_EQ(moves[before].position.z, 25.0);
    // It comes down by rapid to the top of stock, not below it (the check
    // before posting knows only the stock's block), and feeds on to startZ.
    EXPECT_TRUE(gentest::isRapid(moves[before + 2]));
    EXPECT_DOUBLE_EQ(moves[before + 2].position.z, op.topOfStock);
    EXPECT_TRUE(gentest::isPlunge(moves[before + 3]));
    EXPECT_DOUBLE_EQ(moves[before + 3].position.z, -1.0);

    // At a depth nothing has cut yet.
    op.useHelixEntry = false;
    op.useRampFallback = false;
    EXPECT_EQ(errorOf([&] {
                  cam::executePocketEntry(op, tool, moves, {50, 30}, walls, 5.0, -4.0, 10.0, pos);
              }),
              "Pocket has no safe helix or ramp entry for an uncut region");
}

TEST(PocketEntry, TransitionsKeepDownReenterOrDropIntoCutMaterial)
{
    const cam::PocketWalls walls(boxPath(0, 0, 100, 60), {boxPath(40, 20, 60, 40)});
    cam::PocketOperation op;
    const cam::EndMill tool;

    // Close and free: one feed at depth.
    cam::Toolpath moves{cam::pocketFeed(10, 10, -2)};
    Vec2 pos(10, 10);
    cam::executeTransitionMove(op, tool, moves, {15, 10}, walls, 6.0, -2.0, 10.0, pos, 5.0);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_TRUE(gentest::isFeed(moves[1]));
    EXPECT_DOUBLE_EQ(pos.x, 15.0);

    // Across the island to a point already cut at this depth: over the
    // clearance height and down again.
    moves = {cam::pocketFeed(80, 10, -2), cam::pocketFeed(80, 50, -2), cam::pocketFeed(20, 10, -2),
             cam::pocketFeed(20, 50, -2)};
    pos = Vec2(20, 30);
    cam::executeTransitionMove(op, tool, moves, {80, 30}, walls, 6.0, -2.0, 10.0, pos, 5.0);
    ASSERT_EQ(moves.size(), 4u + 6u);
    EXPECT_DOUBLE_EQ(moves[4].position.z, 25.0);
    EXPECT_DOUBLE_EQ(moves[5].position.z, 50.0);
    EXPECT_DOUBLE_EQ(moves[6].position.x, 80.0);
    EXPECT_DOUBLE_EQ(moves[6].position.z, 50.0);
    EXPECT_DOUBLE_EQ(moves[7].position.z, 25.0);
    EXPECT_TRUE(gentest::isRapid(moves[8]));
    EXPECT_DOUBLE_EQ(moves[8].position.z, 10.0);
    EXPECT_TRUE(gentest::isPlunge(moves[9]));
    EXPECT_DOUBLE_EQ(moves[9].position.z, -2.0);

    // Far and not cut yet: a full entry with a helix.
    moves = {cam::pocketFeed(20, 10, -2)};
    pos = Vec2(20, 10);
    cam::executeTransitionMove(op, tool, moves, {80, 10}, walls, 6.0, -2.0, 10.0, pos, 5.0);
    EXPECT_TRUE(std::any_of(moves.begin(), moves.end(), [](const cam::ToolpathMove& m) { return m.isHelix; }));
    EXPECT_DOUBLE_EQ(pos.x, 80.0);

    // Past the island's corner, 4.7 mm from it. With a margin of 0 (what the
    // dynamic-motion clean-up pass used to pass) the link feeds through the
    // corner; the real cutter radius sends it up and over.
    for (double radius : {0.0, 5.0}) {
        moves = {cam::pocketFeed(34, 17, -2), cam::pocketFeed(43, 14, -2)};
        pos = Vec2(34, 17);
        cam::executeTransitionMove(op, tool, moves, {43, 14}, walls, 6.0, -2.0, 10.0, pos, radius);
        EXPECT_EQ(gentest::isFeed(moves[2]), radius == 0.0) << radius;
        EXPECT_DOUBLE_EQ(pos.x, 43.0);
    }

    EXPECT_TRUE(cam::isClearedAtDepth({cam::pocketFeed(0, 0, -2), cam::pocketFeed(10, 0, -2)}, {5, 0.04}, -2));
    EXPECT_FALSE(cam::isClearedAtDepth({cam::pocketFeed(0, 0, -2), cam::pocketFeed(10, 0, -2)}, {5, 0.04}, -3));
    EXPECT_FALSE(cam::isClearedAtDepth({cam::pocketRapid(0, 0, -2), cam::pocketFeed(10, 0, -2)}, {5, 0}, -2));
}

TEST(PocketEntry, LinksInCutMaterialStayDownOrDropFromJustAboveTheLevel)
{
    const cam::PocketWalls walls(boxPath(0, 0, 100, 60), {});
    cam::PocketOperation op;
    const cam::EndMill tool;

    // Back along the row just cut, far beyond the keep-down distance: the
    // way lies in cut material, so the cutter stays down.
    cam::Toolpath moves{cam::pocketFeed(10, 10, -2), cam::pocketFeed(90, 10, -2)};
    Vec2 pos(90, 10);
    cam::executeTransitionMove(op, tool, moves, {20, 10}, walls, 6.0, -2.0, -1.0, pos, 5.0);
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_TRUE(gentest::isFeed(moves[2]));
    EXPECT_DOUBLE_EQ(moves[2].position.x, 20.0);

    // From a second row the way crosses uncut material; the target's disc is
    // cut, so up, across and a rapid down to startZ, but to the top of stock
    // at the lowest, before the plunge.
    moves = {cam::pocketFeed(10, 10, -2), cam::pocketFeed(90, 10, -2), cam::pocketRapid(90, 10, 25),
             cam::pocketRapid(10, 40, 25), cam::pocketPlunge(10, 40, -2), cam::pocketFeed(90, 40, -2)};
    pos = Vec2(90, 40);
    cam::executeTransitionMove(op, tool, moves, {20, 10}, walls, 6.0, -2.0, -1.0, pos, 5.0);
    ASSERT_EQ(moves.size(), 6u + 4u);
    EXPECT_TRUE(gentest::isRapid(moves[6]));
    EXPECT_DOUBLE_EQ(moves[6].position.z, 25.0);
    EXPECT_TRUE(gentest::isRapid(moves[7]));
    EXPECT_DOUBLE_EQ(moves[7].position.x, 20.0);
    EXPECT_TRUE(gentest::isRapid(moves[8]));
    EXPECT_DOUBLE_EQ(moves[8].position.z, op.topOfStock);
    EXPECT_TRUE(gentest::isPlunge(moves[9]));
    EXPECT_DOUBLE_EQ(moves[9].position.z, -2.0);
    EXPECT_FALSE(std::any_of(moves.begin(), moves.end(), [](const cam::ToolpathMove& m) { return m.isHelix; }));
}
