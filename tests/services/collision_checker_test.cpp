#include "services/collision_checker.h"

#include "tests/services/checkmoves.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vortak::simulation;
using namespace vortak::toolpath;
using vortak::core::Vec3;
using vortak::model::Fixture;
using vortak::model::MachineDefinition;
using MachineSetup = vortak::model::Setup;
using vortak::model::Tool;
using svctest::arc;
using svctest::feed;
using svctest::rapid;

namespace {

Toolpath pathOf(std::vector<Move> moves, const std::string& name = "Contour")
{
    Toolpath path;
    path.name = name;
    path.moves = std::move(moves);
    return path;
}

Tool cutterOf(double diameter)
{
    Tool tool;
    tool.diameter = diameter;
    return tool;
}

// Stock from (0,0) to (100,100) with its top at Z 0.
MachineSetup plainSetup()
{
    MachineSetup setup;
    setup.stock.origin = {0, 0, 0};
    return setup;
}

MachineSetup withClamp(const Vec3& min, const Vec3& max)
{
    MachineSetup setup = plainSetup();
    setup.fixtures.push_back(Fixture{"c1", "Vice", min, max});
    return setup;
}

CollisionReport check(const Toolpath& path, const MachineSetup& setup, double diameter = 10.0,
                      std::optional<MachineDefinition> machine = std::nullopt)
{
    return CollisionChecker::checkToolpath(path, setup, cutterOf(diameter), machine, nullptr);
}

} // namespace

TEST(SegmentBoxTest, SlabTest)
{
    const Vec3 lo(0, 0, 0), hi(10, 10, 10);
    EXPECT_TRUE(CollisionChecker::segmentIntersectsAABB(Vec3(-5, 5, 5), Vec3(15, 5, 5), lo, hi, 0.0));
    EXPECT_FALSE(CollisionChecker::segmentIntersectsAABB(Vec3(-5, 5, 5), Vec3(-1, 5, 5), lo, hi, 0.0));
    EXPECT_TRUE(CollisionChecker::segmentIntersectsAABB(Vec3(-5, 5, 5), Vec3(-1, 5, 5), lo, hi, 1.0));
    // Parallel to a slab, outside it.
    EXPECT_FALSE(CollisionChecker::segmentIntersectsAABB(Vec3(-5, 12, 5), Vec3(15, 12, 5), lo, hi, 1.0));
    EXPECT_TRUE(CollisionChecker::segmentIntersectsAABB(Vec3(-5, 11, 5), Vec3(15, 11, 5), lo, hi, 1.0));
    // A point, inside and outside; a diagonal that misses a corner.
    EXPECT_TRUE(CollisionChecker::segmentIntersectsAABB(Vec3(5, 5, 5), Vec3(5, 5, 5), lo, hi, 0.0));
    EXPECT_FALSE(CollisionChecker::segmentIntersectsAABB(Vec3(11, 11, 11), Vec3(11, 11, 11), lo, hi, 0.0));
    EXPECT_FALSE(CollisionChecker::segmentIntersectsAABB(Vec3(-1, 9, 5), Vec3(9, 21, 5), lo, hi, 0.0));
}

TEST(CollisionCheckerTest, EmptyToolpathFindsNothing)
{
    const CollisionReport r = check(Toolpath(), plainSetup());
    EXPECT_FALSE(r.collided);
    EXPECT_EQ(r.collisionType, 0);
    EXPECT_EQ(r.moveIndex, -1);
    EXPECT_TRUE(r.message.empty());
}

TEST(CollisionCheckerTest, MachineTravelComesFirst)
{
    // Move 1 is outside X and inside the fixture: the travel is reported.
    const MachineSetup setup = withClamp(Vec3(300, -10, -10), Vec3(400, 10, 10));
    const CollisionReport r = check(pathOf({rapid(0, 0, 20), feed(350, 0, 0)}), setup, 10.0, MachineDefinition());
    ASSERT_TRUE(r.collided);
    EXPECT_EQ(r.collisionType, 4);
    EXPECT_EQ(r.moveIndex, 1);
    EXPECT_EQ(r.toolpathName, "Contour");
    EXPECT_EQ(r.position.x, 350.0);
    EXPECT_EQ(r.message, "X position (350.000000 mm) exceeds machine limit [-300.000000, 300.000000]");
    // Without a machine there is no travel check.
    EXPECT_EQ(check(pathOf({rapid(0, 0, 20), feed(350, 0, 0)}), setup).collisionType, 1);
}

TEST(CollisionCheckerTest, FixturesAreHitAlongTheWholeMoveWithTheToolRadius)
{
    const MachineSetup setup = withClamp(Vec3(40, -200, -50), Vec3(60, -150, 10));
    // Through the box between two outside end points.
    CollisionReport r = check(pathOf({feed(0, -175, 0), feed(100, -175, 0)}), setup);
    ASSERT_TRUE(r.collided);
    EXPECT_EQ(r.collisionType, 1);
    EXPECT_EQ(r.moveIndex, 1);
    EXPECT_EQ(r.message, "Tool collided with fixture/clamp 'Vice'");
    // Beside it at exactly the tool radius touches; just beyond does not.
    EXPECT_TRUE(check(pathOf({feed(0, -145, 0), feed(100, -145, 0)}), setup).collided);
    EXPECT_FALSE(check(pathOf({feed(0, -144.99, 0), feed(100, -144.99, 0)}), setup).collided);
    // A cutter of no diameter counts as 10 mm wide.
    EXPECT_TRUE(check(pathOf({feed(0, -145, 0), feed(100, -145, 0)}), setup, 0.0).collided);
    EXPECT_FALSE(check(pathOf({feed(0, -145, 0), feed(100, -145, 0)}), setup, 4.0).collided);
    // The first move is tested as its end point alone.
    r = check(pathOf({feed(50, -175, 0)}), setup);
    EXPECT_EQ(r.moveIndex, 0);
}

