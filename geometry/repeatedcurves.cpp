#include "geometry/repeatedcurves.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

namespace geom {

namespace {

constexpr double kTolerance = 1e-4;
constexpr int kSplineSamples = 16;
// Curves shorter than the chaining tolerance send no cutter anywhere when
// run twice: the sliver edges of imported bodies go out and back by a few
// micrometres and are no fault.
constexpr double kShortest = 0.1;

bool near3D(const Point& a, const Point& b)
{
    return a.distanceTo3D(b) < kTolerance;
}

bool near(double a, double b)
{
    return std::abs(a - b) < kTolerance;
}

// Unit-free test that two directions lie on one line (either sense).
bool parallel(const Point& a, const Point& b)
{
    const double la = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    const double lb = std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z);
    if (la < 1e-12 || lb < 1e-12)
        return la < 1e-12 && lb < 1e-12;
    const double cosine = (a.x * b.x + a.y * b.y + a.z * b.z) / (la * lb);
    return std::abs(cosine) > 1.0 - 1e-9;
}

bool samplesMatch(const std::vector<Point>& a, const std::vector<Point>& b)
{
    if (a.size() != b.size())
        return false;
    const std::size_t n = a.size();
    bool forward = true;
    for (std::size_t i = 0; i < n && forward; ++i)
        forward = near3D(a[i], b[i]);
    if (forward)
        return true;
    for (std::size_t i = 0; i < n; ++i)
        if (!near3D(a[i], b[n - 1 - i]))
            return false;
    return true;
}

// A point every copy of the curve shares within the tolerance, whatever its
// direction; none for what is no curve or too short to count.
std::optional<Point> anchor(const Entity& entity)
{
    return std::visit(
        [](const auto& e) -> std::optional<Point> {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, Line>) {
                if (e.start.distanceTo3D(e.end) < kShortest)
                    return std::nullopt;
                return Point((e.start.x + e.end.x) / 2, (e.start.y + e.end.y) / 2, (e.start.z + e.end.z) / 2);
            } else if constexpr (std::is_same_v<T, Arc>) {
                // The chord through the middle bounds the arc's length from below.
                if (e.startPoint().distanceTo3D(e.middlePoint()) + e.middlePoint().distanceTo3D(e.endPoint())
                    < kShortest)
                    return std::nullopt;
                return e.center;
            } else if constexpr (std::is_same_v<T, Circle> || std::is_same_v<T, Ellipse>) {
                return e.center;
            } else if constexpr (std::is_same_v<T, Spline>) {
                if (e.controlPoints.empty())
                    return std::nullopt;
                double polygon = 0.0;
                for (std::size_t i = 1; i < e.controlPoints.size(); ++i)
                    polygon += e.controlPoints[i - 1].distanceTo3D(e.controlPoints[i]);
                if (polygon < kShortest)
                    return std::nullopt;
                const Point& f = e.controlPoints.front();
                const Point& l = e.controlPoints.back();
                return Point((f.x + l.x) / 2, (f.y + l.y) / 2, (f.z + l.z) / 2);
            } else {
                return std::nullopt;
            }
        },
        entity);
}

} // namespace

bool sameCurve(const Entity& a, const Entity& b)
{
    if (std::holds_alternative<Point>(a) || !areEntitiesEqual(a, b))
        return false;
    // What the kernel's equality leaves out: the sweep of an arc, the plane
    // of a circle or an ellipse, the inside of a spline.
    if (const auto* arc = std::get_if<Arc>(&a))
        return near3D(arc->middlePoint(), std::get<Arc>(b).middlePoint());
    if (const auto* circle = std::get_if<Circle>(&a))
        return parallel(circle->normal, std::get<Circle>(b).normal);
    if (const auto* ellipse = std::get_if<Ellipse>(&a)) {
        const Ellipse& other = std::get<Ellipse>(b);
        // A round ellipse has no axis of its own.
        return parallel(ellipse->normal, other.normal)
            && (near(ellipse->majorRadius, ellipse->minorRadius) || parallel(ellipse->xDir, other.xDir));
    }
    if (const auto* spline = std::get_if<Spline>(&a))
        return !spline->controlPoints.empty()
            && samplesMatch(spline->samplePoints(kSplineSamples), std::get<Spline>(b).samplePoints(kSplineSamples));
    return true;
}

std::optional<std::pair<std::size_t, std::size_t>> findRepeatedCurve(const GeometryChain& chain)
{
    // Elements by the x of their anchor: copies of one curve sit together,
    // so a chain of thousands of elements costs a sort, not all pairs.
    struct Item {
        double x;
        std::size_t index;
        Point at;
    };
    std::vector<Item> items;
    items.reserve(chain.elements.size());
    for (std::size_t i = 0; i < chain.elements.size(); ++i)
        if (const std::optional<Point> at = anchor(chain.elements[i].entity))
            items.push_back({at->x, i, *at});
    std::sort(items.begin(), items.end(),
              [](const Item& a, const Item& b) { return a.x < b.x || (a.x == b.x && a.index < b.index); });
    std::optional<std::pair<std::size_t, std::size_t>> first;
    for (std::size_t i = 0; i < items.size(); ++i) {
        for (std::size_t j = i + 1; j < items.size() && items[j].x - items[i].x < 2 * kTolerance; ++j) {
            if (items[i].at.distanceTo3D(items[j].at) >= 2 * kTolerance)
                continue;
            const std::size_t earlier = std::min(items[i].index, items[j].index);
            const std::size_t later = std::max(items[i].index, items[j].index);
            if (first && (later > first->second || (later == first->second && earlier >= first->first)))
                continue;
            if (sameCurve(chain.elements[earlier].entity, chain.elements[later].entity))
                first = std::make_pair(earlier, later);
        }
    }
    return first;
}

} // namespace geom
