/*
 * Cuts one chain level by level with an offset that changes with depth, so that the stacked passes
 * form a sloped wall. generate clears the old toolpath and turns kernel exceptions into runtime
 * errors. runTaper makes a working copy of the chain, settles the side to offset to, lists the
 * levels and offsets the chain afresh for each of them. Moves gather in a local list that reaches
 * the operation only at the end, so a failure at any level leaves no partial toolpath.
 */
#include "cam/generation2d/tapercontourgenerator.h"

#include <cmath>
#include <stdexcept>
#include <type_traits>
#include <variant>

#include <Standard_Failure.hxx>

#include "cam/generation2d/generationlimits.h"
#include "cam/generation2d/mill2dheights.h"
#include "geometry/chain.h"
#include "geometry/offsetengine.h"

namespace cam {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Circles become full counter-clockwise arcs so that the offset chain can be
// cut by arc moves that start and end on the circle's x direction.
geom::Entity circleAsArc(const geom::Entity& entity)
{
    if (const auto* c = std::get_if<geom::Circle>(&entity)) {
        geom::Arc arc(c->center, c->radius, 0.0, 2.0 * kPi, true, c->normal, c->xDir);
        arc.plane = c->plane;
        arc.level = c->level;
        return arc;
    }
    return entity;
}

ToolpathMove moveTo(double x, double y, double z, bool rapid)
{
    ToolpathMove m;
    m.position = geom::Point(x, y, z);
    m.rapid = rapid;
    return m;
}

void runTaper(TaperContourOperation& op, const Tool& tool)
{
    resolveMill2DZ(op);
    validateMill2DHeights(op, tool);
    if (op.chains.size() > 1)
        throw std::runtime_error(
            "Taper Contour currently supports one chain per operation; split multiple chains into "
            "separate operations.");
    // The limit keeps the tangent bounded: at 89 degrees it is already about 57. Negative angles
    // pass and lean the wall the other way.
    if (!std::isfinite(op.taperAngle) || std::abs(op.taperAngle) >= 89.0)
        throw std::runtime_error("Taper angle must be finite and below 89 degrees.");

    geom::GeometryChain chain;
    if (op.chains.size() == 1) {
        chain = op.chains.front();
    } else {
        for (const geom::Entity& e : op.geometry)
            chain.elements.push_back(geom::ChainElement{e, false});
        chain.isClosed = false;
    }
    // The move code below handles only lines and arcs; a circle left as it is would add no cut.
    for (geom::ChainElement& element : chain.elements)
        element.entity = circleAsArc(element.entity);
    if (chain.elements.empty())
        return;

    const geom::ChainElement& firstElement = chain.elements.front();
    const geom::ChainElement& lastElement = chain.elements.back();
    const geom::Point chainStart = geom::getStartPoint(firstElement.entity, firstElement.reversed);
    const geom::Point chainEnd = geom::getEndPoint(lastElement.entity, lastElement.reversed);
    // Ends within 0.1 mm count as closed even when the chain is not flagged so, which decides
    // whether its direction is measured below.
    if (chainStart.distanceTo(chainEnd) < 0.1)
        chain.isClosed = true;

    bool ccw = true;
    if (chain.isClosed) {
        double sum = 0.0;
        for (const geom::ChainElement& element : chain.elements) {
            const geom::Point s = geom::getStartPoint(element.entity, element.reversed);
            const geom::Point e = geom::getEndPoint(element.entity, element.reversed);
            sum += s.x * e.y - s.y * e.x;
        }
        ccw = sum >= 0.0;
        // A full circle has no chord area and rounding would pick its side at
        // random: its own travel direction decides.
        if (std::abs(sum) <= 1e-9) {
            for (const geom::ChainElement& element : chain.elements) {
                if (const auto* arc = std::get_if<geom::Arc>(&element.entity)) {
                    ccw = arc->ccw != element.reversed;
                    break;
                }
            }
        }
    }
    // Seen along the travel, the outside of a counter-clockwise loop is on the right. An open
    // chain keeps ccw true, so it also defaults to the right.
    bool left = false;
    if (op.compensation == 1)
        left = true;
    else if (op.compensation == 2)
        left = false;
    else
        left = !ccw; // outside of the loop

    const double top = op.topOfStock;
    const double depth = op.depth;
    std::vector<double> levels;
    const double step = op.maxRoughingStepDown;
    if (op.useDepthCuts && step > 0.001) {
        // Written as a negated test so that a NaN quotient throws as well.
        if (!((top - depth) / step <= kMaxGenerationLevels))
            throw std::runtime_error(
                "Taper contour would need more than 100,000 depth levels; increase the step down.");
        for (int k = 1;; ++k) {
            // Multiplying by k avoids a build-up of rounding errors. The 0.001 margin keeps out a
            // level that would double the final depth: from 0 to -10, step 3 gives -3, -6, -9 and
            // then -10, while step 5 gives just -5 and -10.
            const double z = top - k * step;
            if (!(z > depth + 0.001))
                break;
            levels.push_back(z);
        }
    }
    levels.push_back(depth);

    const double radius = tool.diameter / 2.0;
    const double tanAngle = std::tan(op.taperAngle * kPi / 180.0);
    Toolpath moves;
    for (std::size_t level = 0; level < levels.size(); ++level) {
        const double z = levels[level];
        // t is how far the wall has moved sideways at this depth. With radius 5, no stock to leave
        // and 10 degrees, 10 mm down gives t = 1.763: offset 6.763 for an external wall and 3.237
        // for an internal one.
        const double t = tanAngle * std::abs(top - z);
        const double offset =
            op.isExternalWall ? op.stockToLeaveWalls + radius + t : op.stockToLeaveWalls + radius - t;
        // With a positive angle an internal wall runs out of offset as t nears the radius: at 45
        // degrees and radius 5, 6 mm down would give -1.
        if (!std::isfinite(offset) || offset < 0.001)
            throw std::runtime_error(
                "Taper cutter offset collapses at the requested depth; revise angle, cutter or "
                "depth.");
        // offsetChain changes its argument, so each level starts from a copy of the untouched
        // chain and the offsets do not add up.
        geom::GeometryChain offsetChain = chain;
        if (!geom::offsetChain(offsetChain, left, offset))
            throw std::runtime_error("Taper offset failed; no partial-depth toolpath is accepted.");
        if (offsetChain.elements.empty())
            throw std::runtime_error("Taper offset is empty.");

        const geom::ChainElement& head = offsetChain.elements.front();
        const geom::Point p = geom::getStartPoint(head.entity, head.reversed);
        // The start point shifts with the offset, so the cutter moves across at clearance or
        // retract height before it drops.
        moves.push_back(moveTo(p.x, p.y, level == 0 ? op.clearanceHeight : op.retractHeight, true));
        moves.push_back(moveTo(p.x, p.y, op.feedHeight, true));
        moves.push_back(moveTo(p.x, p.y, z, false));
        for (const geom::ChainElement& element : offsetChain.elements) {
            std::visit(
                [&](const auto& e) {
                    using T = std::decay_t<decltype(e)>;
                    if constexpr (std::is_same_v<T, geom::Line>) {
                        const geom::Point& end = element.reversed ? e.start : e.end;
                        moves.push_back(moveTo(end.x, end.y, z, false));
                    } else if constexpr (std::is_same_v<T, geom::Arc>) {
                        const geom::Point end = element.reversed ? e.startPoint() : e.endPoint();
                        ToolpathMove m = moveTo(end.x, end.y, z, false);
                        m.isArc = true;
                        // Reversing an arc flips its direction: a counter-clockwise arc is cut
                        // clockwise only when reversed, a clockwise one only when not.
                        m.isCW = e.ccw == element.reversed;
                        m.center = geom::Point(e.center.x, e.center.y, e.center.z);
                        moves.push_back(m);
                    }
                },
                element.entity);
        }
        const geom::Point last = moves.back().position;
        moves.push_back(moveTo(last.x, last.y, op.retractHeight, true));
        // Counted after each level, so the list can pass the limit by no more than one level's
        // moves.
        if (moves.size() > kMaxGenerationMoves)
            throw std::runtime_error(
                "Taper contour exceeds five million moves; reduce the levels or the geometry.");
    }
    if (!moves.empty()) {
        const geom::Point last = moves.back().position;
        moves.push_back(moveTo(last.x, last.y, op.clearanceHeight, true));
    }
    op.toolpath = std::move(moves);
}

} // namespace

void TaperContourGenerator::generate(std::shared_ptr<TaperContourOperation> op,
                                     std::shared_ptr<Tool> tool)
{
    if (!op || !tool)
        return;
    op->toolpath.clear();
    try {
        runTaper(*op, *tool);
    } catch (const Standard_Failure&) {
        op->toolpath.clear();
        throw std::runtime_error("Taper offset failed; no partial-depth toolpath is accepted.");
    }
}

} // namespace cam
