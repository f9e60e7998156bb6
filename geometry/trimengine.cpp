/*
 * Cuts a line, circle or arc at its crossings with other entities and removes the span nearest the
 * click. calculateTrim flattens the target and the boundaries into the plane, hands them to
 * calculateTrim2D and lifts the removed span and the remaining pieces back to model space with the
 * target's level. calculateTrim2D checks that the click is near the target, collects the cut
 * points and passes them to the routine for the target's kind. Each routine sorts the cuts along
 * the curve, picks a span with the distance functions and fills the TrimResult. A refused trim
 * leaves ok false.
 */
#include "geometry/trimengine.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <variant>

#include "geometry/mathutils.h"

namespace geom {

namespace {

constexpr double kTwoPi = 6.283185307179586;
// Cut points closer than this to a line's end, or to each other, are one cut.
constexpr double kLineTol = 0.001;
// The same along an arc, in radians.
constexpr double kAngleTol = 0.0001;

const Point kOrigin(0.0, 0.0, 0.0);
const Point kPlaneNormal(0.0, 0.0, 1.0);
const Point kPlaneXDir(1.0, 0.0, 0.0);

// Builds arcs in the plane's own frame, with angles counted from its x axis, to match the atan2
// angles used throughout the trimming.
Arc planeArc(const Point& center, double radius, double startAngle, double endAngle, bool ccw)
{
    return Arc(center, radius, startAngle, endAngle, ccw, kPlaneNormal, kPlaneXDir);
}

// Keeps values of an ascending list that lie more than tol past the last kept one.
std::vector<double> dedupSorted(std::vector<double> values, double tol)
{
    // Compares with the last kept value and not the last seen one, so close values cannot chain
    // together: 1.0, 1.0005 and 1.0012 with a tolerance of 0.001 keep 1.0 and 1.0012.
    std::sort(values.begin(), values.end());
    std::vector<double> kept;
    for (double v : values)
        if (kept.empty() || std::abs(v - kept.back()) > tol)
            kept.push_back(v);
    return kept;
}

// Turns cuts into distances from the start. On a line of length 10 with cuts at 3 and 7, a click
// at 5 removes 3 to 7 and leaves 0 to 3 and 7 to 10; a click at 1 removes 0 to 3 and leaves 3 to
// 10. Without cuts the whole line goes and pieces stays empty.
void trimLine(const Line& target, const Point& click, const std::vector<Point>& cuts,
              TrimResult& result)
{
    const Point& a = target.start;
    const Point& b = target.end;
    const double length = target.length();

    std::vector<double> dists;
    for (const Point& p : cuts) {
        const double d = a.distanceTo(p);
        // Cuts at the line's ends would make empty spans, and the segment test drops points that
        // are off the line.
        if (d > kLineTol && d < length - kLineTol && distanceToLineSegment(p, a, b) < kLineTol)
            dists.push_back(d);
    }
    dists = dedupSorted(std::move(dists), kLineTol);

    std::vector<Point> breaks;
    breaks.push_back(a);
    // The division cannot meet a zero length: a distance gets into dists only if the line is
    // longer than twice kLineTol.
    for (double d : dists)
        breaks.push_back(target.pointAt(d / length));
    breaks.push_back(b);

    size_t span = 0;
    double best = 1e9;
    for (size_t i = 0; i + 1 < breaks.size(); ++i) {
        const double d = distanceToLineSegment(click, breaks[i], breaks[i + 1]);
        // The strict comparison gives a tie to the earlier span, for instance when the click lies
        // exactly on a break.
        if (d < best) {
            best = d;
            span = i;
        }
    }

    const Point& first = breaks[span];
    const Point& second = breaks[span + 1];
    result.removedSpan = Line(first, second);
    // A span that reaches the line's own end leaves nothing on that side, so no piece is made
    // there.
    if (a.distanceTo(first) > kLineTol)
        result.pieces.push_back(Line(a, first));
    if (second.distanceTo(b) > kLineTol)
        result.pieces.push_back(Line(second, b));
    result.ok = true;
}

void trimCircle(const Circle& target, const Point& click, const std::vector<Point>& cuts,
                TrimResult& result)
{
    const Point& c = target.center;
    const double r = target.radius;

    std::vector<double> angles;
    // Points off the circle are ignored; the rest are reduced to their angle about the centre.
    for (const Point& p : cuts)
        if (std::abs(c.distanceTo(p) - r) < kLineTol)
            angles.push_back(MathUtils::normalizeAngle(std::atan2(p.y - c.y, p.x - c.x)));
    angles = dedupSorted(std::move(angles), kAngleTol);

    // One cut leaves no span an arc can express (it would have zero sweep),
    // so it removes the circle whole, as no cut does.
    if (angles.size() < 2) {
        result.removedSpan = target;
        result.ok = true;
        return;
    }

    const size_t n = angles.size();
    size_t span = 0;
    double best = 1e9;
    for (size_t i = 0; i < n; ++i) {
        // The modulo joins the last cut to the first, so n cuts give n spans around the circle.
        // Cuts at 0, 90 and 180 degrees give 0 to 90, 90 to 180 and 180 to 0.
        const double d = distanceToEntity(click, planeArc(c, r, angles[i], angles[(i + 1) % n], true));
        if (d < best) {
            best = d;
            span = i;
        }
    }
    const double from = angles[span];
    const double to = angles[(span + 1) % n];
    result.removedSpan = planeArc(c, r, from, to, true);
    // What remains is one arc running on counter-clockwise from the end of the removed span to its
    // start. With 90 to 180 degrees removed, it goes from 180 round to 90.
    result.pieces.push_back(planeArc(c, r, to, from, true));
    result.ok = true;
}

// Measures cuts as angles travelled from the arc's start in its own direction, so sorting them
// follows the arc even across angle zero.
void trimArc(const Arc& target, const Point& click, const std::vector<Point>& cuts,
             TrimResult& result)
{
    const Point& c = target.center;
    const double r = target.radius;
    const bool ccw = target.ccw;
    const double s = MathUtils::normalizeAngle(target.startAngle);
    const double e = MathUtils::normalizeAngle(target.endAngle);

    // The sign must match the direction. A counter-clockwise arc from 350 to 80 degrees gives
    // -270, corrected to 90; clockwise from 80 to 350 gives 270, corrected to -90.
    double sweep = e - s;
    if (ccw && sweep < 0.0)
        sweep += kTwoPi;
    else if (!ccw && sweep > 0.0)
        sweep -= kTwoPi;
    double total = std::abs(sweep);
    // A whole turn (0 to 2 pi, say) normalises to no sweep; it is the full circle.
    if (total < 1e-12 && target.startAngle != target.endAngle)
        total = kTwoPi;

    std::vector<double> offsets;
    for (const Point& p : cuts) {
        if (!(std::abs(c.distanceTo(p) - r) < kLineTol))
            continue;
        const double a = std::atan2(p.y - c.y, p.x - c.x);
        // A cut on the full circle may still lie outside the part the arc covers.
        if (!target.containsAngle(a))
            continue;
        const double na = MathUtils::normalizeAngle(a);
        // On the counter-clockwise arc from 350 to 80 degrees, a cut at 10 degrees becomes 10 -
        // 350 = -340, normalised to an offset of 20.
        const double t = ccw ? MathUtils::normalizeAngle(na - s) : MathUtils::normalizeAngle(s - na);
        if (t > kLineTol && t < total - kLineTol)
            offsets.push_back(t);
    }
    offsets = dedupSorted(std::move(offsets), kAngleTol);

    std::vector<double> breaks;
    breaks.push_back(0.0);
    breaks.insert(breaks.end(), offsets.begin(), offsets.end());
    breaks.push_back(total);

    // Turns an offset back into an angle, the reverse of the step that produced the offsets.
    auto angleAt = [&](double t) { return MathUtils::normalizeAngle(ccw ? s + t : s - t); };
    auto spanArc = [&](double t0, double t1) {
        const double a0 = angleAt(t0);
        double a1 = angleAt(t1);
        // An uncut whole turn must keep its sweep instead of normalising to none.
        if (t1 - t0 >= kTwoPi - 1e-12)
            a1 = ccw ? a0 + kTwoPi : a0 - kTwoPi;
        return planeArc(c, r, a0, a1, ccw);
    };

    size_t span = 0;
    double best = 1e9;
    for (size_t i = 0; i + 1 < breaks.size(); ++i) {
        const double d = distanceToEntity(click, spanArc(breaks[i], breaks[i + 1]));
        if (d < best) {
            best = d;
            span = i;
        }
    }

    const double first = breaks[span];
    const double second = breaks[span + 1];
    result.removedSpan = spanArc(first, second);
    // The outer pieces reuse the arc's normalised start and end angles and keep its direction, so
    // together with the removed span they cover the original sweep.
    if (first > kLineTol)
        result.pieces.push_back(planeArc(c, r, s, angleAt(first), ccw));
    if (total - second > kLineTol)
        result.pieces.push_back(planeArc(c, r, angleAt(second), e, ccw));
    result.ok = true;
}

// The pieces are built as new lines and arcs that do not take over the target's level, so
// calculateTrim reads it here first and writes it back with setLevel.
int entityLevel(const Entity& entity)
{
    return std::visit([](const auto& e) { return e.level; }, entity);
}

void setLevel(Entity& entity, int level)
{
    std::visit([level](auto& e) { e.level = level; }, entity);
}

bool samePoint(const Point& a, const Point& b)
{
    return std::abs(a.x - b.x) < 1e-9 && std::abs(a.y - b.y) < 1e-9 && std::abs(a.z - b.z) < 1e-9;
}

// A "3D" entity holds model coordinates; its circles and arcs can be cut in
// the plane only when they lie in it, in the plane's own frame.
bool trimmableInPlane(const Entity& entity, const std::string& plane)
{
    return std::visit(
        [&plane](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            // The cutting code takes angles from the plane's x axis, counter-clockwise about its
            // normal. A circle or arc with a flipped normal or a turned xDir counts them
            // differently, so it is refused. Other kinds have no such frame and pass.
            if constexpr (std::is_same_v<T, Circle> || std::is_same_v<T, Arc>)
                return samePoint(to2D(e.normal, plane), kPlaneNormal) && samePoint(to2D(e.xDir, plane), kPlaneXDir);
            else
                return true;
        },
        entity);
}

// Back into model space without flattening: every point keeps its own
// depth, the plane stays "3D" and circles and arcs get the frame back.
Entity liftModelEntity(const Entity& flat, const std::string& plane)
{
    Entity e = entityTo3D(flat, plane);
    std::visit(
        [&plane](auto& v) {
            using T = std::decay_t<decltype(v)>;
            // Set after entityTo3D, so these values replace whatever plane and frame the lift has
            // put there.
            v.plane = "3D";
            if constexpr (std::is_same_v<T, Circle> || std::is_same_v<T, Arc>) {
                v.normal = to3D(kPlaneNormal, plane);
                v.xDir = to3D(kPlaneXDir, plane);
            }
        },
        e);
    return e;
}

} // namespace

TrimResult calculateTrim(const Entity& entity, const Point& clickPoint,
                         const std::vector<Entity>& others, float zoom, const std::string& plane)
{
    const std::string planeName = plane.empty() ? std::string("Top") : plane;
    const int level = entityLevel(entity);
    const double depth = referenceDepth(entity, planeName);
    const bool model = std::visit([](const auto& e) { return e.plane == "3D"; }, entity);
    // Refused before any flattening; the default result has ok false and no pieces.
    if (model && !trimmableInPlane(entity, planeName))
        return TrimResult();
    // Both the preview span and the pieces go through this, so the preview lies where the result
    // will. The reference depth applies only to entities that are not "3D".
    const auto lift = [&](const Entity& flat) {
        Entity e = model ? liftModelEntity(flat, planeName) : entityTo3D(flat, planeName, depth);
        setLevel(e, level);
        return e;
    };

    const Entity target = entityTo2D(entity, planeName);
    std::vector<Entity> boundaries;
    boundaries.reserve(others.size());
    for (const Entity& e : others)
        boundaries.push_back(entityTo2D(e, planeName));

    const TrimResult flat = calculateTrim2D(target, to2D(clickPoint, planeName), boundaries, zoom);

    TrimResult result;
    result.ok = flat.ok;
    if (!flat.ok)
        return result;
    result.removedSpan = lift(flat.removedSpan);
    result.pieces.reserve(flat.pieces.size());
    for (const Entity& piece : flat.pieces)
        result.pieces.push_back(lift(piece));
    return result;
}

TrimResult calculateTrim2D(const Entity& target, const Point& click,
                           const std::vector<Entity>& boundaries, float zoom)
{
    TrimResult result;
    // The reach of a click shrinks as the zoom grows: 15 units at zoom 1, 1.5 at zoom 10. Kinds
    // that distanceToEntity does not handle report 1e9 and normally stop here.
    const double tolerance = 15.0 / static_cast<double>(zoom);
    if (distanceToEntity(click, target) > tolerance)
        return result;

    // Only the cut points bounded to target and boundary matter.
    std::vector<Point> cuts;
    for (const Entity& boundary : boundaries) {
        // Compares addresses, not contents, so it skips the target only when target refers to an
        // element of boundaries itself.
        if (&boundary == &target)
            continue;
        const std::vector<Point> points = getIntersections(target, boundary);
        cuts.insert(cuts.end(), points.begin(), points.end());
    }

    // A point has no spans, so it is removed whole whatever the cuts. A kind without a branch here
    // leaves ok false.
    if (const auto* p = std::get_if<Point>(&target)) {
        result.removedSpan = *p;
        result.ok = true;
    } else if (const auto* line = std::get_if<Line>(&target)) {
        trimLine(*line, click, cuts, result);
    } else if (const auto* circle = std::get_if<Circle>(&target)) {
        trimCircle(*circle, click, cuts, result);
    } else if (const auto* arc = std::get_if<Arc>(&target)) {
        trimArc(*arc, click, cuts, result);
    }
    return result;
}

// Dispatches on both kinds and swaps the arguments where needed, since the helpers take the line
// first and the circle before the arc. A pair with any other kind yields no points and so cuts
// nothing.
std::vector<Point> getIntersections(const Entity& a, const Entity& b)
{
    if (const auto* la = std::get_if<Line>(&a)) {
        if (const auto* lb = std::get_if<Line>(&b))
            return MathUtils::intersect(*la, *lb, false);
        if (const auto* cb = std::get_if<Circle>(&b))
            return MathUtils::intersect(*la, *cb, false);
        if (const auto* ab = std::get_if<Arc>(&b))
            return MathUtils::intersect(*la, *ab, false);
    } else if (const auto* ca = std::get_if<Circle>(&a)) {
        if (const auto* lb = std::get_if<Line>(&b))
            return MathUtils::intersect(*lb, *ca, false);
        if (const auto* cb = std::get_if<Circle>(&b))
            return MathUtils::intersect(*ca, *cb);
        if (const auto* ab = std::get_if<Arc>(&b))
            return MathUtils::intersect(*ca, *ab);
    } else if (const auto* aa = std::get_if<Arc>(&a)) {
        if (const auto* lb = std::get_if<Line>(&b))
            return MathUtils::intersect(*lb, *aa, false);
        if (const auto* cb = std::get_if<Circle>(&b))
            return MathUtils::intersect(*cb, *aa);
        if (const auto* ab = std::get_if<Arc>(&b))
            return MathUtils::intersect(*aa, *ab);
    }
    return {};
}

double distanceToEntity(const Point& p, const Entity& e)
{
    double d = 1e9;
    if (const auto* point = std::get_if<Point>(&e)) {
        d = p.distanceTo(*point);
    } else if (const auto* line = std::get_if<Line>(&e)) {
        d = distanceToLineSegment(p, line->start, line->end);
    } else if (const auto* circle = std::get_if<Circle>(&e)) {
        // Distance to the rim from either side: with radius 5, a point 3 from the centre is 2
        // away.
        d = std::abs(p.distanceTo(circle->center) - circle->radius);
    } else if (const auto* arc = std::get_if<Arc>(&e)) {
        const double a = std::atan2(p.y - arc->center.y, p.x - arc->center.x);
        // Within the sweep the nearest point is on the rim; outside it, one of the two ends is
        // nearest.
        if (arc->containsAngle(a))
            d = std::abs(p.distanceTo(arc->center) - arc->radius);
        else
            d = std::min(p.distanceTo(arc->startPoint()), p.distanceTo(arc->endPoint()));
    }
    return d;
}

double distanceToLineSegment(const Point& p, const Point& a, const Point& b)
{
    const double len = a.distanceTo(b);
    const double len2 = len * len;
    if (len2 == 0.0)
        return p.distanceTo(a);
    double t = ((p.x - a.x) * (b.x - a.x) + (p.y - a.y) * (b.y - a.y)) / len2;
    // Keeps the foot of the perpendicular on the segment. For (0,0) to (10,0) and the point
    // (13,4), t falls from 1.3 to 1 and the distance is 5.
    t = std::clamp(t, 0.0, 1.0);
    return p.distanceTo(Point(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), 0.0));
}

} // namespace geom
