/*
 * Checks the height map engine, which holds the stock as a grid of nodes with one Z each, set to
 * the stock top at the start and lowered as cutters pass. A test sizes an engine from a box, runs
 * moves through cutSegment, and reads single nodes back or compares whole grids.
 * checkRapidCollision looks at the same grid, so its answers depend on the cuts made before it.
 * The fixture's cell of 0.5 mm puts whole and half millimetres exactly on nodes, so many heights
 * can be compared exactly.
 */
#include "simulation/zmapengine.h"

#include <gtest/gtest.h>

#include <QJsonObject>

#include <cmath>
#include <cstring>
#include <limits>

#include "cam/model/tool.h"

namespace {

Bnd_Box box(double x0, double y0, double z0, double x1, double y1, double z1)
{
    // Built by hand: a box from a shape would carry the shape's tolerance.
    Bnd_Box b;
    b.Update(x0, y0, z0, x1, y1, z1);
    return b;
}

cam::CutterProfile flatMill()
{
    return cam::CutterProfile::fromDefinition(
        QJsonObject{{"type", 0}, {"diameter", 10.0}, {"fluteLength", 20.0}, {"overallLength", 60.0}});
}

cam::CutterProfile ballMill()
{
    return cam::CutterProfile::fromDefinition(
        QJsonObject{{"type", 1}, {"diameter", 10.0}, {"fluteLength", 20.0}, {"overallLength", 60.0}});
}

// 100 x 100 x 20 (Z 0..20) at 0.5 mm: 201 x 201 nodes.
class ZMapCut : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine.initialize(box(0, 0, 0, 100, 100, 20), 0.5, 1000);
        ASSERT_EQ(engine.getWidth(), 201);
        ASSERT_EQ(engine.getHeight(), 201);
    }

    // The untouched top, 20, is exact as a float, so a node below it has been cut.
    int loweredNodes() const
    {
        int n = 0;
        for (float v : engine.getGrid())
            n += v < 20.0f;
        return n;
    }

    cam::ZMapEngine engine;
};

} // namespace

TEST(ZMapEngine, SizesTheGridWithinItsLimits)
{
    const struct {
        Bnd_Box b;
        double cell;
        int limit;
        int width, height;
        double cellX, cellY;
        bool limited;
    } rows[] = {
        {box(0, 0, 0, 100, 100, 10), 0.12, 800, 800, 800, 0.125156, 0.125156, true},
        {box(0, 0, 0, 500, 500, 10), 0.08, 1100, 1100, 1100, 0.454959, 0.454959, true},
        {box(0, 0, 0, 500, 500, 10), 0.05, 100000, 4096, 4096, 0.122100, 0.122100, true},
        {box(0, 0, 0, 50, 30, 10), 0.35, 300, 144, 87, 0.349650, 0.348837, false},
        {box(0, 0, 0, 2, 2, 10), 0.35, 300, 10, 10, 0.222222, 0.222222, false},
        {box(0, 0, 0, 10, 1, 10), 0.01, 1000, 201, 21, 0.05, 0.05, false}, // cell raised to 0.05
        {box(0, 0, 0, 100, 10, 10), 0.1, 50, 100, 11, 1.010101, 1.0, true}, // limit raised to 100
        {box(0, 0, 0, 1, 100, 10), 0.5, 300, 10, 201, 0.111111, 0.5, false},
    };
    // Nodes per axis are the length over the cell, rounded up, plus one, and the cell then shrinks
    // to fit: 50 / 0.35 gives 143 cells, 144 nodes and 50 / 143 = 0.349650. An axis gets at least
    // 10 nodes, so 2 mm has a cell of 2 / 9. When the limit applies, the cell grows for both axes:
    // 100 mm on 100 nodes gives 1.010101, and 10 mm at that size needs 10 cells, hence 11 nodes.
    for (const auto& row : rows) {
        cam::ZMapEngine e;
        e.initialize(row.b, row.cell, row.limit);
        EXPECT_EQ(e.getWidth(), row.width);
        EXPECT_EQ(e.getHeight(), row.height);
        EXPECT_NEAR(e.getCellSizeX(), row.cellX, 1e-6);
        EXPECT_NEAR(e.getCellSizeY(), row.cellY, 1e-6);
        EXPECT_EQ(e.isCellLimited(), row.limited);
        EXPECT_EQ(e.getGrid().size(), std::size_t(row.width) * std::size_t(row.height));
        EXPECT_EQ(e.getGrid().front(), 10.0f);
    }
}

