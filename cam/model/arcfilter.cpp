#include "cam/model/arcfilter.h"

#include <algorithm>
#include <cmath>

namespace geom {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kZTolerance = 1e-4;
constexpr double kStraightMid = 0.005;   // a span whose middle point is this close to its chord is straight
constexpr double kCollinear = 0.002;     // merge distance of nearly collinear points
constexpr double kMinAngleStep = 1e-4;

struct P3 {
    double x;
    double y;
    double z;
};

struct Circle3P {
    double cx = 0.0;
    double cy = 0.0;
    double r = 0.0;
    bool clockwise = false;
};

double normalizeAngle(double a)
{
    while (a > kPi)
        a -= 2.0 * kPi;
    while (a < -kPi)
        a += 2.0 * kPi;
    return a;
}

// Circle through three points in XY; fails when the chords are too short or
// turn too little to place a centre.
bool computeCircle3P(const P3& p1, const P3& p2, const P3& p3, Circle3P& out)
{
    const double ax = p2.x - p1.x, ay = p2.y - p1.y;
    const double bx = p3.x - p2.x, by = p3.y - p2.y;
    const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
    if (la < 1e-4 || lb < 1e-4)
        return false;
    const double cross = ax * by - ay * bx;
    if (std::abs(cross / (la * lb)) < 0.01)
        return false;
    const double d = 2.0 * (p1.x * (p2.y - p3.y) + p2.x * (p3.y - p1.y) + p3.x * (p1.y - p2.y));
    if (std::abs(d) < 1e-6)
        return false;
    const double s1 = p1.x * p1.x + p1.y * p1.y;
    const double s2 = p2.x * p2.x + p2.y * p2.y;
    const double s3 = p3.x * p3.x + p3.y * p3.y;
    out.cx = (s1 * (p2.y - p3.y) + s2 * (p3.y - p1.y) + s3 * (p1.y - p2.y)) / d;
    out.cy = (s1 * (p3.x - p2.x) + s2 * (p1.x - p3.x) + s3 * (p2.x - p1.x)) / d;
    out.r = std::hypot(p1.x - out.cx, p1.y - out.cy);
    out.clockwise = cross < 0.0;
    return true;
}

// XY distance from p to the infinite line through a and b (to a when the two
// coincide), the same formula as MathUtils::distancePointToLine without
// building a Line per test in the inner loops.
double distanceToLine(const P3& p, const P3& a, const P3& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len = std::sqrt(dx * dx + dy * dy);
    if (len < 1e-10)
        return std::hypot(p.x - a.x, p.y - a.y);
    return std::abs(dy * p.x - dx * p.y + b.x * a.y - b.y * a.x) / len;
}

double distanceXY(const P3& a, const P3& b) { return std::hypot(a.x - b.x, a.y - b.y); }

P3 toP3(const cam::MovePoint& p) { return P3{p.x, p.y, p.z}; }

bool isPlain(const cam::ToolpathMove& m)
{
    return !m.rapid && !m.isArc && !m.isPlunge && !m.compStart && !m.compEnd && !m.isHelix;
}

// Rewrites one run of plain moves (moves[first .. first + L - 1]) whose
// points are pts[0] (the start) .. pts[L].
void filterRun(const std::vector<cam::ToolpathMove>& moves, std::size_t first, const std::vector<P3>& pts,
               const ArcFilterConfig& config, std::vector<cam::ToolpathMove>& out)
{
    const std::size_t L = pts.size() - 1;
    const std::size_t span = static_cast<std::size_t>(std::max(3, config.minPoints));
    const double maxSweep = config.maxSweepDeg * kDegToRad;
    const double minSweep = config.minSweepDeg * kDegToRad;
    const double tol = config.tolerance;

    // A point within tol of a circle of radius r <= maxRadius moves by a chord c
    // only while turning at least (c - 2 tol) / (maxRadius + tol) about the
    // centre, and every accepted step turns more than kMinAngleStep. Once this
    // lower bound of the sweep passes maxSweep no longer span can fit, so the
    // search stops where the full scan could only have failed. This keeps long
    // non-circular runs linear instead of quadratic.
    const double sweepPerLength = 1.0 / std::max(1e-12, config.maxRadius + std::max(0.0, tol));
    const double sweepBoundLimit = maxSweep + 1e-9;

    // Along points within tol of a circle, traversed one way with steps of
    // at most half a turn, a chord's direction differs from the exact chord's
    // by at most asin(2 tol / (chord - 2 tol)), and the exact chords turn one
    // way only. So once the chords of a span have turned clearly left and
    // clearly right, no longer span can fit either. Judged only on chords
    // long enough for that bound to stay below 22.5 degrees.
    const bool turnTest = maxSweep <= kPi && tol >= 0.0;
    const double maxDeviation = std::sin(kPi / 8.0);
    auto chordDeviation = [&](std::size_t q, double& direction) {
        const double dx = pts[q].x - pts[q - 1].x, dy = pts[q].y - pts[q - 1].y;
        const double exact = std::hypot(dx, dy) - 2.0 * tol;
        direction = std::atan2(dy, dx);
        if (exact <= 0.0 || 2.0 * tol / exact > maxDeviation)
            return -1.0;
        return std::asin(2.0 * tol / exact);
    };

    std::size_t k = 0;
    while (k < L) {
        bool found = false;
        std::size_t foundE = 0;
        Circle3P foundCircle;

        if (k + span <= L) {
            const P3& a = pts[k];
            double sweepLowerBound = 0.0;
            std::size_t boundIndex = k; // bounds cover the chords ending at pts[k+1 .. boundIndex]
            double lastDirection = 0.0, lastDeviation = -1.0;
            bool turnedLeft = false, turnedRight = false;
            for (std::size_t e = k + span; e <= L; ++e) {
                while (boundIndex < e) {
                    ++boundIndex;
                    const double chord = distanceXY(pts[boundIndex], pts[boundIndex - 1]);
                    sweepLowerBound += std::max(kMinAngleStep, (chord - 2.0 * std::abs(tol)) * sweepPerLength);
                    if (turnTest) {
                        double direction = 0.0;
                        const double deviation = chordDeviation(boundIndex, direction);
                        if (deviation >= 0.0 && lastDeviation >= 0.0) {
                            const double turn = normalizeAngle(direction - lastDirection);
                            const double allowance = deviation + lastDeviation + 1e-9;
                            turnedLeft = turnedLeft || turn > allowance;
                            turnedRight = turnedRight || turn < -allowance;
                        }
                        lastDirection = direction;
                        lastDeviation = deviation;
                    }
                }
                if (sweepLowerBound > sweepBoundLimit || (turnedLeft && turnedRight))
                    break;

                const P3& b = pts[e];
                if (distanceXY(a, b) < 1e-4)
                    break;
                const P3& mid = pts[k + (e - k) / 2];
                if (distanceToLine(mid, a, b) < kStraightMid)
                    continue;
                Circle3P c;
                if (!computeCircle3P(a, mid, b, c) || c.r < config.minRadius || c.r > config.maxRadius)
                    continue;

                bool pass = true;
                double prevAngle = std::atan2(a.y - c.cy, a.x - c.cx);
                double sweep = 0.0;
                for (std::size_t q = k + 1; q <= e; ++q) {
                    const P3& p = pts[q];
                    const double dist = std::hypot(p.x - c.cx, p.y - c.cy);
                    if (std::abs(dist - c.r) > tol) {
                        pass = false;
                        break;
                    }
                    const double angle = std::atan2(p.y - c.cy, p.x - c.cx);
                    const double delta = normalizeAngle(angle - prevAngle);
                    if (c.clockwise ? !(delta < -kMinAngleStep) : !(delta > kMinAngleStep)) {
                        pass = false;
                        break;
                    }
                    sweep += std::abs(delta);
                    if (sweep > maxSweep) {
                        pass = false;
                        break;
                    }
                    prevAngle = angle;
                }
                if (pass && sweep >= minSweep && sweep <= maxSweep) {
                    found = true;
                    foundE = e;
                    foundCircle = c;
                    continue;
                }
                if (found)
                    break;
            }
        }

        if (found) {
            cam::ToolpathMove arc;
            arc.position = moves[first + foundE - 1].position;
            arc.isArc = true;
            arc.isCW = foundCircle.clockwise;
            arc.center = Point(foundCircle.cx, foundCircle.cy, pts[foundE].z);
            out.push_back(arc);
            k = foundE;
            continue;
        }

        if (config.mergeCollinear && k + 1 < L) {
            const P3& a = pts[k];
            std::size_t accepted = 0;
            for (std::size_t e = k + 2; e <= L; ++e) {
                const P3& b = pts[e];
                if (std::abs(b.z - a.z) > kZTolerance || distanceXY(a, b) < 1e-4)
                    break;
                bool ok = true;
                for (std::size_t q = k + 1; q < e; ++q) {
                    if (std::abs(pts[q].z - a.z) > kZTolerance || distanceToLine(pts[q], a, b) > kCollinear) {
                        ok = false;
                        break;
                    }
                }
                if (!ok)
                    break;
                accepted = e;
            }
            if (accepted != 0) {
                cam::ToolpathMove line = moves[first + accepted - 1];
                line.isArc = false;
                out.push_back(line);
                k = accepted;
                continue;
            }
        }

        out.push_back(moves[first + k]);
        ++k;
    }
}

} // namespace

