#pragma once

// Solids, stocks, cutters and toolpath readers shared by the cavity and rest
// mill tests.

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

} // namespace cavity_test
