#include "services/swept_cutter.h"

#include <cmath>
#include <limits>
#include <utility>

namespace vortak::simulation {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kGolden = 0.6180339887498949;
constexpr double kTiny = 1e-18;

// The part [ta, tb] of [0, 1] where t·(dx, dy) lies within rho of (wx, wy);
// tc is the closest t, not clamped.
bool window(double wx, double wy, double dx, double dy, double rho, double& ta, double& tb, double& tc)
{
    if (!(rho >= 0.0))
        return false;
    const double l2 = dx * dx + dy * dy;
    if (l2 < kTiny) {
        ta = 0.0;
        tb = 1.0;
        tc = 0.0;
        return wx * wx + wy * wy <= rho * rho;
    }
    tc = (wx * dx + wy * dy) / l2;
    const double cross = wx * dy - wy * dx;
    const double perp2 = cross * cross / l2;
    if (perp2 > rho * rho)
        return false;
    const double half = std::sqrt((rho * rho - perp2) / l2);
    ta = std::max(0.0, tc - half);
    tb = std::min(1.0, tc + half);
    return ta <= tb;
}

// The XY distance from (wx, wy) to t·(dx, dy) for t in [ta, tb].
double spanDistance(double wx, double wy, double dx, double dy, double ta, double tb)
{
    const double l2 = dx * dx + dy * dy;
    const double t = l2 < kTiny ? ta : std::clamp((wx * dx + wy * dy) / l2, ta, tb);
    return std::hypot(wx - t * dx, wy - t * dy);
}

// A straight move from `from` to `to` seen from the point (x, y).
struct LineView {
    LineView(const core::Vec3& from, const core::Vec3& to, double x, double y)
        : dx(to.x - from.x), dy(to.y - from.y), dz(to.z - from.z), wx(x - from.x), wy(y - from.y)
    {
    }
    bool vertical() const { return dx * dx + dy * dy < kTiny; }
    double distanceAt(double t) const { return std::hypot(wx - t * dx, wy - t * dy); }

    double dx, dy, dz, wx, wy;
};

Reach lineReach(const core::Vec3& from, const core::Vec3& to, double r)
{
    return {std::min(from.x, to.x) - r, std::min(from.y, to.y) - r, std::max(from.x, to.x) + r,
            std::max(from.y, to.y) + r};
}

struct Bracket {
    double a;
    double b;
    double best; // the lowest value seen
};

// Golden-section search over [a, b]: for a convex f its minimum stays
// inside the bracket returned.
template <class F>
Bracket narrow(const F& f, double a, double b)
{
    double c = b - kGolden * (b - a);
    double d = a + kGolden * (b - a);
    double fc = f(c);
    double fd = f(d);
    double best = std::min({f(a), f(b), fc, fd});
    for (int i = 0; i < 60 && b - a > 1e-12; ++i) {
        if (fc <= fd) {
            b = d;
            d = c;
            fd = fc;
            c = b - kGolden * (b - a);
            fc = f(c);
            best = std::min(best, fc);
        } else {
            a = c;
            c = d;
            fc = fd;
            d = a + kGolden * (b - a);
            fd = f(d);
            best = std::min(best, fd);
        }
    }
    return {a, b, best};
}

} // namespace

double CutterShape::bottomAt(double d) const
{
    if (!(d <= radius))
        return kInf;
    const double flat = radius - corner;
    if (d <= flat)
        return lift;
    const double u = d - flat;
    return lift + corner - std::sqrt(std::max(0.0, corner * corner - u * u));
}

CutterShape CutterShape::eroded(double by) const
{
    return {std::max(0.0, radius - by), std::max(0.0, corner - by), lift + by};
}

CutterShape CutterShape::of(const model::Tool& tool, double radius)
{
    CutterShape shape;
    shape.radius = radius;
    if (tool.type == 1)
        shape.corner = radius;
    else if (tool.type == 2 && tool.cornerRadius > 0.0)
        shape.corner = std::min(tool.cornerRadius, radius);
    return shape;
}

