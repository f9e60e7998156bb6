/*
 * Runs an engine that tracks the stock left during machining, in two ways: as horizontal layers
 * from which areas are cut, and as cuts swept by a flat end mill when a toolpath is replayed. Each
 * test first initializes the engine with a block, a top and bottom height and a layer step, since
 * replay and rest material give nothing before that. It then removes or replays and reads sections
 * back by height, comparing their area or asking whether single points are still stock. A reset
 * returns the engine to the uncut block and drops the replayed cuts and paths.
 */
#include <gtest/gtest.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <gp_Ax2.hxx>

#include <cmath>
#include <limits>

#include "cam/generation3d/ipwengine.h"
#include "cam/generation3d/modelslicer.h"

using cam::IPWEngine;
using cam::ModelSlicer;
using cam::ToolpathMove;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Sets only position and the rapid flag; a test that needs an arc or a plunge sets those flags on
// the result.
ToolpathMove move(double x, double y, double z, bool rapid = false)
{
    ToolpathMove m;
    m.position = geom::Point(x, y, z);
    m.rapid = rapid;
    return m;
}

// The signed areas are summed, so a path wound the other way, such as a hole, subtracts.
// Coordinates are in millionths of a millimetre, so square units divide by 1e12.
double areaMm2(const clip::Paths& paths)
{
    double a = 0.0;
    for (const auto& p : paths)
        a += clip::Clipper::Area(p);
    return a / 1e12;
}

bool inside(double x, double y, const clip::Paths& paths)
{
    return ModelSlicer::isPointInside(geom::Point(x, y, 0), paths);
}

cam::Stock boxStock(double x, double y, double z)
{
    cam::Stock s;
    s.xLength = x;
    s.yLength = y;
    s.zLength = z;
    s.zOrigin = 0.0;
    return s;
}

// Counter-clockwise, so its area is positive. Rounding rather than truncating keeps a corner on
// its exact unit when the product falls just under a whole number.
clip::Paths square(double x0, double y0, double size)
{
    const auto u = [](double v) { return static_cast<long long>(std::llround(v * 1e6)); };
    return {{{u(x0), u(y0)}, {u(x0 + size), u(y0)}, {u(x0 + size), u(y0 + size)}, {u(x0), u(y0 + size)}}};
}

// A 20 mm straight cut along X at y = 50, z = 10, with approach and retract.
std::vector<ToolpathMove> straightCut(double z)
{
    // Index 3 is the one horizontal cutting move, from x = 40 to x = 60. ReplayRefusals inserts at
    // and edits that index, so the order of the moves must stay.
    return {move(40, 50, 30, true), move(40, 50, z + 2, true), move(40, 50, z), move(60, 50, z),
            move(60, 50, 30, true)};
}

} // namespace

TEST(IPWEngine, LayersFromTheTopDown)
{
    IPWEngine e;
    EXPECT_FALSE(e.isInitialized());
    e.reset(); // nothing to return to
    EXPECT_FALSE(e.isInitialized());
    e.initialize(boxStock(100, 100, 20), 20, 0, 1.0, TopoDS_Shape());
    // Both ends count: 20, 19, ... 0 makes 21 layers for 20 steps.
    ASSERT_EQ(e.layers().size(), 21u);
    EXPECT_DOUBLE_EQ(e.layers().front().z, 20.0);
    EXPECT_NEAR(e.layers().back().z, 0.0, 1e-9);
    for (const auto& layer : e.layers())
        EXPECT_NEAR(areaMm2(layer.region), 10000.0, 1e-6);

    // A step of 0.05 is still too fine and is replaced, while the 0.06 further down is accepted:
    // 1.2 / 0.06 = 20 steps, hence 21 layers, the second at 1.2 - 0.06 = 1.14.
    e.initialize(boxStock(100, 100, 20), 10, 0, 0.05, TopoDS_Shape());
    EXPECT_EQ(e.layers().size(), 11u); // step replaced by 1.0
    EXPECT_DOUBLE_EQ(e.layerStep(), 1.0);

    e.initialize(boxStock(100, 100, 20), 0, 10, 1.0, TopoDS_Shape()); // swapped
    EXPECT_DOUBLE_EQ(e.topZ(), 10.0);
    EXPECT_EQ(e.layers().size(), 11u);

    e.initialize(boxStock(100, 100, 20), 1.2, 0, 0.06, TopoDS_Shape());
    EXPECT_EQ(e.layers().size(), 21u);
    EXPECT_NEAR(e.layers()[1].z, 1.14, 1e-12);

    // A height that is not finite builds nothing rather than looping for ever.
    e.initialize(boxStock(100, 100, 20), std::numeric_limits<double>::infinity(), 0, 1.0, TopoDS_Shape());
    // The engine held layers from the call before, so a refused initialize must also drop the
    // earlier state.
    EXPECT_FALSE(e.isInitialized());
    // Nor does a finite height so large that one step no longer changes it.
    e.initialize(boxStock(100, 100, 20), 1e17, 0, 1.0, TopoDS_Shape());
    // Near 1e17 neighbouring doubles lie 16 apart, so 1e17 - 1 rounds back to 1e17 and a loop
    // stepping down would never advance.
    EXPECT_FALSE(e.isInitialized());
    // Here the top is ordinary, but stepping down by 1 would stall near -9e15, long before the
    // bottom is reached.
    e.initialize(boxStock(100, 100, 20), 20, -1e17, 1.0, TopoDS_Shape());
    EXPECT_FALSE(e.isInitialized());
}

