#include "tests/support/cutfield.h"

#include "services/verification_model.h"
#include "tests/support/feeddescents.h"

#include <cmath>
#include <limits>

namespace cutfield {

namespace {

constexpr double kNone = std::numeric_limits<double>::infinity();

// The squared XY distance from (qx, qy) to the XY line from a to b.
double distance2(const cam::MovePoint& a, const cam::MovePoint& b, double qx, double qy)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double ax = qx - a.x, ay = qy - a.y;
    const double along2 = dx * dx + dy * dy;
    const double t = along2 > 1e-18 ? std::clamp((ax * dx + ay * dy) / along2, 0.0, 1.0) : 0.0;
    const double ex = ax - t * dx, ey = ay - t * dy;
    return ex * ex + ey * ey;
}

// The lowest a flat cutter's underside comes over (qx, qy) while its tip
// runs from a to b: the lower end of the stretch of the move whose disc
// covers the point.
double flatUnderside(const cam::MovePoint& a, const cam::MovePoint& b, double r, double qx, double qy)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double ax = qx - a.x, ay = qy - a.y;
    const double along2 = dx * dx + dy * dy;
    const double q2 = ax * ax + ay * ay;
    if (along2 < 1e-18)
        return q2 <= r * r ? std::min(a.z, b.z) : kNone;
    const double s = (ax * dx + ay * dy) / along2;
    const double side2 = std::max(0.0, q2 - s * s * along2);
    if (side2 > r * r)
        return kNone;
    const double w = std::sqrt((r * r - side2) / along2);
    const double t0 = std::max(0.0, s - w);
    const double t1 = std::min(1.0, s + w);
    if (t0 > t1)
        return kNone;
    return std::min(a.z + t0 * (b.z - a.z), a.z + t1 * (b.z - a.z));
}

// The same for a ball: the lowest point over (qx, qy) of the capsule its
// centre sweeps, on an end sphere or on the cylinder between them.
double ballUnderside(const cam::MovePoint& a, const cam::MovePoint& b, double r, double qx, double qy)
{
    if (a.z == b.z) {
        // Level, as most moves are: the nearest point of the line.
        const double d2 = distance2(a, b, qx, qy);
        return d2 <= r * r ? a.z + r - std::sqrt(r * r - d2) : kNone;
    }
    double lowest = kNone;
    for (const cam::MovePoint* end : {&a, &b}) {
        const double d2 = (qx - end->x) * (qx - end->x) + (qy - end->y) * (qy - end->y);
        if (d2 <= r * r)
            lowest = std::min(lowest, end->z + r - std::sqrt(r * r - d2));
    }
    const double vx = b.x - a.x, vy = b.y - a.y, vz = b.z - a.z;
    const double across = vx * vx + vy * vy;
    if (across < 1e-18)
        return lowest; // vertical: the lower end sphere is the lowest
    const double vv = across + vz * vz;
    const double ax = qx - a.x, ay = qy - a.y;
    const double k = ax * vx + ay * vy;
    // |(ax, ay, g) x v|^2 = r^2 |v|^2, g the height over a's centre.
    const double alpha = across / vv;
    const double beta = -2.0 * k * vz / vv;
    const double gamma = ax * ax + ay * ay - k * k / vv - r * r;
    const double disc = beta * beta - 4.0 * alpha * gamma;
    if (disc < 0.0)
        return lowest;
    const double g = (-beta - std::sqrt(disc)) / (2.0 * alpha);
    const double t = (k + g * vz) / vv;
    if (t >= 0.0 && t <= 1.0)
        lowest = std::min(lowest, a.z + r + g);
    return lowest;
}

void addFall(AirDescents& air, double length)
{
    air.longestFall = std::max(air.longestFall, length);
    if (length > air.longFall + 1e-9) {
        ++air.longFalls;
        air.longFallLength += length;
    }
}