SweptCut::SweptCut(const core::Vec3& from, const toolpath::Move& move, const CutterShape& cutter)
    : from_(from), to_(move.position), cutter_(cutter), arc_(move.isArc())
{
    const double r = cutter.radius;
    if (!arc_) {
        reach_ = lineReach(from_, to_, r);
        return;
    }
    cx_ = move.center.x;
    cy_ = move.center.y;
    const double r0 = std::hypot(from_.x - cx_, from_.y - cy_);
    const double r1 = std::hypot(to_.x - cx_, to_.y - cy_);
    // The path's radius changes evenly from r0 to r1 (arcPoint), so it
    // stays within half the change of the mean circle.
    radius_ = 0.5 * (r0 + r1);
    slack_ = 0.5 * std::fabs(r1 - r0);
    start_ = std::atan2(from_.y - cy_, from_.x - cx_);
    const double sweep = toolpath::arcSweep(from_, move);
    sweep_ = move.type == 2 ? -sweep : sweep;

    // The mean circle's arc: its ends and the quadrant points it passes.
    const double lo = std::min(start_, start_ + sweep_);
    const double hi = std::max(start_, start_ + sweep_);
    double minCos = std::min(std::cos(lo), std::cos(hi)), maxCos = std::max(std::cos(lo), std::cos(hi));
    double minSin = std::min(std::sin(lo), std::sin(hi)), maxSin = std::max(std::sin(lo), std::sin(hi));
    for (double q = std::ceil(lo / (kPi / 2.0)) * (kPi / 2.0); q <= hi; q += kPi / 2.0) {
        minCos = std::min(minCos, std::cos(q));
        maxCos = std::max(maxCos, std::cos(q));
        minSin = std::min(minSin, std::sin(q));
        maxSin = std::max(maxSin, std::sin(q));
    }
    const double grow = slack_ + r + 1e-9;
    reach_ = {cx_ + radius_ * minCos - grow, cy_ + radius_ * minSin - grow, cx_ + radius_ * maxCos + grow,
              cy_ + radius_ * maxSin + grow};
}

double SweptCut::coverTop(double x, double y, double h) const
{
    return arc_ ? arcTop(x, y, h) : lineTop(x, y, h);
}

bool SweptCut::coversPlunge(double x, double y, double z, const CutterShape& cutter, double by) const
{
    if (arc_ || std::fabs(to_.z - from_.z) > 1e-12 || from_.z > z || !(by >= 0.0))
        return false;
    const LineView v(from_, to_, x, y);
    const double apart = spanDistance(v.wx, v.wy, v.dx, v.dy, 0.0, 1.0);
    // The same cutter shrunk by `by` and moved by no more than that lies
    // inside it; above its end the cut took everything too.
    if (cutter.radius == cutter_.radius && cutter.corner == cutter_.corner && cutter.lift == cutter_.lift)
        return apart <= by;
    // A flat end, shrunk: its rim stands lowest over the cut's underside.
    if (cutter.corner > 0.0)
        return false;
    const CutterShape shrunk = cutter.eroded(by);
    return from_.z + cutter_.bottomAt(shrunk.radius + apart) <= z + shrunk.lift;
}

double SweptCut::floorAt(double x, double y) const
{
    if (arc_) {
        const double off = std::fabs(std::hypot(x - cx_, y - cy_) - radius_) - slack_;
        if (off > cutter_.radius)
            return kInf;
        // No part of the underside stands lower than the tip's lowest.
        return std::min(from_.z, to_.z) + cutter_.lift;
    }
    const LineView v(from_, to_, x, y);
    double ta, tb, tc;
    if (!window(v.wx, v.wy, v.dx, v.dy, cutter_.radius, ta, tb, tc))
        return kInf;
    const double low = std::min(from_.z + ta * v.dz, from_.z + tb * v.dz);
    return low + cutter_.bottomAt(std::min(cutter_.radius, spanDistance(v.wx, v.wy, v.dx, v.dy, ta, tb)));
}

double SweptCut::lineTop(double x, double y, double h) const
{
    const LineView v(from_, to_, x, y);
    double ta, tb, tc;
    // The whole disc lies under the cutter where its centre is within
    // radius - h of the axis.
    if (!window(v.wx, v.wy, v.dx, v.dy, cutter_.radius - h, ta, tb, tc))
        return kInf;
    const auto z = [&](double t) { return from_.z + t * v.dz; };
    if (cutter_.corner <= 0.0)
        return cutter_.lift + std::min(z(ta), z(tb));
    if (v.vertical())
        return std::min(z(ta), z(tb)) + cutter_.bottomAt(v.distanceAt(0.0) + h);
    const auto top = [&](double t) { return z(t) + cutter_.bottomAt(v.distanceAt(t) + h); };
    const double closest = top(std::clamp(tc, ta, tb));
    if (std::fabs(v.dz) < 1e-12)
        return closest;
    // Any point of the move bounds the material; the search finds a low one.
    return std::min(closest, narrow(top, ta, tb).best);
}

