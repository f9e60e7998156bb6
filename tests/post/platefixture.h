#pragma once

// A plate as a shop models one, its cutters, and the 2.5D operations that
// machine it as modelled, each made by its own generator: facing the top,
// a contour round the outline, the pocket, the two holes, the chamfer and
// an engraving on the top. Each operation can be set to run deeper or
// further into the part than the model.

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepFilletAPI_MakeChamfer.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Tool.hxx>
#include <Geom_Curve.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <gp_Ax2.hxx>

#include <cmath>
#include <memory>
#include <vector>

#include "cam/generation2d/contourgenerator.h"
#include "cam/generation2d/drillgenerator.h"
#include "cam/generation2d/engravinggenerator.h"
#include "cam/generation2d/facinggenerator.h"
#include "cam/generation2d/pocketgenerator.h"
#include "cam/generation3d/contour3dgenerator.h"
#include "cam/model/chainoperations.h"
#include "cam/model/stock.h"
#include "cam/model/tool.h"

namespace platetest {

constexpr double kPi = 3.14159265358979323846;

// How far below the hole's full diameter a drill point of this angle ends.
inline double pointHeight(double diameter, double angle)
{
    return diameter / 2.0 / std::tan(angle / 2.0 * kPi / 180.0);
}

// The edges of `shape` whose two ends `keep` takes.
template <typename Keep>
std::vector<TopoDS_Edge> edgesWhere(const TopoDS_Shape& shape, Keep keep)
{
    std::vector<TopoDS_Edge> edges;
    for (TopExp_Explorer ex(shape, TopAbs_EDGE); ex.More(); ex.Next()) {
        const TopoDS_Edge& edge = TopoDS::Edge(ex.Current());
        Standard_Real first = 0.0, last = 0.0;
        const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
        if (!curve.IsNull() && keep(curve->Value(first), curve->Value(last)))
            edges.push_back(edge);
    }
    return edges;
}

// X 0..80, Y 0..60, Z -20..0; the top's outer edges chamfered 1 x 45°; a
// through hole D10 at (15, 45); a blind hole D6.8 at (15, 15), full to
// Z -10, then a 118° drill point; a pocket X 35..65, Y 30..50, 5 deep,
// its corners rounded R5.
inline TopoDS_Shape plate()
{
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, -20), gp_Pnt(80, 60, 0)).Shape();
    BRepFilletAPI_MakeChamfer chamfer(box);
    for (const TopoDS_Edge& top : edgesWhere(box, [](const gp_Pnt& a, const gp_Pnt& b) {
             return std::abs(a.Z()) < 1e-9 && std::abs(b.Z()) < 1e-9;
         }))
        chamfer.Add(1.0, top);
    TopoDS_Shape part = chamfer.Shape();

    const TopoDS_Shape through =
        BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(15, 45, -25), gp_Dir(0, 0, 1)), 5.0, 30.0).Shape();
    const double point = pointHeight(6.8, 118.0);
    const TopoDS_Shape bore =
        BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(15, 15, -10), gp_Dir(0, 0, 1)), 3.4, 15.0).Shape();
    const TopoDS_Shape tip =
        BRepPrimAPI_MakeCone(gp_Ax2(gp_Pnt(15, 15, -10 - point), gp_Dir(0, 0, 1)), 0.0, 3.4, point).Shape();
    const TopoDS_Shape blind = BRepAlgoAPI_Fuse(bore, tip).Shape();

    const TopoDS_Shape pocketBox = BRepPrimAPI_MakeBox(gp_Pnt(35, 30, -5), gp_Pnt(65, 50, 5)).Shape();
    BRepFilletAPI_MakeFillet rounded(pocketBox);
    for (const TopoDS_Edge& upright : edgesWhere(pocketBox, [](const gp_Pnt& a, const gp_Pnt& b) {
             return std::abs(a.X() - b.X()) < 1e-9 && std::abs(a.Y() - b.Y()) < 1e-9;
         }))
        rounded.Add(5.0, upright);
    for (const TopoDS_Shape& cut : {through, blind, rounded.Shape()})
        part = BRepAlgoAPI_Cut(part, cut).Shape();
    return part;
}

