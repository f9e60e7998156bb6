/*
 * Checks the toolpath model: its defaults, the lengths, times and bounds that calculateStats
 * derives from a list of moves, and the stock block that stockAroundToolpaths fits around several
 * paths. Small builders make the moves, and each move runs from the end point of the one before
 * it. The builders leave the stats uncalculated, so a test sets feeds and heights first and then
 * calls calculateStats.
 */
#include "services/verification_model.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vortak::toolpath;
using vortak::core::Vec3;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Leaves the type at its default, which the model treats as a rapid.
Move rapid(double x, double y, double z)
{
    Move m;
    m.position = {x, y, z};
    return m;
}

// Kind 3 is a cutting move and kind 1 a plunge; the kind decides which of the operation's rates
// applies when the move has no feed of its own.
Move feed(double x, double y, double z, int kind = 3)
{
    Move m;
    m.type = 1;
    m.motionKind = kind;
    m.position = {x, y, z};
    return m;
}

// The position is the end of the arc and the center is given in absolute coordinates, not as an
// offset from the start. The center takes the end point's Z.
Move arc(bool clockwise, double x, double y, double z, double cx, double cy)
{
    Move m;
    m.type = clockwise ? 2 : 3;
    m.motionKind = 3;
    m.position = {x, y, z};
    m.center = {cx, cy, z};
    return m;
}

Toolpath pathOf(std::vector<Move> moves)
{
    Toolpath path;
    path.moves = std::move(moves);
    return path;
}

} // namespace

TEST(VerificationModelTest, Defaults)
{
    const vortak::model::Tool tool;
    EXPECT_EQ(tool.name, "End Mill");
    EXPECT_EQ(tool.diameter, 10.0);
    EXPECT_EQ(tool.gaugeLength, 75.0);
    const vortak::model::Setup setup;
    EXPECT_EQ(setup.machineId, "standard-vmc-3axis");
    EXPECT_EQ(setup.workOffset, 54);
    EXPECT_EQ(setup.fixtureSafeZ, 50.0);
    EXPECT_EQ(setup.stock.maxX(), 100.0);
    EXPECT_EQ(setup.stock.maxZ(), 0.0);
    const Move m{};
    EXPECT_TRUE(m.isRapid());
    EXPECT_FALSE(m.isArc());
    EXPECT_TRUE(arc(true, 0, 0, 0, 0, 0).isArc());
}

TEST(ToolpathStatsTest, EmptyToolpathKeepsInfiniteBounds)
{
    Toolpath path;
    path.calculateStats(10000.0);
    EXPECT_EQ(path.stats.cuttingLength, 0.0);
    EXPECT_EQ(path.stats.estimatedTime, 0.0);
    // With no moves the bounds stay inverted, minimum at plus infinity and maximum at minus
    // infinity, so code that reads them must handle an empty path first.
    EXPECT_TRUE(std::isinf(path.stats.boundsMin.x) && path.stats.boundsMin.x > 0);
    EXPECT_TRUE(std::isinf(path.stats.boundsMax.z) && path.stats.boundsMax.z < 0);
}

TEST(ToolpathStatsTest, DefaultFeedIsFiveHundredAndRapidsUseTheGivenRate)
{
    // 100 mm cutting at 500 mm/min and 1000 mm of rapids at 10000 mm/min.
    Toolpath path = pathOf({rapid(0, 0, 50), rapid(0, 0, 550), rapid(0, 0, 1050), feed(100, 0, 1050)});
    path.calculateStats(10000.0);
    EXPECT_DOUBLE_EQ(path.stats.rapidLength, 1000.0);
    EXPECT_DOUBLE_EQ(path.stats.cuttingLength, 100.0);
    // 1000 mm at 10000 mm/min takes 6 s and 100 mm at 500 mm/min takes 12 s, 18 s together. The
    // first rapid has no start point and adds nothing.
    EXPECT_DOUBLE_EQ(path.stats.estimatedTime, 18.0);
    // The first move adds no length, but its end point does count towards the bounds.
    EXPECT_EQ(path.stats.boundsMin.z, 50.0);
    EXPECT_EQ(path.stats.boundsMax.x, 100.0);

    // Rebuilt, not accumulated.
    path.calculateStats(10000.0);
    EXPECT_DOUBLE_EQ(path.stats.estimatedTime, 18.0);

    Toolpath long1000 = pathOf({feed(0, 0, 0), feed(1000, 0, 0)});
    long1000.calculateStats(10000.0);
    // Compared exactly, so the order of the divisions matters: the length is divided by the feed
    // in mm per second. The whole-second cycle time in the verification report depends on this
    // last bit.
    EXPECT_EQ(long1000.stats.estimatedTime, 1000.0 / (500.0 / 60.0));
}