double SweptCut::arcTop(double x, double y, double h) const
{
    const double rho = cutter_.radius - h - slack_;
    if (!(rho >= 0.0))
        return kInf;
    const double qx = x - cx_;
    const double qy = y - cy_;
    const double qc = std::hypot(qx, qy);
    const double phi = std::atan2(qy, qx);
    const double dz = to_.z - from_.z;
    const auto z = [&](double u) { return from_.z + u * dz; };
    const auto distance = [&](double u) {
        const double c = std::cos(start_ + sweep_ * u - phi);
        return std::sqrt(std::max(0.0, qc * qc + radius_ * radius_ - 2.0 * qc * radius_ * c));
    };
    const auto top = [&](double u) { return z(u) + cutter_.bottomAt(distance(u) + h + slack_); };

    // The angles about the centre within rho of the point: alpha either
    // side of its own angle.
    double alpha = kPi;
    if (qc < 1e-12 || radius_ < 1e-12) {
        if (std::fabs(qc - radius_) > rho)
            return kInf;
    } else {
        const double kappa = (qc * qc + radius_ * radius_ - rho * rho) / (2.0 * qc * radius_);
        if (kappa > 1.0)
            return kInf;
        if (kappa > -1.0)
            alpha = std::acos(kappa);
    }

    const double lo = std::min(start_, start_ + sweep_);
    const double hi = std::max(start_, start_ + sweep_);
    const int k0 = static_cast<int>(std::floor((lo - phi - alpha) / kTwoPi));
    const int k1 = static_cast<int>(std::ceil((hi - phi + alpha) / kTwoPi));
    double best = kInf;
    for (int k = k0; k <= k1; ++k) {
        const double centre = phi + kTwoPi * k;
        const double a = std::max(lo, centre - alpha);
        const double b = std::min(hi, centre + alpha);
        if (a > b)
            continue;
        double ua = std::clamp((a - start_) / sweep_, 0.0, 1.0);
        double ub = std::clamp((b - start_) / sweep_, 0.0, 1.0);
        if (ua > ub)
            std::swap(ua, ub);
        if (cutter_.corner <= 0.0) {
            best = std::min(best, cutter_.lift + std::min(z(ua), z(ub)));
            continue;
        }
        // Within the window the distance grows away from the centre angle.
        best = std::min(best, top(std::clamp((centre - start_) / sweep_, ua, ub)));
        if (std::fabs(dz) >= 1e-12)
            best = std::min(best, narrow(top, ua, ub).best);
    }
    return best;
}

SweptRapid::SweptRapid(const core::Vec3& from, const core::Vec3& to, const CutterShape& cutter)
    : from_(from), to_(to), cutter_(cutter)
{
    reach_ = lineReach(from, to, cutter.radius);
}

double SweptRapid::lowestNear(double x, double y, double h) const
{
    const LineView v(from_, to_, x, y);
    double ta, tb, tc;
    if (!window(v.wx, v.wy, v.dx, v.dy, cutter_.radius + h, ta, tb, tc))
        return kInf;
    const auto z = [&](double t) { return from_.z + t * v.dz; };
    if (cutter_.corner <= 0.0)
        return cutter_.lift + std::min(z(ta), z(tb));
    if (v.vertical())
        return std::min(z(ta), z(tb)) + cutter_.bottomAt(std::max(0.0, v.distanceAt(0.0) - h));
    // The underside over the disc is convex along a straight move: its
    // minimum lies in the bracket, bounded there by the bracket's lowest Z
    // and nearest approach.
    const auto low = [&](double t) { return z(t) + cutter_.bottomAt(std::max(0.0, v.distanceAt(t) - h)); };
    const Bracket b = narrow(low, ta, tb);
    const double near = std::max(0.0, spanDistance(v.wx, v.wy, v.dx, v.dy, b.a, b.b) - h);
    return std::min(z(b.a), z(b.b)) + cutter_.bottomAt(std::min(near, cutter_.radius));
}

} // namespace vortak::simulation
