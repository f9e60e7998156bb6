/*
 * Roughs a pocket by linking the ring contours into a tree, cutting from the innermost loops
 * outward and finishing on the contours of rings[0]. A node is ready once its children, the loops
 * one ring further from the wall, are done, and the nearest ready node is cut next. currentPos
 * runs through every step: it helps to pick the next node and the start of its loop, and the
 * caller gets its final value. The first cut enters the material through executePocketEntry, later
 * ones link by executeTransitionMove.
 */
#include "cam/generation2d/spiralpocket.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cam/generation2d/concentricpocket.h"
#include "cam/generation2d/pocketentry.h"
#include "cam/generation2d/zigzagpocket.h"

namespace cam {

namespace {

// One ring loop in the nesting tree. path points into the caller's rings, and parent and children
// point into the nodes vector, so neither container may change while the tree is in use.
struct SpiralNode {
    std::vector<Vec2> points; // in cutting direction
    const clip::Path* path = nullptr;
    bool isHole = false;
    int ring = 0;
    int index = 0;
    SpiralNode* parent = nullptr;
    std::vector<SpiralNode*> children;
    bool visited = false;
};

std::vector<Vec2> rotateToNearest(const std::vector<Vec2>& points, const Vec2& p)
{
    std::vector<Vec2> loop = closedFromNearest(points, p);
    if (!loop.empty())
        loop.pop_back();
    return loop;
}

bool counterClockwise(const std::vector<Vec2>& pts)
{
    double area = 0.0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const Vec2& a = pts[i];
        const Vec2& b = pts[(i + 1) % pts.size()];
        area += a.x * b.y - b.x * a.y;
    }
    return area >= 0.0;
}

// Walks a closed polygon by fractions of its perimeter, which only grow.
class PerimeterWalker {
public:
    // Keeps a reference to the points, so they must outlive the walker, and at() needs at least
    // one point. m_cum[i] is the length up to vertex i; the last entry includes the closing edge.
    explicit PerimeterWalker(const std::vector<Vec2>& pts) : m_pts(pts), m_cum(pts.size() + 1, 0.0)
    {
        for (std::size_t i = 0; i < pts.size(); ++i)
            m_cum[i + 1] = m_cum[i] + pts[i].distanceTo(pts[(i + 1) % pts.size()]);
    }
    double perimeter() const { return m_cum.back(); }
    Vec2 at(double f)
    {
        // m_edge never moves back, so f must not fall between calls, and a whole walk costs one
        // pass over the edges. On a square of side 10, f = 0.375 gives target 15: edge 1 with t =
        // 0.5, the middle of the second side.
        const std::size_t n = m_pts.size();
        const double target = perimeter() * f;
        while (m_edge + 1 < n && target > m_cum[m_edge + 1])
            ++m_edge;
        const double len = m_cum[m_edge + 1] - m_cum[m_edge];
        const double t = len > 1e-9 ? std::clamp((target - m_cum[m_edge]) / len, 0.0, 1.0) : 0.0;
        const Vec2& a = m_pts[m_edge];
        const Vec2& b = m_pts[(m_edge + 1) % n];
        return a + (b - a) * t;
    }

private:
    const std::vector<Vec2>& m_pts;
    std::vector<double> m_cum;
    std::size_t m_edge = 0;
};

} // namespace