std::vector<cam::ToolpathMove> ArcFilter::filter(const std::vector<cam::ToolpathMove>& moves,
                                                 const ArcFilterConfig& config)
{
    if (moves.size() < 4 || !config.enabled)
        return moves;

    std::vector<cam::ToolpathMove> out;
    out.reserve(moves.size());
    std::vector<P3> pts;

    const std::size_t n = moves.size();
    std::size_t i = 0;
    while (i < n) {
        const cam::ToolpathMove& m = moves[i];
        if (!isPlain(m) || (i > 0 && std::abs(m.position.z - moves[i - 1].position.z) > kZTolerance)) {
            out.push_back(m);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < n && isPlain(moves[j]) && std::abs(moves[j].position.z - m.position.z) <= kZTolerance)
            ++j;
        if (j - i == 1) {
            out.push_back(m);
            i = j;
            continue;
        }
        pts.clear();
        pts.push_back(toP3(i > 0 ? moves[i - 1].position : m.position));
        for (std::size_t q = i; q < j; ++q)
            pts.push_back(toP3(moves[q].position));
        filterRun(moves, i, pts, config, out);
        i = j;
    }
    return out;
}

std::vector<cam::ToolpathMove> ArcFilter::filter(const std::vector<cam::ToolpathMove>& moves, double tolerance)
{
    ArcFilterConfig config;
    config.tolerance = tolerance;
    return filter(moves, config);
}