void addFeed(AirDescents& air, const cam::MovePoint& from, const cam::ToolpathMove& move, bool throughAir)
{
    const double seconds = feeddescents::feedSeconds(from, move);
    air.feedSeconds += seconds;
    if (throughAir) {
        ++air.moves;
        air.seconds += seconds;
    }
}

} // namespace

Field::Field(const Block& block, const Cutter& cutter, const Options& options)
    : block(block)
    , cutter(cutter)
    , options(options)
{
    const double width = block.x1 - block.x0;
    const double depth = block.y1 - block.y0;
    if (!(width > 0.0) || !(depth > 0.0))
        return;
    const double cells = static_cast<double>(std::max<std::size_t>(1, options.maxCells));
    const double h = std::max(options.cell, std::sqrt(width * depth / cells));
    nx = std::max(1, static_cast<int>(std::ceil(width / h)));
    ny = std::max(1, static_cast<int>(std::ceil(depth / h)));
    // Cells divide the block exactly, so no sample lies outside it.
    hx = width / nx;
    hy = depth / ny;
    heights.assign(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny), block.top);
}

double Field::heightAt(double x, double y) const
{
    const int i = static_cast<int>(std::floor((x - block.x0) / hx));
    const int j = static_cast<int>(std::floor((y - block.y0) / hy));
    if (heights.empty() || i < 0 || j < 0 || i >= nx || j >= ny)
        return -kNone;
    return heights[static_cast<std::size_t>(j) * nx + i];
}

template <class Visit>
void Field::sweep(const cam::MovePoint& from, const cam::MovePoint& to, double radius, double skipBelow,
                  Visit&& visit) const
{
    if (heights.empty() || !(radius > 0.0))
        return;
    // The sample rows and columns whose centres lie within reach.
    auto firstIndex = [](double lo, double origin, double step) {
        return static_cast<int>(std::ceil((lo - origin) / step - 0.5));
    };
    auto lastIndex = [](double hi, double origin, double step) {
        return static_cast<int>(std::floor((hi - origin) / step - 0.5));
    };
    const int j0 = std::max(0, firstIndex(std::min(from.y, to.y) - radius, block.y0, hy));
    const int j1 = std::min(ny - 1, lastIndex(std::max(from.y, to.y) + radius, block.y0, hy));
    const double dy = to.y - from.y;
    for (int j = j0; j <= j1; ++j) {
        const double y = block.y0 + (j + 0.5) * hy;
        // The part of the move within `radius` of the row in Y, widened by
        // the radius in X: all the row can see of it.
        double s0 = 0.0, s1 = 1.0;
        if (std::abs(dy) > 1e-12) {
            s0 = (y - radius - from.y) / dy;
            s1 = (y + radius - from.y) / dy;
            if (s0 > s1)
                std::swap(s0, s1);
            s0 = std::max(0.0, s0);
            s1 = std::min(1.0, s1);
            if (s0 > s1)
                continue;
        } else if (std::abs(y - from.y) > radius) {
            continue;
        }
        const double xa = from.x + s0 * (to.x - from.x);
        const double xb = from.x + s1 * (to.x - from.x);
        const int i0 = std::max(0, firstIndex(std::min(xa, xb) - radius, block.x0, hx));
        const int i1 = std::min(nx - 1, lastIndex(std::max(xa, xb) + radius, block.x0, hx));
        const std::size_t row = static_cast<std::size_t>(j) * nx;
        for (int i = i0; i <= i1; ++i) {
            if (heights[row + i] <= skipBelow)
                continue;
            const double x = block.x0 + (i + 0.5) * hx;
            const double z = cutter.ball ? ballUnderside(from, to, radius, x, y) : flatUnderside(from, to, radius, x, y);
            if (z < kNone)
                visit(row + i, z);
        }
    }
}

void Field::cut(const cam::MovePoint& from, const cam::MovePoint& to)
{
    // No part of the move is lower than its lower end, so samples already
    // down to there stay as they are.
    sweep(from, to, cutter.radius, std::min(from.z, to.z), [this](std::size_t index, double z) {
        heights[index] = std::min(heights[index], z);
    });
}