void generateTrueSpiralRoughing(const PocketOperation& op, const Tool& tool, Toolpath& moves,
                                const std::vector<clip::Paths>& rings, const PocketWalls& walls,
                                double toolRadius, double stepover, double targetZ, double startZ,
                                Vec2& currentPos)
{
    if (rings.empty())
        return;
    const double margin = std::max(0.0, toolRadius + roughingWallAllowance(op) - 0.05);

    std::vector<SpiralNode> nodes;
    for (std::size_t r = 0; r < rings.size(); ++r) {
        for (const clip::Path& path : rings[r]) {
            // Loops this small in Clipper units get no node, but those of rings[0] with more than
            // two points still get their final wall loop.
            if (std::abs(clip::Clipper::Area(path)) < 1e8 || path.size() <= 2)
                continue;
            SpiralNode node;
            node.points = orientForCutting(path, op.climbMilling);
            node.path = &path;
            node.isHole = !clip::Clipper::Orientation(path);
            node.ring = static_cast<int>(r);
            node.index = static_cast<int>(nodes.size());
            nodes.push_back(std::move(node));
        }
    }
    // Linking waits until the vector is full, because push_back could move the nodes and leave
    // these pointers dangling.
    for (SpiralNode& n : nodes) {
        if (n.ring == 0)
            continue;
        for (SpiralNode& m : nodes) {
            if (m.ring != n.ring - 1 || m.isHole != n.isHole)
                continue;
            // Loops round islands grow with the ring, so there the older loop
            // lies inside the newer one.
            const bool nested = n.isHole
                ? clip::Clipper::PointInPolygon(toIntPoint(m.points.front()), *n.path) != 0
                : clip::Clipper::PointInPolygon(toIntPoint(n.points.front()), *m.path) != 0;
            if (nested) {
                n.parent = &m;
                m.children.push_back(&n);
                break;
            }
        }
    }

    std::size_t remaining = nodes.size();
    bool first = true;
    while (remaining > 0) {
        SpiralNode* chosen = nullptr;
        double bestKey = std::numeric_limits<double>::infinity();
        for (SpiralNode& n : nodes) {
            if (n.visited)
                continue;
            if (!std::all_of(n.children.begin(), n.children.end(),
                             [](const SpiralNode* c) { return c->visited; }))
                continue;
            // For the first cut all keys are 0 and the comparison is strict, so the first
            // childless node in ring order wins.
            const double key = first ? 0.0 : currentPos.distanceTo(n.points.front());
            if (key < bestKey) {
                bestKey = key;
                chosen = &n;
            }
        }
        if (!chosen) {
            for (SpiralNode& n : nodes) {
                if (n.visited)
                    continue;
                const double key = first ? 0.0 : currentPos.distanceTo(n.points.front());
                if (key < bestKey) {
                    bestKey = key;
                    chosen = &n;
                }
            }
        }
        if (!chosen)
            break;

        bool morphed = false;
        // A morphed turn needs exactly one finished inner loop to grow from, and both loops must
        // run the same way round, or the blend would mix points from opposite sides.
        if (walls.islands().empty() && !first && chosen->children.size() == 1
            && counterClockwise(chosen->children[0]->points) == counterClockwise(chosen->points)) {
            const std::vector<Vec2> inner = rotateToNearest(chosen->children[0]->points, currentPos);
            const std::vector<Vec2> outer = rotateToNearest(chosen->points, inner.front());
            PerimeterWalker innerWalk(inner), outerWalk(outer);
            const double longest = std::max(innerWalk.perimeter(), outerWalk.perimeter());
            const int n = static_cast<int>(std::clamp(std::ceil(longest), 64.0, 4096.0));
            std::vector<Vec2> turn{inner.front()};
            turn.reserve(static_cast<std::size_t>(n) + 1);
            for (int k = 1; k <= n; ++k) {
                const double f = static_cast<double>(k) / n;
                // The weight shifts from the inner to the outer loop along the turn. Between
                // concentric circles of radius 5 and 7 with aligned starts, the turn is at radius
                // 5.5 after a quarter and meets the outer start at f = 1.
                turn.push_back(outerWalk.at(f) * f + innerWalk.at(f) * (1.0 - f));
            }
            bool clear = true;
            // The whole turn is checked before any move is added; one blocked segment discards it
            // and the plain closed loop below is cut instead.
            for (std::size_t i = 1; i < turn.size() && clear; ++i)
                clear = !walls.isSegmentBlocked(turn[i - 1], turn[i], margin);
            if (clear) {
                executeTransitionMove(op, tool, moves, turn.front(), walls, stepover, targetZ, startZ,
                                      currentPos, toolRadius);
                appendPolygonLoop(moves, turn, targetZ);
                currentPos = turn.back();
                morphed = true;
            }
        }
        if (!morphed) {
            std::vector<Vec2> loop = first ? chosen->points : rotateToNearest(chosen->points, currentPos);
            loop.push_back(loop.front());
            if (first)
                executePocketEntry(op, tool, moves, loop.front(), walls, toolRadius, targetZ, startZ,
                                   currentPos);
            else
                executeTransitionMove(op, tool, moves, loop.front(), walls, stepover, targetZ, startZ,
                                      currentPos, toolRadius);
            appendPolygonLoop(moves, loop, targetZ);
            currentPos = loop.back();
            first = false;
        }
        chosen->visited = true;
        --remaining;
    }

    // A morphed turn reaches its outer ring only at its last point, so a full loop on the wall
    // ring is needed to cut what remains beside it. If no node was cut, first is still true and
    // the entry happens here.
    for (const clip::Path* path : wallLoopOrder(rings[0])) {
        if (path->size() <= 2)
            continue;
        const std::vector<Vec2> loop =
            closedFromNearest(orientForCutting(*path, op.climbMilling), currentPos);
        if (first) {
            executePocketEntry(op, tool, moves, loop.front(), walls, toolRadius, targetZ, startZ,
                               currentPos);
            first = false;
        } else {
            executeTransitionMove(op, tool, moves, loop.front(), walls, stepover, targetZ, startZ,
                                  currentPos, toolRadius);
        }
        appendPolygonLoop(moves, loop, targetZ);
        currentPos = loop.back();
    }
}

} // namespace cam