template <typename T>
std::shared_ptr<T> numbered(std::shared_ptr<T> tool, const char* id, int number, double diameter)
{
    tool->id = QString::fromLatin1(id);
    tool->name = QString::fromLatin1(id);
    tool->number = number;
    tool->lengthOffset = number;
    tool->diameterOffset = number;
    tool->diameter = diameter;
    tool->shankDiameter = diameter;
    tool->fluteLength = 25.0;
    tool->overallLength = 75.0;
    tool->spindleSpeed = 6000.0;
    tool->feedRate = 600.0;
    tool->plungeRate = 200.0;
    return tool;
}

inline std::shared_ptr<cam::Tool> endMill(const char* id, int number, double diameter)
{
    return numbered(std::make_shared<cam::EndMill>(), id, number, diameter);
}

inline std::shared_ptr<cam::Tool> ballMill(const char* id, int number, double diameter)
{
    return numbered(std::make_shared<cam::BallMill>(), id, number, diameter);
}

inline std::shared_ptr<cam::Tool> bullNose(const char* id, int number, double diameter, double corner)
{
    auto tool = numbered(std::make_shared<cam::BullNoseMill>(), id, number, diameter);
    tool->cornerRadius = corner;
    return tool;
}

inline std::shared_ptr<cam::Tool> drill(const char* id, int number, double diameter, double angle)
{
    auto tool = numbered(std::make_shared<cam::Drill>(), id, number, diameter);
    tool->tipAngle = angle;
    tool->fluteLength = 40.0;
    return tool;
}

inline std::shared_ptr<cam::Tool> chamferMill(const char* id, int number, double diameter, double angle, double tip)
{
    auto tool = numbered(std::make_shared<cam::ChamferMill>(), id, number, diameter);
    tool->includedAngle = angle;
    tool->tipDiameter = tip;
    return tool;
}

inline std::shared_ptr<cam::Tool> engraver(const char* id, int number, double diameter, double angle, double tip)
{
    auto tool = numbered(std::make_shared<cam::EngravingTool>(), id, number, diameter);
    tool->includedAngle = angle;
    tool->tipDiameter = tip;
    return tool;
}

inline geom::GeometryChain closedChain(const std::vector<geom::Entity>& entities)
{
    geom::GeometryChain chain;
    for (const geom::Entity& entity : entities)
        chain.elements.emplace_back().entity = entity;
    chain.isClosed = true;
    return chain;
}