// With the top at 10 and a step of 1, layer i lies at 10 - i. Height 4.5 is therefore midway
// between layers 5 and 6, and the square must come out of layer 5 alone.
TEST(IPWEngine, RemovalAndQueriesOfTheLayers)
{
    IPWEngine e;
    e.initialize(boxStock(100, 100, 20), 10, 0, 1.0, TopoDS_Shape());
    e.removeMaterialAtZ(4.5, square(0, 0, 10)); // a tie: the upper layer
    EXPECT_NEAR(areaMm2(e.layers()[5].region), 9900.0, 1e-6);
    EXPECT_NEAR(areaMm2(e.layers()[6].region), 10000.0, 1e-6);

    // Both ends of the range are included: layers 8 and 9 at heights 2 and 1 lose 100 mm², layer 7
    // at height 3 does not.
    e.removeMaterialRange(2, 1, square(50, 50, 10));
    EXPECT_NEAR(areaMm2(e.layers()[8].region), 9900.0, 1e-6);
    EXPECT_NEAR(areaMm2(e.layers()[9].region), 9900.0, 1e-6);
    EXPECT_NEAR(areaMm2(e.layers()[7].region), 10000.0, 1e-6);

    e.removeMaterialAtZ(10.0, square(0, 0, 100));
    EXPECT_TRUE(e.getStockAtZ(10.9).empty());               // the layer at 10
    EXPECT_NEAR(areaMm2(e.getStockAtZ(11.5)), 10000.0, 1e-6); // beyond one step: the blank section
    e.reset();
    EXPECT_NEAR(areaMm2(e.getStockAtZ(10.0)), 10000.0, 1e-6);
    EXPECT_FALSE(e.hasReplayedHistory());
}

