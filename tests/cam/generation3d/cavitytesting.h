#pragma once

// Solids, stocks, cutters and toolpath readers shared by the cavity and rest
// mill tests.

#include <gtest/gtest.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <gp_Pnt.hxx>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "cam/generation3d/cavitymilltoolbox.h"
#include "cam/generation3d/ipwengine.h"
#include "cam/model/operations.h"
#include "cam/model/stock.h"
#include "cam/model/tool.h"
#include "cam/model/toolpath.h"

namespace cavity_test {

inline TopoDS_Shape box(double x0, double y0, double z0, double x1, double y1, double z1)
{
    return BRepPrimAPI_MakeBox(gp_Pnt(x0, y0, z0), gp_Pnt(x1, y1, z1)).Shape();
}

inline TopoDS_Shape cut(const TopoDS_Shape& a, const TopoDS_Shape& b) { return BRepAlgoAPI_Cut(a, b).Shape(); }

// A block stock with its minimum corner at (x0, y0, z0).
inline cam::Stock blockStock(double x0, double y0, double z0, double dx, double dy, double dz)
{
    cam::Stock s;
    s.xOrigin = x0;
    s.yOrigin = y0;
    s.zOrigin = z0;
    s.xLength = dx;
    s.yLength = dy;
    s.zLength = dz;
    return s;
}

// The 100 x 100 x 20 stock from (-50, -50, -20).
inline cam::Stock bossStock() { return blockStock(-50, -50, -20, 100, 100, 20); }

inline std::shared_ptr<cam::Tool> endMill(double diameter, const QString& id = QString())
{
    auto tool = std::make_shared<cam::EndMill>();
    tool->diameter = diameter;
    tool->id = id;
    return tool;
}

// Top of stock 0, walls 0.5, floors 0.2, step 2, climb.
inline std::shared_ptr<cam::CavityMillOperation> cavityOp(const TopoDS_Shape& part)
{
    auto op = std::make_shared<cam::CavityMillOperation>();
    op->targetShape = part;
    op->topOfStock = 0.0;
    op->depth = 0.0;
    op->stockToLeaveWalls = 0.5;
    op->stockToLeaveFloors = 0.2;
    op->maxRoughingStepDown = 2.0;
    return op;
}

inline bool plainFeed(const cam::ToolpathMove& m) { return !m.rapid && !m.isPlunge && !m.isHelix && !m.isArc; }

// XY distance from a point to the rectangle [x0, x1] x [y0, y1] (0 inside).
inline double rectDistance(double x, double y, double x0, double y0, double x1, double y1)
{
    const double dx = std::max({x0 - x, 0.0, x - x1});
    const double dy = std::max({y0 - y, 0.0, y - y1});
    return std::hypot(dx, dy);
}

// Total XY length of the feed moves.
inline double feedLength(const std::vector<cam::ToolpathMove>& moves)
{
    double length = 0.0;
    for (std::size_t i = 1; i < moves.size(); ++i) {
        if (!moves[i].rapid)
            length += std::hypot(moves[i].position.x - moves[i - 1].position.x,
                                 moves[i].position.y - moves[i - 1].position.y);
    }
    return length;
}

// A helical or ramp descent: its run of helix moves and the Z that the
// straight descent before it reached.
struct EntryRun {
    std::size_t first = 0;
    double startZ = 0.0;
    double endZ = 0.0;
    double highest = -1e300;
};

inline std::vector<EntryRun> entryRuns(const std::vector<cam::ToolpathMove>& moves)
{
    std::vector<EntryRun> runs;
    for (std::size_t i = 1; i < moves.size(); ++i) {
        if (!moves[i].isHelix)
            continue;
        if (!moves[i - 1].isHelix)
            runs.push_back({i, moves[i - 1].position.z});
        runs.back().endZ = moves[i].position.z;
        runs.back().highest = std::max(runs.back().highest, moves[i].position.z);
    }
    return runs;
}

// Every entry ends on one of `levels` (top to bottom) and starts at most
// 1 mm above the material of its level, the top of stock at the first and
// the level above after it; the cutter comes straight down to the start from
// a rapid above it. A start below that material top is only allowed where
// `earlier` (the stock an earlier roughing left) leaves the cutter clear.
// Returns the levels entered.
inline std::vector<int> expectEntriesJustAboveTheMaterial(const std::vector<cam::ToolpathMove>& moves,
                                                          double topOfStock, const std::vector<double>& levels,
                                                          const cam::IPWEngine* earlier = nullptr,
                                                          double cutterRadius = 0.0)
{
    std::vector<int> entered;
    for (const EntryRun& run : entryRuns(moves)) {
        const auto level = std::find_if(levels.begin(), levels.end(),
                                        [&](double z) { return std::abs(z - run.endZ) < 1e-9; });
        if (level == levels.end()) {
            ADD_FAILURE() << "an entry ends at " << run.endZ << ", on no level";
            continue;
        }
        const int k = static_cast<int>(level - levels.begin());
        if (std::find(entered.begin(), entered.end(), k) == entered.end())
            entered.push_back(k);
        const double top = k == 0 ? topOfStock : levels[static_cast<std::size_t>(k - 1)];
        if (run.first < 2) {
            ADD_FAILURE() << "an entry without a descent before it";
            continue;
        }
        const cam::ToolpathMove& down = moves[run.first - 1];
        if (!earlier) {
            EXPECT_GE(run.startZ, top - 1e-9) << "level " << *level;
        } else if (run.startZ < top - 1e-9) {
            const clip::Paths near = cam::cavityOffset(earlier->getStockAtZ(run.startZ), cutterRadius - 0.01);
            EXPECT_FALSE(cam::inCentreZone(cam::Pt2(down.position.x, down.position.y), near))
                << "level " << *level << ": the descent to " << run.startZ << " meets stock";
        }
        EXPECT_LE(run.startZ, top + 1.0 + 1e-9) << "level " << *level;
        EXPECT_LE(run.highest, run.startZ + 1e-9);
        const cam::ToolpathMove& over = moves[run.first - 2];
        EXPECT_FALSE(down.rapid);
        EXPECT_TRUE(over.rapid);
        EXPECT_GT(over.position.z, run.startZ);
        EXPECT_EQ(over.position.x, down.position.x);
        EXPECT_EQ(over.position.y, down.position.y);
    }
    std::sort(entered.begin(), entered.end());
    return entered;
}

} // namespace cavity_test
