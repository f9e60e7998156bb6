#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/cutfield.h"
#include "tests/support/feeddescents.h"
#include "tests/support/toolpathmoves.h"

namespace {

using testsupport::arc;
using testsupport::feed;
using testsupport::plunge;
using testsupport::rapid;

cam::Toolpath joined(cam::Toolpath first, const cam::Toolpath& then)
{
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

// A 60 x 40 block, top Z 0, its 0.1 mm samples on whole tenths, and a slot
// along y 20 to 22 from x 10 to x 30 cut 5 deep with a 6 mm cutter in two
// passes: flat, it is 8 wide (y 17 to 25) with a floor at -5 and round ends.
const cutfield::Block kBlock{-0.05, -0.05, 59.95, 39.95, 0.0};
const cam::Toolpath kSlot{rapid(10, 20, 25),  feed(10, 20, -5), feed(30, 20, -5),
                          feed(30, 22, -5),   feed(10, 22, -5), rapid(10, 22, 25)};

std::size_t intoMaterial(bool ball, const cam::Toolpath& after)
{
    cutfield::Field field(kBlock, {3.0, ball});
    return field.walk(joined(kSlot, after)).intoMaterial;
}

TEST(CutField, RapidsCountOnlyWhereTheirCutterMeetsMaterialThePathLeft)
{
    struct Case {
        std::string name;
        cam::Toolpath after;
        std::size_t flat, ball;
    };
    const std::vector<Case> cases{
        // 1 mm above the floor, the disc 0.05 inside the slot's side.
        {"into the slot beside its side", {rapid(20, 21.95, 25), rapid(20, 21.95, -4)}, 0, 0},
        {"into the slot's end", {rapid(10, 20, 25), rapid(10, 20, -4)}, 0, 0},
        {"onto the top of stock", {rapid(45, 20, 25), rapid(45, 20, 0)}, 0, 0},
        {"into uncut stock", {rapid(45, 20, 25), rapid(45, 20, -1)}, 1, 1},
        // 0.2 into the side: 1 mm down a flat cutter meets it, a ball's
        // flank is still above the top of stock there.
        {"into the slot's side", {rapid(20, 22.2, 25), rapid(20, 22.2, -1)}, 1, 0},
        {"into the slot's side, deep", {rapid(20, 22.2, 25), rapid(20, 22.2, -4)}, 1, 1},
        {"below the slot's floor", {rapid(20, 20, 25), rapid(20, 20, -5.5)}, 1, 1},
        // Straight lines through the stock beside the slot; a post's legs
        // (across first going down, up first going up) would clear.
        {"down and across through the stock", {rapid(50, 20, 25), rapid(50, 20, 2), rapid(30, 20, -4)}, 1, 1},
        {"up and across out of the slot", {rapid(20, 20, -4), rapid(50, 20, 2)}, 1, 1},
        {"up, then across", {rapid(20, 20, -4), rapid(20, 20, 2), rapid(50, 20, 2)}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(intoMaterial(false, c.after), c.flat);
        EXPECT_EQ(intoMaterial(true, c.after), c.ball);
    }
}

TEST(CutField, CutsWithTheCuttersShapeAlongLinesRampsAndArcs)
{
    cutfield::Field flat(kBlock, {3.0, false});
    cutfield::Field ball(kBlock, {3.0, true});
    // A ramp from (10, 30, 0) down to (30, 30, -10), and a full circle of
    // radius 5 about (45, 15) at -2.
    const cam::Toolpath path{rapid(10, 30, 5),   feed(10, 30, 0),  feed(30, 30, -10), rapid(30, 30, 5),
                             rapid(50, 15, 5),   feed(50, 15, -2), arc(50, 15, -2, true, 45, 15),
                             rapid(50, 15, 5)};
    const cutfield::Rapids flatRapids = flat.walk(path);
    ball.walk(path);
    EXPECT_EQ(flatRapids.rapids, 4u);
    EXPECT_EQ(flatRapids.intoMaterial, 0u);
    const double tolerance = 0.01;
    // Over the ramp's line at x 20: a flat cutter's disc reaches 3 mm down
    // the slope to z -6.5; a ball's lowest over it is on the cylinder its
    // centre sweeps, 3 / cos of the slope under the centre line:
    // -5 + 3 - 3 sqrt(1.25).
    EXPECT_NEAR(flat.heightAt(20.0, 30.0), -6.5, tolerance);
    EXPECT_NEAR(ball.heightAt(20.0, 30.0), -2.0 - 3.0 * std::sqrt(1.25), tolerance);
    // 2 mm aside of the level circle: the flat floor, the ball's flank.
    EXPECT_NEAR(flat.heightAt(45.0, 12.0), -2.0, tolerance);
    EXPECT_NEAR(ball.heightAt(45.0, 12.0), -2.0 + 3.0 - std::sqrt(5.0), tolerance);
    // The circle's middle stays standing, and outside the block there is
    // no material.
    EXPECT_NEAR(flat.heightAt(45.0, 15.0), 0.0, tolerance);
    EXPECT_TRUE(std::isinf(flat.heightAt(-1.0, 15.0)));
}

TEST(CutField, ALargeBlockTakesCoarserCellsAndStillSeesTheSlot)
{
    cutfield::Options options;
    options.maxCells = 24'000; // 0.1 mm would take 240,000
    cutfield::Field field(kBlock, {3.0, false}, options);
    EXPECT_LE(field.cells(), 24'000u * 102 / 100);
    EXPECT_GT(field.cell(), 0.3);
    EXPECT_EQ(field.walk(joined(kSlot, {rapid(20, 21.95, 25), rapid(20, 21.95, -4)})).intoMaterial, 0u);
    const cutfield::Rapids uncut = field.walk({rapid(45, 20, 25), rapid(45, 20, -1)});
    EXPECT_EQ(uncut.intoMaterial, 1u);
    EXPECT_NEAR(uncut.deepest, 1.0, 1e-4);
    EXPECT_EQ(uncut.worstIndex, 1u);
}

TEST(CutField, TimesTheFeedDescentsThatMeetNoMaterial)
{
    // After the slot: fed down into its end (air), a ramp down along its
    // floor's line from above the floor (air) and on below it (material),
    // down outside the block (air), and into uncut stock (material).
    const cam::Toolpath after{rapid(10, 20, 25),  rapid(10, 20, -4), plunge(10, 20, -5), rapid(20, 21, -4),
                              feed(25, 21, -4.9), feed(30, 21, -6),  rapid(30, 21, 25),  rapid(70, 20, 25),
                              plunge(70, 20, -5), rapid(70, 20, 25), rapid(45, 20, 1),   plunge(45, 20, -1)};
    cutfield::Field field(kBlock, {3.0, false});
    cutfield::AirDescents air;
    field.walk(joined(kSlot, after), &air);
    const double airSeconds = (1.0 + 30.0) / 460.0 * 60.0 + std::hypot(5.0, 0.9) / 915.0 * 60.0;
    EXPECT_EQ(air.moves, 3u);
    EXPECT_NEAR(air.seconds, airSeconds, 1e-6);
    const feeddescents::Figures all = feeddescents::measure(joined(kSlot, after), 0.0);
    EXPECT_NEAR(air.feedSeconds, all.feedSeconds, 1e-6);
    EXPECT_NEAR(air.share(), airSeconds / all.feedSeconds, 1e-9);
}

TEST(CutField, MeasuresHowFarAStraightFeedDownGoesThroughAir)
{
    // After the slot, fed straight down from Z 0 to -5 (or from 25): the
    // part above the highest tip at which its cutter meets material.
    struct Case {
        const char* name;
        bool ball;
        double x, y, from;
        double fall;
    };
    const Case cases[] = {
        {"a flat end down the middle of the slot", false, 20, 21, 0, 5.0},
        {"a flat end over its wall", false, 20, 23, 0, 0.0},
        {"a ball onto the cusp between the passes", true, 20, 21, 0, 5.0 - (3.0 - std::sqrt(8.0))},
        {"beside the block from 25", false, 70, 20, 25, 30.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cutfield::Field field(kBlock, {3.0, c.ball});
        field.walk(kSlot);
        cutfield::AirDescents air;
        field.walk({rapid(c.x, c.y, c.from), plunge(c.x, c.y, -5)}, &air);
        EXPECT_NEAR(air.longestFall, c.fall, 0.02);
        EXPECT_EQ(air.longFalls, c.fall > 2.0 ? 1u : 0u);
        EXPECT_NEAR(air.longFallLength, c.fall > 2.0 ? c.fall : 0.0, 0.02);
    }
}

TEST(FeedDescents, CountsStraightDescentsAndTimesThemAsThePostsDo)
{
    // Top of stock 0: plunged from 25, cut along, fed down in two pieces,
    // then from 0.5 above, a circle, and a ramp that is no straight descent.
    const cam::Toolpath path{rapid(0, 0, 25),     plunge(0, 0, -2),  feed(91.5, 0, -2), feed(91.5, 0, -4),
                             feed(91.5, 0, -5),   rapid(91.5, 0, 25), rapid(10, 0, 0.5), feed(10, 0, -1),
                             arc(10, 0, -1, true, 0, 0),              feed(0, 10, -3)};
    const feeddescents::Figures f = feeddescents::measure(path, 0.0);
    EXPECT_EQ(f.descents, 3u);
    EXPECT_EQ(f.fromAbove, 1u);
    EXPECT_NEAR(f.highestStart, 25.0, 1e-9);
    const double descents = 27.0 / 460.0 * 60.0 + 4.5 / 915.0 * 60.0;
    const double circle = 2.0 * M_PI * 10.0;
    const double rest = (91.5 + circle + std::hypot(10.0 * std::sqrt(2.0), 2.0)) / 915.0 * 60.0;
    EXPECT_NEAR(f.descentSeconds, descents, 1e-6);
    EXPECT_NEAR(f.feedSeconds, descents + rest, 1e-6);
    EXPECT_NEAR(f.share(), descents / (descents + rest), 1e-9);
}

} // namespace