TEST(ToolpathStatsTest, FeedsComeFromTheMoveThenTheOperation)
{
    struct Case {
        double moveFeed;
        int kind;
        double opFeed;
        double opPlunge;
        double expectedFeed;
    };
    const Case cases[] = {
        {0.0, 3, 0.0, 0.0, 500.0},      // nothing given
        {1.0, 3, 0.0, 0.0, 500.0},      // 1 mm/min counts as not given
        {1.5, 3, 800.0, 0.0, 1.5},      // the move's own feed first
        {0.0, 3, 800.0, 100.0, 800.0},  // cutting at the operation's feed
        {0.0, 1, 800.0, 100.0, 100.0},  // plunging at its plunge rate
        {0.0, 1, 800.0, 0.0, 800.0},    // no plunge rate: the feed
    };
    for (const Case& c : cases) {
        // The cut is 60 mm long, so the time is 3600 / feed seconds: 7.2 s at 500 mm/min and 36 s
        // at 100.
        Toolpath path = pathOf({feed(0, 0, 0), feed(60, 0, 0, c.kind)});
        // Set on the second move because the first adds no time, whatever its feed.
        path.moves[1].feedRate = c.moveFeed;
        path.feedRate = c.opFeed;
        path.plungeRate = c.opPlunge;
        path.calculateStats(10000.0);
        EXPECT_NEAR(path.stats.estimatedTime, 60.0 / (c.expectedFeed / 60.0), 1e-9)
            << c.moveFeed << " " << c.kind << " " << c.opFeed << " " << c.opPlunge;
    }
}

TEST(ToolpathStatsTest, ArcsAreMeasuredAlongTheirSweep)
{
    struct Case {
        const char* what;
        Move move;
        double expected;
    };
    // Each arc starts at (10, 0) with radius 10. The same end point (0, -10) gives a quarter turn
    // clockwise and three quarters the other way. An end equal to the start means a full turn, not
    // zero length, and a change in Z is added as the other leg of a right triangle.
    const Case cases[] = {
        {"clockwise half", arc(true, -10, 0, 0, 0, 0), 10 * kPi},
        {"clockwise quarter", arc(true, 0, -10, 0, 0, 0), 5 * kPi},
        {"counter-clockwise three quarters", arc(false, 0, -10, 0, 0, 0), 15 * kPi},
        {"full circle", arc(false, 10, 0, 0, 0, 0), 20 * kPi},
        {"helical full turn", arc(true, 10, 0, -3, 0, 0), std::hypot(20 * kPi, 3.0)},
    };
    for (const Case& c : cases) {
        Toolpath path = pathOf({feed(10, 0, 0), c.move});
        path.calculateStats(10000.0);
        EXPECT_NEAR(path.stats.cuttingLength, c.expected, 1e-9) << c.what;
    }
}

TEST(ToolpathStatsTest, FirstMoveAddsNoLengthEvenAsAnArc)
{
    Toolpath path = pathOf({arc(true, 10, 0, 0, 0, 0)});
    path.calculateStats(10000.0);
    EXPECT_EQ(path.stats.cuttingLength, 0.0);
    EXPECT_EQ(path.stats.estimatedTime, 0.0);
    // The arc has no known start and so no sweep, but its end point still enters the bounds.
    EXPECT_EQ(path.stats.boundsMax.x, 10.0);
}

TEST(StockAroundToolpathsTest, TopIsTheOperationsStockTopNotTheClearanceHeight)
{
    Toolpath a = pathOf({rapid(0, 0, 50), rapid(0, 0, 5), feed(0, 0, -3), feed(40, 20, -3), rapid(40, 20, 50)});
    a.topOfStock = 0.0;
    a.depth = -4.0;
    Toolpath b = pathOf({rapid(-10, 5, 30), feed(-10, 5, -1)});
    b.topOfStock = 2.0;

    const auto stock = stockAroundToolpaths({a, b});
    EXPECT_EQ(stock.maxZ(), 2.0);
    // The lowest X over both paths is -10, and the stock starts 5 mm outside it.
    EXPECT_EQ(stock.minX(), -15.0);
    EXPECT_EQ(stock.minY(), -5.0);
    EXPECT_EQ(stock.sizeX, 60.0);  // 50 extent + 10
    // Y runs from 0 to 20, which with 10 mm added gives 30 and is raised to 50. The near edge
    // stays at -5, so the extra size all goes to the far side.
    EXPECT_EQ(stock.sizeY, 50.0);  // at least 50
    EXPECT_EQ(stock.sizeZ, 11.0);  // from 2 down to the depth -4, plus 5

    EXPECT_EQ(stockAroundToolpaths({a, b}, -1.0).maxZ(), -1.0); // a known stock top wins
    EXPECT_EQ(stockAroundToolpaths({}).sizeX, 100.0);            // no moves: the default stock
    Toolpath unknown = pathOf({rapid(0, 0, 50), feed(0, 0, -3)});
    // Without a stock top from the operation or the caller, the highest move decides, here the
    // clearance height.
    EXPECT_EQ(stockAroundToolpaths({unknown}).maxZ(), 50.0);     // nothing better known
}
