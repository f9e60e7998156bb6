/*
 * Follows a toolpath move by move and reports the first problem: travel outside the machine,
 * contact with a fixture, or a rapid down into stock. Both checkToolpath overloads run the same
 * walk and differ only in the stock test they hand to it. The tool is treated as a point, with
 * fixtures and the stock outline grown by its radius to make up for that. An empty toolpath gives
 * a default report.
 */
#include "services/collision_checker.h"

#include "services/number_format.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vortak::simulation {
namespace {

// Arcs are followed by sub-chords that stay within this distance of the arc.
constexpr double kArcTolerance = 0.01;
// Bounds the work for one arc against one fixture, however large the radius.
constexpr int kMaxArcChords = 20000;

// The index must be that of an existing move. The reported position is the end of that move, not
// the point of contact.
CollisionReport fill(const toolpath::Toolpath& path, int index, int type, std::string message)
{
    CollisionReport report;
    report.collided = true;
    report.collisionType = type;
    report.toolpathName = path.name;
    report.moveIndex = index;
    report.position = path.moves[static_cast<std::size_t>(index)].position;
    report.message = std::move(message);
    return report;
}

// Whether the swept path of a move from `from` meets the grown box.
bool moveHitsBox(const core::Vec3& from, const toolpath::Move& move, const model::Fixture& fixture, double r)
{
    if (!move.isArc())
        return CollisionChecker::segmentIntersectsAABB(from, move.position, fixture.min, fixture.max, r);

    const double sweep = toolpath::arcSweep(from, move);
    // The larger of the start and end radius is used, so an arc whose ends differ is split finely
    // enough for its wider end.
    const double radius = std::max(std::hypot(from.x - move.center.x, from.y - move.center.y),
                                   std::hypot(move.position.x - move.center.x,
                                              move.position.y - move.center.y));
    // A radius of half the tolerance or less needs one chord, and skipping it keeps the acos
    // argument above -1.
    int chords = 1;
    if (radius > kArcTolerance / 2.0) {
        // A chord over this angle departs from the arc by exactly the tolerance at its middle. For
        // radius 10 the angle is 2 * acos(0.999), about 0.0894, so a quarter turn of 1.571 takes
        // 18 chords.
        const double step = 2.0 * std::acos(1.0 - kArcTolerance / radius);
        chords = std::clamp(static_cast<int>(std::ceil(sweep / step)), 1, kMaxArcChords);
    }
    core::Vec3 a = from;
    for (int k = 1; k <= chords; ++k) {
        // The last chord ends on the programmed position itself, free of rounding from arcPoint.
        const core::Vec3 b = k == chords ? move.position : toolpath::arcPoint(from, move, sweep,
                                                                               double(k) / chords);
        if (CollisionChecker::segmentIntersectsAABB(a, b, fixture.min, fixture.max, r))
            return true;
        a = b;
    }
    return false;
}

double toolRadius(const model::Tool& tool)
{
    // A tool without a positive diameter is checked with a radius of 5.
    return tool.diameter > 0.0 ? tool.diameter / 2.0 : 5.0;
}

// Walks the moves; `intoStock` judges a descending rapid that is not the
// first move nor a drilling cycle's.
template <class IntoStock>
CollisionReport walk(const toolpath::Toolpath& toolpath, const model::Setup& setup, double r,
                     const std::optional<model::MachineDefinition>& machine, const IntoStock& intoStock)
{
    if (toolpath.moves.empty())
        return {};

    // Drilling cycles go straight down in rapid inside the hole.
    const bool cannedCycles = toolpath.operationType == toolpath::kDrillOperation;

    core::Vec3 previous = toolpath.moves.front().position;
    for (std::size_t i = 0; i < toolpath.moves.size(); ++i) {
        const toolpath::Move& move = toolpath.moves[i];
        const int index = static_cast<int>(i);
        const core::Vec3& p = move.position;

        if (machine) {
            // Machine limits are tested in machine coordinates, so the setup origin is added.
            // Fixtures and stock are compared with the unshifted position.
            const core::Vec3 atMachine{p.x + setup.origin.x, p.y + setup.origin.y, p.z + setup.origin.z};
            const core::Result<void> travel = machine->validatePosition(atMachine);
            // The checks run in the order travel, fixtures, stock, and the first failure ends the
            // walk, so a move with several problems reports only the earliest kind.
            if (travel.isError())
                return fill(toolpath, index, 4, travel.error().message);
        }

        for (const model::Fixture& fixture : setup.fixtures) {
            // The first move has no start: only its end point is tested.
            const bool hit = i == 0 ? CollisionChecker::segmentIntersectsAABB(p, p, fixture.min, fixture.max, r)
                                    : moveHitsBox(previous, move, fixture, r);
            if (hit)
                return fill(toolpath, index, 1, "Tool collided with fixture/clamp '" + fixture.name + "'");
        }

        if (move.isRapid() && i > 0) {
            // A shift in XY below 0.1 counts as straight down. A rapid across to another hole is
            // still judged.
            const bool exempt = cannedCycles && std::hypot(p.x - previous.x, p.y - previous.y) < 0.1;
            if (!exempt && intoStock(i, previous, p))
                return fill(toolpath, index, 2,
                            "Rapid traverse G0 plunged directly into uncut stock material at Z="
                                + core::formatFixed(p.z, 6) + " mm");
        }
        previous = p;
    }
    return {};
}

} // namespace

