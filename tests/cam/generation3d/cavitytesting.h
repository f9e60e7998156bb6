#pragma once

// Solids, stocks, cutters and toolpath readers shared by the cavity and rest
// mill tests.

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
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

} // namespace cavity_test
