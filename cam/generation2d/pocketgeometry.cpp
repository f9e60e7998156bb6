/*
 * Carries pocket shapes between the forms the generator works in: chain entities are sampled into
 * millimetre points, points are rounded into integer polygons for Clipper, and offset polygons
 * come back as points that are thinned out and appended as feed moves. Between these steps it
 * answers distance, crossing and containment questions on either form, so a caller has to know
 * which unit a function takes. The functions keep no state; the move list belongs to the caller,
 * and the append functions hold it to the move limit.
 */
#include "cam/generation2d/pocketgeometry.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

#include "cam/generation2d/generationlimits.h"
#include "cam/generation2d/pocketwalls.h"

namespace cam {

const char* const kPocketTooManyMoves =
    "Pocket exceeds five million moves; reduce the area, the stepover or the number of levels.";

namespace {

constexpr double kPi = 3.14159265358979323846;

} // namespace

double Vec2::distanceTo(const Vec2& o) const
{
    return std::sqrt((x - o.x) * (x - o.x) + (y - o.y) * (y - o.y));
}

double Vec2::length() const
{
    return std::sqrt(x * x + y * y);
}

Vec2 Vec2::normalized() const
{
    const double len = length();
    if (len > 1e-7)
        return Vec2(x / len, y / len);
    return Vec2();
}

// The first point of each entity is dropped when it lies within 0.0001 mm of the last one, so
// joints are not doubled. Line ends and the later circle and arc samples are appended without that
// check. An entity type without a branch here would add no points.
std::vector<Vec2> chainToPoints(const geom::GeometryChain& chain)
{
    std::vector<Vec2> pts;
    auto addChecked = [&pts](double x, double y) {
        const Vec2 p(x, y);
        if (pts.empty() || pts.back().distanceTo(p) > 0.0001)
            pts.push_back(p);
    };
    for (const geom::ChainElement& element : chain.elements) {
        const bool rev = element.reversed;
        std::visit(
            [&](const auto& e) {
                using T = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<T, geom::Line>) {
                    const geom::Point& a = rev ? e.end : e.start;
                    const geom::Point& b = rev ? e.start : e.end;
                    addChecked(a.x, a.y);
                    pts.emplace_back(b.x, b.y);
                } else if constexpr (std::is_same_v<T, geom::Circle>) {
                    // Always counter-clockwise from angle 0, whatever the normal.
                    const geom::Point& c = e.center;
                    addChecked(c.x + e.radius, c.y);
                    // Step 64 comes back to the start, and toClipperPath later drops that repeat
                    // when the circle is the whole chain. The chords run inside the circle by up
                    // to about 0.012 mm at radius 10.
                    for (int i = 1; i <= 64; ++i) {
                        const double a = 2.0 * kPi * i / 64.0;
                        pts.emplace_back(c.x + e.radius * std::cos(a), c.y + e.radius * std::sin(a));
                    }
                } else if constexpr (std::is_same_v<T, geom::Arc>) {
                    // One step per 0.1 mm of arc length: a quarter arc of radius 10 is 15.71 mm
                    // long and gets 158 steps, while one of radius 1 would get 16 and is raised to
                    // 32.
                    const double steps = std::ceil(std::abs(e.endAngle - e.startAngle) * e.radius / 0.1);
                    // Bounded so that a wild radius from a file cannot exhaust memory.
                    const int n = std::isfinite(steps) ? static_cast<int>(std::clamp(steps, 32.0, 100000.0)) : 32;
                    const geom::Point s = rev ? e.endPoint() : e.startPoint();
                    addChecked(s.x, s.y);
                    for (int i = 1; i <= n; ++i) {
                        const double t = static_cast<double>(i) / n;
                        const geom::Point p = e.pointAt(rev ? 1.0 - t : t);
                        pts.emplace_back(p.x, p.y);
                    }
                } else if constexpr (std::is_same_v<T, geom::Spline>) {
                    // Reversing changes the spline in place, so it is done on a copy and the chain
                    // stays as it was.
                    geom::Spline copy = e;
                    if (rev)
                        copy.reverse();
                    for (const geom::Point& p : copy.samplePoints(-1))
                        addChecked(p.x, p.y);
                } else if constexpr (std::is_same_v<T, geom::Ellipse>) {
                    std::vector<geom::Point> samples = e.samplePoints(64);
                    if (rev)
                        std::reverse(samples.begin(), samples.end());
                    for (const geom::Point& p : samples)
                        addChecked(p.x, p.y);
                }
            },
            element.entity);
    }
    return pts;
}