double Field::intrusion(const cam::MovePoint& from, const cam::MovePoint& to) const
{
    double deepest = -kNone;
    sweep(from, to, std::max(0.0, cutter.radius - options.radiusTolerance), -kNone,
          [&](std::size_t index, double z) { deepest = std::max(deepest, heights[index] - z); });
    return deepest;
}

double Field::touchHeight(double x, double y) const
{
    // The lowest the underside comes over each sample with the tip at 0.
    double highest = -kNone;
    const cam::MovePoint at(x, y, 0.0);
    sweep(at, at, cutter.radius, -kNone, [&](std::size_t index, double z) {
        highest = std::max(highest, heights[index] - z - options.zTolerance);
    });
    return highest;
}

Rapids Field::walk(const cam::Toolpath& toolpath, AirDescents* air)
{
    Rapids found;
    // Whether a feed move down meets material, asked before it cuts.
    bool meets = false;
    auto meetsMaterial = [&](const cam::MovePoint& from, const cam::MovePoint& to) {
        if (!meets) {
            double deepest = -kNone;
            sweep(from, to, cutter.radius, -kNone,
                  [&](std::size_t index, double z) { deepest = std::max(deepest, heights[index] - z); });
            meets = deepest > options.zTolerance;
        }
    };
    for (std::size_t i = 0; i < toolpath.size(); ++i) {
        const cam::ToolpathMove& move = toolpath[i];
        const cam::MovePoint& to = move.position;
        const cam::MovePoint& from = i == 0 ? to : toolpath[i - 1].position;
        if (move.rapid) {
            ++found.rapids;
            // A post may write it as two legs, up first or across first;
            // over a height field neither leg runs lower than the straight
            // line at any XY, so the line stands for them.
            const double depth = intrusion(from, to);
            if (depth > options.zTolerance) {
                if (found.intoMaterial == 0 || depth > found.deepest) {
                    found.deepest = depth;
                    found.worstIndex = i;
                    found.worstEnd = to;
                }
                ++found.intoMaterial;
            }
            continue;
        }
        const bool descends = air && i > 0 && to.z < from.z - 1e-6;
        meets = false;
        if (!move.isArc || i == 0) {
            if (descends && std::hypot(to.x - from.x, to.y - from.y) < 1e-6)
                addFall(*air, from.z - std::max(to.z, touchHeight(to.x, to.y)));
            if (descends)
                meetsMaterial(from, to);
            cut(from, to);
            if (air && i > 0)
                addFeed(*air, from, move, descends && !meets);
            continue;
        }
        vortak::toolpath::Move arc;
        arc.type = move.isCW ? 2 : 3;
        arc.position = {to.x, to.y, to.z};
        arc.center = {move.center.x, move.center.y, move.center.z};
        const vortak::core::Vec3 start{from.x, from.y, from.z};
        const double sweepAngle = vortak::toolpath::arcSweep(start, arc);
        const double r = std::max(std::hypot(from.x - arc.center.x, from.y - arc.center.y),
                                  std::hypot(to.x - arc.center.x, to.y - arc.center.y));
        // Chords no farther than the sagitta from the arc.
        const double step = r > options.arcSagitta ? 2.0 * std::acos(1.0 - options.arcSagitta / r) : sweepAngle;
        const int n = std::clamp(static_cast<int>(std::ceil(sweepAngle / step)), 1, 100000);
        cam::MovePoint previous = from;
        for (int k = 1; k <= n; ++k) {
            const vortak::core::Vec3 p =
                k == n ? arc.position : vortak::toolpath::arcPoint(start, arc, sweepAngle, static_cast<double>(k) / n);
            const cam::MovePoint next(p.x, p.y, p.z);
            if (descends)
                meetsMaterial(previous, next);
            cut(previous, next);
            previous = next;
        }
        if (air)
            addFeed(*air, from, move, descends && !meets);
    }
    return found;
}

} // namespace cutfield