// The expected radius is 4.99, the cutter's 5 less 0.01. The stadium is a 20 x 9.98 rectangle plus
// a full circle from the two round ends, 199.6 + 78.2 = 277.8 mm², which leaves about 9722.2 of
// 10000.
TEST(IPWEngine, ReplayedStraightCutRemovesAStadium)
{
    IPWEngine e;
    e.initialize(boxStock(100, 100, 20), 20, 0, 1.0, TopoDS_Shape());
    ASSERT_TRUE(e.replayFlatEndMill(straightCut(10), 10.0, {}));
    EXPECT_TRUE(e.hasReplayedHistory());
    ASSERT_EQ(e.sweptCuts().size(), 1u);
    EXPECT_EQ(e.sweptCuts()[0].z, 10.0);

    const double r = 4.99;
    const double stadium = 20 * 2 * r + kPi * r * r;
    // A cut made at 10 also clears everything above it, so the sections at 15 and 20 must show the
    // same stadium.
    for (double z : {10.0, 15.0, 20.0}) {
        SCOPED_TRACE(z);
        const clip::Paths left = e.getStockAtZ(z);
        EXPECT_NEAR(areaMm2(left), 10000.0 - stadium, 0.1);
        EXPECT_FALSE(inside(50, 50 + 4.98, left)); // 9.98 wide
        EXPECT_TRUE(inside(50, 50 + 5.0, left));
        EXPECT_FALSE(inside(40 - 4.98, 50, left)); // round ends
        // The point (36, 54) is 5.66 from the end of the cut at (40, 50), beyond the radius, so it
        // stays; a square end would have taken it.
        EXPECT_TRUE(inside(40 - 4.0, 50 + 4.0, left));
    }
    EXPECT_NEAR(areaMm2(e.getStockAtZ(9.9)), 10000.0, 1e-6);
    EXPECT_TRUE(e.getStockAtZ(20.001).empty());

    // Footprints inside the cut are cleared at and above its height only;
    // one straddling its border is not.
    const clip::Paths footprint = square(45, 48, 4);
    // The footprint spans y 48 to 52, inside the cut's 45.01 to 54.99. The one starting at y 53
    // reaches 57 and so crosses the border.
    EXPECT_TRUE(e.isClearedByReplayAtZ(footprint, 10.0));
    EXPECT_TRUE(e.isClearedByReplayAtZ(footprint, 12.0));
    EXPECT_FALSE(e.isClearedByReplayAtZ(footprint, 9.0));
    EXPECT_FALSE(e.isClearedByReplayAtZ(square(45, 53, 4), 10.0));
    // Above the block's top at 20 there is no stock, yet the answer is still false, as it is for a
    // height that is not a number.
    EXPECT_FALSE(e.isClearedByReplayAtZ(footprint, 21.0));
    EXPECT_FALSE(e.isClearedByReplayAtZ(footprint, std::nan("")));

    e.reset();
    EXPECT_FALSE(e.hasReplayedHistory());
    EXPECT_TRUE(e.sweptCuts().empty());
}

// Each refusal must return false and leave no swept cut behind. The same engine is used
// throughout, so a cut left by any refused call would show in the checks that follow. The last
// argument is a callback that cancels by returning false; an empty one lets the replay run.
TEST(IPWEngine, ReplayRefusals)
{
    IPWEngine e;
    EXPECT_FALSE(e.replayFlatEndMill(straightCut(10), 10.0, {})); // not initialised
    e.initialize(boxStock(100, 100, 20), 20, 0, 1.0, TopoDS_Shape());

    EXPECT_FALSE(e.replayFlatEndMill(straightCut(10), 0.04, {}));
    EXPECT_FALSE(e.replayFlatEndMill(straightCut(10), std::nan(""), {}));
    // A single move has no segment to sweep.
    EXPECT_FALSE(e.replayFlatEndMill({move(0, 0, 10)}, 10.0, {}));
    EXPECT_FALSE(e.replayFlatEndMill(straightCut(20), 10.0, {})); // at the top: nothing cut

    auto withArc = straightCut(10);
    withArc.insert(withArc.begin() + 3, move(50, 55, 10));
    // One arc among straight moves is enough to refuse the whole path, and so is the plunge flag
    // below.
    withArc[3].isArc = true;
    withArc[3].center = geom::Point(50, 50, 10);
    EXPECT_FALSE(e.replayFlatEndMill(withArc, 10.0, {}));

    auto plunge = straightCut(10);
    plunge[3].isPlunge = true;
    EXPECT_FALSE(e.replayFlatEndMill(plunge, 10.0, {}));
    EXPECT_FALSE(e.hasReplayedHistory());
    EXPECT_TRUE(e.sweptCuts().empty());

    // Cancelled before the first height: nothing is added.
    EXPECT_FALSE(e.replayFlatEndMill(straightCut(10), 10.0, [] { return false; }));
    EXPECT_TRUE(e.sweptCuts().empty());
}

