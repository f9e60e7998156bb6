/*
 * Generates facing paths over rectangular blocks, a cylinder and closed chains, and compares the
 * moves with positions worked out by hand. An area opens with a rapid at clearance, a rapid to the
 * feed plane and a plunge, so index 2 is the first point at depth and the last entry is the rapid
 * back up; the index arithmetic depends on this. The style number selects the pattern: 0 zig-zag,
 * 1 one way, 2 a single centre pass, 3 rectangular spiral, 4 circular spiral.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "cam/generation2d/facinggenerator.h"
#include "cam/model/operations.h"
#include "tests/cam/generation2d/generationtesting.h"

using gentest::errorOf;

namespace {

cam::Stock block(double x, double y)
{
    // Only the XY size is set; the default origin and allowances put the minimum corner at (0, 0).
    cam::Stock s;
    s.xLength = x;
    s.yLength = y;
    return s;
}

std::shared_ptr<cam::EndMill> cutter(double d = 10.0)
{
    auto t = std::make_shared<cam::EndMill>();
    t->diameter = d;
    return t;
}

struct Extent {
    // Starts inside out, so the first point taken in sets all four bounds. If no move qualifies,
    // x0 stays greater than x1.
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
};

// XY extent of the moves below the feed plane.
Extent cutExtent(const cam::Toolpath& path, double belowZ)
{
    Extent e;
    for (const cam::ToolpathMove& m : path) {
        // The tests pass 5.0, between the feed plane at 10 and the cut at 0, so rapids do not
        // widen the extent.
        if (m.position.z >= belowZ)
            continue;
        e.x0 = std::min(e.x0, m.position.x);
        e.x1 = std::max(e.x1, m.position.x);
        e.y0 = std::min(e.y0, m.position.y);
        e.y1 = std::max(e.y1, m.position.y);
    }
    return e;
}

} // namespace

TEST(FacingGenerator, ZigZagOverStockFromItsMinimumCorner)
{
    auto op = std::make_shared<cam::FacingOperation>();
    cam::FacingGenerator::generate(op, cutter(), block(100, 60));
    const cam::Toolpath& path = op->toolpath;
    EXPECT_FALSE(op->isDirty);

    // Entry: clearance, feed plane, plunge to the bottom at the approach point.
    ASSERT_EQ(path.size(), 2u + 20u + 1u);
    EXPECT_TRUE(gentest::isRapid(path[0]));
    EXPECT_DOUBLE_EQ(path[0].position.z, 50.0);
    EXPECT_TRUE(gentest::isRapid(path[1]));
    EXPECT_DOUBLE_EQ(path[1].position.z, 10.0);
    EXPECT_TRUE(gentest::isPlunge(path[2]));

    for (int i = 0; i < 10; ++i) {
        const cam::ToolpathMove& start = path[2 + 2 * i];
        const cam::ToolpathMove& end = path[3 + 2 * i];
        // Ten passes make nine gaps: 60 mm at a step of at most 7 mm needs ceil(8.57) = 9, and
        // spreading them evenly gives 6.667 mm, with the outer passes on the stock edges.
        const double y = i * 60.0 / 9.0;
        const bool forward = i % 2 == 0;
        // Passes run 11 mm beyond the stock, but the first entry and the last exit lie only 5 mm
        // outside it. Pass 0 goes from -5 to 111, pass 1 from 111 to -11, and pass 9 from 111 to
        // -5.
        const double x0 = i == 0 ? -5.0 : (forward ? -11.0 : 111.0);
        const double x1 = i == 9 ? -5.0 : (forward ? 111.0 : -11.0);
        EXPECT_NEAR(start.position.y, y, 1e-9) << i;
        EXPECT_NEAR(end.position.y, y, 1e-9) << i;
        EXPECT_NEAR(start.position.x, x0, 1e-9) << i;
        EXPECT_NEAR(end.position.x, x1, 1e-9) << i;
        EXPECT_EQ(end.position.z, 0.0);
        // The start of pass 0 is the plunge itself, so only later starts can be feeds.
        if (i > 0) {
            EXPECT_TRUE(gentest::isFeed(start)) << "zig-zag links stay down";
        }
        EXPECT_TRUE(gentest::isFeed(end));
    }
    EXPECT_TRUE(gentest::isRapid(path.back()));
    EXPECT_NEAR(path.back().position.x, -5.0, 1e-9);
    EXPECT_NEAR(path.back().position.y, 60.0, 1e-9);
    EXPECT_DOUBLE_EQ(path.back().position.z, 50.0);
}

TEST(FacingGenerator, OneWayLinksRetract)
{
    auto op = std::make_shared<cam::FacingOperation>();
    op->style = 1;
    cam::FacingGenerator::generate(op, cutter(), block(100, 60));
    const cam::Toolpath& path = op->toolpath;
    // After the first pass: up at its end, across at retract, down to the feed plane, plunge.
    ASSERT_GT(path.size(), 8u);
    // Indices 2 and 3 are the first pass. The link travels at the retract height of 25, not at the
    // clearance of 50 used for entry and exit.
    EXPECT_TRUE(gentest::isRapid(path[4]));
    EXPECT_NEAR(path[4].position.x, 111.0, 1e-9);
    EXPECT_DOUBLE_EQ(path[4].position.z, 25.0);
    EXPECT_TRUE(gentest::isRapid(path[5]));
    EXPECT_NEAR(path[5].position.x, -11.0, 1e-9);
    EXPECT_DOUBLE_EQ(path[5].position.z, 25.0);
    EXPECT_DOUBLE_EQ(path[6].position.z, 10.0);
    EXPECT_TRUE(gentest::isPlunge(path[7]));
    EXPECT_NEAR(path[8].position.x, 111.0, 1e-9); // every pass runs forward
}

TEST(FacingGenerator, DepthLevelsAndDirection)
{
    auto op = std::make_shared<cam::FacingOperation>();
    op->useDepthCuts = true;
    op->maxRoughingStepDown = 1.0;
    op->depth = -2.0;
    // A single centre pass per level means one plunge per level, so the plunges list the levels.
    op->style = 2;
    cam::FacingGenerator::generate(op, cutter(), block(100, 60));
    std::vector<double> cutZ;
    for (const cam::ToolpathMove& m : op->toolpath)
        if (m.isPlunge)
            cutZ.push_back(m.position.z);
    // Levels are counted from the top of stock at 0.5: one step down gives -0.5, the next -1.5,
    // and the last is limited to the depth of -2. These values are exact in binary, so plain
    // equality works.
    EXPECT_EQ(cutZ, (std::vector<double>{-0.5, -1.5, -2.0}));

    struct Case {
        double angle;
        bool alongY;
    };
    // The angle snaps to the nearer axis and its sign and full turns do not matter: 136 is 44 from
    // 180 and stays along X, 450 equals 90 and runs along Y. The tie at 45 goes to X.
    for (const Case c : {Case{90, true}, Case{-90, true}, Case{44, false}, Case{136, false},
                         Case{45, false}, Case{450, true}}) {
        auto one = std::make_shared<cam::FacingOperation>();
        one->style = 2; // one centre pass shows the direction
        one->passAngle = c.angle;
        cam::FacingGenerator::generate(one, cutter(), block(100, 60));
        const cam::ToolpathMove& start = one->toolpath[2];
        const cam::ToolpathMove& end = one->toolpath[3];
        if (c.alongY) {
            EXPECT_EQ(start.position.x, 50.0) << c.angle;
            EXPECT_NEAR(end.position.y, 71.0 - 6.0, 1e-9) << c.angle;
        } else {
            EXPECT_EQ(start.position.y, 30.0) << c.angle;
        }
    }
}

TEST(FacingGenerator, AreasFromChainsAndStock)
{
    // A chain narrower than the cutter gets one centre pass.
    auto narrow = std::make_shared<cam::FacingOperation>();
    narrow->chains.push_back(gentest::polygon({{0, 0, 0}, {100, 0, 0}, {100, 4, 0}, {0, 4, 0}}));
    narrow->acrossOverlap = 0.0;
    cam::FacingGenerator::generate(narrow, cutter(), block(100, 60));
    EXPECT_EQ(narrow->toolpath.size(), 5u);
    EXPECT_NEAR(narrow->toolpath[2].position.y, 2.0, 1e-12);

    // A block starts at its origin less the minus allowances and spans the
    // final lengths.
    cam::Stock shifted = block(100, 60);
    shifted.xOrigin = 10.0;
    shifted.yOrigin = -5.0;
    shifted.offsetXMinus = 2.0;
    shifted.offsetXPlus = 3.0;
    shifted.offsetYMinus = 1.0;
    shifted.offsetYPlus = 4.0;
    auto edges = std::make_shared<cam::FacingOperation>();
    // With these four settings the outer passes run on the box edges and end there, so the extent
    // of the tool centre equals the box itself.
    edges->acrossOverlap = 50.0;
    edges->alongOverlap = 0.0;
    edges->approachDistance = 0.0;
    edges->exitDistance = 0.0;
    cam::FacingGenerator::generate(edges, cutter(), shifted);
    const Extent b = cutExtent(edges->toolpath, 5.0);
    // In X the box starts at 10 - 2 = 8 and is 100 + 2 + 3 = 105 long, ending at 113. In Y it
    // starts at -5 - 1 = -6 and is 65 long, ending at 59.
    EXPECT_NEAR(b.x0, 8.0, 1e-9);
    EXPECT_NEAR(b.x1, 113.0, 1e-9);
    EXPECT_NEAR(b.y0, -6.0, 1e-9);
    EXPECT_NEAR(b.y1, 59.0, 1e-9);

    // A cylinder stock is centred on its axis.
    cam::Stock cylinder;
    cylinder.method = 2;
    cylinder.diameter = 80.0;
    cylinder.xOrigin = 10.0;
    cylinder.yOrigin = 20.0;
    auto round = std::make_shared<cam::FacingOperation>();
    round->acrossOverlap = 50.0;
    round->alongOverlap = 0.0;
    round->approachDistance = 0.0;
    round->exitDistance = 0.0;
    cam::FacingGenerator::generate(round, cutter(), cylinder);
    const Extent e = cutExtent(round->toolpath, 5.0);
    // The radius of 40 reaches to both sides of the origin (10, 20).
    EXPECT_NEAR(e.x0, -30.0, 1e-9);
    EXPECT_NEAR(e.x1, 50.0, 1e-9);
    EXPECT_NEAR(e.y0, -20.0, 1e-9);
    EXPECT_NEAR(e.y1, 60.0, 1e-9);

    // A chain of points only falls back to the stock; two chains are faced in turn,
    // each entered from and left at the clearance height.
    auto two = std::make_shared<cam::FacingOperation>();
    geom::GeometryChain points;
    // A lone point spans no area, and its far position shows that it has no influence on the path.
    points.elements.push_back({geom::Point(500, 500, 0), false});
    two->chains.push_back(points);
    two->chains.push_back(gentest::polygon({{200, 0, 0}, {220, 0, 0}, {220, 20, 0}, {200, 20, 0}}));
    two->style = 2;
    cam::FacingGenerator::generate(two, cutter(), block(100, 60));
    const cam::Toolpath& path = two->toolpath;
    // One centre pass takes five moves: two rapids, plunge, feed and rapid up. The second area
    // therefore begins at index 5.
    ASSERT_EQ(path.size(), 10u);
    EXPECT_DOUBLE_EQ(path[0].position.z, 50.0);
    EXPECT_EQ(path[2].position.y, 30.0); // the stock's centre line
    EXPECT_DOUBLE_EQ(path[4].position.z, 50.0);
    EXPECT_DOUBLE_EQ(path[5].position.z, 50.0);
    EXPECT_EQ(path[5].position.x, 200.0 - 5.0);
    EXPECT_EQ(path[7].position.y, 10.0);
    EXPECT_DOUBLE_EQ(path[9].position.z, 50.0);
}

TEST(FacingGenerator, SpiralsCoverTheCorners)
{
    // The circular spiral starts at half the diagonal plus the overhang.
    auto circular = std::make_shared<cam::FacingOperation>();
    circular->style = 4;
    cam::FacingGenerator::generate(circular, cutter(), block(100, 60));
    const cam::ToolpathMove& first = circular->toolpath[2];
    EXPECT_NEAR(first.position.x - 50.0, std::hypot(100.0, 60.0) / 2.0 + 11.0, 1e-9);
    EXPECT_NEAR(first.position.y, 30.0, 1e-9);
    const cam::ToolpathMove& centre = circular->toolpath[circular->toolpath.size() - 2];
    EXPECT_NEAR(centre.position.x, 50.0, 1e-9);
    EXPECT_NEAR(centre.position.y, 30.0, 1e-9);
    // The start radius is 58.31 + 11 = 69.31, and at 7 mm a turn that needs ceil(9.90) = 10 turns.
    // With 64 moves a turn, the two rapids, the plunge and the final rapid, the path has 644
    // moves.
    const double turns = std::ceil((std::hypot(100.0, 60.0) / 2.0 + 11.0) / 7.0);
    EXPECT_EQ(circular->toolpath.size(), 2u + 64u * turns + 1u + 1u);

    // The rectangular spiral starts at the grown box's corner and ends at the centre.
    auto rect = std::make_shared<cam::FacingOperation>();
    rect->style = 3;
    cam::FacingGenerator::generate(rect, cutter(), block(100, 60));
    // The box is grown by 11 on all sides and the first side is cut along +X.
    EXPECT_NEAR(rect->toolpath[2].position.x, -11.0, 1e-9);
    EXPECT_NEAR(rect->toolpath[2].position.y, -11.0, 1e-9);
    EXPECT_NEAR(rect->toolpath[3].position.x, 111.0, 1e-9);
    EXPECT_NEAR(rect->toolpath[3].position.y, -11.0, 1e-9);
    const cam::ToolpathMove& last = rect->toolpath[rect->toolpath.size() - 2];
    EXPECT_NEAR(last.position.x, 50.0, 1e-9);
    EXPECT_NEAR(last.position.y, 30.0, 1e-9);
}

TEST(FacingGenerator, RefusesBadInputAndRunawayLoops)
{
    EXPECT_EQ(errorOf([] { cam::FacingGenerator::generate(nullptr, cutter(), block(1, 1)); }),
              "Facing requires an operation and cutter.");

    auto op = std::make_shared<cam::FacingOperation>();
    // Above the retract plane, which breaks the required order of heights.
    op->feedHeight = 40.0;
    EXPECT_FALSE(errorOf([&] { cam::FacingGenerator::generate(op, cutter(), block(100, 60)); }).empty());
    EXPECT_TRUE(op->toolpath.empty());

    auto deep = std::make_shared<cam::FacingOperation>();
    deep->useDepthCuts = true;
    deep->maxRoughingStepDown = 0.0011;
    // Roughly 909,500 levels at this step, far beyond the limit.
    deep->depth = -1000.0;
    EXPECT_EQ(errorOf([&] { cam::FacingGenerator::generate(deep, cutter(), block(100, 60)); }),
              "Facing would need more than 100,000 depth levels; increase the step down.");
    EXPECT_TRUE(deep->toolpath.empty());

    for (int style : {0, 3, 4}) {
        auto huge = std::make_shared<cam::FacingOperation>();
        huge->style = style;
        // A 1e9 mm side at 0.1 mm a step means about 1e10 passes, so the generator has to stop at
        // its move limit instead of building the path. A new operation per style keeps the empty
        // path and dirty flag from being left over from an earlier run.
        huge->stepoverPercentage = 0.0; // the 0.1 mm floor
        EXPECT_EQ(errorOf([&] { cam::FacingGenerator::generate(huge, cutter(), block(1e9, 1e9)); }),
                  "Facing exceeds five million moves; reduce the area or the number of levels.")
            << "style " << style;
        EXPECT_TRUE(huge->toolpath.empty());
        EXPECT_TRUE(huge->isDirty);
    }
}