std::vector<cam::ToolpathMove> ArcFilter::linearize(const std::vector<cam::ToolpathMove>& moves, double tolerance)
{
    std::vector<cam::ToolpathMove> out;
    out.reserve(moves.size());
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const cam::ToolpathMove& m = moves[i];
        if (!m.isArc) {
            out.push_back(m);
            continue;
        }
        const cam::MovePoint& s = i > 0 ? moves[i - 1].position : m.position;
        const cam::MovePoint& e = m.position;
        const double cx = m.center.x, cy = m.center.y;
        const double r = std::hypot(s.x - cx, s.y - cy);
        if (r < 1e-4) {
            cam::ToolpathMove line = m;
            line.isArc = false;
            out.push_back(line);
            continue;
        }
        const double a0 = std::atan2(s.y - cy, s.x - cx);
        const double a1 = std::atan2(e.y - cy, e.x - cx);
        double sweep = a1 - a0;
        if (m.isCW) {
            while (sweep >= -1e-7)
                sweep -= 2.0 * kPi;
        } else {
            while (sweep <= 1e-7)
                sweep += 2.0 * kPi;
        }
        const double t = tolerance > 1e-5 ? tolerance : 0.008;
        const double c = std::clamp(1.0 - t / r, -1.0, 1.0);
        const double step = std::clamp(2.0 * std::acos(c), 0.05, 0.35);
        const int count = std::max(2, static_cast<int>(std::ceil(std::abs(sweep) / step)));
        const double sz = s.z, ez = e.z;
        for (int k = 1; k <= count; ++k) {
            cam::ToolpathMove chord = m;
            chord.isArc = false;
            if (k < count) {
                const double a = a0 + k * sweep / count;
                const double f = static_cast<double>(k) / count;
                chord.position.x = cx + r * std::cos(a);
                chord.position.y = cy + r * std::sin(a);
                chord.position.z = sz + f * (ez - sz);
            }
            out.push_back(chord);
        }
    }
    return out;
}

} // namespace geom
