/*
 * Fills polygons with triangles by cutting off ears, working on integer coordinates. The input is
 * first united into a tree of outers, holes and islands; collect walks it and hands each outer
 * with its holes to EarClipper. There the holes are joined to the outer by bridges, so a single
 * ring remains to be cut, with fallbacks for when no ear is found. The clipper reports no failure
 * itself: the summed triangle area is compared with the tree's area at the end, and a mismatch
 * discards everything.
 */
#include "simulation/captriangulation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <vector>

namespace cam {

namespace {

using Real = long double;

// A vertex in two lists at once: the ring through prev and next, which is circular, and the
// z-order list through prevZ and nextZ, which ends in null.
struct Node {
    long long x = 0;
    long long y = 0;
    // Vertex number shared by a vertex and its bridge copy.
    std::size_t i = 0;
    Node* prev = nullptr;
    Node* next = nullptr;
    std::int32_t z = 0;
    Node* prevZ = nullptr;
    Node* nextZ = nullptr;
    // Keeps filterPoints from removing a ring of a single point, which equals its own neighbour.
    bool steiner = false;
};

// Twice the signed area of pqr, negative for a left (counter-clockwise)
// turn. Exact: the coordinate differences fit the extended mantissa.
Real area(const Node* p, const Node* q, const Node* r)
{
    // For (0,0), (10,0), (10,10), a left turn, this gives 0 - 10 * 10 = -100. doubledArea has the
    // opposite sign, positive for counter-clockwise.
    return Real(q->y - p->y) * Real(r->x - q->x) - Real(q->x - p->x) * Real(r->y - q->y);
}

bool equals(const Node* a, const Node* b)
{
    return a->x == b->x && a->y == b->y;
}

bool pointInTriangle(Real ax, Real ay, Real bx, Real by, Real cx, Real cy, Real px, Real py)
{
    // Expects a, b, c counter-clockwise; points on an edge or corner count as inside.
    return (cx - px) * (ay - py) >= (ax - px) * (cy - py) && (ax - px) * (by - py) >= (bx - px) * (ay - py)
        && (bx - px) * (cy - py) >= (cx - px) * (by - py);
}

int sign(Real v)
{
    return (v > 0) - (v < 0);
}

bool onSegment(const Node* p, const Node* q, const Node* r)
{
    // Only a bounding box test, so it is valid only for three points already known to be in line.
    return q->x <= std::max(p->x, r->x) && q->x >= std::min(p->x, r->x) && q->y <= std::max(p->y, r->y)
        && q->y >= std::min(p->y, r->y);
}

bool intersects(const Node* p1, const Node* q1, const Node* p2, const Node* q2)
{
    const int o1 = sign(area(p1, q1, p2));
    const int o2 = sign(area(p1, q1, q2));
    const int o3 = sign(area(p2, q2, p1));
    const int o4 = sign(area(p2, q2, q1));
    // Each segment's ends lie on different sides of the other. A zero also differs from a nonzero
    // sign, so touching can count as crossing.
    if (o1 != o2 && o3 != o4)
        return true;
    // What remains are ends in line with the other segment, which matter only if they lie on it.
    if (o1 == 0 && onSegment(p1, p2, q1))
        return true;
    if (o2 == 0 && onSegment(p1, q2, q1))
        return true;
    if (o3 == 0 && onSegment(p2, p1, q2))
        return true;
    if (o4 == 0 && onSegment(p2, q1, q2))
        return true;
    return false;
}

bool locallyInside(const Node* a, const Node* b)
{
    // At a convex corner b must lie between both edges; at a reflex one it is enough that b is not
    // in the wedge outside the polygon.
    return area(a->prev, a, a->next) < 0 ? area(a, b, a->next) >= 0 && area(a, a->prev, b) >= 0
                                         : area(a, b, a->prev) < 0 || area(a, a->next, b) < 0;
}

class EarClipper {
public:
    // Triangles are appended to out over all runs, so out must outlive the clipper.
    explicit EarClipper(clip::Paths& out) : triangles(out) {}

