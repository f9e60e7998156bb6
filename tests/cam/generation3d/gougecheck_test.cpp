#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeBox.hxx>
#include <gp_Pnt.hxx>

#include <string>
#include <vector>

#include "tests/support/gougecheck.h"
#include "tests/support/toolpathmoves.h"
#include "tests/support/sloppybump.h"

namespace {

// The 20 x 20 x 10 block from the origin; its faces are planes, so even a
// coarse triangulation is exact.
const vortak::toolpath::Mesh3D& block()
{
    static const vortak::toolpath::Mesh3D mesh =
        gougecheck::meshOf(BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(20, 20, 10)).Shape(), 0.05);
    return mesh;
}

vortak::model::Tool cutter(bool ball)
{
    vortak::model::Tool tool;
    tool.diameter = 6.0;
    tool.type = ball ? 1 : 0;
    return tool;
}

using testsupport::arc;
using testsupport::feed;
using testsupport::rapid;

struct Case {
    std::string name;
    bool ball;
    cam::Toolpath moves;
    double nick;        // of the widest point; 0: the path clears
    cam::MovePoint at;  // where it is
};

// Radius 3 shrunk by 0.01 to 2.99. Beside the block at x = -2, 1 mm under its
// top: a flat cutter clears only below radius 2; a ball with its tip there
// meets the top edge (0, z 10) once its radius passes 2.5 (2.5076 with the
// 0.005 mm height tolerance: r - sqrt(r^2 - 4) = 0.995). An arc about the
// block's corner at radius 2.5 clears below 2.5 in its own direction;
// turned the other way it runs through the block, where no radius clears.
TEST(GougeCheck, TheNickIsTheRadiusReductionThatClearsTheWorstPoint)
{
    const std::vector<Case> cases{
        {"flat beside the block", false, {rapid(-10, 10, 20), feed(-10, 10, 9), feed(-2, 10, 9)}, 0.99, {-2, 10, 9}},
        {"ball beside the block", true, {rapid(-10, 10, 20), feed(-10, 10, 9), feed(-2, 10, 9)}, 0.4824, {-2, 10, 9}},
        {"arc about the corner", false, {rapid(-2.5, 0, 5), arc(0, -2.5, 5, false, 0, 0)}, 0.49, {}},
        {"arc through the block", false, {rapid(-2.5, 0, 5), arc(0, -2.5, 5, true, 0, 0)}, 2.99, {}},
        // Along the wall at the full radius, round the corner, over the top
        // touching it; the rapid through the block is no cut.
        {"clear",
         false,
         {rapid(-3, 10, 20), feed(-3, 10, 5), feed(-3, 0, 5), arc(0, -3, 5, false, 0, 0), feed(10, -3, 5),
          feed(10, -3, 10), feed(10, 10, 10), rapid(10, 10, 5), rapid(10, 10, 30)},
         0.0,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const gougecheck::Summary s = gougecheck::check(block(), c.moves, cutter(c.ball));
        EXPECT_GT(s.samples, 10u);
        if (c.nick == 0.0) {
            EXPECT_EQ(s.gougingPoints, 0u);
            EXPECT_EQ(s.widestNick, 0.0);
            continue;
        }
        EXPECT_GT(s.gougingPoints, 0u);
        EXPECT_NEAR(s.widestNick, c.nick, 0.002);
        if (c.at.z != 0.0) {
            EXPECT_NEAR(s.worst.x, c.at.x, 1e-9);
            EXPECT_NEAR(s.worst.y, c.at.y, 1e-9);
            EXPECT_NEAR(s.worst.z, c.at.z, 1e-9);
        }
    }
}

// A cut 0.004 mm into the top is within the tolerance; 0.02 mm is not, and
// with the tip itself in the block no thinner cutter clears.
TEST(GougeCheck, DepthBelowTheSurfaceCountsBeyondTheTolerance)
{
    for (const auto& [z, gouges] : std::vector<std::pair<double, bool>>{{9.996, false}, {9.98, true}}) {
        SCOPED_TRACE(z);
        const cam::Toolpath moves{rapid(5, 5, 20), rapid(5, 5, z), feed(15, 5, z)};
        const gougecheck::Summary s = gougecheck::check(block(), moves, cutter(false));
        EXPECT_EQ(s.gouges(), gouges);
        if (gouges) {
            EXPECT_NEAR(s.widestNick, 2.99, 1e-9);
            EXPECT_NEAR(s.deepestCut, 10.0 - z, 1e-9);
        }
    }
}

// Rows over the bump 0.05 mm below its surface: every point cuts into it,
// although the bump's loose edge tolerance would have it meshed a fifth of a
// millimetre coarse.
TEST(GougeCheck, APartWithLooseEdgeTolerancesIsMeshedAtTheAskedDeflection)
{
    cam::Toolpath moves{rapid(5, 5, 20)};
    for (double y = 5.0; y <= 35.0; y += 5.0) {
        moves.push_back(rapid(5, y, 20));
        moves.push_back(rapid(5, y, testsupport::bumpHeight(5, y) - 0.05));
        for (double x = 5.5; x <= 35.0; x += 0.5)
            moves.push_back(feed(x, y, testsupport::bumpHeight(x, y) - 0.05));
        moves.push_back(rapid(35, y, 20));
    }
    const gougecheck::Summary s =
        gougecheck::check(gougecheck::meshOf(testsupport::sloppyBump(), 0.002), moves, cutter(true));
    EXPECT_GT(s.samples, 2000u);
    EXPECT_EQ(s.gougingPoints, s.samples);
}

} // namespace
