#pragma once

// Solids, stocks, cutters and toolpath readers shared by the cavity and rest
// mill tests.

#include <gtest/gtest.h>

#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <Bnd_Box.hxx>
#include <gp_Ax2.hxx>
#include <gp_Elips.hxx>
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
#include "tests/support/cutfield.h"

namespace cavity_test {

inline TopoDS_Shape box(double x0, double y0, double z0, double x1, double y1, double z1)
{
    return BRepPrimAPI_MakeBox(gp_Pnt(x0, y0, z0), gp_Pnt(x1, y1, z1)).Shape();
}

inline TopoDS_Shape cut(const TopoDS_Shape& a, const TopoDS_Shape& b) { return BRepAlgoAPI_Cut(a, b).Shape(); }

inline TopoDS_Shape fuse(const TopoDS_Shape& a, const TopoDS_Shape& b) { return BRepAlgoAPI_Fuse(a, b).Shape(); }

// A 10 x 10 x 6 block with a bead along its +X side from Y 2 to 8: an
// elliptic nose 0.4 high (Z 2.8 to 3.2) sticking out 1 mm at Z 3, between
// the levels at 2 and 4. Sections at its face heights find it 0.1 wide.
inline TopoDS_Shape lipBlock()
{
    const gp_Elips nose(gp_Ax2(gp_Pnt(10, 2, 3), gp_Dir(0, 1, 0), gp_Dir(-1, 0, 0)), 1.0, 0.2);
    const TopoDS_Face profile =
        BRepBuilderAPI_MakeFace(BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(nose).Edge()).Wire()).Face();
    return fuse(box(0, 0, 0, 10, 10, 6), BRepPrimAPI_MakePrism(profile, gp_Vec(0, 6, 0)).Shape());
}

// A ball of radius 5 sunk 0.5 into a 20 x 20 x 2 plate; its equator (Z 6.5)
// lies midway between two levels.
inline TopoDS_Shape sphereOnPlate()
{
    return fuse(box(-10, -10, 0, 10, 10, 2), BRepPrimAPI_MakeSphere(gp_Pnt(0, 0, 6.5), 5.0).Shape());
}

// The top 14 mm of occt-misc's Pump_Nut (Z 16 up), where a thread crest at
// Z 24.03 lies between the levels; the whole nut is slow for a unit test.
inline TopoDS_Shape pumpNutTop(const TopoDS_Shape& nut)
{
    return BRepAlgoAPI_Common(nut, box(50, 260, 16, 110, 280, 31)).Shape();
}

// The corner of occt-misc's Bottom around its half-round boss on -Y (Z -16
// to 16): at Z 11.1005 the section misses the boss's flanks and finds no
// outline, while 0.0005 higher or lower it closes.
inline TopoDS_Shape bottomCorner(const TopoDS_Shape& bottom)
{
    return BRepAlgoAPI_Common(bottom, box(-80, -224, -16, -46, -215, 16)).Shape();
}

// A body from a BRep file; null when the file cannot be read.
inline TopoDS_Shape readBrep(const std::string& path)
{
    TopoDS_Shape shape;
    BRep_Builder builder;
    if (!BRepTools::Read(shape, path.c_str(), builder))
        return TopoDS_Shape();
    return shape;
}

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

// What the cavity tool sets up for a new operation on a body: a block stock
// of the body's exact box and 2 mm on every side, Top of Stock at its top,
// the depth at the body's bottom, step-down 2 mm, and the given allowances.
inline std::shared_ptr<cam::CavityMillOperation> roughBody(const TopoDS_Shape& part, double wall, double floor,
                                                            cam::Stock& stock)
{
    Bnd_Box bounds;
    BRepBndLib::AddOptimal(part, bounds, false, false);
    double x0, y0, z0, x1, y1, z1;
    bounds.Get(x0, y0, z0, x1, y1, z1);
    stock = blockStock(x0 - 2, y0 - 2, z0 - 2, x1 - x0 + 4, y1 - y0 + 4, z1 - z0 + 4);
    auto op = cavityOp(part);
    op->topOfStock = z1 + 2;
    op->depth = z0 - op->topOfStock;
    op->stockToLeaveWalls = wall;
    op->stockToLeaveFloors = floor;
    return op;
}

inline std::shared_ptr<cam::Tool> ballMill(double diameter)
{
    auto tool = std::make_shared<cam::BallMill>();
    tool->diameter = diameter;
    return tool;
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
// the level above after it; the cutter comes straight down to the start, by
// rapid or by feed, from a rapid above it. A start below that material top is only allowed where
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
        EXPECT_TRUE(over.rapid);
        EXPECT_GT(over.position.z, run.startZ);
        EXPECT_EQ(over.position.x, down.position.x);
        EXPECT_EQ(over.position.y, down.position.y);
    }
    std::sort(entered.begin(), entered.end());
    return entered;
}