clip::IntPoint toIntPoint(const Vec2& p)
{
    return clip::IntPoint(std::llround(p.x * kPocketUnits), std::llround(p.y * kPocketUnits));
}

// Strips trailing points for as long as they coincide with the first, since Clipper closes the
// path itself. Points that all coincide shrink to one, and an empty list gives an empty path.
clip::Path toClipperPath(const std::vector<Vec2>& points)
{
    std::size_t n = points.size();
    while (n > 1 && points[n - 1].distanceTo(points[0]) < 0.0001)
        --n;
    clip::Path path;
    path.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        path.push_back(toIntPoint(points[i]));
    return path;
}

std::vector<Vec2> fromClipperPath(const clip::Path& path)
{
    std::vector<Vec2> pts;
    pts.reserve(path.size());
    for (const clip::IntPoint& p : path)
        pts.emplace_back(p.X / kPocketUnits, p.Y / kPocketUnits);
    return pts;
}

// Works in doubles because squares of integer units can overflow: a 4 m edge is 4e9 units, its
// square 1.6e19, beyond 64-bit range. Clamping t keeps the foot on the segment: from (5, 3) to the
// segment (0, 0)-(4, 0), t is 1.25, cut to 1, and the distance is taken to the end point.
double pointToSegmentDistance(const clip::IntPoint& p, const clip::IntPoint& a,
                              const clip::IntPoint& b)
{
    const double px = static_cast<double>(p.X), py = static_cast<double>(p.Y);
    const double ax = static_cast<double>(a.X), ay = static_cast<double>(a.Y);
    const double dx = static_cast<double>(b.X) - ax, dy = static_cast<double>(b.Y) - ay;
    const double len2 = dx * dx + dy * dy;
    // sqrt rather than hypot: this runs for every wall edge near every sample.
    if (len2 < 1e-6)
        return std::sqrt((px - ax) * (px - ax) + (py - ay) * (py - ay));
    const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.0, 1.0);
    const double ex = px - (ax + t * dx), ey = py - (ay + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

double pointToPolygonDistance(const clip::IntPoint& p, const clip::Path& polygon)
{
    double best = 1e18;
    const std::size_t n = polygon.size();
    for (std::size_t i = 0; i < n; ++i)
        best = std::min(best, pointToSegmentDistance(p, polygon[i], polygon[(i + 1) % n]));
    return best;
}

// The distance carries no sign: a point inside an island or outside the boundary also gets a
// positive value, so containment needs its own test.
double getDistanceToNearestBoundary(const clip::IntPoint& p, const clip::Path& boundary,
                                    const clip::Paths& islands)
{
    double best = pointToPolygonDistance(p, boundary);
    for (const clip::Path& island : islands)
        best = std::min(best, pointToPolygonDistance(p, island));
    return best / kPocketUnits;
}

// Solves a + t·r = c + u·s with cross products. For (0, 0)-(10, 0) and (5, -5)-(5, 5), den is 100
// and t and u are both 0.5, a crossing. If the second segment starts at (5, 0), u is 0 and the
// touch does not count. Parallel segments give false even when they overlap.
bool intersectsSegment(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& d)
{
    const Vec2 r = b - a, s = d - c, q = c - a;
    const double den = r.x * s.y - r.y * s.x;
    if (std::abs(den) < 1e-9)
        return false;
    const double t = (q.x * s.y - q.y * s.x) / den;
    const double u = (q.x * r.y - q.y * r.x) / den;
    return t >= 1e-5 && t <= 0.99999 && u >= 1e-5 && u <= 0.99999;
}

// Builds the walls anew on each call; code that tests many segments should hold one PocketWalls,
// as generatePocket does.
bool isSegmentBlocked(const Vec2& a, const Vec2& b, const clip::Path& boundary,
                      const clip::Paths& islands, double clearance)
{
    return PocketWalls(boundary, islands).isSegmentBlocked(a, b, clearance);
}

// PointInPolygon gives 0 only for outside, so a vertex on the edge passes. Three vertices are a
// sample: an outline that leaves outer between them still counts as inside.
bool isInside(const clip::Path& inner, const clip::Path& outer)
{
    if (inner.empty())
        return false;
    const std::size_t n = inner.size();
    for (std::size_t i : {std::size_t(0), n / 2, n - 1}) {
        if (clip::Clipper::PointInPolygon(inner[i], outer) == 0)
            return false;
    }
    return true;
}

// Uses an explicit stack, so long point lists do not recurse deeply. At a tolerance of 0.005, a
// point 0.004 off the chord is dropped and one 0.006 off is kept, splitting the span in two. A
// closed list has no usable chord from end to end, hence the first split at the far point.
std::vector<Vec2> simplifyCollinear(const std::vector<Vec2>& points, double tolerance)
{
    const std::size_t n = points.size();
    if (n < 3)
        return points;
    std::vector<bool> keep(n, false);
    keep[0] = keep[n - 1] = true;
    std::vector<std::pair<std::size_t, std::size_t>> stack;
    if (points[0].distanceTo(points[n - 1]) < 0.0001) {
        // Closed: split at the point farthest from the start first.
        std::size_t far = 1;
        double farDist = -1.0;
        for (std::size_t i = 1; i + 1 < n; ++i) {
            const double dd = points[i].distanceTo(points[0]);
            if (dd > farDist) {
                farDist = dd;
                far = i;
            }
        }
        keep[far] = true;
        stack.emplace_back(0, far);
        stack.emplace_back(far, n - 1);
    } else {
        stack.emplace_back(0, n - 1);
    }
    const double tol2 = tolerance * tolerance;
    while (!stack.empty()) {
        const auto [s, e] = stack.back();
        stack.pop_back();
        if (s + 1 >= e)
            continue;
        const Vec2 A = points[s], d = points[e] - A;
        const double L = d.x * d.x + d.y * d.y;
        std::size_t far = s + 1;
        double farDist = -1.0;
        for (std::size_t i = s + 1; i < e; ++i) {
            const Vec2 ap = points[i] - A;
            // A span whose ends coincide has no direction, so the distance is then taken to A
            // instead of dividing by zero.
            const double t = L > 1e-16 ? std::clamp((ap.x * d.x + ap.y * d.y) / L, 0.0, 1.0) : 0.0;
            const Vec2 diff = points[i] - (A + d * t);
            const double dist2 = diff.x * diff.x + diff.y * diff.y;
            if (dist2 > farDist) {
                farDist = dist2;
                far = i;
            }
        }
        if (farDist > tol2) {
            keep[far] = true;
            stack.emplace_back(s, far);
            stack.emplace_back(far, e);
        }
    }
    std::vector<Vec2> out;
    for (std::size_t i = 0; i < n; ++i) {
        if (keep[i])
            out.push_back(points[i]);
    }
    return out;
}

// Does not close the loop: the caller repeats the first point at the end if the cut has to return
// there.
void appendPolygonLoop(Toolpath& moves, const std::vector<Vec2>& loop, double z)
{
    const std::vector<Vec2> pts = simplifyCollinear(loop, 0.005);
    if (pts.size() < 2)
        return;
    for (std::size_t i = 1; i < pts.size(); ++i)
        appendPocketMove(moves, pocketFeed(pts[i].x, pts[i].y, z));
}

void appendPocketMove(Toolpath& moves, const ToolpathMove& move)
{
    if (moves.size() >= kMaxGenerationMoves)
        throw std::runtime_error(kPocketTooManyMoves);
    moves.push_back(move);
}

// Computes the room left instead of adding sizes, and the min keeps that subtraction from wrapping
// below zero. A batch that does not fit is refused whole, leaving moves unchanged. The two lists
// must be different objects, since a vector cannot insert its own range.
void appendPocketMoves(Toolpath& moves, const Toolpath& more)
{
    if (more.size() > kMaxGenerationMoves - std::min(moves.size(), kMaxGenerationMoves))
        throw std::runtime_error(kPocketTooManyMoves);
    moves.insert(moves.end(), more.begin(), more.end());
}

ToolpathMove pocketRapid(double x, double y, double z)
{
    ToolpathMove m;
    m.position = geom::Point(x, y, z);
    m.rapid = true;
    return m;
}

ToolpathMove pocketFeed(double x, double y, double z)
{
    ToolpathMove m;
    m.position = geom::Point(x, y, z);
    return m;
}

// The flag sets a descent apart from a cut along the level; nearestCutPoint in the remainder pass
// skips moves that carry it.
ToolpathMove pocketPlunge(double x, double y, double z)
{
    ToolpathMove m;
    m.position = geom::Point(x, y, z);
    m.isPlunge = true;
    return m;
}

} // namespace cam
