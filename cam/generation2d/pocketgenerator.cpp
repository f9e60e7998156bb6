/*
 * Turns the chains of a pocket operation into one toolpath, cutting level by level from the top of
 * stock down. Chains become integer polygons and these become offset rings for the tool centre. At
 * each level a roughing strategy follows the rings, a remainder pass cuts what it missed, and a
 * finish pass may follow the walls. All of them append to one move list and share currentPos,
 * which must match the end of the last move. The operation receives the list only after the last
 * level.
 */
#include "cam/generation2d/pocketgenerator.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include <Standard_Failure.hxx>

#include "cam/generation2d/concentricpocket.h"
#include "cam/generation2d/dynamicpocket.h"
#include "cam/generation2d/generationlimits.h"
#include "cam/generation2d/mill2dheights.h"
#include "cam/generation2d/pocketgeometry.h"
#include "cam/generation2d/pocketremainder.h"
#include "cam/generation2d/pocketwallfinish.h"
#include "cam/generation2d/pocketwalls.h"
#include "cam/generation2d/spiralpocket.h"
#include "cam/generation2d/zigzagpocket.h"

namespace cam {

namespace {

const char* const kNoChains = "Pocket requires selected chains.";
const char* const kTooNarrow =
    "Pocket is narrower than the cutter plus the wall allowance; no toolpath generated.";

// Ends the offsetting when a tiny stepover would ask for thousands of rings; what lies further in
// is left to the remainder pass.
constexpr int kMaxRings = 1000;
// Entries start this far above the material of their level, so that the
// helix or ramp does not turn in the air from the feed plane down.
constexpr double kEntryClearance = 1.0;
constexpr double kSliverArea = 1e8; // 0.0001 mm² in square units

// Must pass before toClipperPath, because llround has no defined result for NaN or infinity.
bool finitePoints(const std::vector<Vec2>& pts)
{
    return std::all_of(pts.begin(), pts.end(),
                       [](const Vec2& p) { return std::isfinite(p.x) && std::isfinite(p.y); });
}

// Each ring is offset from the original walls and not from the ring before, so rounding does not
// add up. The boundary shrinks and the islands grow by the same d; their difference is where the
// tool centre may run. A 50 mm square with a first distance of 5.5 and a stepover of 4 gives rings
// at 5.5, 9.5, 13.5, 17.5 and 21.5 mm; at 25.5 nothing is left.
std::vector<clip::Paths> buildRings(const clip::Path& boundary, const clip::Paths& islands,
                                    double firstDistance, double stepover)
{
    std::vector<clip::Paths> rings;
    double d = firstDistance;
    for (int k = 0; k < kMaxRings; ++k) {
        clip::ClipperOffset shrink(2.0, 1000.0);
        shrink.AddPath(boundary, clip::jtRound, clip::etClosedPolygon);
        clip::Paths ring;
        shrink.Execute(ring, -d * kPocketUnits, 0.0);
        if (ring.empty())
            break;
        if (!islands.empty()) {
            clip::ClipperOffset grow(2.0, 1000.0);
            grow.AddPaths(islands, clip::jtRound, clip::etClosedPolygon);
            clip::Paths grown;
            grow.Execute(grown, d * kPocketUnits, 0.0);
            ring = clip::Clipper::Difference(ring, grown);
            if (ring.empty())
                break;
        }
        clip::Paths kept;
        for (clip::Path& path : ring) {
            // The sign of the area depends on orientation; without abs the loops around islands,
            // which are holes, would be dropped.
            if (std::abs(clip::Clipper::Area(path)) > kSliverArea)
                kept.push_back(std::move(path));
        }
        if (kept.empty())
            break;
        rings.push_back(std::move(kept));
        d += stepover;
    }
    return rings;
}

// Links each loop to the first loop of the next ring out that contains it; a loop that none
// contains keeps a null parent. The links survive the return because moving a vector keeps its
// elements in place, while a copy would still point into the old one.
std::vector<LoopNode> buildLoopTree(const std::vector<clip::Paths>& rings, const PocketWalls& walls)
{
    std::vector<LoopNode> nodes;
    for (std::size_t k = 0; k < rings.size(); ++k) {
        for (const clip::Path& path : rings[k]) {
            if (std::abs(clip::Clipper::Area(path)) < kSliverArea)
                continue;
            LoopNode node;
            node.path = path;
            node.ring = static_cast<int>(k);
            node.index = static_cast<int>(nodes.size());
            node.boundaryDistance = walls.distanceMm(path.front());
            nodes.push_back(std::move(node));
        }
    }
    // Links only once the vector is complete: they point into it.
    for (LoopNode& node : nodes) {
        if (node.ring == 0)
            continue;
        for (LoopNode& candidate : nodes) {
            if (candidate.ring == node.ring - 1 && isInside(node.path, candidate.path)) {
                node.parent = &candidate;
                candidate.children.push_back(&node);
                break;
            }
        }
    }
    return nodes;
}

// With the top at 0, depth -10, 0.5 left on the floor and a step down of 3, total is 9.5, which
// needs 4 equal steps of 2.375: -2.375, -4.75, -7.125 and -9.5. Without depth cuts the floor is
// the single level.
std::vector<double> depthLevels(const PocketOperation& op)
{
    // The floor allowance stays uncut: the last level is above it.
    const double floor = op.depth + op.stockToLeaveFloors;
    if (!std::isfinite(floor))
        throw std::runtime_error("Stock to leave on floors must be finite.");
    const double total = op.topOfStock - floor;
    if (total > 0.0 && op.useDepthCuts && op.maxRoughingStepDown > 0.0) {
        const double count = std::ceil(total / op.maxRoughingStepDown);
        // The negated comparison refuses NaN too, and it comes before the cast, which is undefined
        // for values int cannot hold.
        if (!(count <= kMaxGenerationLevels))
            throw std::runtime_error(
                "Pocket would need more than 100,000 depth levels; increase the step down.");
        const int n = std::max(1, static_cast<int>(count));
        std::vector<double> levels;
        for (int i = 1; i <= n; ++i)
            levels.push_back(op.topOfStock - i * (total / n));
        return levels;
    }
    return {floor};
}

void generatePocket(PocketOperation& op, const Tool& tool)
{
    resolveMill2DZ(op);
    validateMill2DHeights(op, tool);
    if (op.chains.empty())
        throw std::runtime_error(kNoChains);

    const double R = tool.diameter * 0.5;
    double stepover = tool.diameter * op.stepoverPercentage / 100.0;
    // Catches NaN as well as zero and negative values; buildRings needs a positive step for d to
    // grow.
    if (!(stepover > 0.0))
        stepover = R;
    if (op.style == 2)
        stepover = std::min(stepover, 0.9 * R);

    std::vector<clip::Path> paths;
    std::size_t boundaryIndex = 0;
    double boundaryArea = -1.0;
    for (const geom::GeometryChain& chain : op.chains) {
        const std::vector<Vec2> pts = chainToPoints(chain);
        if (!finitePoints(pts))
            throw std::runtime_error("Pocket chain coordinates must be finite.");
        paths.push_back(toClipperPath(pts));
        const double area = std::abs(clip::Clipper::Area(paths.back()));
        if (area > boundaryArea) {
            boundaryArea = area;
            boundaryIndex = paths.size() - 1;
        }
    }
    clip::Path boundary = paths[boundaryIndex];
    if (boundary.size() < 3)
        throw std::runtime_error(kNoChains);
    if (!clip::Clipper::Orientation(boundary))
        std::reverse(boundary.begin(), boundary.end());
    clip::Paths islands;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (i == boundaryIndex || paths[i].size() <= 2)
            continue;
        islands.push_back(paths[i]);
        if (!clip::Clipper::Orientation(islands.back()))
            std::reverse(islands.back().begin(), islands.back().end());
    }