    // One outer with its holes; false when it could not be finished.
    void run(const clip::Path& outer, const std::vector<const clip::Path*>& holes)
    {
        // Frees the nodes of the previous outer, so no Node pointer may be kept from one run to
        // the next.
        nodes.clear();
        vertexCount = 0;
        Node* outerNode = linkedList(outer, true);
        // One or two points left enclose no area.
        if (!outerNode || outerNode->next == outerNode->prev)
            return;
        std::size_t count = outer.size();
        if (!holes.empty()) {
            outerNode = eliminateHoles(holes, outerNode);
            for (const clip::Path* h : holes)
                count += h->size();
        }
        invSize = 0;
        // Above 80 vertices the ear test searches through the z-order list; at or below that
        // invSize stays 0, which selects the plain walk.
        if (count > 80) {
            minX = maxX = outer.front().X;
            minY = maxY = outer.front().Y;
            for (const clip::IntPoint& p : outer) {
                minX = std::min(minX, p.X);
                minY = std::min(minY, p.Y);
                maxX = std::max(maxX, p.X);
                maxY = std::max(maxY, p.Y);
            }
            const double size = std::max(double(maxX - minX), double(maxY - minY));
            // Scales the longer side to 15 bits: a width of 65534 gives 0.5.
            invSize = size > 0 ? 32767.0 / size : 0.0;
        }
        earcutLinked(outerNode, 0);
    }

private:
    Node* insertNode(std::size_t i, const clip::IntPoint& pt, Node* last)
    {
        nodes.emplace_back();
        Node* p = &nodes.back();
        p->i = i;
        p->x = pt.X;
        p->y = pt.Y;
        // The first node links to itself, so the ring is closed after every insertion.
        if (!last) {
            p->prev = p;
            p->next = p;
        } else {
            p->next = last->next;
            p->prev = last;
            last->next->prev = p;
            last->next = p;
        }
        return p;
    }

    static void removeNode(Node* p)
    {
        // p keeps its own links, and callers go on from p->prev or p->next after the removal.
        p->next->prev = p->prev;
        p->prev->next = p->next;
        if (p->prevZ)
            p->prevZ->nextZ = p->nextZ;
        if (p->nextZ)
            p->nextZ->prevZ = p->prevZ;
    }

    // A ring in the wanted turning sense: counter-clockwise outers,
    // clockwise holes.
    Node* linkedList(const clip::Path& path, bool counterClockwise)
    {
        Real signedArea = 0;
        const std::size_t n = path.size();
        // Sums to twice the area, positive for counter-clockwise paths.
        for (std::size_t i = 0, j = n - 1; i < n; j = i++)
            signedArea += Real(path[j].X - path[i].X) * Real(path[i].Y + path[j].Y);
        Node* last = nullptr;
        // A path that turns the wrong way is inserted from its end, which reverses the ring.
        if (counterClockwise == (signedArea > 0)) {
            for (std::size_t i = 0; i < n; ++i)
                last = insertNode(vertexCount++, path[i], last);
        } else {
            for (std::size_t i = n; i-- > 0;)
                last = insertNode(vertexCount++, path[i], last);
        }
        // A path that repeats its first point at the end would leave an edge of zero length.
        if (last && equals(last, last->next)) {
            removeNode(last);
            last = last->next;
        }
        return last;
    }

    // Drops repeated points and points in line with their neighbours, which changes no area. The
    // start node itself may go, so callers must continue with the returned node.
    static Node* filterPoints(Node* start, Node* end = nullptr)
    {
        if (!start)
            return start;
        if (!end)
            end = start;
        Node* p = start;
        bool again;
        do {
            again = false;
            if (!p->steiner && (equals(p, p->next) || area(p->prev, p, p->next) == 0)) {
                removeNode(p);
                // Steps back, since the removal can put the previous point in line, and moves end
                // there so that another full round follows.
                p = end = p->prev;
                if (p == p->next)
                    break;
                again = true;
            } else {
                p = p->next;
            }
        } while (again || p != end);
        return end;
    }

    void addTriangle(const Node* a, const Node* b, const Node* c)
    {
        triangles.push_back({{a->x, a->y}, {b->x, b->y}, {c->x, c->y}});
    }

    // Cuts ears until two nodes are left. Each time a full round finds none, a stronger remedy
    // follows: pass 0 cleans the ring, pass 1 resolves small crossings, and pass 2 splits the ring
    // in two.
    void earcutLinked(Node* ear, int pass)
    {
        if (!ear)
            return;
        // Later passes reuse the list, because removeNode keeps it up to date. Split rings contain
        // new nodes that are not in it, so they start again at pass 0.
        if (pass == 0 && invSize > 0)
            indexCurve(ear);
        Node* stop = ear;
        while (ear->prev != ear->next) {
            Node* prev = ear->prev;
            Node* next = ear->next;
            if (invSize > 0 ? isEarHashed(ear) : isEar(ear)) {
                addTriangle(prev, ear, next);
                removeNode(ear);
                // Skipping the next vertex avoids slivers.
                ear = next->next;
                // Moving stop after a cut grants the shortened ring a full new round.
                stop = next->next;
                continue;
            }
            ear = next;
            if (ear == stop) {
                if (pass == 0) {
                    earcutLinked(filterPoints(ear), 1);
                } else if (pass == 1) {
                    ear = cureLocalIntersections(filterPoints(ear));
                    earcutLinked(ear, 2);
                } else {
                    splitEarcut(ear);
                }
                break;
            }
        }
    }

