#include "simulation/sweepenvelope.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace cam {

namespace {

// A point along the line (s) and across it (t), in polygon units.
struct Pt {
    double s;
    double t;
};

double turn(const Pt& o, const Pt& a, const Pt& b)
{
    return (a.s - o.s) * (b.t - o.t) - (a.t - o.t) * (b.s - o.s);
}

// The upper side of a convex counter-clockwise outline as a function of s,
// left to right: the walk from its rightmost to its leftmost point, the
// higher of two at an end, reversed. A point that would turn back by a
// unit of rounding is left out.
std::vector<Pt> upperChain(const std::vector<Pt>& points)
{
    const std::size_t n = points.size();
    std::size_t right = 0, left = 0;
    for (std::size_t i = 1; i < n; ++i) {
        const Pt& p = points[i];
        if (p.s > points[right].s || (p.s == points[right].s && p.t > points[right].t))
            right = i;
        if (p.s < points[left].s || (p.s == points[left].s && p.t > points[left].t))
            left = i;
    }
    std::vector<Pt> chain;
    for (std::size_t i = left;; i = (i + n - 1) % n) {
        const Pt& p = points[i];
        if (chain.empty() || p.s > chain.back().s)
            chain.push_back(p);
        if (i == right)
            break;
    }
    return chain;
}

// Drops a point on the line through its neighbours, to a thousandth of a
// unit, and repeated points.
void pushPoint(std::vector<Pt>& out, const Pt& p)
{
    if (!out.empty() && out.back().s == p.s && out.back().t == p.t)
        return;
    if (out.size() >= 2) {
        const Pt& a = out[out.size() - 2];
        const double off = turn(a, out.back(), p);
        const double ds = p.s - a.s, dt = p.t - a.t;
        if (p.s >= out.back().s && off * off <= 1e-6 * (ds * ds + dt * dt))
            out.pop_back();
    }
    out.push_back(p);
}

// A function given by its vertices left to right, linear between them, read
// left to right.
class Walk {
public:
    explicit Walk(const std::vector<Pt>& vertices) : f(vertices) {}
    bool covers(double p, double q) const { return f.front().s <= p && f.back().s >= q; }
    // The line over [p, q], which lies between two neighbouring vertices.
    void line(double p, double q, double& atP, double& atQ)
    {
        while (k + 2 < f.size() && f[k + 1].s <= p)
            ++k;
        const Pt& a = f[k];
        const Pt& b = f[k + 1];
        const double slope = (b.t - a.t) / (b.s - a.s);
        atP = a.t + slope * (p - a.s);
        atQ = a.t + slope * (q - a.s);
    }

private:
    const std::vector<Pt>& f;
    std::size_t k = 0;
};

// The upper envelope of two such functions, by one walk over both.
std::vector<Pt> upperOfTwo(const std::vector<Pt>& a, const std::vector<Pt>& b)
{
    std::vector<double> breaks;
    breaks.reserve(a.size() + b.size());
    std::size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        const double s = j >= b.size() || (i < a.size() && a[i].s <= b[j].s) ? a[i++].s : b[j++].s;
        if (breaks.empty() || breaks.back() != s)
            breaks.push_back(s);
    }
    Walk wa(a), wb(b);
    std::vector<Pt> out;
    out.reserve(breaks.size());
    for (std::size_t k = 0; k + 1 < breaks.size(); ++k) {
        const double p = breaks[k];
        const double q = breaks[k + 1];
        const bool hasA = wa.covers(p, q);
        const bool hasB = wb.covers(p, q);
        double ap = 0, aq = 0, bp = 0, bq = 0;
        if (hasA)
            wa.line(p, q, ap, aq);
        if (hasB)
            wb.line(p, q, bp, bq);
        if (hasA && hasB) {
            pushPoint(out, {p, std::max(ap, bp)});
            const double d0 = ap - bp;
            const double d1 = aq - bq;
            if ((d0 < 0.0 && d1 > 0.0) || (d0 > 0.0 && d1 < 0.0)) {
                const double f = d0 / (d0 - d1);
                pushPoint(out, {p + f * (q - p), ap + f * (aq - ap)});
            }
            pushPoint(out, {q, std::max(aq, bq)});
        } else if (hasA) {
            pushPoint(out, {p, ap});
            pushPoint(out, {q, aq});
        } else if (hasB) {
            pushPoint(out, {p, bp});
            pushPoint(out, {q, bq});
        }
    }
    return out;
}

// The upper envelope of many, merged in pairs up a balanced tree.
std::vector<Pt> upperEnvelope(std::vector<std::vector<Pt>> functions)
{
    while (functions.size() > 1) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < functions.size(); i += 2) {
            if (i + 1 < functions.size())
                functions[kept++] = upperOfTwo(functions[i], functions[i + 1]);
            else
                functions[kept++] = std::move(functions[i]);
        }
        functions.resize(kept);
    }
    return std::move(functions.front());
}

} // namespace

clip::Path stripUnion(const clip::Paths& outlines, const clip::IntPoint& from, const clip::IntPoint& to)
{
    const double dx = double(to.X - from.X);
    const double dy = double(to.Y - from.Y);
    const double length = std::hypot(dx, dy);
    if (!(length > 0.0))
        return {};
    const double ux = dx / length;
    const double uy = dy / length;
    const double ox = double(from.X);
    const double oy = double(from.Y);

    std::vector<std::vector<Pt>> upper;
    std::vector<std::vector<Pt>> lower;
    std::vector<Pt> points;
    for (const clip::Path& path : outlines) {
        if (path.size() < 3)
            continue;
        points.clear();
        for (const clip::IntPoint& p : path) {
            const double x = double(p.X) - ox;
            const double y = double(p.Y) - oy;
            points.push_back({x * ux + y * uy, y * ux - x * uy});
        }
        std::vector<Pt> top = upperChain(points);
        // Mirrored, the lower side is the upper one of a clockwise outline.
        for (Pt& p : points)
            p.t = -p.t;
        std::reverse(points.begin(), points.end());
        std::vector<Pt> bottom = upperChain(points);
        if (top.size() < 2 || bottom.size() < 2)
            continue;
        upper.push_back(std::move(top));
        lower.push_back(std::move(bottom));
    }
    if (upper.empty())
        return {};

    // Counter-clockwise: the lower side left to right, the upper back.
    std::vector<Pt> ring;
    for (const Pt& p : upperEnvelope(std::move(lower)))
        ring.push_back({p.s, -p.t});
    const std::vector<Pt> top = upperEnvelope(std::move(upper));
    for (auto it = top.rbegin(); it != top.rend(); ++it)
        ring.push_back(*it);

    // Back to the plane; points within a unit of the line through their
    // neighbours go, which keeps long flat sides to their two ends.
    clip::Path out;
    out.reserve(ring.size());
    for (const Pt& p : ring) {
        const clip::IntPoint q(std::llround(ox + p.s * ux - p.t * uy), std::llround(oy + p.s * uy + p.t * ux));
        if (!out.empty() && out.back() == q)
            continue;
        while (out.size() >= 2) {
            const clip::IntPoint& a = out[out.size() - 2];
            const clip::IntPoint& b = out.back();
            const double abx = double(q.X - a.X), aby = double(q.Y - a.Y);
            const double off = abx * double(b.Y - a.Y) - aby * double(b.X - a.X);
            if (off * off > abx * abx + aby * aby)
                break;
            out.pop_back();
        }
        out.push_back(q);
    }
    while (out.size() >= 2 && out.back() == out.front())
        out.pop_back();
    if (out.size() < 3)
        return {};
    return out;
}

} // namespace cam