    // Roughing leaves the finish allowance on top of the wall stock: 0.2 mm and 0.3 mm keep it 0.5
    // mm off. A negative allowance does not bring it closer than the wall stock.
    double wallStock = op.stockToLeaveWalls;
    if (op.finishWalls)
        wallStock = std::max(op.stockToLeaveWalls, op.stockToLeaveWalls + op.finishWallAllowance);
    // The allowance is tested by itself because std::max returns its first argument when the
    // second is NaN, which would hide it in wallStock.
    if (!std::isfinite(wallStock) || !std::isfinite(op.finishWallAllowance))
        throw std::runtime_error("Pocket stock to leave and finish allowance must be finite.");
    if (op.finishWalls && static_cast<double>(op.finishWallPasses) > kMaxGenerationLevels)
        throw std::runtime_error(
            "Pocket would need more than 100,000 wall finish passes; reduce the pass count.");

    const PocketWalls walls(boundary, islands);
    const std::vector<clip::Paths> rings = buildRings(boundary, islands, R + wallStock, stepover);
    // Having no rings is not yet a failure when walls are finished, since that pass may add moves;
    // the check after the levels covers the case where it adds none.
    if (rings.empty() && !op.finishWalls)
        throw std::runtime_error(kTooNarrow);
    std::vector<LoopNode> nodes;
    if (op.style == 0)
        nodes = buildLoopTree(rings, walls);
    const std::vector<double> levels = depthLevels(op);

