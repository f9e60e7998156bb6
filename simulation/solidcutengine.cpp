/*
 * Removes material from a B-rep stock with OCCT booleans: a tool solid is built for an operation,
 * a single segment or a hole, then subtracted. For toolpaths, the feed moves become integer
 * polygon paths, are widened by the cutter radius, merged into nested regions and extruded into
 * prisms; facing, drilling and chain outlines build their solids more directly. The stock is
 * passed by reference and is replaced only when a boolean gives a result, while failures come back
 * as false or a null shape. Nothing is kept between calls, and tool sizes are looked up in the
 * tool library each time.
 */
#include "simulation/solidcutengine.h"

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <ShapeFix_Face.hxx>
#include <ShapeFix_Wire.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Ax2.hxx>
#include <gp_Vec.hxx>

#include <algorithm>
#include <cmath>
#include <exception>
#include <variant>

#include "cam/model/operation.h"
#include "cam/model/tool.h"
#include "cam/model/toollibrary.h"
#include "geometry/clipper.h"

namespace cam {

namespace {

constexpr double kUnits = 1e6; // integer polygon units per millimetre
// Beyond this the polygon library refuses coordinates (and llround would
// overflow), so such geometry is no cut at all.
constexpr double kMaxMm = 1e12;
// Tool solids rise this far above the stock top, in millimetres, so their upper faces do not
// coincide with the stock's own top face, a case booleans handle poorly.
constexpr double kTopAllowance = 1.0;
// Least distance by which a depth must lie under the stock top to count as a cut. The same margin
// decides when a move runs at the top of the tool solid and is left out.
constexpr double kMinBelowTop = 0.001;
constexpr double kMinHeight = 0.001;
// Moves with both ends more than this below the requested depth do not belong to the step and are
// left out of the swept solid.
constexpr double kMoveBand = 0.2;
// This radius and the drill sizes below stand in when the operation's tool id finds no tool.
constexpr double kDefaultRadius = 3.0;
constexpr double kDefaultDrillDiameter = 6.0;
constexpr double kDefaultTipAngle = 118.0;
// A feed move counts as reaching the bottom when it ends no more than this above the depth. For a
// depth of -10 that means Z -9.95 or lower.
constexpr double kHoleReach = 0.05;
// Bottom positions closer together than this in XY are taken as one hole, so repeated strokes at
// one place are drilled once.
constexpr double kHoleMerge = 1.0;
// The facing box overhangs the stock's bounding box by this much on each side, so its walls stay
// clear of the stock's.
constexpr double kFacingMargin = 35.0;
constexpr double kArcChord = 0.5;
constexpr double kArcTolerance = 50000.0; // 0.05 mm
constexpr double kMiterLimit = 2.0;
constexpr double kShortestEdge = 0.0001;
constexpr double kHealPrecision = 0.05;
// An arc move ending this close to its start is a full turn.
constexpr double kFullCircle = 0.0001;

// May return null; the callers then keep their default sizes.
std::shared_ptr<Tool> toolOf(const Operation& op)
{
    return ToolLibrary::instance().getTool(op.toolId);
}

bool finite(double v)
{
    return std::isfinite(v);
}

// Stricter than finite(): it also bounds the value so that toUnits() stays inside 64 bits. The
// limit of 1e12 mm becomes 1e18 units, against a maximum of about 9.2e18.
bool inRange(double mm)
{
    return std::isfinite(mm) && std::fabs(mm) <= kMaxMm;
}

// The coordinates must have passed inRange() first, since llround has no defined result for a
// value that does not fit.
clip::IntPoint toUnits(double x, double y)
{
    return {std::llround(x * kUnits), std::llround(y * kUnits)};
}

// Cuts the stock by the tool; the stock changes only on a usable result.
bool cutBy(TopoDS_Shape& stock, const TopoDS_Shape& tool)
{
    if (stock.IsNull() || tool.IsNull())
        return false;
    // The constructor runs the boolean at once. An OCCT exception passes through to the caller,
    // where it is caught and, for a pocket, still leaves the chain outline to be tried.
    BRepAlgoAPI_Cut cut(stock, tool);
    if (!cut.IsDone() || cut.Shape().IsNull())
        return false;
    stock = cut.Shape();
    return true;
}

// Joins neighbouring edges first, then the last edge to the first, and finally runs the remaining
// fixes. The result can be null, so callers fall back to the wire they passed in.
TopoDS_Wire healed(const TopoDS_Wire& wire)
{
    Handle(ShapeFix_Wire) fix = new ShapeFix_Wire;
    fix->Load(wire);
    fix->SetPrecision(kHealPrecision);
    fix->FixConnected();
    fix->FixClosed();
    fix->Perform();
    return fix->Wire();
}

// A closed wire of straight edges through the polygon at height z, edges
// shorter than 0.0001 mm dropped, healed; null when it cannot be made.
TopoDS_Wire polygonWire(const clip::Path& path, double z)
{
    std::vector<gp_Pnt> points;
    for (const clip::IntPoint& p : path) {
        const gp_Pnt q(p.X / kUnits, p.Y / kUnits, z);
        if (points.empty() || points.back().Distance(q) >= kShortestEdge)
            points.push_back(q);
    }
    // Close() adds the edge from the last point back to the first, so trailing points that
    // coincide with the first must go, or that edge would have almost no length.
    while (points.size() > 1 && points.back().Distance(points.front()) < kShortestEdge)
        points.pop_back();
    // Fewer than three distinct points enclose no area.
    if (points.size() < 3)
        return {};
    BRepBuilderAPI_MakePolygon polygon;
    for (const gp_Pnt& p : points)
        polygon.Add(p);
    polygon.Close();
    if (!polygon.IsDone())
        return {};
    TopoDS_Wire wire = healed(polygon.Wire());
    return wire.IsNull() ? polygon.Wire() : wire;
}

// A planar face on the outer wire with the inner wires as holes, each wire
// turned the way its role needs.
TopoDS_Face faceWithHoles(const TopoDS_Wire& outer, const std::vector<TopoDS_Wire>& holes)
{
    // With the plane-only flag set, a wire that is not flat gives no face. The null face then
    // travels through prismDown() as a null shape, so callers test only the end result.
    BRepBuilderAPI_MakeFace make(outer, Standard_True);
    if (!make.IsDone())
        return {};
    if (holes.empty())
        return make.Face();
    for (const TopoDS_Wire& h : holes)
        make.Add(h);
    if (!make.IsDone())
        return {};
    ShapeFix_Face fix(make.Face());
    fix.FixOrientation();
    fix.Perform();
    const TopoDS_Face face = fix.Face();
    return face.IsNull() ? make.Face() : face;
}

// Faces are drawn at the top of the tool solid and extruded downwards, so the caller's height
// alone sets the floor. With the top at 1 and a height of 6, the floor lies at -5.
TopoDS_Shape prismDown(const TopoDS_Face& face, double height)
{
    if (face.IsNull())
        return {};
    BRepPrimAPI_MakePrism prism(face, gp_Vec(0.0, 0.0, -height));
    if (!prism.IsDone())
        return {};
    return prism.Shape();
}

// One prism for an outer region and its holes, then the islands inside its
// holes; a region that fails is left out and the walk goes on.
void addRegion(const clip::PolyNode& node, double solidTop, double height, TopoDS_Builder& builder,
               TopoDS_Compound& compound, bool& added)
{
    if (!node.isHole && node.contour.size() > 2) {
        // Caught per region, so that one outline OCCT rejects does not lose the others.
        try {
            const TopoDS_Wire outer = polygonWire(node.contour, solidTop);
            if (!outer.IsNull()) {
                std::vector<TopoDS_Wire> holes;
                for (const clip::PolyNode& child : node.children) {
                    if (!child.isHole || child.contour.size() < 3)
                        continue;
                    const TopoDS_Wire hole = polygonWire(child.contour, solidTop);
                    if (!hole.IsNull())
                        holes.push_back(hole);
                }
                const TopoDS_Shape prism = prismDown(faceWithHoles(outer, holes), height);
                if (!prism.IsNull()) {
                    builder.Add(compound, prism);
                    added = true;
                }
            }
        } catch (const Standard_Failure&) {
        }
    }
    // The tree alternates between outer contours and holes. The children of an outer are its holes
    // and their children are separate cut areas, so the walk goes down two levels at a time. It
    // runs even when this region gave no prism.
    for (const clip::PolyNode& child : node.children) {
        for (const clip::PolyNode& island : child.children)
            addRegion(island, solidTop, height, builder, compound, added);
    }
}

// At least 8 chords; capped so that an absurdly large arc can neither
// overflow the count nor exhaust memory.
int chordCount(double chords)
{
    const double n = std::ceil(chords);
    // Written as a negated comparison so that NaN also gives 8 and never reaches the integer
    // conversion.
    if (!(n > 8.0))
        return 8;
    return static_cast<int>(std::min(n, 1.0e6));
}

// The centre is checked for arcs only, as straight moves do not use it.
bool movesFinite(const ToolpathMove& m)
{
    return finite(m.position.x) && finite(m.position.y) && finite(m.position.z)
        && (!m.isArc || (finite(m.center.x) && finite(m.center.y)));
}

// The XY points of one arc move from p, sampled at chords of about 0.5 mm.
clip::Path arcPath(const ToolpathMove& p, const ToolpathMove& c)
{
    const double cx = c.center.x, cy = c.center.y;
    // The radius comes from the start point alone. The end point supplies just its angle, so the
    // sampled path ends on this circle even if the end lies slightly off it.
    const double radius = std::hypot(p.position.x - cx, p.position.y - cy);
    const double a0 = std::atan2(p.position.y - cy, p.position.x - cx);
    const double a1 = std::atan2(c.position.y - cy, c.position.x - cx);
    double sweep;
    // Start and end angles are nearly equal here, so their difference would give a sweep near zero
    // or near a full turn depending on rounding. The turn is therefore set outright.
    if (std::hypot(c.position.x - p.position.x, c.position.y - p.position.y) <= kFullCircle) {
        // Posted and played as a full circle, so it cuts the whole ring.
        sweep = c.isCW ? -2.0 * M_PI : 2.0 * M_PI;
    } else {
        sweep = a1 - a0;
        // Brings the sweep into the direction of travel: 0 up to a full turn for counterclockwise,
        // 0 down to minus a full turn for clockwise. From 170 to -170 degrees the raw difference
        // is -340: counterclockwise it becomes 20, clockwise it stays -340.
        if (!c.isCW) {
            while (sweep < 0.0)
                sweep += 2.0 * M_PI;
            while (sweep >= 2.0 * M_PI)
                sweep -= 2.0 * M_PI;
        } else {
            while (sweep > 0.0)
                sweep -= 2.0 * M_PI;
            while (sweep <= -2.0 * M_PI)
                sweep += 2.0 * M_PI;
        }
    }
    // A half circle of radius 10 is 31.4 mm long, so it gets 63 chords. A quarter circle of radius
    // 1 would need only 4 and is raised to 8.
    const int n = chordCount(std::fabs(sweep) * radius / kArcChord);
    clip::Path path;
    path.reserve(static_cast<std::size_t>(n) + 1);
    for (int k = 0; k <= n; ++k) {
        const double a = a0 + sweep * k / n;
        path.push_back(toUnits(cx + radius * std::cos(a), cy + radius * std::sin(a)));
    }
    return path;
}

// Common entry check for whole and progressive cuts. It turns down a null stock or operation,
// sizes that are not finite, and a depth at or above the stock top. After it, the height from
// depth to the allowance above the top is positive.
bool sizesUsable(const TopoDS_Shape& stock, const Operation* op, double topZ, double depth)
{
    if (stock.IsNull() || !op || !finite(topZ) || !finite(depth))
        return false;
    return depth < topZ - kMinBelowTop && (topZ + kTopAllowance) - depth > kMinHeight;
}

// The pocket area of the chains: the first outer, the others islands.
bool cutChainPocket(TopoDS_Shape& stock, const Operation& op, double solidTop, double height)
{
    TopoDS_Wire outer;
    if (!op.chains.empty())
        outer = SolidCutEngine::buildWireFromChain(op.chains.front(), solidTop);
    if (outer.IsNull() && !op.geometry.empty())
        outer = SolidCutEngine::buildWireFromEntities(op.geometry, solidTop);
    if (outer.IsNull())
        return false;
    BRepBuilderAPI_MakeFace face(outer, Standard_True);
    if (!face.IsDone())
        return false;
    TopoDS_Shape pocket = prismDown(face.Face(), height);
    if (pocket.IsNull())
        return false;
    for (std::size_t i = 1; i < op.chains.size(); ++i) {
        // Each island is taken out of the pocket solid before the stock is touched, so its
        // material stays standing. The try block is inside the loop so that a failing island does
        // not abandon the pocket.
        try {
            const TopoDS_Wire w = SolidCutEngine::buildWireFromChain(op.chains[i], solidTop);
            if (w.IsNull())
                continue;
            BRepBuilderAPI_MakeFace islandFace(w, Standard_True);
            if (!islandFace.IsDone())
                continue;
            const TopoDS_Shape island = prismDown(islandFace.Face(), height);
            if (island.IsNull())
                continue;
            BRepAlgoAPI_Cut less(pocket, island);
            if (less.IsDone() && !less.Shape().IsNull())
                pocket = less.Shape();
        } catch (const Standard_Failure&) {
        }
    }
    return cutBy(stock, pocket);
}

// Finds the holes from the toolpath: each feed move that ends at the bottom marks one. Partial
// pecks end too high and are ignored, and further strokes at a known position are merged with it.
void drillHoles(TopoDS_Shape& stock, const Operation& op, double topZ, double depth)
{
    std::vector<gp_Pnt> holes;
    for (const ToolpathMove& m : op.toolpath) {
        if (m.rapid || !movesFinite(m) || !(m.position.z <= depth + kHoleReach))
            continue;
        const gp_Pnt p(m.position.x, m.position.y, 0.0);
        const bool known = std::any_of(holes.begin(), holes.end(), [&](const gp_Pnt& h) {
            return std::hypot(h.X() - p.X(), h.Y() - p.Y()) < kHoleMerge;
        });
        if (!known)
            holes.push_back(p);
    }
    double diameter = kDefaultDrillDiameter;
    double tipAngle = kDefaultTipAngle;
    if (const std::shared_ptr<Tool> tool = toolOf(op)) {
        diameter = tool->diameter;
        // Only a Drill carries a tip angle, so the type has to be tested before it is read.
        if (const auto* drill = dynamic_cast<const Drill*>(tool.get()))
            tipAngle = drill->tipAngle;
    }
    for (const gp_Pnt& h : holes)
        SolidCutEngine::cutDrillStep(stock, h.X(), h.Y(), topZ, depth, diameter, tipAngle);
}

// Points of one chain element, in chain direction, for the pocket polygon
// (scaled and truncated toward zero).
void appendElementPoints(const geom::ChainElement& element, double radius, clip::Path& out)
{
    auto add = [&out](double x, double y) {
        out.emplace_back(static_cast<long long>(x * kUnits), static_cast<long long>(y * kUnits));
    };
    if (const auto* line = std::get_if<geom::Line>(&element.entity)) {
        const geom::Point& a = element.reversed ? line->end : line->start;
        const geom::Point& b = element.reversed ? line->start : line->end;
        add(a.x, a.y);
        add(b.x, b.y);
    } else if (const auto* circle = std::get_if<geom::Circle>(&element.entity)) {
        // The 32 points stop one step short of the start, because the polygon closes itself.
        for (int k = 0; k < 32; ++k) {
            const double a = 2.0 * M_PI * k / 32.0;
            add(circle->center.x + circle->radius * std::cos(a), circle->center.y + circle->radius * std::sin(a));
        }
    } else if (const auto* arc = std::get_if<geom::Arc>(&element.entity)) {
        double s = arc->startAngle, e = arc->endAngle;
        // Unwraps the angles so their difference is the true sweep. A counterclockwise arc from
        // 350 to 10 degrees becomes 350 to 370, a sweep of 20; a clockwise one from 10 to 350
        // becomes 370 to 350, also 20.
        if (arc->ccw && s > e)
            e += 2.0 * M_PI;
        else if (!arc->ccw && e > s)
            s += 2.0 * M_PI;
        const double sweep = std::fabs(e - s);
        const int n = chordCount(sweep * radius / 0.8);
        for (int k = 0; k <= n; ++k) {
            const double t = static_cast<double>(k) / n;
            const geom::Point p = arc->pointAt(element.reversed ? 1.0 - t : t);
            add(p.x, p.y);
        }
    }
}

// Must pass before appendElementPoints(), which casts scaled coordinates straight to 64-bit
// integers. Any other kind of entity passes, since no points are taken from it.
bool chainInRange(const geom::GeometryChain& chain)
{
    for (const geom::ChainElement& e : chain.elements) {
        bool ok = true;
        std::visit(
            [&ok](const auto& entity) {
                using T = std::decay_t<decltype(entity)>;
                if constexpr (std::is_same_v<T, geom::Line>)
                    ok = inRange(entity.start.x) && inRange(entity.start.y) && inRange(entity.end.x)
                        && inRange(entity.end.y);
                else if constexpr (std::is_same_v<T, geom::Circle> || std::is_same_v<T, geom::Arc>)
                    ok = inRange(entity.center.x) && inRange(entity.center.y) && inRange(entity.radius);
            },
            e.entity);
        if (!ok)
            return false;
    }
    return true;
}

// The middle point decides which of the two possible arcs between the ends is built. Three points
// that define no circle, such as collinear ones, give a null edge.
TopoDS_Edge arcEdge(const gp_Pnt& a, const gp_Pnt& m, const gp_Pnt& b)
{
    GC_MakeArcOfCircle arc(a, m, b);
    if (!arc.IsDone())
        return {};
    BRepBuilderAPI_MakeEdge edge(arc.Value());
    return edge.IsDone() ? edge.Edge() : TopoDS_Edge();
}

} // namespace

// Cuts one operation down to one depth, choosing the solid by operation type. Contours follow the
// toolpath, pockets prefer it, facing uses the stock's box and drilling uses hole positions. Both
// handlers at the end turn exceptions into false, so none of the caught kinds reaches the caller.
bool SolidCutEngine::cutOperationStep(TopoDS_Shape& stock, const std::shared_ptr<Operation>& op, double topZ,
                                      double depth, const Bnd_Box& stockBox)
{
    try {
        if (!sizesUsable(stock, op.get(), topZ, depth) || stockBox.IsVoid())
            return false;
        // With the top at 0 and a depth of -5, the solid starts at 1 and is 6 high.
        const double height = (topZ + kTopAllowance) - depth;
        const double solidTop = topZ + kTopAllowance;
        switch (op->type) {
        case OperationType::Facing:
            return cutFacingStep(stock, topZ, depth, stockBox);
        case OperationType::Contour: {
            const TopoDS_Shape swept = buildSweptToolpathSolid(op, solidTop, height, depth, -1);
            return cutBy(stock, swept);
        }
        case OperationType::Pocket: {
            bool cut = false;
            // The inner handler lets an OCCT failure in the swept solid still lead to the outline
            // fallback; the outer one would end the step with false.
            try {
                cut = cutBy(stock, buildSweptToolpathSolid(op, solidTop, height, depth, -1));
            } catch (const Standard_Failure&) {
                cut = false;
            }
            return cut || cutChainPocket(stock, *op, solidTop, height);
        }
        case OperationType::Drill:
            drillHoles(stock, *op, topZ, depth);
            return true;
        default:
            return false;
        }
    } catch (const Standard_Failure&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

// Ignores the toolpath and removes everything between the depth and the top over the whole stock.
// For a stock from 0 to 100 in X, the box runs from -35 to 135. It expects a depth below the top,
// which both callers here have checked through sizesUsable().
bool SolidCutEngine::cutFacingStep(TopoDS_Shape& stock, double topZ, double depth, const Bnd_Box& stockBox)
{
    try {
        if (stock.IsNull() || stockBox.IsVoid() || !finite(topZ) || !finite(depth))
            return false;
        double x0, y0, z0, x1, y1, z1;
        stockBox.Get(x0, y0, z0, x1, y1, z1);
        if (!finite(x0) || !finite(y0) || !finite(x1) || !finite(y1))
            return false;
        const gp_Pnt low(x0 - kFacingMargin, y0 - kFacingMargin, depth);
        const gp_Pnt high(x1 + kFacingMargin, y1 + kFacingMargin, topZ + kTopAllowance);
        return cutBy(stock, BRepPrimAPI_MakeBox(low, high).Shape());
    } catch (const Standard_Failure&) {
        return false;
    }
}

// The depth is where the full diameter ends; a conical tip reaches further down. The stock is left
// alone if the cylinder and cone cannot be fused.
bool SolidCutEngine::cutDrillStep(TopoDS_Shape& stock, double x, double y, double topZ, double depth,
                                  double diameter, double tipAngle)
{
    if (!finite(x) || !finite(y) || !finite(topZ) || !finite(depth) || !finite(diameter) || !finite(tipAngle))
        return false;
    try {
        const double r = diameter / 2.0;
        const double h = (topZ + kTopAllowance) - depth;
        if (h <= 0.0 || stock.IsNull())
            return false;
        TopoDS_Shape tool = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(x, y, depth), gp_Dir(0, 0, 1)), r, h).Shape();
        // Angles outside this range leave a flat bottom. Near 0 the cone would become extremely
        // long, and near 180 it would have almost no height.
        if (tipAngle > 30.0 && tipAngle < 179.0) {
            // Half the tip angle in radians is the angle times pi over 360. A 6 mm drill with a
            // 118 degree tip has r = 3 and tan(59) = 1.664, so the tip adds about 1.80 mm.
            const double tip = r / std::tan(tipAngle * M_PI / 360.0);
            const TopoDS_Shape cone =
                BRepPrimAPI_MakeCone(gp_Ax2(gp_Pnt(x, y, depth - tip), gp_Dir(0, 0, 1)), 0.0, r, tip).Shape();
            BRepAlgoAPI_Fuse fuse(tool, cone);
            if (!fuse.IsDone() || fuse.Shape().IsNull())
                return false;
            tool = fuse.Shape();
        }
        return cutBy(stock, tool);
    } catch (const Standard_Failure&) {
        return false;
    }
}

// Turns the feed moves into one solid of constant height. Z only decides which moves count: each
// kept move is cut down the full height, whatever its own level. The height must equal solidTop
// minus depth for the floor to lie at the depth. Null means there is nothing to cut.
TopoDS_Shape SolidCutEngine::buildSweptToolpathSolid(const std::shared_ptr<Operation>& op, double solidTop,
                                                     double height, double depth, int lastMoveIndex)
{
    if (!op || op->toolpath.empty())
        return {};
    double radius = kDefaultRadius;
    if (const std::shared_ptr<Tool> tool = toolOf(*op))
        radius = tool->diameter / 2.0;
    if (!inRange(radius))
        return {};

    const std::vector<ToolpathMove>& moves = op->toolpath;
    // The index is inclusive, so 5 takes moves 0 to 5. A negative index, or one past the end,
    // takes them all.
    const std::size_t count = (lastMoveIndex >= 0 && static_cast<std::size_t>(lastMoveIndex) < moves.size())
        ? static_cast<std::size_t>(lastMoveIndex) + 1
        : moves.size();
    for (std::size_t i = 0; i < count; ++i) {
        // Bad data cuts nothing, rather than some of the moves.
        if (!movesFinite(moves[i]) || !inRange(moves[i].position.x) || !inRange(moves[i].position.y)
            || (moves[i].isArc && (!inRange(moves[i].center.x) || !inRange(moves[i].center.y))))
            return {};
    }

    clip::Paths paths;
    // A move stores only its end, and its start is the end of the one before. The first move
    // therefore has no start and cuts nothing, while a rapid is skipped but still gives the next
    // move its start.
    for (std::size_t i = 1; i < count; ++i) {
        const ToolpathMove& p = moves[i - 1];
        const ToolpathMove& c = moves[i];
        if (c.rapid)
            continue;
        const double pz = p.position.z, cz = c.position.z;
        // Both ends must be out of range for a move to be dropped, so plunges and ramps that cross
        // a limit stay in. With a solid top of 1 and a depth of -5, the limits are 0.999 and -5.2.
        if (pz > solidTop - kMinBelowTop && cz > solidTop - kMinBelowTop)
            continue;
        if (pz < depth - kMoveBand && cz < depth - kMoveBand)
            continue;
        clip::Path path;
        if (c.isArc)
            path = arcPath(p, c);
        else
            path = {toUnits(p.position.x, p.position.y), toUnits(c.position.x, c.position.y)};
        if (path.size() >= 2)
            paths.push_back(std::move(path));
    }
    if (paths.empty())
        return {};

    // Widens each open path to both sides by the radius, with round ends and corners, which is the
    // area a round cutter sweeps. A 6 mm tool gives an offset of 3,000,000 units and a slot 6 mm
    // wide.
    clip::ClipperOffset offset(kMiterLimit, kArcTolerance);
    offset.AddPaths(paths, clip::jtRound, clip::etOpenRound);
    clip::Paths region;
    offset.Execute(region, radius * kUnits);
    if (region.empty())
        return {};

    TopoDS_Builder builder;
    TopoDS_Compound compound;
    builder.MakeCompound(compound);
    bool added = false;
    // The union merges overlapping slots and sorts the result into outers and holes, so a post
    // that the path goes round becomes a hole in the prism and stays standing.
    for (const clip::PolyNode& node : clip::Clipper::UnionTree(region))
        addRegion(node, solidTop, height, builder, compound, added);
    return added ? TopoDS_Shape(compound) : TopoDS_Shape();
}

// Flattens the chain to height z and builds its edges in travel direction. Elements that yield no
// edge are dropped, and healing afterwards can close the small gaps this leaves.
TopoDS_Wire SolidCutEngine::buildWireFromChain(const geom::GeometryChain& chain, double z)
{
    if (chain.elements.empty())
        return {};
    std::vector<TopoDS_Edge> edges;
    for (const geom::ChainElement& element : chain.elements) {
        try {
            if (const auto* line = std::get_if<geom::Line>(&element.entity)) {
                const geom::Point& a = element.reversed ? line->end : line->start;
                const geom::Point& b = element.reversed ? line->start : line->end;
                if (a.distanceTo3D(b) <= 1e-5)
                    continue;
                BRepBuilderAPI_MakeEdge edge(gp_Pnt(a.x, a.y, z), gp_Pnt(b.x, b.y, z));
                if (edge.IsDone())
                    edges.push_back(edge.Edge());
            } else if (const auto* circle = std::get_if<geom::Circle>(&element.entity)) {
                const double cx = circle->center.x, cy = circle->center.y, r = circle->radius;
                // The circle is made of two half arcs, because an arc through three points cannot
                // close on itself. A reversed element passes through the lower point first, which
                // makes the circle run clockwise.
                const double s = element.reversed ? -1.0 : 1.0;
                const TopoDS_Edge first = arcEdge(gp_Pnt(cx + r, cy, z), gp_Pnt(cx, cy + s * r, z),
                                                  gp_Pnt(cx - r, cy, z));
                const TopoDS_Edge second = arcEdge(gp_Pnt(cx - r, cy, z), gp_Pnt(cx, cy - s * r, z),
                                                   gp_Pnt(cx + r, cy, z));
                if (!first.IsNull() && !second.IsNull()) {
                    edges.push_back(first);
                    edges.push_back(second);
                }
            } else if (const auto* arc = std::get_if<geom::Arc>(&element.entity)) {
                geom::Point a = arc->startPoint();
                const geom::Point m = arc->middlePoint();
                geom::Point b = arc->endPoint();
                // Only the ends change places; the middle point is the same in both directions.
                if (element.reversed)
                    std::swap(a, b);
                const TopoDS_Edge edge = arcEdge(gp_Pnt(a.x, a.y, z), gp_Pnt(m.x, m.y, z), gp_Pnt(b.x, b.y, z));
                if (!edge.IsNull())
                    edges.push_back(edge);
            }
        } catch (const Standard_Failure&) {
            // That edge is left out.
        }
    }
    if (edges.empty())
        return {};

    TopoDS_Wire wire;
    try {
        // Edges are added in chain order because each new one has to connect to the wire built so
        // far.
        BRepBuilderAPI_MakeWire make;
        for (const TopoDS_Edge& e : edges)
            make.Add(e);
        if (!make.IsDone())
            return {};
        wire = make.Wire();
    } catch (const Standard_Failure&) {
        return {};
    }
    // A failure in healing is not a failure of the wire, so the unhealed one is still returned.
    try {
        const TopoDS_Wire fixed = healed(wire);
        return fixed.IsNull() ? wire : fixed;
    } catch (const Standard_Failure&) {
        return wire;
    }
}

// Uses the first chain found by grouping. If that gives no wire, the entities are tried as one
// chain in the order given, with none reversed.
TopoDS_Wire SolidCutEngine::buildWireFromEntities(const std::vector<geom::Entity>& entities, double z)
{
    if (entities.empty())
        return {};
    const std::vector<geom::GeometryChain> chains = geom::groupIntoChains(entities);
    if (!chains.empty()) {
        const TopoDS_Wire wire = buildWireFromChain(chains.front(), z);
        if (!wire.IsNull())
            return wire;
    }
    geom::GeometryChain all;
    for (const geom::Entity& e : entities)
        all.elements.push_back({e, false});
    return buildWireFromChain(all, z);
}

// Cuts the state reached after lastMoveIndex. Each call sweeps the path from its beginning up to
// that move, not just the part added since the last call. Facing has no partial state here and is
// cut whole, and the other types, pockets and drilling included, go through the swept toolpath.
bool SolidCutEngine::cutOperationProgressive(TopoDS_Shape& stock, const std::shared_ptr<Operation>& op,
                                             double topZ, double depth, int lastMoveIndex, const Bnd_Box& stockBox)
{
    try {
        if (!sizesUsable(stock, op.get(), topZ, depth) || stockBox.IsVoid())
            return false;
        if (op->type == OperationType::Facing)
            return cutFacingStep(stock, topZ, depth, stockBox);
        const double solidTop = topZ + kTopAllowance;
        return cutBy(stock, buildSweptToolpathSolid(op, solidTop, solidTop - depth, depth, lastMoveIndex));
    } catch (const Standard_Failure&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

// Turns a fraction of the toolpath into a move index. With 200 moves, 0.5 gives index 100, so
// moves 0 to 100 are cut. From 0.98 up the index stays -1 and the entire path is cut.
bool SolidCutEngine::cutPocketProgressive(TopoDS_Shape& stock, const std::shared_ptr<Operation>& op, double topZ,
                                          double depth, double fraction, const Bnd_Box& stockBox)
{
    int last = -1;
    if (op && fraction < 0.98 && !op->toolpath.empty()) {
        // Clamped before the conversion so no fraction overflows an int; a
        // negative index still means every move.
        const double count = static_cast<double>(op->toolpath.size());
        last = static_cast<int>(std::clamp(count * fraction, -1.0, count));
    }
    return cutOperationProgressive(stock, op, topZ, depth, last, stockBox);
}

// Cuts a single straight move with a flat-bottomed cutter, without needing an operation.
bool SolidCutEngine::cutSweptSegment(TopoDS_Shape& stock, const gp_Pnt& from, const gp_Pnt& to, double diameter,
                                     double topZ)
{
    // The negated comparison also turns away a NaN diameter.
    if (stock.IsNull() || !(diameter > 0.0001) || !finite(diameter) || !finite(topZ))
        return false;
    for (const gp_Pnt& p : {from, to}) {
        if (!finite(p.X()) || !finite(p.Y()) || !finite(p.Z()))
            return false;
    }
    // The lower end sets the floor for the whole segment, so a ramp from 0 to -2 is cut to -2 over
    // its full length.
    const double zLow = std::min(from.Z(), to.Z());
    const double top = topZ + kTopAllowance;
    if (zLow >= topZ - kMinBelowTop || top - zLow <= kMinHeight)
        return false;
    try {
        const double r = diameter / 2.0;
        const double dx = to.X() - from.X(), dy = to.Y() - from.Y();
        const double length = std::hypot(dx, dy);
        TopoDS_Shape tool;
        // Without horizontal travel the outline below has no direction to follow, so a plunge is
        // cut as a plain cylinder.
        if (length >= 0.0001) {
            const double ux = dx / length, uy = dy / length;
            const double nx = -uy * r, ny = ux * r; // left of the segment
            const gp_Pnt a(from.X(), from.Y(), zLow), b(to.X(), to.Y(), zLow);
            const gp_Pnt aRight(a.X() - nx, a.Y() - ny, zLow), bRight(b.X() - nx, b.Y() - ny, zLow);
            const gp_Pnt bLeft(b.X() + nx, b.Y() + ny, zLow), aLeft(a.X() + nx, a.Y() + ny, zLow);
            // The outline runs counterclockwise: along the right side, round the far end, back
            // along the left side and round the near end. From (0,0) to (10,0) with a diameter of
            // 6, the corners are (0,-3), (10,-3), (10,3) and (0,3), and the arcs pass through
            // (13,0) and (-3,0). The order matters because each edge must start where the last one
            // ended.
            BRepBuilderAPI_MakeWire wire;
            wire.Add(BRepBuilderAPI_MakeEdge(aRight, bRight).Edge());
            wire.Add(arcEdge(bRight, gp_Pnt(b.X() + ux * r, b.Y() + uy * r, zLow), bLeft));
            wire.Add(BRepBuilderAPI_MakeEdge(bLeft, aLeft).Edge());
            wire.Add(arcEdge(aLeft, gp_Pnt(a.X() - ux * r, a.Y() - uy * r, zLow), aRight));
            if (!wire.IsDone())
                return false;
            BRepBuilderAPI_MakeFace face(wire.Wire(), Standard_True);
            if (!face.IsDone())
                return false;
            // This face lies at the floor, so it is extruded upwards, unlike the faces given to
            // prismDown().
            tool = BRepPrimAPI_MakePrism(face.Face(), gp_Vec(0.0, 0.0, top - zLow)).Shape();
        } else {
            tool = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(to.X(), to.Y(), zLow), gp_Dir(0, 0, 1)), r, top - zLow)
                       .Shape();
        }
        return cutBy(stock, tool);
    } catch (const Standard_Failure&) {
        return false;
    }
}

// Builds the pocket from its outline, limited to what the cutter can reach. The toolpath does not
// shape the solid; it is only asked whether some feed move gets down to the depth, and an empty
// toolpath skips that question. The floor follows from solidTop and height.
TopoDS_Shape SolidCutEngine::buildPocketSolidFromToolpath(const std::shared_ptr<Operation>& op, double solidTop,
                                                          double height, double depth)
{
    try {
        if (!op || op->chains.empty())
            return {};
        double radius = kDefaultRadius;
        if (const std::shared_ptr<Tool> tool = toolOf(*op))
            radius = tool->diameter / 2.0;
        if (!(radius > 0.01) || !inRange(radius) || !finite(solidTop) || !finite(height) || !finite(depth))
            return {};
        if (!op->toolpath.empty()) {
            const bool reaches = std::any_of(op->toolpath.begin(), op->toolpath.end(), [&](const ToolpathMove& m) {
                return !m.rapid && m.position.z <= depth + kHoleReach;
            });
            if (!reaches)
                return {};
        }
        const geom::GeometryChain& first = op->chains.front();
        if (!chainInRange(first))
            return {};
        clip::Path polygon;
        for (const geom::ChainElement& e : first.elements)
            appendElementPoints(e, radius, polygon);
        if (polygon.size() < 3)
            return {};

        // Shrinking by the cutter radius gives the area open to the tool centre, and growing it
        // back gives the area the tool can clear. A 10 mm square with a 6 mm tool shrinks to 4 mm
        // and returns to 10 mm with corners of radius 3. A slot 5 mm wide vanishes in the first
        // step, and the result is null.
        clip::ClipperOffset inward(kMiterLimit, kArcTolerance);
        inward.AddPath(polygon, clip::jtRound, clip::etClosedPolygon);
        clip::Paths shrunk;
        inward.Execute(shrunk, -radius * kUnits);
        clip::ClipperOffset outward(kMiterLimit, kArcTolerance);
        outward.AddPaths(shrunk, clip::jtRound, clip::etClosedPolygon);
        clip::Paths reach;
        outward.Execute(reach, radius * kUnits);

        const auto outer = std::find_if(reach.begin(), reach.end(), [](const clip::Path& p) { return p.size() >= 3; });
        if (outer == reach.end())
            return {};
        const TopoDS_Wire outerWire = polygonWire(*outer, solidTop);
        if (outerWire.IsNull())
            return {};
        std::vector<TopoDS_Wire> islands;
        // Islands become holes in the face with their outlines as drawn; the cutter radius is
        // applied to the outer chain alone.
        for (std::size_t i = 1; i < op->chains.size(); ++i) {
            const TopoDS_Wire w = buildWireFromChain(op->chains[i], solidTop);
            if (!w.IsNull())
                islands.push_back(w);
        }
        return prismDown(faceWithHoles(outerWire, islands), height);
    } catch (const Standard_Failure&) {
        return {};
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace cam
