/*
 * Checks at which depth and distance the shank and the holder of a cutter hit the part, and which
 * lengths are then recommended. Nearly all cases run against one box with its top at Z 20. The
 * shank begins a flute length above the tip and the holder a gauge length above it, so a move's Z
 * decides which of them dips below the top.
 */
#include "services/holder_clearance.h"

#include "tests/services/checkmoves.h"

#include <gtest/gtest.h>

using namespace vortak::toolpath;
using vortak::model::Tool;
using svctest::feed;
using svctest::rapid;

namespace {

Toolpath pathOf(std::vector<Move> moves)
{
    Toolpath path;
    path.moves = std::move(moves);
    return path;
}

// The cutter the verification falls back to: flute 30, gauge 70, shank 10.
Tool referenceCutter()
{
    Tool tool;
    tool.gaugeLength = 70.0;
    return tool;
}

HolderClearanceResult checkOnBox(const Toolpath& path, const Tool& tool = referenceCutter())
{
    // Built once and shared by the tests, which only read it.
    static const Mesh3D box = Mesh3D::createBox(0, 100, 0, 100, 0, 20);
    return HolderClearanceChecker::check(path, box, tool, 40.0, 50.0, 2.0);
}

} // namespace

TEST(HolderClearanceTest, NothingToHit)
{
    const Mesh3D empty;
    // Deep enough to hit any part here, so only the empty mesh keeps it clear. The recommended
    // lengths are then the tool's own.
    const auto none = HolderClearanceChecker::check(pathOf({feed(0, 0, -100)}), empty, referenceCutter(), 40, 50, 2);
    EXPECT_FALSE(none.collided);
    EXPECT_EQ(none.firstCollisionMove, -1);
    EXPECT_EQ(none.message, "Tool holder and shank clearance verified: 0 collisions found.");
    EXPECT_EQ(none.recommendedFluteLength, 30.0);
    EXPECT_EQ(none.recommendedGaugeLength, 70.0);

    // Rapids are not checked, however deep.
    EXPECT_FALSE(checkOnBox(pathOf({rapid(50, 50, -100)})).collided);
    EXPECT_FALSE(checkOnBox(pathOf({feed(50, 50, 0)})).collided);
    // The shank starts at -10 + 30 = 20, level with the top, and touching is no collision.
    EXPECT_FALSE(checkOnBox(pathOf({feed(50, 50, -10)})).collided); // rests exactly at the shank
}

TEST(HolderClearanceTest, ShankCollisionWithRecommendedLengths)
{
    const auto r = checkOnBox(pathOf({rapid(50, 50, 30), feed(50, 50, -15)}));
    ASSERT_TRUE(r.collided);
    EXPECT_TRUE(r.shankCollision);
    EXPECT_FALSE(r.holderCollision);
    EXPECT_EQ(r.firstCollisionMove, 1);
    EXPECT_EQ(r.collisionPoint.z, 20.0);
    // From the tip at -15 to the top at 20 is 35, plus the clearance of 2.
    EXPECT_EQ(r.recommendedFluteLength, 37.0);
    EXPECT_EQ(r.message, "Collision detected at move #1 (Shank collision) at (50, 50, 20). "
                         "Recommended min flute length: 37 mm, min gauge length: 70 mm.");
}

TEST(HolderClearanceTest, BothCollisionsAndLaterDeeperMoves)
{
    // The first move brings only the shank in, at 17.5. The second brings the holder in too, at
    // -55.5 + 70 = 14.5. The flags and lengths cover the whole path, 75.5 + 2 = 77.5, while move
    // and point stay those of the first hit.
    const auto r = checkOnBox(pathOf({feed(50, 50, -12.5), feed(60, 40, -55.5), feed(50, 50, 0)}));
    EXPECT_TRUE(r.shankCollision);
    EXPECT_TRUE(r.holderCollision);
    EXPECT_EQ(r.firstCollisionMove, 0);
    EXPECT_EQ(r.collisionPoint.x, 50.0);
    EXPECT_EQ(r.recommendedFluteLength, 77.5);
    EXPECT_EQ(r.recommendedGaugeLength, 77.5);
    EXPECT_EQ(r.message, "Collision detected at move #0 (Shank collision) (Holder collision) at (50, 50, 20). "
                         "Recommended min flute length: 77.5 mm, min gauge length: 77.5 mm.");
}

TEST(HolderClearanceTest, ProbesAreWidenedByTheClearance)
{
    // Shank probe 14 mm wide, holder probe 44 mm wide.
    EXPECT_TRUE(checkOnBox(pathOf({feed(106.9, 50, -15)})).shankCollision);
    // Half the probe is 7, so its edge is at 100.1, just past the wall at X 100; at 106.9 it was
    // 99.9.
    EXPECT_FALSE(checkOnBox(pathOf({feed(107.1, 50, -15)})).collided);
    // The holder's edge is at 121.9 - 22 = 99.9, but the shank's only at 114.9, so the holder hits
    // alone.
    const auto holder = checkOnBox(pathOf({feed(121.9, 50, -60)}));
    EXPECT_TRUE(holder.holderCollision);
    EXPECT_FALSE(holder.shankCollision);
    EXPECT_FALSE(checkOnBox(pathOf({feed(122.1, 50, -60)})).collided);

    // A thicker shank and a longer flute length change the outcome.
    Tool thick = referenceCutter();
    // The probe is now 24 wide and reaches 99.9 from X 111.9.
    thick.shankDiameter = 20.0;
    EXPECT_TRUE(checkOnBox(pathOf({feed(111.9, 50, -15)}), thick).shankCollision);
    Tool longFlutes = referenceCutter();
    // The shank now starts at -15 + 40 = 25, above the top.
    longFlutes.fluteLength = 40.0;
    EXPECT_FALSE(checkOnBox(pathOf({feed(50, 50, -15)}), longFlutes).collided);
}