TEST(IPWEngine, ReplayGroupsHeightsAndChainsSegments)
{
    IPWEngine e;
    e.initialize(boxStock(100, 100, 20), 20, 0, 1.0, TopoDS_Shape());
    // Feeds an L at height 15 through (10, 10), (90, 10) and (90, 90), goes down by a rapid at the
    // last corner, then feeds back along y = 90 at height 5.
    std::vector<ToolpathMove> path{move(10, 10, 15, true), move(10, 10, 15), move(90, 10, 15), move(90, 90, 15),
                                   move(90, 90, 5, true), move(10, 90, 5), move(10, 90, 25, true)};
    ASSERT_TRUE(e.replayFlatEndMill(path, 6.0, {}));
    ASSERT_EQ(e.sweptCuts().size(), 2u);
    // Sorted by height, not by order of travel: the cut at 15 was made first but comes second.
    EXPECT_EQ(e.sweptCuts()[0].z, 5.0); // ascending heights
    EXPECT_EQ(e.sweptCuts()[1].z, 15.0);
    // The L at 15 is one chained polyline: its inner corner is cut.
    const clip::Paths at15 = e.getStockAtZ(15.0);
    EXPECT_FALSE(inside(90, 10, at15));
    EXPECT_FALSE(inside(50, 90, at15)); // the lower cut reaches up
    EXPECT_TRUE(inside(50, 50, at15));
    const clip::Paths at10 = e.getStockAtZ(10.0);
    // The cut at 15 does not reach down to 10, while the one at 5 has cleared all above it.
    EXPECT_TRUE(inside(50, 10, at10));
    EXPECT_FALSE(inside(50, 90, at10));
    // The toolpath is kept as replayed, until the engine starts again.
    ASSERT_EQ(e.replayedPaths().size(), 1u);
    EXPECT_EQ(e.replayedPaths()[0].moves.size(), path.size());
    EXPECT_EQ(e.replayedPaths()[0].moves[2].position.x, 90.0);
    EXPECT_EQ(e.replayedPaths()[0].cutterDiameter, 6.0);
    // A refused replay neither adds its path nor discards the ones already kept.
    EXPECT_FALSE(e.replayFlatEndMill({move(0, 0, 10)}, 10.0, {}));
    EXPECT_EQ(e.replayedPaths().size(), 1u);
    e.reset();
    EXPECT_TRUE(e.replayedPaths().empty());
}

// At height 15 the part is a ring of radii 20 to 30 around a post of radius 5. The allowance of 1
// grows the material both ways, to radii 19 to 31 and 6, so the rest is 10000 - 961 pi + 361 pi -
// 36 pi, about 8002 mm². The half percent leaves room for circles sampled as polygons.
TEST(IPWEngine, RestMaterialKeepsAPostInAPocket)
{
    auto cylinder = [](double r, double z, double h) {
        return BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(50, 50, z), gp_Dir(0, 0, 1)), r, h).Shape();
    };
    // The pocket cylinder ends at 25, above the part's top at 20, so the cut leaves no skin there.
    // The post starts at 5, below the pocket floor at 10, so the two solids overlap when fused.
    TopoDS_Shape part = BRepAlgoAPI_Cut(cylinder(30, 0, 20), cylinder(20, 10, 15)).Shape();
    part = BRepAlgoAPI_Fuse(part, cylinder(5, 5, 15)).Shape();

    IPWEngine e;
    EXPECT_TRUE(e.computeRestMaterialAtZ(15, part, 0.0).empty()); // not initialised
    e.initialize(boxStock(100, 100, 20), 20, 0, 1.0, TopoDS_Shape());
    const clip::Paths rest = e.computeRestMaterialAtZ(15, part, 1.0);
    EXPECT_FALSE(inside(50, 50, rest));      // the post
    EXPECT_FALSE(inside(50 + 5.5, 50, rest)); // within the allowance of the post
    EXPECT_TRUE(inside(50 + 12, 50, rest));  // the pocket
    EXPECT_FALSE(inside(50 + 25, 50, rest)); // the ring wall
    EXPECT_TRUE(inside(2, 2, rest));         // outside the part
    const double expected = 10000 - kPi * 31 * 31 + kPi * 19 * 19 - kPi * 6 * 6;
    EXPECT_NEAR(areaMm2(rest), expected, expected * 0.005);

    // No part section at that height: the remaining stock itself.
    EXPECT_NEAR(areaMm2(e.computeRestMaterialAtZ(15, TopoDS_Shape(), 1.0)), 10000.0, 1e-6);
}
