/*
 * Turns a tree of offset loops into the pocket roughing moves of one Z level. The first loop is
 * reached through executePocketEntry and later ones through executeTransitionMove, while the
 * visited flag on each node decides which loops may come next. A chosen loop is oriented, rotated
 * to start near a reference point and appended to the moves. currentPos then carries the end of
 * that loop into the next choice and back to the caller.
 */
#include "cam/generation2d/concentricpocket.h"

#include <algorithm>
#include <limits>

#include "cam/generation2d/pocketentry.h"

namespace cam {

std::vector<Vec2> orientForCutting(const clip::Path& path, bool climbMilling)
{
    std::vector<Vec2> pts = fromClipperPath(path);
    if (!climbMilling)
        std::reverse(pts.begin(), pts.end());
    return pts;
}

std::vector<Vec2> closedFromNearest(const std::vector<Vec2>& points, const Vec2& p)
{
    if (points.empty())
        return {};
    std::size_t best = 0;
    double bestDist = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double d = points[i].distanceTo(p);
        if (d < bestDist) {
            bestDist = d;
            best = i;
        }
    }
    // With vertices A, B, C, D and C nearest, the two pieces give C, D, A, B, and the repeated
    // front closes the loop at C. The travel order is kept.
    std::vector<Vec2> loop(points.begin() + static_cast<std::ptrdiff_t>(best), points.end());
    loop.insert(loop.end(), points.begin(), points.begin() + static_cast<std::ptrdiff_t>(best));
    loop.push_back(loop.front());
    return loop;
}

void generateConcentricRoughing(const PocketOperation& op, const Tool& tool, Toolpath& moves,
                                std::vector<LoopNode>& nodes, const PocketWalls& walls,
                                double toolRadius, double stepover, double targetZ, double startZ,
                                Vec2& currentPos)
{
    // The flags live in the caller's nodes. Without this reset a second call on the same tree
    // would find nothing unvisited and cut nothing.
    for (LoopNode& node : nodes)
        node.visited = false;
    std::size_t remaining = nodes.size();
    bool first = true;
    const Vec2 custom(op.manualEntryPoint.x, op.manualEntryPoint.y);

    while (remaining >= 1) {
        LoopNode* chosen = nullptr;
        double bestKey = std::numeric_limits<double>::infinity();
        for (LoopNode& node : nodes) {
            if (node.visited)
                continue;
            const bool ready = std::all_of(node.children.begin(), node.children.end(),
                                           [](const LoopNode* c) { return c->visited; });
            if (!ready)
                continue;
            // Negating the distance lets the largest one win the same minimum search: distances 3
            // and 8 give keys -3 and -8, so 8 is taken. Nothing is visited yet, so only loops
            // without children compete here.
            if (first && !op.useManualEntryPoint) {
                // The loop farthest from the walls holds the most room to enter.
                if (-node.boundaryDistance < bestKey) {
                    bestKey = -node.boundaryDistance;
                    chosen = &node;
                }
                continue;
            }
            const Vec2 from = first ? custom : currentPos;
            for (const Vec2& p : fromClipperPath(node.path)) {
                const double key = from.distanceTo(p);
                if (key < bestKey) {
                    bestKey = key;
                    chosen = &node;
                }
            }
        }
        // A ready loop without points never gets a key below infinity. Taking the first unvisited
        // node instead keeps the count moving, so the search still ends.
        if (!chosen) {
            for (LoopNode& node : nodes) {
                if (!node.visited) {
                    chosen = &node;
                    break;
                }
            }
            if (!chosen)
                break;
        }

        const std::vector<Vec2> pts = orientForCutting(chosen->path, op.climbMilling);
        Vec2 ref = currentPos;
        if (first) {
            if (op.useManualEntryPoint) {
                ref = custom;
            } else {
                // The first vertex stays as the start if every vertex lies on or in an island;
                // otherwise the one farthest from the walls replaces it.
                ref = pts.empty() ? Vec2() : pts.front();
                double bestDist = -std::numeric_limits<double>::infinity();
                bool found = false;
                for (const Vec2& p : pts) {
                    const clip::IntPoint ip = toIntPoint(p);
                    if (walls.onOrInIsland(ip))
                        continue;
                    const double d = walls.distanceMm(ip);
                    if (!found || d > bestDist) {
                        bestDist = d;
                        ref = p;
                        found = true;
                    }
                }
            }
        }
        const std::vector<Vec2> loop = closedFromNearest(pts, ref);
        if (!loop.empty()) {
            if (first)
                executePocketEntry(op, tool, moves, loop.front(), walls, toolRadius, targetZ, startZ,
                                   currentPos);
            else
                executeTransitionMove(op, tool, moves, loop.front(), walls, stepover, targetZ, startZ,
                                      currentPos, toolRadius);
            appendPolygonLoop(moves, loop, targetZ);
            currentPos = loop.back();
        }
        // Marked even when the loop was empty and gave no moves, because its parent becomes ready
        // only once all children are visited.
        chosen->visited = true;
        first = false;
        --remaining;
    }
}

} // namespace cam
