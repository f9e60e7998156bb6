/*
 * Moves a chain of elements sideways by a distance and joins the neighbours up again. The side
 * comes from a flag or from a pick point, which is judged against the element nearest to it. The
 * work is done in 2D: elements are shifted one by one, collapsed ones are dropped, all joints are
 * computed from the shifted elements, and only then are the ends moved onto them. The model-space
 * path runs the same steps on a flattened copy and writes to the chain only once they succeed.
 */
#include "geometry/offsetengine.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "geometry/planemapping.h"

namespace geom {

namespace {

constexpr double kFar = 1e9;
constexpr double kMinLength = 1e-10;
constexpr double kMinRadius = 1e-5;
// Compared with the dot product of two unnormalised directions, so it is in squared length units;
// a line shrunk to zero length gives 0 and still passes.
constexpr double kTurnOver = -1e-5;

// The direction of travel of a circle or arc element is counter-clockwise.
bool followedCounterClockwise(const ChainElement& el)
{
    if (const auto* arc = std::get_if<Arc>(&el.entity))
        return arc->ccw != el.reversed;
    return !el.reversed;
}

double distanceToElement(const ChainElement& el, const Point& p)
{
    if (const auto* pt = std::get_if<Point>(&el.entity))
        return pt->distanceTo(p);
    if (const auto* line = std::get_if<Line>(&el.entity)) {
        const double dx = line->end.x - line->start.x;
        const double dy = line->end.y - line->start.y;
        const double len2 = dx * dx + dy * dy;
        if (len2 == 0.0)
            return line->start.distanceTo(p);
        // Projects p onto the line as a fraction of its length; clamping makes a point beyond an
        // end measure to that end. From (0,0) to (10,0), p = (13,4) gives t = 1.3, clamped to 1,
        // and a distance of 5.
        double t = ((p.x - line->start.x) * dx + (p.y - line->start.y) * dy) / len2;
        t = std::clamp(t, 0.0, 1.0);
        return Point(line->start.x + t * dx, line->start.y + t * dy, 0.0).distanceTo(p);
    }
    if (const auto* circle = std::get_if<Circle>(&el.entity))
        return std::abs(circle->center.distanceTo(p) - circle->radius);
    if (const auto* arc = std::get_if<Arc>(&el.entity))
        return std::abs(arc->center.distanceTo(p) - arc->radius);
    return kFar;
}

bool pickIsLeft(const ChainElement& el, const Point& p)
{
    if (std::holds_alternative<Line>(el.entity)) {
        const Point s = getStartPoint(el.entity, el.reversed);
        const Point e = getEndPoint(el.entity, el.reversed);
        const double dx = e.x - s.x;
        const double dy = e.y - s.y;
        const double len = std::sqrt(dx * dx + dy * dy);
        // The sign of the cross product tells the side: travelling from (0,0) to (10,0), p = (5,2)
        // gives 20 / 10 = 2, so left. A point exactly on the line counts as left, and so does any
        // point beside a line too short to have a direction.
        if (len > kMinLength)
            return ((p.x - s.x) * -dy + (p.y - s.y) * dx) / len >= 0.0;
        return true;
    }
    if (const auto* circle = std::get_if<Circle>(&el.entity))
        return circle->center.distanceTo(p) < circle->radius;
    if (const auto* arc = std::get_if<Arc>(&el.entity)) {
        const bool inside = arc->center.distanceTo(p) < arc->radius;
        return followedCounterClockwise(el) ? inside : !inside;
    }
    return true;
}

// Offsets one element in place; false when it collapses and must be dropped.
bool offsetElement(ChainElement& el, bool leftSide, double distance)
{
    if (auto* line = std::get_if<Line>(&el.entity)) {
        const Point s = getStartPoint(el.entity, el.reversed);
        const Point e = getEndPoint(el.entity, el.reversed);
        const double dx = e.x - s.x;
        const double dy = e.y - s.y;
        const double len = std::sqrt(dx * dx + dy * dy);
        if (len > kMinLength) {
            // The normal follows the direction of travel and both stored ends get the same shift,
            // so a reversed line needs no other handling. From (0,0) to (10,0) with distance 2 to
            // the left, k = 0.2 and both ends rise by 10 * 0.2 = 2.
            const double k = distance / len * (leftSide ? 1.0 : -1.0);
            line->start.x += -dy * k;
            line->start.y += dx * k;
            line->end.x += -dy * k;
            line->end.y += dx * k;
        }
        return true;
    }
    double* radius = nullptr;
    if (auto* circle = std::get_if<Circle>(&el.entity))
        radius = &circle->radius;
    else if (auto* arc = std::get_if<Arc>(&el.entity))
        radius = &arc->radius;
    if (!radius)
        return true;
    // The left of a counter-clockwise curve is its inside.
    const bool shrink = leftSide == followedCounterClockwise(el);
    // A negative distance swaps growing and shrinking. Radius 5 shrunk by 3 gives 2; shrunk by 5
    // it gives 0 and the element is dropped.
    const double r = shrink ? *radius - distance : *radius + distance;
    if (r <= kMinRadius)
        return false;
    *radius = r;
    return true;
}

Point traversalDirection(const ChainElement& el)
{
    const Point s = getStartPoint(el.entity, el.reversed);
    const Point e = getEndPoint(el.entity, el.reversed);
    return Point(e.x - s.x, e.y - s.y, 0.0);
}

// The flag form; keptIndices receives the input position of every element
// that survived, so that the model-space form can give each its own depth.
bool offsetToSide(GeometryChain& chain, bool leftSide, double distance,
                  std::vector<std::size_t>* keptIndices)
{
    if (chain.elements.empty())
        return true;

    std::vector<Point> recordedEnds;
    recordedEnds.reserve(chain.elements.size());
    for (const ChainElement& el : chain.elements)
        recordedEnds.push_back(getEndPoint(el.entity, el.reversed));

    std::vector<ChainElement> kept;
    std::vector<Point> hints;
    for (std::size_t i = 0; i < chain.elements.size(); ++i) {
        ChainElement el = chain.elements[i];
        if (offsetElement(el, leftSide, distance)) {
            kept.push_back(std::move(el));
            hints.push_back(recordedEnds[i]);
            if (keptIndices)
                keptIndices->push_back(i);
        } else if (!hints.empty()) {
            // The joint after a dropped element is searched where it ended.
            hints.back() = recordedEnds[i];
        }
    }
    chain.elements = std::move(kept);
    if (chain.elements.empty())
        return false;

    auto& els = chain.elements;
    const std::size_t n = els.size();
    std::vector<Point> directions;
    std::vector<Point> offsetStarts;
    std::vector<Point> offsetEnds;
    for (const ChainElement& el : els) {
        directions.push_back(traversalDirection(el));
        offsetStarts.push_back(getStartPoint(el.entity, el.reversed));
        offsetEnds.push_back(getEndPoint(el.entity, el.reversed));
    }

    struct Joint {
        std::size_t first;
        std::size_t second;
        Point at;
    };
    std::vector<Joint> joints;
    auto addJoint = [&](std::size_t a, std::size_t b) {
        std::optional<Point> p = getIntersectionPoint(els[a].entity, els[b].entity, els[a].reversed,
                                                      els[b].reversed, hints[a]);
        // Without an intersection the joint falls halfway between the two loose ends: (4,2) and
        // (4,3) meet at (4,2.5).
        if (!p) {
            p = Point((offsetEnds[a].x + offsetStarts[b].x) / 2.0,
                      (offsetEnds[a].y + offsetStarts[b].y) / 2.0, 0.0);
        }
        joints.push_back({a, b, *p});
    };
    for (std::size_t i = 0; i + 1 < n; ++i)
        addJoint(i, i + 1);
    // n > 1 keeps a lone closed element, such as a circle, from being joined to itself.
    if (chain.isClosed && n > 1)
        addJoint(n - 1, 0);

    // Applied only after every joint is known, so that no intersection is computed from an element
    // already trimmed at its other end.
    for (const Joint& j : joints) {
        updateEndpoint(els[j.first].entity, els[j.first].reversed, false, j.at);
        updateEndpoint(els[j.second].entity, els[j.second].reversed, true, j.at);
    }

    for (std::size_t i = 0; i < n; ++i) {
        if (!std::holds_alternative<Line>(els[i].entity))
            continue;
        // A line whose neighbours cut past each other now points backwards. A counter-clockwise
        // square of side 10 offset inwards by 6 turns its bottom side from (10,0) to (-2,0); the
        // dot product is -20, so the offset fails.
        const Point d = traversalDirection(els[i]);
        if (d.x * directions[i].x + d.y * directions[i].y < kTurnOver)
            return false;
    }
    return true;
}

bool pickSide(const GeometryChain& chain, const Point& pickPoint)
{
    // Ties go to the earlier element. The chain must not be empty, since elements[nearest] is read
    // unchecked; both callers return early in that case.
    std::size_t nearest = 0;
    double best = kFar;
    for (std::size_t i = 0; i < chain.elements.size(); ++i) {
        const double d = distanceToElement(chain.elements[i], pickPoint);
        if (d < best) {
            best = d;
            nearest = i;
        }
    }
    return pickIsLeft(chain.elements[nearest], pickPoint);
}

std::string chainPlane(const GeometryChain& chain)
{
    std::string plane =
        std::visit([](const auto& e) { return e.plane; }, chain.elements.front().entity);
    return plane.empty() ? std::string("Top") : plane;
}

bool offsetInModel(GeometryChain& chain, const Point* pickPoint, bool leftSide, double distance)
{
    if (chain.elements.empty())
        return true;
    const std::string plane = chainPlane(chain);

    // The offset runs on a copy because the original elements still have to supply the depths
    // further down.
    GeometryChain flat = chain;
    for (ChainElement& el : flat.elements)
        el.entity = entityTo2D(el.entity, plane);
    if (pickPoint)
        leftSide = pickSide(flat, to2D(*pickPoint, plane));

    std::vector<std::size_t> keptIndices;
    if (!offsetToSide(flat, leftSide, distance, &keptIndices))
        return false;

    std::vector<ChainElement> lifted;
    lifted.reserve(flat.elements.size());
    for (std::size_t i = 0; i < flat.elements.size(); ++i) {
        // keptIndices runs parallel to flat.elements: if the middle one of three elements was
        // dropped it holds {0, 2}, and the second survivor takes its depth from original element
        // 2.
        const double depth = referenceDepth(chain.elements[keptIndices[i]].entity, plane);
        lifted.push_back({entityTo3D(flat.elements[i].entity, plane, depth), flat.elements[i].reversed});
    }
    chain.isClosed = flat.isClosed;
    chain.elements = std::move(lifted);
    return true;
}

} // namespace

bool offsetChain2D(GeometryChain& chain, const Point& pickPoint, double distance)
{
    if (chain.elements.empty())
        return true;
    return offsetToSide(chain, pickSide(chain, pickPoint), distance, nullptr);
}

bool offsetChain2D(GeometryChain& chain, bool leftSide, double distance)
{
    return offsetToSide(chain, leftSide, distance, nullptr);
}

bool offsetChain(GeometryChain& chain, const Point& pickPoint, double distance)
{
    // The flag passed here has no effect, since the pick point replaces it.
    return offsetInModel(chain, &pickPoint, true, distance);
}

bool offsetChain(GeometryChain& chain, bool leftSide, double distance)
{
    return offsetInModel(chain, nullptr, leftSide, distance);
}

} // namespace geom