// A vertical feed move down: a plunge, or the feed down to a ramp.
inline bool straightDescent(const cam::ToolpathMove& from, const cam::ToolpathMove& to)
{
    return !to.rapid && to.position.z < from.position.z - 1e-9
           && std::hypot(to.position.x - from.position.x, to.position.y - from.position.y) < 1e-9;
}

// A block stock in XY with its top, and the cutters that cut it before.
struct CutBlock {
    double x0, y0, x1, y1, top;
};
struct CutterPass {
    const std::vector<cam::ToolpathMove>* moves;
    double radius;
    double corner; // 0 for a flat end, the radius for a ball
};

// The material of a block stock under a cutter's disc at (x, y), sampled on
// a 0.1 mm grid inside and on rings 0.02 mm apart along the rim, where a
// sliver that the cuts before left would show, and lowered by feed moves
// with the cutter's real shape. A sloped move counts at its higher end, so
// the heights never lie below what stands.
class DiscMaterial {
public:
    DiscMaterial(const CutBlock& block, double x, double y, double radius)
        : m_x0(x - radius), m_y0(y - radius), m_x1(x + radius), m_y1(y + radius)
    {
        auto add = [&](double px, double py) {
            if (px >= block.x0 && px <= block.x1 && py >= block.y0 && py <= block.y1)
                m_points.push_back({px, py, block.top});
        };
        for (double dy = -radius; dy <= radius; dy += 0.1) {
            for (double dx = -radius; dx <= radius; dx += 0.1) {
                if (std::hypot(dx, dy) < radius - 0.1)
                    add(x + dx, y + dy);
            }
        }
        for (double d = radius - 0.1; d <= radius + 1e-9; d += 0.02) {
            const int n = static_cast<int>(std::ceil(2.0 * M_PI * d / 0.02));
            for (int k = 0; k < n; ++k)
                add(x + d * std::cos(2.0 * M_PI * k / n), y + d * std::sin(2.0 * M_PI * k / n));
        }
    }

    // The feed moves ending at first .. last - 1.
    void cut(const std::vector<cam::ToolpathMove>& moves, double radius, double corner, std::size_t first = 1,
             std::size_t last = std::size_t(-1))
    {
        for (std::size_t i = std::max<std::size_t>(first, 1); i < std::min(last, moves.size()); ++i) {
            if (moves[i].rapid)
                continue;
            const geom::Point& a = moves[i - 1].position;
            const geom::Point& b = moves[i].position;
            if (std::max(a.x, b.x) + radius < m_x0 || std::min(a.x, b.x) - radius > m_x1
                || std::max(a.y, b.y) + radius < m_y0 || std::min(a.y, b.y) - radius > m_y1)
                continue;
            const bool vertical = std::hypot(b.x - a.x, b.y - a.y) < 1e-9;
            const double tip = vertical ? std::min(a.z, b.z) : std::max(a.z, b.z);
            for (Sample& p : m_points) {
                const double d = segmentDistance(p.x, p.y, a, b);
                if (d <= radius)
                    p.h = std::min(p.h, tip + profile(d, radius, corner));
            }
        }
    }

    // How far a tip at z stands above the highest material sampled; a large
    // value where there is none.
    double tipClearance(double z) const
    {
        double clearance = 1e300;
        for (const Sample& p : m_points)
            clearance = std::min(clearance, z - p.h);
        return clearance;
    }

private:
    struct Sample {
        double x, y, h;
    };

    static double profile(double d, double radius, double corner)
    {
        const double flat = radius - corner;
        if (d <= flat)
            return 0.0;
        const double u = std::min(d - flat, corner);
        return corner - std::sqrt(corner * corner - u * u);
    }

    static double segmentDistance(double x, double y, const geom::Point& a, const geom::Point& b)
    {
        const double ex = b.x - a.x, ey = b.y - a.y;
        const double len2 = ex * ex + ey * ey;
        const double t = len2 > 0.0 ? std::clamp(((x - a.x) * ex + (y - a.y) * ey) / len2, 0.0, 1.0) : 0.0;
        return std::hypot(x - (a.x + t * ex), y - (a.y + t * ey));
    }

    double m_x0, m_y0, m_x1, m_y1;
    std::vector<Sample> m_points;
};

// Every rapid that ends below 1 mm over the block's top, and no higher than
// it starts, keeps the tip at least 1 mm above the material under the
// cutter's disc at its end, thinner by the check before posting's 0.01 mm,
// as the earlier passes and the toolpath's own feed moves before it leave
// the block. Returns the smallest clearance.
inline double expectRapidsClearOfMaterial(const CutBlock& block, const std::vector<CutterPass>& earlier,
                                          const std::vector<cam::ToolpathMove>& moves, double radius, double corner)
{
    double smallest = 1e300;
    for (std::size_t i = 1; i < moves.size(); ++i) {
        const geom::Point& b = moves[i].position;
        if (!moves[i].rapid || b.z > moves[i - 1].position.z + 1e-9 || b.z >= block.top + 1.0)
            continue;
        DiscMaterial material(block, b.x, b.y, radius - 0.01);
        for (const CutterPass& pass : earlier)
            material.cut(*pass.moves, pass.radius, pass.corner);
        material.cut(moves, radius, corner, 1, i);
        const double c = material.tipClearance(b.z);
        smallest = std::min(smallest, c);
        EXPECT_GE(c, 1.0 - 1e-6) << "rapid " << i << " to " << b.x << " " << b.y << " " << b.z;
    }
    return smallest;
}

