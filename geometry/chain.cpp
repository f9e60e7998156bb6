/*
 * Joins loose drawing entities into ordered chains and finds, moves and compares their ends.
 * Grouping emits circles and points first, then grows a chain from each remaining entity at both
 * ends until nothing more fits. A chain element keeps its geometry as drawn and carries a reversed
 * flag, so code that reads or moves an end has to pass that flag along. Joint search treats lines
 * and arcs as unbounded, which lets neighbours that stop short or overshoot still meet.
 */
#include "geometry/chain.h"

#include <cmath>
#include <type_traits>

#include "geometry/mathutils.h"
#include "geometry/planemapping.h"

namespace geom {

namespace {

// Compared with a strict less-than, so a gap of 0.1 joins two ends and a gap of exactly 0.2 does
// not.
constexpr double kChainTolerance = 0.2;
// Serves for lengths and for arc angles alike; the angles are in radians, as updateEndpoint stores
// atan2 results in them.
constexpr double kEqualTolerance = 1e-4;

// Inside a generic visitor decltype(e) is a const reference, which would never equal the plain
// type, so it is decayed before the comparison.
template <class T, class U>
constexpr bool isSame = std::is_same_v<std::decay_t<T>, U>;

// The arc's angles are dropped, so a joint found on this circle may lie outside the drawn sweep.
Circle circleOf(const Arc& arc)
{
    return Circle(arc.center, arc.radius, Point(0.0, 0.0, 1.0), Point(1.0, 0.0, 0.0));
}

// Traversal start by the kind table; a reversed element starts at its
// geometric end.
Point traversalStart(const Entity& entity, bool reversed)
{
    // Points and circles give the same position in both directions. An empty spline, and kinds
    // with no branch here such as ellipses, give the origin, so a caller cannot tell that result
    // from a real end at the origin.
    return std::visit(
        [reversed](const auto& e) -> Point {
            using T = decltype(e);
            if constexpr (isSame<T, Point>)
                return e;
            else if constexpr (isSame<T, Line>)
                return reversed ? e.end : e.start;
            else if constexpr (isSame<T, Circle>)
                return e.center;
            else if constexpr (isSame<T, Arc>)
                return reversed ? e.endPoint() : e.startPoint();
            else if constexpr (isSame<T, Spline>)
                return e.controlPoints.empty()
                    ? Point(0.0, 0.0, 0.0)
                    : (reversed ? e.controlPoints.back() : e.controlPoints.front());
            else
                return Point(0.0, 0.0, 0.0);
        },
        entity);
}

// Ends are matched in the in-plane coordinates of the chain's plane, so that a
// profile on a side plane chains exactly like its twin on the top plane.
double chainDistance(const Point& a, const Point& b, const std::string& plane)
{
    return to2D(a, plane).distanceTo(to2D(b, plane));
}

// Compiles only while every alternative of Entity has a plane member.
std::string planeOf(const Entity& entity)
{
    return std::visit([](const auto& e) { return e.plane; }, entity);
}

bool near3D(const Point& a, const Point& b)
{
    return a.distanceTo3D(b) < kEqualTolerance;
}

bool near(double a, double b)
{
    return std::abs(a - b) < kEqualTolerance;
}

} // namespace

Point getStartPoint(const Entity& entity, bool reversed)
{
    return traversalStart(entity, reversed);
}

// The end of a traversal is the start of the opposite one, so the table of kinds exists only once.
Point getEndPoint(const Entity& entity, bool reversed)
{
    return getStartPoint(entity, !reversed);
}

void updateEndpoint(Entity& entity, bool reversed, bool atStart, const Point& target)
{
    // True selects the geometric start. Followed forwards, the traversal start is the geometric
    // start (false != true); followed in reverse, it is the geometric end (true != true gives
    // false).
    const bool geometricStartEnd = reversed != atStart;
    if (auto* line = std::get_if<Line>(&entity)) {
        if (geometricStartEnd)
            line->start = target;
        else
            line->end = target;
    } else if (auto* arc = std::get_if<Arc>(&entity)) {
        // Only the direction from the centre counts and the radius stays: with centre (0,0) and
        // radius 2, a target of (0,5) gives pi/2 and the end lands on (0,2). The angle comes back
        // between -pi and pi.
        const double a = std::atan2(target.y - arc->center.y, target.x - arc->center.x);
        if (geometricStartEnd)
            arc->startAngle = a;
        else
            arc->endAngle = a;
    }
}

std::optional<Point> getIntersectionPoint(const Entity& first, const Entity& second,
                                          bool reversedFirst, bool reversedSecond,
                                          const Point& hint)
{
    // A reversed line is followed from its end; the order of line-circle
    // candidates follows the direction of the line.
    auto followed = [](Line line, bool reversed) {
        if (reversed)
            line.reverse();
        return line;
    };

    std::vector<Point> candidates;
    const auto* l1 = std::get_if<Line>(&first);
    const auto* l2 = std::get_if<Line>(&second);
    const auto* a1 = std::get_if<Arc>(&first);
    const auto* a2 = std::get_if<Arc>(&second);
    // Pairs other than lines and arcs match no branch, leave the list empty and so report no
    // joint.
    if (l1 && l2)
        candidates = MathUtils::intersect(followed(*l1, reversedFirst), followed(*l2, reversedSecond), true);
    else if (l1 && a2)
        candidates = MathUtils::intersect(followed(*l1, reversedFirst), circleOf(*a2), true);
    else if (a1 && l2)
        candidates = MathUtils::intersect(followed(*l2, reversedSecond), circleOf(*a1), true);
    else if (a1 && a2)
        candidates = MathUtils::intersect(circleOf(*a1), circleOf(*a2));

    if (candidates.empty())
        return std::nullopt;
    // Only the first two candidates are weighed, and the first wins a tie, which is where the
    // order set by the line's direction shows.
    if (candidates.size() >= 2 && candidates[1].distanceTo(hint) < candidates[0].distanceTo(hint))
        return candidates[1];
    return candidates[0];
}

std::vector<GeometryChain> groupIntoChains(const std::vector<Entity>& entities)
{
    // Marks entities already placed in a chain, so each one ends up in exactly one chain.
    std::vector<bool> taken(entities.size(), false);
    std::vector<GeometryChain> result;

    // These two kinds have no free ends to join, so they become chains of one before the growing
    // starts and cannot be picked up by it.
    for (std::size_t i = 0; i < entities.size(); ++i) {
        const bool isCircle = std::holds_alternative<Circle>(entities[i]);
        if (!isCircle && !std::holds_alternative<Point>(entities[i]))
            continue;
        GeometryChain chain;
        chain.elements.push_back({entities[i], false});
        chain.isClosed = isCircle;
        result.push_back(std::move(chain));
        taken[i] = true;
    }

    for (std::size_t i = 0; i < entities.size(); ++i) {
        if (taken[i])
            continue;
        taken[i] = true;
        GeometryChain chain;
        chain.elements.push_back({entities[i], false});
        // The first entity's plane is used for measuring throughout the chain, also against
        // entities that carry another plane.
        const std::string plane = planeOf(entities[i]);

        bool grown = true;
        // Every addition moves one end of the chain, so the scan restarts from the first entity:
        // one passed over earlier may fit now. The loop ends after a full scan without a match.
        while (grown) {
            grown = false;
            const ChainElement& head = chain.elements.front();
            const ChainElement& tail = chain.elements.back();
            const Point chainStart = startPoint3D(head.entity, head.reversed);
            const Point chainEnd = endPoint3D(tail.entity, tail.reversed);
            for (std::size_t j = 0; j < entities.size() && !grown; ++j) {
                if (taken[j])
                    continue;
                const Point s = startPoint3D(entities[j], false);
                const Point e = endPoint3D(entities[j], false);
                // The tail is tried before the head, and the unreversed direction first at each.
                // The lowest index that fits wins, even if a later entity lies closer.
                if (chainDistance(chainEnd, s, plane) < kChainTolerance)
                    chain.elements.push_back({entities[j], false});
                else if (chainDistance(chainEnd, e, plane) < kChainTolerance)
                    chain.elements.push_back({entities[j], true});
                else if (chainDistance(chainStart, e, plane) < kChainTolerance)
                    chain.elements.insert(chain.elements.begin(), {entities[j], false});
                else if (chainDistance(chainStart, s, plane) < kChainTolerance)
                    chain.elements.insert(chain.elements.begin(), {entities[j], true});
                else
                    continue;
                taken[j] = true;
                grown = true;
            }
        }

        // A single element is not tested and stays open, even if its own two ends meet.
        if (chain.elements.size() > 1) {
            const ChainElement& head = chain.elements.front();
            const ChainElement& tail = chain.elements.back();
            chain.isClosed = chainDistance(startPoint3D(head.entity, head.reversed),
                                           endPoint3D(tail.entity, tail.reversed), plane)
                < kChainTolerance;
        }
        result.push_back(std::move(chain));
    }
    return result;
}

bool areEntitiesEqual(const Entity& a, const Entity& b)
{
    // The kinds must match first, since std::get on the second entity throws for another kind.
    if (a.index() != b.index())
        return false;
    return std::visit(
        [&b](const auto& x) -> bool {
            using T = std::decay_t<decltype(x)>;
            const T& y = std::get<T>(b);
            if constexpr (std::is_same_v<T, Point>) {
                return near3D(x, y);
            } else if constexpr (std::is_same_v<T, Line>) {
                // Direction does not matter: a line from A to B equals one from B to A.
                return (near3D(x.start, y.start) && near3D(x.end, y.end))
                    || (near3D(x.start, y.end) && near3D(x.end, y.start));
            } else if constexpr (std::is_same_v<T, Circle>) {
                return near3D(x.center, y.center) && near(x.radius, y.radius);
            } else if constexpr (std::is_same_v<T, Arc>) {
                if (!near3D(x.center, y.center) || !near(x.radius, y.radius))
                    return false;
                return (near(x.startAngle, y.startAngle) && near(x.endAngle, y.endAngle))
                    || (near(x.startAngle, y.endAngle) && near(x.endAngle, y.startAngle));
            } else if constexpr (std::is_same_v<T, Spline>) {
                if (x.controlPoints.size() != y.controlPoints.size())
                    return false;
                // Must come before front() and back(), which are undefined on an empty list; two
                // empty splines count as equal whatever their degree.
                if (x.controlPoints.empty())
                    return true;
                if (x.degree != y.degree)
                    return false;
                const Point& xf = x.controlPoints.front();
                const Point& xl = x.controlPoints.back();
                const Point& yf = y.controlPoints.front();
                const Point& yl = y.controlPoints.back();
                return (near3D(xf, yf) && near3D(xl, yl)) || (near3D(xf, yl) && near3D(xl, yf));
            } else if constexpr (std::is_same_v<T, Ellipse>) {
                return near3D(x.center, y.center) && near(x.majorRadius, y.majorRadius)
                    && near(x.minorRadius, y.minorRadius);
            } else {
                return false; // dimensions are never equal
            }
        },
        a);
}

} // namespace geom