inline std::vector<geom::Entity> rectangle(double x0, double y0, double x1, double y1, double z)
{
    const geom::Point c[] = {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
    std::vector<geom::Entity> lines;
    for (int i = 0; i < 4; ++i)
        lines.emplace_back(geom::Line(c[i], c[(i + 1) % 4]));
    return lines;
}

// The pocket's outline at the top: X 35..65, Y 30..50, corners R5.
inline std::vector<geom::Entity> pocketOutline()
{
    const geom::Point up(0, 0, 1), x(1, 0, 0);
    return {geom::Line({40, 30, 0}, {60, 30, 0}), geom::Arc({60, 35, 0}, 5, -kPi / 2, 0, true, up, x),
            geom::Line({65, 35, 0}, {65, 45, 0}), geom::Arc({60, 45, 0}, 5, 0, kPi / 2, true, up, x),
            geom::Line({60, 50, 0}, {40, 50, 0}), geom::Arc({40, 45, 0}, 5, kPi / 2, kPi, true, up, x),
            geom::Line({35, 45, 0}, {35, 35, 0}), geom::Arc({40, 35, 0}, 5, kPi, 1.5 * kPi, true, up, x)};
}

// The stroke of an engraved "L" on the top.
inline std::vector<geom::Entity> engravedL()
{
    return {geom::Line({45, 5, 0}, {45, 15, 0}), geom::Line({45, 5, 0}, {50, 5, 0})};
}

inline cam::Stock plateStock()
{
    cam::Stock stock;
    stock.xOrigin = 0.0;
    stock.yOrigin = 0.0;
    stock.zOrigin = -20.0;
    stock.xLength = 80.0;
    stock.yLength = 60.0;
    stock.zLength = 20.0;
    return stock;
}

template <typename Op>
std::shared_ptr<Op> heights(std::shared_ptr<Op> op, const char* name, const std::shared_ptr<cam::Tool>& tool,
                            double top, double depth)
{
    op->name = QString::fromLatin1(name);
    op->toolId = tool->id;
    op->clearanceHeight = 50.0;
    op->retractHeight = 25.0;
    op->feedHeight = 5.0;
    op->topOfStock = top;
    op->depth = depth;
    return op;
}

// The top faced at Z 0 over the outline, `deeper` below it.
inline std::shared_ptr<cam::Operation> facing(const std::shared_ptr<cam::Tool>& tool, double deeper = 0.0)
{
    auto op = heights(std::make_shared<cam::FacingOperation>(), "Facing", tool, 0.5, -deeper);
    op->chains = {closedChain(rectangle(0, 0, 80, 60, 0.0))};
    cam::FacingGenerator::generate(op, tool, plateStock());
    return op;
}

// Round the outline 10 deep, `inward` mm inside it.
inline std::shared_ptr<cam::Operation> outline(const std::shared_ptr<cam::Tool>& tool, double inward = 0.0)
{
    auto op = heights(std::make_shared<cam::ContourOperation>(), "Outline", tool, 0.0, -10.0);
    op->chains = {closedChain(rectangle(inward, inward, 80 - inward, 60 - inward, 0.0))};
    op->compensation = 2;
    cam::ContourGenerator::generate(op, tool);
    return op;
}

// The pocket to its floor and walls, `deeper` below the floor.
inline std::shared_ptr<cam::Operation> pocket(const std::shared_ptr<cam::Tool>& tool, double deeper = 0.0)
{
    auto op = heights(std::make_shared<cam::PocketOperation>(), "Pocket", tool, 0.0, -5.0 - deeper);
    op->chains = {closedChain(pocketOutline())};
    op->stockToLeaveWalls = 0.0;
    cam::PocketGenerator::generate(op, tool);
    return op;
}

// A hole drilled to its full diameter at `depth`, the point below that
// (tip compensation), `deeper` below it.
inline std::shared_ptr<cam::Operation> hole(const char* name, const std::shared_ptr<cam::Tool>& tool,
                                            geom::Point at, double depth, double breakthrough,
                                            double deeper = 0.0)
{
    auto op = heights(std::make_shared<cam::DrillOperation>(), name, tool, 0.0, depth - deeper);
    op->holePoints = {at};
    op->useTipComp = true;
    op->tipAngle = std::static_pointer_cast<cam::Drill>(tool)->tipAngle;
    op->breakthrough = breakthrough;
    cam::DrillGenerator::generate(op, tool);
    return op;
}

inline std::shared_ptr<cam::Operation> throughHole(const std::shared_ptr<cam::Tool>& tool)
{
    return hole("Through hole", tool, {15, 45, 0}, -20.0, 1.0);
}

inline std::shared_ptr<cam::Operation> blindHole(const std::shared_ptr<cam::Tool>& tool, double deeper = 0.0)
{
    return hole("Blind hole", tool, {15, 15, 0}, -10.0, 0.0, deeper);
}

// The modelled chamfer, 1 wide, broken along its upper edge: along the
// front from X 10 to 70, or round the whole outline; `deeper` below it.
// Round a corner the cone turns about the edge's corner, which cuts into
// the mitred corner of the model.
inline std::shared_ptr<cam::Operation> chamfer(const std::shared_ptr<cam::Tool>& tool, double deeper = 0.0,
                                               bool round = false)
{
    auto op = heights(std::make_shared<cam::Contour3DOperation>(), "Chamfer", tool, 0.0, -1.0);
    if (round) {
        op->chains = {closedChain(rectangle(1, 1, 79, 59, -deeper))};
    } else {
        geom::GeometryChain front;
        front.elements.emplace_back().entity = geom::Line({10, 1, -deeper}, {70, 1, -deeper});
        op->chains = {front};
    }
    op->method = 3;
    op->chamferWidth = 1.0;
    op->chamferTipClearance = 1.0;
    op->compensation = 2;
    cam::Contour3DGenerator::generate(op, tool);
    return op;
}

inline std::shared_ptr<cam::Operation> engraving(const std::shared_ptr<cam::Tool>& tool)
{
    auto op = heights(std::make_shared<cam::EngravingOperation>(), "Engraving", tool, 0.0, -0.2);
    for (const geom::Entity& stroke : engravedL()) {
        geom::GeometryChain chain;
        chain.elements.emplace_back().entity = stroke;
        op->chains.push_back(chain);
    }
    cam::EngravingGenerator::generate(op, tool);
    return op;
}

} // namespace platetest