TEST(ZMapEngine, UnusableBoxesLeaveTheEngineAsItWas)
{
    Bnd_Box open = box(0, 0, 0, 100, 100, 10);
    open.OpenXmax();
    Bnd_Box infinite;
    infinite.Update(0, 0, 0, std::numeric_limits<double>::infinity(), 100, 10);
    for (const Bnd_Box& b : {Bnd_Box(), open, infinite}) {
        cam::ZMapEngine e;
        e.initialize(b, 0.5, 1000);
        EXPECT_EQ(e.getWidth(), 0);
        EXPECT_TRUE(e.getGrid().empty());
        EXPECT_FALSE(e.cutSegment(gp_Pnt(0, 0, 0), gp_Pnt(10, 10, 0), flatMill()));
        EXPECT_FALSE(e.checkRapidCollision(gp_Pnt(0, 0, 0), gp_Pnt(10, 10, 0), flatMill(), 0.05));
        EXPECT_EQ(e.getZAt(1, 1), 0.0f); // topZ of the empty engine
    }

    // A sized engine keeps its grid when a later box is unusable.
    cam::ZMapEngine e;
    e.initialize(box(0, 0, 0, 10, 10, 5), 0.5, 1000);
    // The box has to be rejected before any state is changed, or the 21 nodes (10 / 0.5 + 1) would
    // be lost.
    e.initialize(open, 0.5, 1000);
    EXPECT_EQ(e.getWidth(), 21);
    EXPECT_EQ(e.getZAt(5, 5), 5.0f);
}

TEST_F(ZMapCut, FlatPlungeLowersExactlyTheNodesUnderTheCutter)
{
    EXPECT_TRUE(engine.cutSegment(gp_Pnt(50, 50, 25), gp_Pnt(50, 50, 17), flatMill()));
    EXPECT_EQ(loweredNodes(), 317); // nodes within 10 cells of the axis
    EXPECT_EQ(engine.getZAt(50, 50), 17.0f);
    // The rim belongs to the cut: the node exactly 5 mm from the axis goes down, the next one at
    // 5.5 stays.
    EXPECT_EQ(engine.getZAt(55, 50), 17.0f);
    EXPECT_EQ(engine.getZAt(55.5, 50), 20.0f);
    // Cutting the same again lowers nothing.
    EXPECT_FALSE(engine.cutSegment(gp_Pnt(50, 50, 25), gp_Pnt(50, 50, 17), flatMill()));
}

TEST_F(ZMapCut, BallCutsItsUndersideBesideThePath)
{
    const double z = 15.0;
    EXPECT_TRUE(engine.cutSegment(gp_Pnt(20, 50, z), gp_Pnt(80, 50, z), ballMill()));
    EXPECT_EQ(engine.getZAt(50, 50), float(z));
    // A true ball of radius 5 stands 5 - sqrt(25 - 9) = 1 above its tip at radius 3. The profile's
    // chords lie inside the ball and so slightly higher, hence the extra 0.00245.
    EXPECT_NEAR(engine.getZAt(50, 53), z + 1.00245, 1e-5); // the chord under the arc at radius 3
    EXPECT_EQ(engine.getZAt(50, 55.5), 20.0f);
    // Beyond the end the ball's round cap.
    EXPECT_NEAR(engine.getZAt(83, 50), z + 1.00245, 1e-5);
    EXPECT_EQ(engine.getZAt(85.5, 50), 20.0f);
}

TEST_F(ZMapCut, ReadsOffTheGridAndBadPoints)
{
    EXPECT_EQ(engine.getZAt(-1, 50), 0.0f);
    EXPECT_EQ(engine.getZAt(50, 100.3), 0.0f);
    EXPECT_EQ(engine.getZAt(std::nan(""), 50), 0.0f);
    EXPECT_EQ(engine.getZAt(50, INFINITY), 0.0f);
    EXPECT_EQ(engine.getZAt(1e300, 1e300), 0.0f);
    // Reads take the nearest node: 100.2 / 0.5 = 200.4 rounds to 200, the last one, while 100.3
    // gives 200.6 and falls off the grid.
    EXPECT_EQ(engine.getZAt(100.2, 100.2), 20.0f);
}

TEST_F(ZMapCut, BadOrFarMovesChangeNothing)
{
    const std::vector<float> before = engine.getGrid();
    const double nan = std::nan("");
    EXPECT_FALSE(engine.cutSegment(gp_Pnt(50, 50, 10), gp_Pnt(60, 50, nan), flatMill()));
    EXPECT_FALSE(engine.cutSegment(gp_Pnt(INFINITY, 50, 10), gp_Pnt(60, 50, 10), flatMill()));
    EXPECT_FALSE(engine.checkRapidCollision(gp_Pnt(50, 50, 10), gp_Pnt(nan, 50, 10), flatMill(), 0.05));
    // Wholly off the grid, however far.
    EXPECT_FALSE(engine.cutSegment(gp_Pnt(200, 50, 10), gp_Pnt(1e15, 50, 10), flatMill()));
    EXPECT_FALSE(engine.cutSegment(gp_Pnt(50, -1e300, 10), gp_Pnt(50, -1e299, 10), flatMill()));
    EXPECT_EQ(std::memcmp(before.data(), engine.getGrid().data(), before.size() * sizeof(float)), 0);

    // A far-reaching move still cuts its part over the grid.
    EXPECT_TRUE(engine.cutSegment(gp_Pnt(-1e12, 50, 19), gp_Pnt(1e12, 50, 19), flatMill()));
    EXPECT_EQ(engine.getZAt(30, 50), 19.0f);
    EXPECT_EQ(engine.getZAt(30, 56), 20.0f);

    // The tool form needs a tool and cuts with its profile.
    EXPECT_FALSE(engine.cutSegment(gp_Pnt(50, 20, 10), gp_Pnt(50, 20, 10), std::shared_ptr<cam::Tool>()));
    EXPECT_TRUE(engine.cutSegment(gp_Pnt(50, 20, 12), gp_Pnt(50, 20, 10), std::make_shared<cam::EndMill>()));
    EXPECT_EQ(engine.getZAt(50, 20), 10.0f); // a vertical move cuts at its lower end
    auto unknown = std::make_shared<cam::Tool>(static_cast<cam::ToolType>(11));
    // An unknown tool type throws, whereas a null tool only returns false, so a caller has to be
    // ready for both.
    EXPECT_THROW(engine.cutSegment(gp_Pnt(50, 20, 10), gp_Pnt(50, 20, 5), unknown), std::runtime_error);
}