    // Only reflex vertices can lie in an ear, so only they are tested.
    static bool blocks(const Node* p, const Node* a, const Node* b, const Node* c)
    {
        return area(p->prev, p, p->next) >= 0
            && pointInTriangle(Real(a->x), Real(a->y), Real(b->x), Real(b->y), Real(c->x), Real(c->y), Real(p->x),
                               Real(p->y));
    }

    static bool isEar(const Node* ear)
    {
        const Node* a = ear->prev;
        const Node* b = ear;
        const Node* c = ear->next;
        // A reflex or straight corner is never an ear.
        if (area(a, b, c) >= 0)
            return false;
        const long long x0 = std::min({a->x, b->x, c->x}), y0 = std::min({a->y, b->y, c->y});
        const long long x1 = std::max({a->x, b->x, c->x}), y1 = std::max({a->y, b->y, c->y});
        // Starts after c and ends before a, so the ear's own corners are not tested against it.
        for (const Node* p = c->next; p != a; p = p->next) {
            if (p->x >= x0 && p->x <= x1 && p->y >= y0 && p->y <= y1 && blocks(p, a, b, c))
                return false;
        }
        return true;
    }

    bool isEarHashed(const Node* ear) const
    {
        const Node* a = ear->prev;
        const Node* b = ear;
        const Node* c = ear->next;
        if (area(a, b, c) >= 0)
            return false;
        const long long x0 = std::min({a->x, b->x, c->x}), y0 = std::min({a->y, b->y, c->y});
        const long long x1 = std::max({a->x, b->x, c->x}), y1 = std::max({a->y, b->y, c->y});
        // Interleaved bits grow with either coordinate, so every vertex inside the box has a code
        // between those of its lower and upper corners. The reverse does not hold, hence the box
        // test below.
        const std::int32_t minZ = zOrder(x0, y0);
        const std::int32_t maxZ = zOrder(x1, y1);
        // a and c are excluded by pointer, because unlike the ring walk in isEar the z-order list
        // can reach them.
        auto test = [&](const Node* p) {
            return p != a && p != c && p->x >= x0 && p->x <= x1 && p->y >= y0 && p->y <= y1 && blocks(p, a, b, c);
        };
        const Node* p = ear->prevZ;
        const Node* n = ear->nextZ;
        // Searches outward in both directions from the ear; once one side leaves the range, the
        // loops below finish the other.
        while (p && p->z >= minZ && n && n->z <= maxZ) {
            if (test(p))
                return false;
            p = p->prevZ;
            if (test(n))
                return false;
            n = n->nextZ;
        }
        for (; p && p->z >= minZ; p = p->prevZ) {
            if (test(p))
                return false;
        }
        for (; n && n->z <= maxZ; n = n->nextZ) {
            if (test(n))
                return false;
        }
        return true;
    }

    Node* cureLocalIntersections(Node* start)
    {
        Node* p = start;
        do {
            Node* a = p->prev;
            Node* b = p->next->next;
            // The edges before and after p -> p->next cross each other, a small loop that hides
            // ears.
            if (!equals(a, b) && intersects(a, p, p->next, b) && locallyInside(a, b) && locallyInside(b, a)) {
                addTriangle(a, p, b);
                removeNode(p);
                // p->next is still readable after p is removed; both removals together link a
                // directly to b.
                removeNode(p->next);
                p = start = b;
            }
            p = p->next;
        } while (p != start);
        return filterPoints(p);
    }

