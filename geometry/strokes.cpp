/*
 * Turns drawing curves into polylines of 3D points and links strokes into chains by their shared
 * ends. strokePoints checks the tolerance, picks a sampler by entity kind and rejects results that
 * are not finite or have no length. Circles and arcs get evenly spaced points, while splines and
 * ellipses go through a deflection sampler whose range is halved where chords stray.
 * buildStrokeChains keeps just the two end points of each stroke, counts the ends that meet there
 * and walks from stroke to stroke. The hover functions work apart from this, on samples from
 * samplePoints3D measured in a plane.
 */
#include "geometry/strokes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <type_traits>

#include <ElCLib.hxx>
#include <GCPnts_QuasiUniformDeflection.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Ellipse.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <Standard_Failure.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>

#include "geometry/entitycurves.h"
#include "geometry/planemapping.h"

namespace geom {

namespace {

constexpr double kTwoPi = 2.0 * M_PI;
constexpr int kMaxSegments = 100000;
constexpr int kMaxSamples = 100000;
// Chaining uses only the first and last sample, so this need not be fine, but it must stay inside
// the range strokePoints accepts.
constexpr double kChainSampleTolerance = 0.01;

[[noreturn]] void fail(const char* message)
{
    throw std::runtime_error(message);
}

// Segments of a full circle of radius r so that no chord leaves the circle by
// more than the tolerance.
int chordSegments(double radius, double tolerance)
{
    if (!std::isfinite(radius) || radius <= 1e-8)
        fail("Invalid stroke radius.");
    // A chord over the angle step bows r * (1 - cos(step / 2)) away from the circle; setting that
    // equal to the tolerance gives the half angle. Radius 10 with tolerance 0.01 gives c = 0.999,
    // a step of about 0.0894 and 71 segments. The clamp keeps acos defined when the tolerance is
    // more than twice the radius.
    const double c = std::clamp(1.0 - tolerance / radius, -1.0, 1.0);
    // With a huge radius c can round to 1 and the angle to 0. The floor keeps the division finite,
    // and the segment limit then refuses the count.
    const double step = std::max(2.0 * std::acos(c), 1e-9);
    const double k = std::ceil(kTwoPi / step);
    // Compared while still a double, because casting a value too large for int is undefined.
    if (k > kMaxSegments)
        fail("Stroke is too large for this tolerance.");
    // Small circles would otherwise degenerate: a tolerance above twice the radius yields a single
    // segment.
    return std::max(static_cast<int>(k), 16);
}

double distanceToSegment(const gp_Pnt& p, const gp_Pnt& a, const gp_Pnt& b)
{
    const gp_Vec ab(a, b);
    const gp_Vec ap(a, p);
    const double len2 = ab.SquareMagnitude();
    // Clamping to 0..1 measures to the nearer end when the foot of the perpendicular falls outside
    // the segment. Coincident ends give t = 0, the distance to a, without dividing by zero.
    const double t = len2 > 0.0 ? std::clamp(ap.Dot(ab) / len2, 0.0, 1.0) : 0.0;
    return p.Distance(a.Translated(t * ab));
}

// The deflection sampler judges a span by few interior points, so a span
// whose middle happens to lie on its chord (a symmetric S-bend) can come back
// as one chord far off the curve. Check each chord at its quarter points.
bool chordsFollowCurve(const GeomAdaptor_Curve& curve, const GCPnts_QuasiUniformDeflection& s,
                       double tolerance)
{
    // The sampler numbers its points from 1, so the last chord runs from NbPoints() - 1 to
    // NbPoints().
    for (int i = 1; i < s.NbPoints(); ++i) {
        const double u0 = s.Parameter(i);
        const double u1 = s.Parameter(i + 1);
        // The fractions divide the parameter span, not the length. Twice the tolerance is allowed,
        // so a chord slightly over it does not force a split.
        for (double f : {0.25, 0.5, 0.75}) {
            if (distanceToSegment(curve.Value(u0 + f * (u1 - u0)), s.Value(i), s.Value(i + 1))
                > 2.0 * tolerance)
                return false;
        }
    }
    return true;
}

// Appends the samples of u0..u1 to out, halving the range while chords stray and splits remain. At
// splitsLeft 0 the sampler's own result is taken as it is.
void sampleRange(const GeomAdaptor_Curve& curve, double u0, double u1, double tolerance,
                 int splitsLeft, std::vector<Point>& out)
{
    GCPnts_QuasiUniformDeflection sampler(curve, tolerance, u0, u1, GeomAbs_C1);
    if (!sampler.IsDone() || sampler.NbPoints() <= 1 || sampler.NbPoints() > kMaxSamples)
        fail("Unable to sample selected curve within tolerance.");
    if (splitsLeft > 0 && !chordsFollowCurve(curve, sampler, tolerance)) {
        const double mid = 0.5 * (u0 + u1);
        // The left half must go first: out is filled in parameter order, and the right half drops
        // its first point because the left one already stored it.
        sampleRange(curve, u0, mid, tolerance, splitsLeft - 1, out);
        sampleRange(curve, mid, u1, tolerance, splitsLeft - 1, out);
        return;
    }
    // Neighbouring ranges share their boundary point.
    for (int i = out.empty() ? 1 : 2; i <= sampler.NbPoints(); ++i) {
        const gp_Pnt p = sampler.Value(i);
        out.emplace_back(p.X(), p.Y(), p.Z());
    }
    // out holds the points of all ranges done so far, so the limit applies to the whole curve and
    // not just to this range.
    if (out.size() > static_cast<std::size_t>(kMaxSamples))
        fail("Unable to sample selected curve within tolerance.");
}

std::vector<Point> sampleByDeflection(const Handle(Geom_Curve) & curve, double tolerance)
{
    GeomAdaptor_Curve adaptor(curve);
    std::vector<Point> out;
    // Eight levels of halving allow at most 256 pieces, which bounds the recursion on a curve that
    // never passes the chord check.
    sampleRange(adaptor, adaptor.FirstParameter(), adaptor.LastParameter(), tolerance, 8, out);
    return out;
}

std::vector<Point> sampleSpline(const Spline& s, double tolerance)
{
    // Checked before the curve is built: at least two poles and two knots, one multiplicity per
    // knot, and either no weights or one per pole.
    const std::size_t nPoles = s.controlPoints.size();
    if (nPoles < 2 || s.knots.size() < 2 || s.multiplicities.size() != s.knots.size()
        || (!s.weights.empty() && s.weights.size() != nPoles))
        fail("Invalid spline in selected strokes.");

    return sampleByDeflection(makeBSplineCurve(s, !s.weights.empty()), tolerance);
}

std::vector<Point> sampleEllipse(const Ellipse& e, double tolerance)
{
    // Open CASCADE throws a Standard_Failure for impossible radii, such as a minor radius above
    // the major one; strokePoints turns it into the user's message.
    Handle(Geom_Ellipse) curve = new Geom_Ellipse(
        modelFrame(e.center, e.normal, e.xDir, e.plane), e.majorRadius, e.minorRadius);
    return sampleByDeflection(curve, tolerance);
}

std::vector<Point> sampleCircle(const Circle& c, double tolerance)
{
    const int n = chordSegments(c.radius, tolerance);
    const gp_Circ circ(modelFrame(c.center, c.normal, c.xDir, c.plane), c.radius);
    std::vector<Point> out;
    out.reserve(static_cast<std::size_t>(n) + 1);
    // Runs to n inclusive, so the last point comes back to the first: 16 segments give 17 points.
    for (int i = 0; i <= n; ++i) {
        const gp_Pnt p = ElCLib::Value(kTwoPi * i / n, circ);
        out.emplace_back(p.X(), p.Y(), p.Z());
    }
    return out;
}

std::vector<Point> sampleArc(const Arc& a, double tolerance)
{
    // As many segments as the full circle needs, whatever the sweep.
    const int n = chordSegments(a.radius, tolerance);
    std::vector<Point> out;
    out.reserve(static_cast<std::size_t>(n) + 1);
    // The index becomes a fraction of the arc from 0 at its start to 1 at its end, which keeps the
    // points in the arc's own direction.
    for (int i = 0; i <= n; ++i)
        out.push_back(arcPoint3D(a, static_cast<double>(i) / n));
    return out;
}

std::vector<Point> sampleByKind(const Entity& entity, double tolerance)
{
    return std::visit(
        [tolerance](const auto& v) -> std::vector<Point> {
            using T = std::decay_t<decltype(v)>;
            // A line is exact with its two ends, so the tolerance plays no part.
            if constexpr (std::is_same_v<T, Line>)
                return {v.start, v.end};
            else if constexpr (std::is_same_v<T, Circle>)
                return sampleCircle(v, tolerance);
            else if constexpr (std::is_same_v<T, Arc>)
                return sampleArc(v, tolerance);
            else if constexpr (std::is_same_v<T, Spline>)
                return sampleSpline(v, tolerance);
            else if constexpr (std::is_same_v<T, Ellipse>)
                return sampleEllipse(v, tolerance);
            else
                fail("Select only lines, arcs, circles, ellipses or splines.");
        },
        entity);
}

// End points of one stroke as sampled; closed means they lie within the chain tolerance of each
// other.
struct Ends {
    Point start;
    Point end;
    bool closed = false;
};

} // namespace

bool isStroke(const Entity& entity)
{
    return std::visit(
        [](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            return !std::is_same_v<T, Point> && !std::is_same_v<T, Dimension>;
        },
        entity);
}

std::vector<Point> strokePoints(const Entity& entity, double tolerance)
{
    if (!std::isfinite(tolerance) || tolerance < 0.0001 || tolerance > 0.1)
        fail("Curve tolerance must be between 0.0001 and 0.1 mm.");

    std::vector<Point> points;
    // Only Open CASCADE failures are translated here. The runtime_error thrown by fail() passes
    // through with its own message.
    try {
        points = sampleByKind(entity, tolerance);
    } catch (const Standard_Failure&) {
        fail("Invalid curve in selected strokes.");
    }

    for (const Point& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            fail("Stroke coordinates must be finite.");
    }
    // One step longer than 1e-9 is enough. This also guarantees callers at least two points, which
    // buildStrokeChains relies on when it takes front() and back().
    bool hasLength = false;
    for (std::size_t i = 1; i < points.size() && !hasLength; ++i)
        hasLength = points[i - 1].distanceTo3D(points[i]) > 1e-9;
    if (!hasLength)
        fail("Zero-length stroke selected.");
    return points;
}

std::vector<GeometryChain> buildStrokeChains(const std::vector<Entity>& strokes, double tolerance)
{
    if (!std::isfinite(tolerance) || tolerance <= 0.0 || tolerance > 0.01)
        fail("Invalid chain connection tolerance.");

    const std::size_t n = strokes.size();
    std::vector<Ends> ends;
    ends.reserve(n);
    for (const Entity& s : strokes) {
        const std::vector<Point> pts = strokePoints(s, kChainSampleTolerance);
        Ends e{pts.front(), pts.back(), false};
        e.closed = e.start.distanceTo3D(e.end) < tolerance;
        ends.push_back(e);
    }

    auto joined = [tolerance](const Point& a, const Point& b) {
        return a.distanceTo3D(b) < tolerance;
    };
    // Ends of open strokes meeting at p, p's own end included.
    auto degreeAt = [&](const Point& p) {
        // A free end counts 1, a plain joint 2 and a branch point 3 or more. Closed strokes are
        // left out, so touching one does not turn a joint into a branch.
        int d = 0;
        for (const Ends& e : ends) {
            if (e.closed)
                continue;
            d += joined(p, e.start) ? 1 : 0;
            d += joined(p, e.end) ? 1 : 0;
        }
        return d;
    };
    std::vector<int> degStart(n), degEnd(n);
    for (std::size_t i = 0; i < n; ++i) {
        degStart[i] = degreeAt(ends[i].start);
        degEnd[i] = degreeAt(ends[i].end);
    }

    std::vector<bool> taken(n, false);
    std::vector<GeometryChain> chains;

    // Follows strokes from s until the chain closes, reaches an end that is no plain joint or
    // finds no partner. reversed means the stroke is run from its end to its start.
    auto walk = [&](std::size_t s, bool reversed) {
        const Point chainStart = reversed ? ends[s].end : ends[s].start;
        GeometryChain chain;
        for (;;) {
            taken[s] = true;
            chain.elements.push_back(ChainElement{strokes[s], reversed});
            const Point& tail = reversed ? ends[s].start : ends[s].end;
            // Tested before the degree, so a loop that starts and ends at a branch point still
            // comes out closed.
            if (ends[s].closed || joined(tail, chainStart)) {
                chain.isClosed = true;
                break;
            }
            // Only a plain joint (exactly two ends) continues the chain.
            const int tailDegree = reversed ? degStart[s] : degEnd[s];
            if (tailDegree != 2)
                break;
            bool found = false;
            for (std::size_t t = 0; t < n && !found; ++t) {
                if (taken[t] || ends[t].closed)
                    continue;
                // Whichever end touches the tail sets the direction: a stroke met at its end is
                // walked backwards, so the chain stays head to tail.
                if (joined(ends[t].start, tail)) {
                    s = t;
                    reversed = false;
                    found = true;
                } else if (joined(ends[t].end, tail)) {
                    s = t;
                    reversed = true;
                    found = true;
                }
            }
            if (!found)
                break;
        }
        chains.push_back(std::move(chain));
    };

    // Open runs start at a free end or a branch point.
    for (std::size_t s = 0; s < n; ++s) {
        if (taken[s])
            continue;
        // A closed stroke is a chain by itself. One with plain joints at both ends is skipped, as
        // it is either inside a run or part of a ring. Otherwise the walk leaves from the end that
        // is no plain joint, reversed when that is the stroke's end.
        if (ends[s].closed)
            walk(s, false);
        else if (degStart[s] == 2 && degEnd[s] == 2)
            continue;
        else
            walk(s, degStart[s] == 2);
    }
    // What is left are rings where every end is a plain joint.
    for (std::size_t s = 0; s < n; ++s) {
        if (!taken[s])
            walk(s, false);
    }
    return chains;
}

std::vector<std::vector<Point>> curveHoverSamples(const std::vector<Entity>& entities)
{
    std::vector<std::vector<Point>> out;
    out.reserve(entities.size());
    for (const Entity& e : entities) {
        // The empty entry for other kinds keeps the result index equal to the entity index.
        if (std::holds_alternative<Spline>(e))
            out.push_back(samplePoints3D(e, -1));
        else if (std::holds_alternative<Ellipse>(e))
            out.push_back(samplePoints3D(e, 256));
        else
            out.emplace_back();
    }
    return out;
}

double distanceToCurveSamples(const Point& point, const std::vector<Point>& samples,
                              const std::string& plane)
{
    if (samples.size() < 2)
        return std::numeric_limits<double>::infinity();
    const Point p = to2D(point, plane);
    double best = std::numeric_limits<double>::infinity();
    Point a = to2D(samples.front(), plane);
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const Point b = to2D(samples[i], plane);
        const double dx = b.x - a.x;
        const double dy = b.y - a.y;
        const double len2 = dx * dx + dy * dy;
        double t = 0.0;
        // A segment whose ends nearly coincide in the plane, such as one seen end-on, is measured
        // as the point a instead of dividing by almost nothing.
        if (len2 > 1e-12)
            t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0);
        best = std::min(best, std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy)));
        a = b;
    }
    return best;
}

} // namespace geom