TEST(CollisionCheckerTest, ArcsAreTestedAlongTheirSweptPath)
{
    // The chord from (10,0) to (-10,0) is far from the clamp at (0,10); the arc is not.
    const MachineSetup setup = withClamp(Vec3(-1, 9.5, -5), Vec3(1, 10.5, 5));
    const Move start = feed(10, 0, 0);
    const CollisionReport ccw = check(pathOf({start, arc(false, -10, 0, 0, 0, 0)}), setup, 1.0);
    EXPECT_TRUE(ccw.collided);
    EXPECT_EQ(ccw.moveIndex, 1);
    EXPECT_FALSE(check(pathOf({start, arc(true, -10, 0, 0, 0, 0)}), setup, 1.0).collided);
    // A full circle passes the clamp whichever way it turns.
    EXPECT_TRUE(check(pathOf({start, arc(true, 10, 0, 0, 0, 0)}), setup, 1.0).collided);
    // A large arc bulges 0.05 mm past its 20 mm chord: a clamp 0.02 mm past
    // the chord is missed by the chord and hit by the arc.
    const double half = 0.01, radius = 1000.0;
    const MachineSetup close = withClamp(Vec3(-1, radius * std::cos(half) + 0.02, -5), Vec3(1, radius + 10, 5));
    const Move from = feed(radius * std::sin(half), radius * std::cos(half), 0);
    const Move over = arc(false, -radius * std::sin(half), radius * std::cos(half), 0, 0, 0);
    EXPECT_FALSE(check(pathOf({from, feed(over.position.x, over.position.y, 0)}), close, 0.001).collided);
    EXPECT_TRUE(check(pathOf({from, over}), close, 0.001).collided);
}

TEST(CollisionCheckerTest, RapidsIntoTheStock)
{
    const MachineSetup setup = plainSetup();
    struct Case {
        const char* what;
        Move from;
        Move to;
        bool flagged;
    };
    const Case cases[] = {
        {"down to the top", rapid(50, 50, 10), rapid(50, 50, 0), false},
        {"0.00001 below the top", rapid(50, 50, 10), rapid(50, 50, -0.00001), false},
        {"0.00002 below the top", rapid(50, 50, 10), rapid(50, 50, -0.00002), true},
        {"going up inside", feed(50, 50, -5), rapid(50, 50, -2), false},
        {"level inside", feed(40, 50, -5), rapid(50, 50, -5), false},
        {"outside by the radius", rapid(-5, 50, 10), rapid(-5, 50, -3), true},
        {"outside by more", rapid(-5.01, 50, 10), rapid(-5.01, 50, -3), false},
        {"beyond Y", rapid(50, 105.5, 10), rapid(50, 105.5, -3), false},
        {"feed moves are fine", rapid(50, 50, 10), feed(50, 50, -3), false},
    };
    for (const Case& c : cases) {
        const CollisionReport r = check(pathOf({rapid(0, 0, 50), c.from, c.to}), setup);
        EXPECT_EQ(r.collided, c.flagged) << c.what;
        if (c.flagged) {
            EXPECT_EQ(r.collisionType, 2) << c.what;
            EXPECT_EQ(r.moveIndex, 2) << c.what;
        }
    }
    const CollisionReport r = check(pathOf({rapid(50, 50, 10), rapid(50, 50, -2.5)}), setup);
    EXPECT_EQ(r.message, "Rapid traverse G0 plunged directly into uncut stock material at Z=-2.500000 mm");
    // The first move is never taken for a rapid into the stock.
    EXPECT_FALSE(check(pathOf({rapid(50, 50, -10)}), setup).collided);
}

TEST(CollisionCheckerTest, DrillingCyclesAreExemptByOperationTypeNotByName)
{
    const MachineSetup setup = plainSetup();
    // Out of the hole in rapid, then straight back down into it.
    auto peck = [](int type, double dx, const std::string& name) {
        Toolpath path = pathOf({rapid(50, 50, 5), feed(50, 50, -10), rapid(50, 50, 1), rapid(50 + dx, 50, -9)},
                               name);
        path.operationType = type;
        return path;
    };
    EXPECT_FALSE(check(peck(kDrillOperation, 0.05, "Holes"), setup).collided);
    EXPECT_TRUE(check(peck(kDrillOperation, 0.1, "Holes"), setup).collided);
    EXPECT_TRUE(check(peck(1, 0.0, "Drill 6 mm"), setup).collided);
    EXPECT_TRUE(check(peck(-1, 0.0, "drill"), setup).collided);
}

TEST(CollisionCheckerTest, StockModelGivesTheTopWhereTheMoveEnds)
{
    struct Stepped : IStockModel {
        double stockTopAt(double x, double) const override { return x < 50 ? -10.0 : 0.0; }
    } stepped;
    const MachineSetup setup = plainSetup();
    const Toolpath left = pathOf({rapid(20, 50, 10), rapid(20, 50, -5)});
    const Toolpath right = pathOf({rapid(70, 50, 10), rapid(70, 50, -5)});
    EXPECT_FALSE(CollisionChecker::checkToolpath(left, setup, cutterOf(10), std::nullopt, &stepped).collided);
    EXPECT_TRUE(CollisionChecker::checkToolpath(right, setup, cutterOf(10), std::nullopt, &stepped).collided);
}