    // Looks for the first valid diagonal, cuts the ring there and clips both halves. If there is
    // none, the ring stays uncovered and the area comparison in earClipTriangulation shows it.
    void splitEarcut(Node* start)
    {
        Node* a = start;
        do {
            // Begins two vertices on, as a neighbour is already joined to a by an edge.
            Node* b = a->next->next;
            while (b != a->prev) {
                if (a->i != b->i && isValidDiagonal(a, b)) {
                    Node* c = splitPolygon(a, b);
                    a = filterPoints(a, a->next);
                    c = filterPoints(c, c->next);
                    earcutLinked(a, 0);
                    earcutLinked(c, 0);
                    return;
                }
                b = b->next;
            }
            a = a->next;
        } while (a != start);
    }

    static bool intersectsPolygon(const Node* a, const Node* b)
    {
        const Node* p = a;
        do {
            // Edges that touch a or b are skipped by vertex number rather than pointer, which also
            // covers their bridge copies.
            if (p->i != a->i && p->next->i != a->i && p->i != b->i && p->next->i != b->i
                && intersects(p, p->next, a, b))
                return true;
            p = p->next;
        } while (p != a);
        return false;
    }

    // Even-odd test of the diagonal's midpoint. Comparing with > on both ends counts a vertex at
    // the ray's height once, not twice.
    static bool middleInside(const Node* a, const Node* b)
    {
        const Node* p = a;
        bool inside = false;
        const Real px = Real(a->x + b->x) / 2, py = Real(a->y + b->y) / 2;
        do {
            if (((p->y > py) != (p->next->y > py)) && p->next->y != p->y
                && (px < Real(p->next->x - p->x) * (py - p->y) / Real(p->next->y - p->y) + p->x))
                inside = !inside;
            p = p->next;
        } while (p != a);
        return inside;
    }

    static bool isValidDiagonal(const Node* a, const Node* b)
    {
        // The area tests reject a diagonal that lies in line with the edges before a and b. The
        // last alternative accepts a diagonal of zero length between two reflex vertices at the
        // same place, where the ring touches itself.
        return a->next->i != b->i && a->prev->i != b->i && !intersectsPolygon(a, b)
            && ((locallyInside(a, b) && locallyInside(b, a) && middleInside(a, b)
                 && (area(a->prev, a, b->prev) != 0 || area(a, b->prev, b) != 0))
                || (equals(a, b) && area(a->prev, a, a->next) > 0 && area(b->prev, b, b->next) > 0));
    }

    // Joins a and b by a double edge; returns the copy of b.
    Node* splitPolygon(Node* a, Node* b)
    {
        // Within one ring this makes two: 1 2 3 4 5 split at 1 and 3 becomes 1 3 4 5 and 1' 2 3'.
        // Between two rings the same relinking merges them, which is how a hole joins its outer.
        nodes.emplace_back();
        Node* a2 = &nodes.back();
        nodes.emplace_back();
        Node* b2 = &nodes.back();
        a2->i = a->i;
        a2->x = a->x;
        a2->y = a->y;
        b2->i = b->i;
        b2->x = b->x;
        b2->y = b->y;
        Node* an = a->next;
        Node* bp = b->prev;
        a->next = b;
        b->prev = a;
        a2->next = an;
        an->prev = a2;
        b2->next = a2;
        a2->prev = b2;
        bp->next = b2;
        b2->prev = bp;
        return b2;
    }

    Node* eliminateHoles(const std::vector<const clip::Path*>& holes, Node* outerNode)
    {
        std::vector<Node*> queue;
        for (const clip::Path* hole : holes) {
            Node* list = linkedList(*hole, false);
            if (!list)
                continue;
            if (list == list->next)
                list->steiner = true;
            queue.push_back(leftmost(list));
        }
        // The bridge search looks to the left, so holes further left must be merged first to be
        // found as part of the outer ring.
        std::sort(queue.begin(), queue.end(), [](const Node* a, const Node* b) { return a->x < b->x; });
        for (Node* hole : queue)
            outerNode = eliminateHole(hole, outerNode);
        return outerNode;
    }

    Node* eliminateHole(Node* hole, Node* outerNode)
    {
        Node* bridge = findHoleBridge(hole, outerNode);
        // Without a bridge the hole is left out and gets covered, which makes the area exceed what
        // collect expects.
        if (!bridge)
            return outerNode;
        Node* bridgeReverse = splitPolygon(bridge, hole);
        filterPoints(bridgeReverse, bridgeReverse->next);
        // Filtering may remove the bridge vertex itself, so the returned node becomes the ring's
        // new handle.
        return filterPoints(bridge, bridge->next);
    }

    static bool sectorContainsSector(const Node* m, const Node* p)
    {
        // Breaks ties between two vertices at the same place: true when the corner at m encloses
        // the one at p.
        return area(m->prev, m, p->prev) < 0 && area(p->next, m, m->next) < 0;
    }