    Toolpath moves;
    Vec2 currentPos;
    for (std::size_t k = 0; k < levels.size(); ++k) {
        const double z = levels[k];
        // The first level starts on the top of stock, every later one on the floor just cut.
        const double materialTop = k == 0 ? op.topOfStock : levels[k - 1];
        // With the level above cut to -3, the entry starts at -2, inside the pocket already cut,
        // unless feedHeight is lower still.
        const double startZ = std::min(op.feedHeight, materialTop + kEntryClearance);
        if (!rings.empty()) {
            // The remainder pass looks at moves from this index on, so cuts of higher levels do
            // not count as cuts at this depth.
            const std::size_t levelStart = moves.size();
            switch (op.style) {
            case 0:
                generateConcentricRoughing(op, tool, moves, nodes, walls, R, stepover, z, startZ,
                                           currentPos);
                break;
            case 1:
                generateZigZagRoughing(op, tool, moves, rings, walls, R, stepover, z, startZ,
                                       currentPos);
                break;
            case 2:
                generateTrueSpiralRoughing(op, tool, moves, rings, walls, R, stepover, z, startZ,
                                           currentPos);
                break;
            case 3:
                generateDynamicMotionRoughing(op, tool, moves, rings, walls, R, stepover, z, startZ,
                                              currentPos);
                break;
            default:
                break;
            }
            // Whatever the strategy's passes did not reach at this level.
            if (op.style >= 0 && op.style <= 3)
                clearPocketRemainder(op, tool, moves, levelStart, rings.front(), walls, R, stepover,
                                     z, startZ, currentPos);
        }
        if (op.finishWalls && (!op.finishAtFinalDepthOnly || k + 1 == levels.size()))
            appendPocketWallFinish(op, tool, moves, walls, z, startZ, currentPos);
        if (!moves.empty())
            appendPocketMove(moves, pocketRapid(currentPos.x, currentPos.y, op.retractHeight));
    }
    // A style outside 0 to 3 ends up here when no walls are finished, because the default branch
    // adds no moves and the remainder pass is skipped.
    if (moves.empty()) {
        if (rings.empty())
            throw std::runtime_error(kTooNarrow);
        throw std::runtime_error("Pocket style is unknown; no toolpath generated.");
    }
    op.toolpath = std::move(moves);
    op.isDirty = false;
}

} // namespace

void PocketGenerator::generate(std::shared_ptr<PocketOperation> operation, std::shared_ptr<Tool> tool)
{
    if (!operation || !tool)
        throw std::runtime_error("Pocket requires an operation and cutter.");
    operation->toolpath.clear();
    try {
        // Open CASCADE failures are turned into a runtime_error that keeps the kernel's message;
        // other exceptions pass on with their own type.
        generatePocket(*operation, *tool);
    } catch (const Standard_Failure& failure) {
        operation->toolpath.clear();
        throw std::runtime_error(std::string("Pocket failed in the geometry kernel: ")
                                 + failure.GetMessageString());
    } catch (...) {
        operation->toolpath.clear();
        throw;
    }
}

} // namespace cam
