/*
 * Mills threads by sending the cutter round each centre in quarter arcs that climb or sink a
 * quarter pitch each. generate clears the old toolpath and turns kernel exceptions into runtime
 * errors; runThread checks the input, fixes the directions in a ThreadSetup, plans the Z passes
 * once and repeats them for each centre and radial pass. A Z pass is a lead-in arc, whole turns
 * from emitTurns and a lead-out arc that takes over at the Z and radius emitTurns returns. Moves
 * reach the operation only after the last centre.
 */
#include "cam/generation2d/threadgenerator.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <Standard_Failure.hxx>

#include "cam/generation2d/generationlimits.h"
#include "cam/generation2d/holepoints.h"
#include "cam/generation2d/mill2dheights.h"

namespace cam {

namespace {

constexpr double kPi = 3.14159265358979323846;

const char* const kTooManyTurns =
    "Thread milling would need more than 100,000 helix turns, levels or passes; check the pitch, "
    "the heights and the pass counts.";
const char* const kTooManyMoves =
    "Thread milling exceeds five million moves; reduce the holes, the passes or the thread height.";

// One helical climb or descent at one hole and pass.
struct ZPassInfo {
    // The lead-in and lead-out arcs each use up a quarter pitch of height, so entryZ and exitZ lie
    // that far outside the helix.
    double entryZ = 0.0;
    double helixStartZ = 0.0;
    double helixEndZ = 0.0;
    double exitZ = 0.0;
    int turns = 1;
};

struct ThreadSetup {
    bool internal = true;
    bool helixCW = false;
    double sigma = 1.0; // angular sign of the helix
    double side = -1.0; // side of the lead points
    // Z change per quarter turn, positive when cutting upwards.
    double dz = 0.0;
    double top = 0.0;
    double tanTaper = 0.0;
    bool taper = false; // the path radius follows the taper
    bool wearComp = false;
    double toolRadius = 0.0;
};

class MoveList {
public:
    void rapid(double x, double y, double z)
    {
        ToolpathMove m;
        m.position = geom::Point(x, y, z);
        m.rapid = true;
        append(m);
    }
    void plunge(double x, double y, double z)
    {
        ToolpathMove m;
        m.position = geom::Point(x, y, z);
        m.isPlunge = true;
        append(m);
    }
    void feed(double x, double y, double z, bool compStart, bool compEnd)
    {
        ToolpathMove m;
        m.position = geom::Point(x, y, z);
        m.compStart = compStart;
        m.compEnd = compEnd;
        append(m);
    }
    void arc(double x, double y, double z, double cx, double cy, double cz, bool cw)
    {
        ToolpathMove m;
        m.position = geom::Point(x, y, z);
        m.isArc = true;
        m.isHelix = true;
        m.isCW = cw;
        m.center = geom::Point(cx, cy, cz);
        append(m);
    }
    Toolpath take() { return std::move(m_moves); }

private:
    void append(const ToolpathMove& m)
    {
        // Every move passes through this check, so the list never grows beyond the limit.
        if (m_moves.size() >= kMaxGenerationMoves)
            throw std::runtime_error(kTooManyMoves);
        m_moves.push_back(m);
    }
    Toolpath m_moves;
};

double leadRadius(double r)
{
    // Takes 35 percent of the radius, at most 2 mm: radius 10 gives 2 and radius 4 gives 1.4. When
    // that falls below 0.1 it switches to half the radius with a floor of 0.05, so radius 0.2
    // gives 0.1.
    double le = std::min(2.0, 0.35 * r);
    if (le < 0.1)
        le = std::max(0.05, 0.5 * r);
    return le;
}

double radiusAtZ(const ThreadSetup& s, double rk, double z)
{
    if (!s.taper)
        return rk;
    // With a tangent of 0.03125, a point 10 mm below the top has a change of 0.3125: an internal
    // path shrinks by that much and an external one grows. Above the top the change has the
    // opposite sign. The floor of 0.1 keeps the radius positive.
    const double change = s.tanTaper * (s.top - z);
    return s.internal ? std::max(0.1, rk - change) : std::max(0.1, rk + change);
}

// Quarter arcs of the helix; returns the Z and radius where it ends.
void emitTurns(MoveList& out, const ThreadSetup& s, double cx, double cy, double startZ, int turns,
               double rk, double& endZ, double& endRadius)
{
    double rc = radiusAtZ(s, rk, startZ);
    double zc = startZ;
    for (int turn = 0; turn < turns; ++turn) {
        // Four dz make one signed pitch, so dr is a quarter of the radius change over this turn.
        const double dr = (radiusAtZ(s, rk, zc + 4.0 * s.dz) - rc) / 4.0;
        for (int j = 1; j <= 4; ++j) {
            const double zj = zc + j * s.dz;
            if (std::abs(dr) < 1e-6) {
                const double a = j * s.sigma * kPi / 2.0;
                out.arc(cx + rc * std::cos(a), cy + rc * std::sin(a), zj, cx, cy, zj, s.helixCW);
            } else {
                // Four-centre spiral ending at rc + 4 dr on the +X side.
                switch (j) {
                // Quarters 1 and 2 share the centre cx - dr and radius rc + dr; quarters 3 and 4
                // share cx + dr and rc + 3 dr. The arcs therefore join without a gap or kink: with
                // rc = 10 and dr = 0.1 the path crosses the X axis at -10.2 and returns at 10.4.
                case 1:
                    out.arc(cx - dr, cy + s.sigma * (rc + dr), zj, cx - dr, cy, zj, s.helixCW);
                    break;
                case 2:
                    out.arc(cx - (rc + 2.0 * dr), cy, zj, cx - dr, cy, zj, s.helixCW);
                    break;
                case 3:
                    out.arc(cx + dr, cy - s.sigma * (rc + 3.0 * dr), zj, cx + dr, cy, zj, s.helixCW);
                    break;
                default:
                    out.arc(cx + rc + 4.0 * dr, cy, zj, cx + dr, cy, zj, s.helixCW);
                    break;
                }
            }
        }
        rc += 4.0 * dr;
        zc += 4.0 * s.dz;
    }
    endZ = zc;
    endRadius = rc;
}

void runThread(ThreadOperation& op, const Tool& tool)
{
    resolveMill2DZ(op);
    validateMill2DHeights(op, tool);

    const std::vector<geom::Point> centres = threadHoles(op);

    const double top = op.topOfStock;
    const double depth = op.depth;
    if (!std::isfinite(depth) || !std::isfinite(top) || top <= depth)
        throw std::runtime_error("Thread: absolute Depth must be below Top of Stock.");
    const double height = std::abs(top - depth);
    if (height < 0.01)
        throw std::runtime_error(
            "Thread: cutting height must be at least 0.01 mm; no default depth is substituted.");
    const double p = op.pitch;
    if (!std::isfinite(p) || p <= 0.01)
        throw std::runtime_error("Thread pitch must exceed 0.01 mm; no default pitch is substituted.");
    const double q = p / 4.0;

    // A tool that is not a ThreadMill counts as a single tooth without taper.
    const auto* mill = dynamic_cast<const ThreadMill*>(&tool);
    const double rt = tool.diameter / 2.0;
    const int teeth = mill ? std::max(1, static_cast<int>(mill->numberOfTeeth)) : 1;
    const double cuttingLength = (mill && mill->cuttingLength > 0.1) ? mill->cuttingLength : 10.0;
    const bool taperedCutter = mill && mill->isTapered;

    double taperDegrees = 0.0;
    if (op.threadStyle == 1 || op.threadStyle == 2)
        taperDegrees = 1.7899;
    else if (op.threadStyle == 3)
        taperDegrees = op.taperAngle;

    // Wider than int, so adding two large counts cannot overflow before the check.
    const long long roughPasses = std::max(1, op.numberOfPasses);
    const long long springPasses = std::max(0, op.springPasses);
    const long long passCount = roughPasses + springPasses;
    if (static_cast<double>(passCount) > kMaxGenerationLevels)
        throw std::runtime_error(kTooManyTurns);
    // Without a stock value, several roughing passes get 0.15 pitch for each pass after the first:
    // pitch 1.5 and 4 passes give 0.675.
    double allowance = op.radialStockToLeave;
    if (allowance <= 0.0 && roughPasses > 1)
        allowance = p * static_cast<double>(roughPasses - 1) * 0.15;

    const bool internal = op.threadType != 1;
    // An internal thread must have room for the cutter plus the allowance on both sides, or the
    // first pass would have no radius left: an 8 mm cutter with 0.5 allowance needs more than 9
    // mm.
    const bool fits = std::isfinite(allowance) && allowance >= 0.0 && std::isfinite(tool.diameter)
                      && tool.diameter > 0.0 && std::isfinite(op.threadDiameter)
                      && op.threadDiameter > 0.0
                      && (!internal || op.threadDiameter > 2.0 * allowance + tool.diameter);
    if (!fits)
        throw std::runtime_error(
            "Thread cutter and radial passes do not fit the requested thread diameter.");

    ThreadSetup s;
    s.internal = internal;
    // A right-hand thread turns counter-clockwise when cut upwards and clockwise when cut
    // downwards; a left-hand thread does the reverse.
    s.helixCW = op.rightHand != op.bottomToTop;
    s.sigma = s.helixCW ? -1.0 : 1.0;
    s.side = s.helixCW ? 1.0 : -1.0;
    s.dz = op.bottomToTop ? q : -q;
    s.top = top;
    s.tanTaper = std::tan(taperDegrees * kPi / 180.0);
    // A tapered cutter brings the taper itself, so its path stays cylindrical.
    s.taper = !taperedCutter && !(taperDegrees < 0.001);
    s.wearComp = op.compMethod == 1;
    s.toolRadius = rt;
    const bool climb = (internal && !s.helixCW) || (!internal && s.helixCW);

    // The Z passes are the same for every radial pass.
    std::vector<ZPassInfo> zPasses;
    if (teeth < 2) {
        // A single tooth has to travel the whole height, rounded up to full turns. Height 10 and
        // pitch 1.5 (q = 0.375) give 9.625 / 1.5 = 6.4, so 7 turns; with the top at 0 and cutting
        // upwards, the helix runs from -9.625 to 0.875.
        const double turns = std::max(1.0, std::ceil(std::max(0.0, top - (depth + q)) / p));
        if (!(turns <= kMaxGenerationLevels))
            throw std::runtime_error(kTooManyTurns);
        const int n = static_cast<int>(turns);
        ZPassInfo z;
        z.turns = n;
        if (op.bottomToTop) {
            z.entryZ = depth;
            z.helixStartZ = depth + q;
            z.helixEndZ = depth + q + n * p;
            z.exitZ = depth + 2.0 * q + n * p;
        } else {
            z.entryZ = depth + 2.0 * q + n * p;
            z.helixStartZ = depth + q + n * p;
            z.helixEndZ = depth + q;
            z.exitZ = depth;
        }
        zPasses.push_back(z);
    } else {
        std::vector<double> levels;
        if (cuttingLength < height) {
            // Steps are whole pitches so that each level meets the same groove. Cutting length 10
            // and pitch 1.5 give 6 pitches, or 9 mm: from -20 to a top at 0 the levels are -20,
            // -11 and -2.
            const double step = std::max(p, std::floor((cuttingLength - 0.5 * p) / p) * p);
            if (!(height / step <= kMaxGenerationLevels))
                throw std::runtime_error(kTooManyTurns);
            for (long long k = 0;; ++k) {
                const double z = depth + static_cast<double>(k) * step;
                if (!(z < top - 0.01))
                    break;
                levels.push_back(z);
            }
            if (levels.empty())
                levels.push_back(depth);
            if (!op.bottomToTop)
                std::reverse(levels.begin(), levels.end());
        } else {
            levels.push_back(depth);
        }
        for (double level : levels) {
            ZPassInfo z;
            z.turns = 1;
            if (op.bottomToTop) {
                z.entryZ = level;
                z.helixStartZ = level + q;
                z.helixEndZ = level + q + p;
                z.exitZ = level + 2.0 * q + p;
            } else {
                z.entryZ = level + 2.0 * q + p;
                z.helixStartZ = level + q + p;
                z.helixEndZ = level + q;
                z.exitZ = level;
            }
            zPasses.push_back(z);
        }
    }

    MoveList out;
    for (const geom::Point& centre : centres) {
        const double cx = centre.x;
        const double cy = centre.y;
        if (internal) {
            out.rapid(cx, cy, op.clearanceHeight);
            out.rapid(cx, cy, op.retractHeight);
        }
        for (long long k = 0; k < passCount; ++k) {
            // The allowance falls to 0 in equal steps: 0.6 over 4 passes gives 0.6, 0.4, 0.2 and
            // 0. Spring passes repeat the final radius. With one roughing pass the condition never
            // holds, which also avoids a division by zero.
            const double ok = k < roughPasses - 1
                                  ? allowance * (1.0 - static_cast<double>(k) / (roughPasses - 1))
                                  : 0.0;
            const double rk = internal ? std::max(0.1, op.threadDiameter / 2.0 - rt - ok)
                                       : rt + op.threadDiameter / 2.0 + ok;
            for (const ZPassInfo& zp : zPasses) {
                const double startZ = zp.entryZ + s.dz;
                const double r0 = radiusAtZ(s, rk, startZ);
                double ze = 0.0;
                double rx = 0.0;
                if (internal) {
                    const double le = leadRadius(r0);
                    out.rapid(cx, cy, op.feedHeight);
                    out.plunge(cx, cy, zp.entryZ);
                    out.feed(cx, cy + s.side * le, zp.entryZ, s.wearComp, false);
                    // The arc's centre lies on the X line through the hole centre, equally far
                    // from the lead point and the helix start, so the arc runs smoothly into the
                    // helix. With r0 = 10 and le = 2 it sits 4.8 from the hole centre and has
                    // radius 5.2.
                    out.arc(cx + r0, cy, startZ, cx + (r0 * r0 - le * le) / (2.0 * r0), cy,
                            zp.entryZ, s.helixCW);
                    emitTurns(out, s, cx, cy, startZ, zp.turns, rk, ze, rx);
                    // The lead-out mirrors the lead-in but is sized from rx, because a taper
                    // changes the radius along the helix.
                    const double lx = leadRadius(rx);
                    out.arc(cx, cy - s.side * lx, ze + s.dz, cx + (rx * rx - lx * lx) / (2.0 * rx),
                            cy, ze, s.helixCW);
                    out.feed(cx, cy, ze + s.dz, false, s.wearComp);
                    out.rapid(cx, cy, op.retractHeight);
                } else {
                    // Lead arcs outside the thread turn against the helix, so that both travel the
                    // same way where they touch. With r0 = 12 and tool radius 4, le is 4 and gap
                    // is 2, so the plunge happens at cx + 18.
                    const double le = std::min(0.5 * r0, std::max(2.0, rt));
                    const double gap = std::min(2.0, std::max(1.0, 0.5 * rt));
                    const double ax = cx + r0 + le + gap;
                    const double ay = cy + s.side * le;
                    out.rapid(ax, ay, op.clearanceHeight);
                    out.rapid(ax, ay, op.feedHeight);
                    out.plunge(ax, ay, zp.entryZ);
                    out.feed(cx + r0 + le, ay, zp.entryZ, s.wearComp, false);
                    out.arc(cx + r0, cy, startZ, cx + r0 + le, cy, zp.entryZ, !s.helixCW);
                    emitTurns(out, s, cx, cy, startZ, zp.turns, rk, ze, rx);
                    out.arc(cx + rx + le, cy - s.side * le, ze + s.dz, cx + rx + le, cy, ze,
                            !s.helixCW);
                    const double fx = cx + rx + le + gap;
                    const double fy = cy - s.side * le;
                    out.feed(fx, fy, ze + s.dz, false, s.wearComp);
                    out.rapid(fx, fy, op.retractHeight);
                    out.rapid(fx, fy, op.clearanceHeight);
                }
            }
        }
        if (internal)
            out.rapid(cx, cy, op.clearanceHeight);
    }

    op.toolpath = out.take();
    // A chosen compensation side is replaced by the one the cutting direction implies, 1 for climb
    // and 2 otherwise; zero stays zero.
    if (op.compensation != 0)
        op.compensation = climb ? 1 : 2;
}

} // namespace

void ThreadGenerator::generate(std::shared_ptr<ThreadOperation> op, std::shared_ptr<Tool> tool)
{
    if (!op || !tool)
        return;
    op->toolpath.clear();
    try {
        runThread(*op, *tool);
    } catch (const Standard_Failure& failure) {
        op->toolpath.clear();
        throw std::runtime_error(std::string("Thread milling failed in the geometry kernel: ")
                                 + failure.GetMessageString());
    }
}

} // namespace cam