// Clips the segment against the box one axis at a time and keeps the part that lies inside so far.
// Equal end points work too and make it a plain point test. The margin widens every face by the
// same amount, so corners stay square and the test errs towards a hit there.
bool CollisionChecker::segmentIntersectsAABB(const core::Vec3& p0, const core::Vec3& p1,
                                             const core::Vec3& boxMin, const core::Vec3& boxMax,
                                             double margin)
{
    const double lower[3] = {boxMin.x - margin, boxMin.y - margin, boxMin.z - margin};
    const double upper[3] = {boxMax.x + margin, boxMax.y + margin, boxMax.z + margin};
    const double start[3] = {p0.x, p0.y, p0.z};
    const double delta[3] = {p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};

    // Entry and exit are fractions of the segment, 0 at p0 and 1 at p1.
    double entry = 0.0;
    double exit = 1.0;
    for (int axis = 0; axis < 3; ++axis) {
        // With no movement along this axis the division below would fail. The start alone decides:
        // outside the faces there is no hit, inside them the axis sets no limit.
        if (std::fabs(delta[axis]) < 1e-9) {
            if (start[axis] < lower[axis] || start[axis] > upper[axis])
                return false;
            continue;
        }
        // Going from 0 to 10 against faces at 4 and 6 with a margin of 1 gives 0.3 and 0.7. Moving
        // the other way yields them in reverse, hence the swap.
        double t1 = (lower[axis] - start[axis]) / delta[axis];
        double t2 = (upper[axis] - start[axis]) / delta[axis];
        if (t1 > t2)
            std::swap(t1, t2);
        entry = std::max(entry, t1);
        exit = std::min(exit, t2);
        // Equal values pass, so merely touching the grown box counts as a hit.
        if (entry > exit)
            return false;
    }
    return true;
}

// Judges the end point of the rapid: it must lie lower than the start, below the given top and
// within the stock outline grown by the tool radius.
bool CollisionChecker::rapidIntoStock(const core::Vec3& from, const core::Vec3& to, double toolRadius,
                                      const model::Stock& stock, double stockTop)
{
    const double r = toolRadius;
    const bool inside = to.x >= stock.minX() - r && to.x <= stock.maxX() + r && to.y >= stock.minY() - r
        && to.y <= stock.maxY() + r;
    // The small allowance lets a rapid stop exactly on the top face without being reported.
    return to.z < stockTop - 1e-5 && to.z < from.z && inside;
}

CollisionReport CollisionChecker::checkToolpath(const toolpath::Toolpath& toolpath, const model::Setup& setup,
                                                const model::Tool& tool,
                                                const std::optional<model::MachineDefinition>& machine,
                                                const IStockModel* stockModel)
{
    const double r = toolRadius(tool);
    return walk(toolpath, setup, r, machine, [&](std::size_t, const core::Vec3& from, const core::Vec3& to) {
        // With a stock model the top is its height at the end point; without one it is the top of
        // the raw stock.
        const double top = stockModel ? stockModel->stockTopAt(to.x, to.y) : setup.stock.maxZ();
        return rapidIntoStock(from, to, r, setup.stock, top);
    });
}

CollisionReport CollisionChecker::checkToolpath(const toolpath::Toolpath& toolpath, const model::Setup& setup,
                                                const model::Tool& tool,
                                                const std::optional<model::MachineDefinition>& machine,
                                                MachinedStock& material, std::size_t pathIndex)
{
    const double r = toolRadius(tool);
    return walk(toolpath, setup, r, machine, [&](std::size_t i, const core::Vec3& from, const core::Vec3& to) {
        // The test against the raw stock comes first, so the material is asked only about rapids
        // that end below its top and within its outline.
        return rapidIntoStock(from, to, r, setup.stock, setup.stock.maxZ())
            && material.rapidMeetsMaterial(from, to, tool, r, pathIndex, i);
    });
}

} // namespace vortak::simulation