    // The outer vertex seen from the hole's leftmost point along a ray to
    // the left, or the reflex vertex nearest that ray inside the triangle.
    static Node* findHoleBridge(const Node* hole, Node* outerNode)
    {
        Node* p = outerNode;
        const long long hx = hole->x, hy = hole->y;
        Real qx = -std::numeric_limits<Real>::infinity();
        Node* m = nullptr;
        do {
            // Only edges running downwards count: in a counter-clockwise ring these have the
            // interior on their right-hand side in X, where the hole lies. Level edges are
            // skipped, which also avoids dividing by zero.
            if (hy <= p->y && hy >= p->next->y && p->next->y != p->y) {
                const Real x = p->x + Real(hy - p->y) * Real(p->next->x - p->x) / Real(p->next->y - p->y);
                if (x <= hx && x > qx) {
                    qx = x;
                    // Of the crossed edge's two ends, the one further left is the first candidate.
                    m = p->x < p->next->x ? p : p->next;
                    if (x == hx)
                        return m;
                }
            }
            p = p->next;
        } while (p != outerNode);
        if (!m)
            return nullptr;

        // m changes during the loop, so the starting vertex is kept to end it.
        const Node* stop = m;
        const long long mx = m->x, my = m->y;
        Real tanMin = std::numeric_limits<Real>::infinity();
        p = m;
        do {
            // Vertices in the triangle of hole point, crossing point and m could block the bridge.
            // The corner order depends on whether m is above the ray, because pointInTriangle
            // needs them counter-clockwise.
            if (hx >= p->x && p->x >= mx && hx != p->x
                && pointInTriangle(hy < my ? Real(hx) : qx, Real(hy), Real(mx), Real(my), hy < my ? qx : Real(hx),
                                   Real(hy), Real(p->x), Real(p->y))) {
                // The flattest line wins: from a hole at (10,0), (5,1) with 1/5 beats (4,3) with
                // 3/6.
                const Real tan = std::fabs(Real(hy - p->y)) / Real(hx - p->x);
                if (locallyInside(p, hole)
                    && (tan < tanMin
                        || (tan == tanMin && (p->x > m->x || (p->x == m->x && sectorContainsSector(m, p)))))) {
                    m = p;
                    tanMin = tan;
                }
            }
            p = p->next;
        } while (p != stop);
        return m;
    }

    static Node* leftmost(Node* start)
    {
        Node* p = start;
        Node* best = start;
        do {
            // Of equal X the lowest Y is taken, so the choice does not depend on where the ring
            // starts.
            if (p->x < best->x || (p->x == best->x && p->y < best->y))
                best = p;
            p = p->next;
        } while (p != start);
        return best;
    }

    std::int32_t zOrder(long long px, long long py) const
    {
        // Spreads the bits so that a free one follows each: 3 becomes 5. With y = 1 shifted to 2,
        // the point (3,1) gets code 7.
        auto spread = [](std::uint32_t v) {
            v = (v | (v << 8)) & 0x00FF00FF;
            v = (v | (v << 4)) & 0x0F0F0F0F;
            v = (v | (v << 2)) & 0x33333333;
            v = (v | (v << 1)) & 0x55555555;
            return v;
        };
        // The clamp keeps 15 bits per coordinate, so the 30-bit code fits the signed result.
        const auto x = static_cast<std::uint32_t>(std::clamp(double(px - minX) * invSize, 0.0, 32767.0));
        const auto y = static_cast<std::uint32_t>(std::clamp(double(py - minY) * invSize, 0.0, 32767.0));
        return static_cast<std::int32_t>(spread(x) | (spread(y) << 1));
    }

    void indexCurve(Node* start)
    {
        Node* p = start;
        do {
            p->z = zOrder(p->x, p->y);
            p->prevZ = p->prev;
            p->nextZ = p->next;
            p = p->next;
        } while (p != start);
        // p is back at the start; cutting the circle in front of it gives the null-ended list the
        // sort needs.
        p->prevZ->nextZ = nullptr;
        p->prevZ = nullptr;
        // The new head is not needed, since searches start from an ear and follow its links.
        sortLinked(p);
    }