// Every straight descent starts no higher than 1 mm above the block's top,
// and no higher than 1 mm above where it ends or above the material under
// the cutter's disc (0.1 mm wider, as the earlier passes and the toolpath's
// own moves before it leave the block), the corner radius higher for a
// rounded cutter.
inline void expectDescentsFromJustAboveTheMaterial(const CutBlock& block, const std::vector<CutterPass>& earlier,
                                                   const std::vector<cam::ToolpathMove>& moves, double radius,
                                                   double corner)
{
    for (std::size_t i = 1; i < moves.size(); ++i) {
        if (!straightDescent(moves[i - 1], moves[i]))
            continue;
        const geom::Point& from = moves[i - 1].position;
        DiscMaterial material(block, from.x, from.y, radius + 0.1);
        for (const CutterPass& pass : earlier)
            material.cut(*pass.moves, pass.radius, pass.corner);
        material.cut(moves, radius, corner, 1, i);
        const double top = -material.tipClearance(0.0);
        EXPECT_LE(from.z, block.top + 1.0 + 1e-9) << "descent " << i;
        EXPECT_LE(from.z, std::max(moves[i].position.z, top) + 1.0 + corner + 1e-6)
            << "descent " << i << " at " << from.x << " " << from.y << " over material at " << top;
    }
}

// Every helix or ramp turns only through material: over a cut field of the
// block (the earlier passes, then the moves before the entry), the cutter
// swept along the entry meets material standing above the level it ends
// on, and the entry starts no more than 1 mm (and a cell) above the highest
// of it. Returns the share of the feed time in feed moves going down that
// meet no material.
inline double expectEntriesOnlyThroughMaterial(const CutBlock& block, const std::vector<CutterPass>& earlier,
                                               const std::vector<cam::ToolpathMove>& moves, double radius, bool ball)
{
    cutfield::Options options;
    options.cell = 0.05;
    cutfield::Field field({block.x0, block.y0, block.x1, block.y1, block.top}, {radius, ball}, options);
    for (const CutterPass& pass : earlier) {
        field.useCutter({pass.radius, pass.corner > 0.0});
        field.walk(*pass.moves);
    }
    field.useCutter({radius, ball});
    cutfield::AirDescents air;
    // The moves from `from` up to `to`, after the one before `from`.
    std::size_t walked = 0;
    auto walkTo = [&](std::size_t to) {
        if (to <= walked + 1)
            return;
        field.walk(cam::Toolpath(moves.begin() + static_cast<std::ptrdiff_t>(walked ? walked - 1 : 0),
                                 moves.begin() + static_cast<std::ptrdiff_t>(to)),
                   &air);
        walked = to;
    };
    for (const EntryRun& run : entryRuns(moves)) {
        walkTo(run.first);
        std::size_t last = run.first;
        while (last + 1 < moves.size() && moves[last + 1].isHelix)
            ++last;
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        for (std::size_t i = run.first - 1; i <= last; ++i) {
            x0 = std::min(x0, moves[i].position.x);
            y0 = std::min(y0, moves[i].position.y);
            x1 = std::max(x1, moves[i].position.x);
            y1 = std::max(y1, moves[i].position.y);
        }
        double highest = -1e300;
        const double step = field.cell();
        for (double y = y0 - radius; y <= y1 + radius; y += step) {
            for (double x = x0 - radius; x <= x1 + radius; x += step) {
                bool under = false;
                for (std::size_t i = run.first; i <= last && !under; ++i) {
                    const geom::Point& a = moves[i - 1].position;
                    const geom::Point& b = moves[i].position;
                    const double ex = b.x - a.x, ey = b.y - a.y;
                    const double len2 = ex * ex + ey * ey;
                    const double t =
                        len2 > 0.0 ? std::clamp(((x - a.x) * ex + (y - a.y) * ey) / len2, 0.0, 1.0) : 0.0;
                    under = std::hypot(x - (a.x + t * ex), y - (a.y + t * ey)) <= radius;
                }
                if (under)
                    highest = std::max(highest, field.heightAt(x, y));
            }
        }
        EXPECT_GT(highest, run.endZ + 0.01) << "the entry at move " << run.first << " down to " << run.endZ
                                            << " turns over no material";
        EXPECT_LE(run.startZ, highest + 1.0 + field.cell() + 1e-6)
            << "the entry at move " << run.first << " starts at " << run.startZ << " over material at " << highest;
    }
    walkTo(moves.size());
    return air.share();
}

} // namespace cavity_test