TEST_F(ZMapCut, RapidsCollideOnlyBeyondTheClearance)
{
    const cam::CutterProfile mill = flatMill();
    // The cutter sinks 0.04 into the stock top at 20 here and 0.06 in the next call, on either
    // side of the clearance of 0.05.
    EXPECT_FALSE(engine.checkRapidCollision(gp_Pnt(10, 50, 19.96), gp_Pnt(90, 50, 19.96), mill, 0.05));
    EXPECT_TRUE(engine.checkRapidCollision(gp_Pnt(10, 50, 19.94), gp_Pnt(90, 50, 19.94), mill, 0.05));
    EXPECT_TRUE(engine.checkRapidCollision(gp_Pnt(10, 50, 19.94), gp_Pnt(90, 50, 19.94), 5.0, 0.05));
    EXPECT_FALSE(engine.checkRapidCollision(gp_Pnt(10, 50, 20.06), gp_Pnt(90, 50, 30), mill, 0.05));

    // Far-reaching rapids are sampled only over the grid.
    EXPECT_TRUE(engine.checkRapidCollision(gp_Pnt(-1e12, 50, 19), gp_Pnt(1e12, 50, 19), mill, 0.05));
    EXPECT_FALSE(engine.checkRapidCollision(gp_Pnt(200, 50, 19), gp_Pnt(1e12, 50, 19), mill, 0.05));
    // Just off the edge, the cutter's reach still touches the stock.
    EXPECT_TRUE(engine.checkRapidCollision(gp_Pnt(103, -1e9, 19), gp_Pnt(103, 1e9, 19), mill, 0.05));
    EXPECT_FALSE(engine.checkRapidCollision(gp_Pnt(106, -1e9, 19), gp_Pnt(106, 1e9, 19), mill, 0.05));

    // Material cut down to the stock bottom never counts.
    engine.cutSegment(gp_Pnt(0, 50, 0), gp_Pnt(100, 50, 0), mill);
    EXPECT_FALSE(engine.checkRapidCollision(gp_Pnt(10, 50, 1), gp_Pnt(90, 50, 1), 4.0, 0.05));
    EXPECT_TRUE(engine.checkRapidCollision(gp_Pnt(10, 50, 1), gp_Pnt(90, 50, 1), 6.0, 0.05));
}

TEST(ZMapEngine, CopiesAreIndependentCheckpoints)
{
    cam::ZMapEngine e;
    e.initialize(box(0, 0, 0, 20, 20, 5), 0.5, 1000);
    // The copy must own its grid: if the two shared one, the cut to 2 would show in saved as well.
    const cam::ZMapEngine saved = e;
    e.cutSegment(gp_Pnt(10, 10, 6), gp_Pnt(10, 10, 2), flatMill());
    EXPECT_EQ(e.getZAt(10, 10), 2.0f);
    EXPECT_EQ(saved.getZAt(10, 10), 5.0f);
    e = saved;
    EXPECT_EQ(e.getZAt(10, 10), 5.0f);
}

TEST(ZMapEngine, ShortcutsGiveTheExactQueryResults)
{
    // The same outline without its monotonic flag goes through the plain
    // scan on every node; both must leave identical grids.
    const cam::CutterProfile fast = ballMill();
    cam::CutterProfile plain = fast;
    plain.radiusNonDecreasing = false;
    cam::ZMapEngine a, b;
    a.initialize(box(0, 0, 0, 40, 40, 10), 0.1, 1000);
    b = a;
    gp_Pnt last(5, 5, 12);
    // The sines give a repeatable path over X and Y from 5 to 35 with the tip between Z 3 and 9,
    // so sloping moves in many directions are tried. Return values are compared at each move
    // because a later, deeper cut could hide a difference from the final grids.
    for (int k = 0; k < 400; ++k) {
        const gp_Pnt next(5 + 30 * std::fabs(std::sin(k * 0.37)), 5 + 30 * std::fabs(std::cos(k * 0.21)),
                          6 + 3 * std::sin(k * 0.11));
        EXPECT_EQ(a.cutSegment(last, next, fast), b.cutSegment(last, next, plain));
        last = next;
    }
    ASSERT_EQ(a.getGrid().size(), b.getGrid().size());
    EXPECT_EQ(std::memcmp(a.getGrid().data(), b.getGrid().data(), a.getGrid().size() * sizeof(float)), 0);
}