    // Merge sort of the z-order list.
    static Node* sortLinked(Node* list)
    {
        // Merges runs of 1, 2, 4 and so on nodes in place, until a pass needs only one merge.
        int inSize = 1;
        int numMerges;
        do {
            Node* p = list;
            list = nullptr;
            Node* tail = nullptr;
            numMerges = 0;
            while (p) {
                ++numMerges;
                Node* q = p;
                int pSize = 0;
                for (int i = 0; i < inSize; ++i) {
                    ++pSize;
                    q = q->nextZ;
                    if (!q)
                        break;
                }
                int qSize = inSize;
                while (pSize > 0 || (qSize > 0 && q)) {
                    Node* e;
                    // On equal codes the left run goes first, which keeps the sort stable.
                    if (pSize != 0 && (qSize == 0 || !q || p->z <= q->z)) {
                        e = p;
                        p = p->nextZ;
                        --pSize;
                    } else {
                        e = q;
                        q = q->nextZ;
                        --qSize;
                    }
                    if (tail)
                        tail->nextZ = e;
                    else
                        list = e;
                    // Rebuilds the backward links in each pass, as the merge itself follows nextZ
                    // only.
                    e->prevZ = tail;
                    tail = e;
                }
                p = q;
            }
            tail->nextZ = nullptr;
            inSize *= 2;
        } while (numMerges > 1);
        return list;
    }

    clip::Paths& triangles;
    // A deque, because growing it at the end does not move existing nodes, and the rings hold
    // pointers to them.
    std::deque<Node> nodes;
    std::size_t vertexCount = 0;
    long long minX = 0, minY = 0, maxX = 0, maxY = 0;
    double invSize = 0.0;
};

Real doubledArea(const clip::Path& p)
{
    Real sum = 0;
    const std::size_t n = p.size();
    // For an empty path j wraps around, but the loop body then never runs.
    for (std::size_t i = 0, j = n - 1; i < n; j = i++)
        sum += Real(p[j].X) * Real(p[i].Y) - Real(p[i].X) * Real(p[j].Y);
    return n < 3 ? 0 : sum;
}

// Levels alternate: an outer's children are its holes, and a hole's children are outers again,
// clipped separately. A 10 by 10 square with a 4 by 4 hole adds 200 - 32 = 168 to expected, as
// areas are doubled.
void collect(const std::vector<clip::PolyNode>& outers, EarClipper& clipper, Real& expected, std::size_t& vertices)
{
    for (const clip::PolyNode& outer : outers) {
        if (outer.contour.size() >= 3) {
            std::vector<const clip::Path*> holes;
            expected += std::fabs(doubledArea(outer.contour));
            vertices += outer.contour.size();
            for (const clip::PolyNode& hole : outer.children) {
                // A hole left out here is missing from both the ring and the expected area, so the
                // two still agree.
                if (hole.contour.size() < 3)
                    continue;
                holes.push_back(&hole.contour);
                expected -= std::fabs(doubledArea(hole.contour));
                vertices += hole.contour.size();
            }
            clipper.run(outer.contour, holes);
        }
        for (const clip::PolyNode& hole : outer.children)
            collect(hole.children, clipper, expected, vertices);
    }
}

} // namespace

bool earClipTriangulation(const clip::Paths& polygons, clip::Paths& triangles)
{
    triangles.clear();
    Real input = 0;
    for (const clip::Path& p : polygons)
        input += doubledArea(p);
    const std::vector<clip::PolyNode> tree = clip::Clipper::UnionTree(polygons);
    // Nothing left after the union is a success only if the signed input areas cancel out, as with
    // no polygons at all.
    if (tree.empty())
        return input == 0;

    EarClipper clipper(triangles);
    Real expected = 0;
    std::size_t vertices = 0;
    collect(tree, clipper, expected, vertices);

    // Exact arithmetic: a finished triangulation covers the area exactly,
    // and any clockwise or overlapping triangle shows in the sum of sizes.
    Real covered = 0;
    for (const clip::Path& t : triangles)
        covered += std::fabs(doubledArea(t));
    // Allows one unit of doubled area per vertex: with 168 expected and 8 vertices, 160 to 176
    // passes. On failure the caller gets an empty list, not a partial one.
    if (std::fabs(covered - expected) > Real(vertices)) {
        triangles.clear();
        return false;
    }
    // Flat triangles add nothing to the sum, so dropping them after the comparison does not affect
    // it.
    triangles.erase(std::remove_if(triangles.begin(), triangles.end(),
                                   [](const clip::Path& t) { return doubledArea(t) == 0; }),
                    triangles.end());
    return true;
}

} // namespace cam
