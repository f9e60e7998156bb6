/*
 * Fills a flowline operation's toolpath, either through the face engine when faces are picked or
 * from closed formulas on a cone. The cone branch validates the operation's numbers once and
 * condenses them into a Cone, which turns a position along the wall and an angle into a tool-tip
 * point. One of three layouts (strokes, rings, spiral) then appends moves through ConeMoves, which
 * brings in the move limit, the finite check and cancelling. Each layout estimates its size in
 * double before it casts to int or adds a move. Failures travel as exceptions up to generate,
 * which turns them into an error message and an empty toolpath.
 */
#include "cam/generation3d/flowlinegenerator.h"

#include <Standard_Failure.hxx>

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "cam/generation3d/flowlinelinking.h"

namespace cam {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kRingSagitta = 0.05;
const char* const kTooManyMoves = "Flowline exceeds two million moves; increase stepover/tolerance.";

[[noreturn]] void fail(const char* text) { throw std::runtime_error(text); }

// The analytic cone of one operation with its cutter offsets.
struct Cone {
    // T and D are the higher and lower Z of the wall and S = T - D. The parameter t used below
    // runs from 0 at T to 1 at D.
    double T = 0.0, D = 0.0, S = 0.0;
    double ax = 0.0, ay = 0.0;
    double rT = 10.0, rB = 10.0;
    // Horizontal and vertical shift from a point on the wall to the tool tip; rho is negative when
    // the cutter works towards the axis.
    double rho = 0.0, zeta = 0.0;
    double step = 0.5;
    double outward = 1.0; // +1 away from the axis, -1 towards it

    // With rT = 10, rB = 20 and rho = 3, t = 0.5 gives 18. The floor of 0.1 keeps the radius
    // positive when an inward offset is larger than the wall's radius; without it the path would
    // flip to the far side of the axis.
    double tipRadius(double t) const { return std::max(0.1, rho + rT + (rB - rT) * t); }
    double tipZ(double t) const { return zeta + T - S * t; }
    geom::Point at(double radius, double angle, double z) const
    {
        return geom::Point(ax + radius * std::cos(angle), ay + radius * std::sin(angle), z);
    }
};

// Move list of the cone layouts with the engine's bounds and the cancel
// check every 256 moves.
struct ConeMoves {
    flowline::MoveList list;
    // Only a reference is kept, so the callback must outlive this object.
    const std::function<bool()>& keepGoing;
    std::size_t counter = 0;

    explicit ConeMoves(const std::function<bool()>& callback) : keepGoing(callback) {}
    void cancelPoint()
    {
        if (keepGoing && !keepGoing())
            throw std::runtime_error(flowline::kCancelledText);
    }
    void add(const geom::Point& p, bool rapid, bool plunge = false)
    {
        if (keepGoing && (++counter % 256) == 0)
            cancelPoint();
        list.append(p, rapid, plunge);
    }
};

// Aims at chords of about 0.4 and clamps the count: radius 10 gives 157 and is raised to 180,
// radius 20 gives 314, and from about radius 23 on it stays at 360.
int ringSegments(double radius)
{
    const double n = std::floor(kTwoPi * radius / 0.4);
    return static_cast<int>(std::clamp(n, 180.0, 360.0));
}

// Levels of rings or spiral turns; a range that could never fit the move
// limit is refused before anything is counted in int.
int levelCount(const Cone& c)
{
    const double levels = std::ceil(c.S / c.step);
    // Written as a negated comparison so that NaN is refused as well, before the cast to int could
    // overflow.
    if (!(levels < 1e7))
        fail(kTooManyMoves);
    return std::max(2, static_cast<int>(levels));
}

// Chords of a rapid arc that stay within the sagitta of the circle.
int arcChords(double radius, double sweep)
{
    const double r = std::abs(radius);
    // Below this radius one chord already stays within the sagitta, and the acos argument could
    // drop under -1 or divide by zero.
    if (r <= kRingSagitta)
        return 1;
    // Solves r * (1 - cos(step / 2)) = sagitta for the step. Radius 10 allows about 0.2 rad per
    // chord, so a sweep of 15 degrees (0.262 rad) takes 2 chords. The 1e-12 keeps an exact ratio
    // from being rounded up to one chord more.
    const double maxStep = 2.0 * std::acos(1.0 - kRingSagitta / r);
    return std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / maxStep - 1e-12)));
}

double overlapRadians(const FlowlineOperation& op) { return std::max(0.0, op.seamOverlapAngle) * kPi / 180.0; }

// The spiral's closing ring: (o / 2pi) * n rounded when it is within 1e-9 of
// an integer, so 15 degrees of 360 segments gives exactly 15 more.
int closingRingMoves(double overlap, int perRevolution)
{
    double extra = (overlap / kTwoPi) * perRevolution;
    const double nearest = std::round(extra);
    if (std::abs(extra - nearest) <= 1e-9)
        extra = nearest;
    return static_cast<int>(std::floor(extra)) + perRevolution;
}

// Cuts straight lines along the wall between top and bottom, spaced one step apart at the mean
// radius. The loop runs to N inclusive, so the last stroke repeats the angle of the first and
// closes the seam.
void buildStrokes(const FlowlineOperation& op, const Cone& c, ConeMoves& out)
{
    const double mean = (c.rT + c.rB) / 2.0;
    const double strokes = std::max(8.0, std::ceil(kTwoPi * mean / c.step));
    const double points = std::max(4.0, std::ceil(std::hypot(c.rB - c.rT, c.S) / 0.35));
    // Upper bound per stroke: n cutting moves, the plunge and at most three rapids, plus two final
    // retracts. It is tested in double because the casts below are only valid for small counts.
    if ((strokes + 1.0) * (points + 4.0) + 2.0 > flowline::kMaxMoves)
        fail(kTooManyMoves);
    const int N = static_cast<int>(strokes);
    const int n = static_cast<int>(points);
    const double delta = kTwoPi / N;
    // Travel height between strokes, kept at least 2 above the cone's top even when the retract
    // height is lower.
    const double safe = std::max(op.retractHeight, c.T + 2.0);
    geom::Point previous(0.0, 0.0, 0.0);
    for (int i = 0; i <= N; ++i) {
        out.cancelPoint();
        const double theta = op.flowStart == 1 ? kTwoPi - i * delta : i * delta;
        bool down = op.flowStepDir == 0;
        // Back-and-forth cutting flips each odd stroke, so it starts at the end of the wall where
        // the previous one stopped.
        if (op.cuttingStyle == 1 && (i % 2) == 1)
            down = !down;
        auto pointAt = [&](double fraction) {
            const double t = down ? fraction : 1.0 - fraction;
            return c.at(c.tipRadius(t), theta, c.tipZ(t));
        };
        const geom::Point P = pointAt(0.0);
        if (i == 0) {
            out.add(geom::Point(P.x, P.y, op.clearanceHeight), true);
            out.add(geom::Point(P.x, P.y, op.feedHeight), true);
            // Feeds straight across to the next stroke while the gap is small. Strokes fan out
            // towards the wider end of the cone, so the gap there can exceed 2.5 steps, and the
            // link then goes over the safe height instead.
            out.add(P, false, true);
        } else if (op.cuttingStyle == 1 && std::hypot(std::hypot(P.x - previous.x, P.y - previous.y),
                                                      P.z - previous.z) <= 2.5 * c.step) {
            out.add(P, false, true);
        } else {
            out.add(geom::Point(previous.x, previous.y, safe), true);
            out.add(geom::Point(P.x, P.y, safe), true);
            // The stop at feed height is made only when it lies between the travel height and the
            // start point; otherwise the rapid would go up or past the start.
            if (op.feedHeight < safe && P.z < op.feedHeight)
                out.add(geom::Point(P.x, P.y, op.feedHeight), true);
            out.add(P, false, true);
        }
        for (int j = 1; j <= n; ++j)
            out.add(pointAt(static_cast<double>(j) / n), false);
        previous = pointAt(1.0);
    }
    out.add(geom::Point(previous.x, previous.y, safe), true);
    out.add(geom::Point(previous.x, previous.y, op.clearanceHeight), true);
}

// Cuts one level ring per parameter value. One-way rings overlap their seam and are linked off the
// wall; the other style alternates direction and feeds directly from one ring into the next.
void buildRings(const FlowlineOperation& op, const Cone& c, ConeMoves& out)
{
    const int L = levelCount(c);
    const bool oneWay = op.cuttingStyle == 0;
    const double overlap = overlapRadians(op);
    const double direction = op.flowStart == 1 ? -1.0 : 1.0;
    // The way back from the ring's end to angle 0 over its overlap.
    const double backSweep = std::fmod(overlap, kTwoPi);

    std::vector<double> params;
    for (int k = 0; k <= L; ++k)
        params.push_back(static_cast<double>(k) / L);
    if (op.flowStepDir == 1)
        std::reverse(params.begin(), params.end());

    // Counts each ring's cutting moves, its plunge and, for one-way, the link with its arc chords.
    // The first ring's two approach rapids fit in the 3.0 per ring, and the initial 3.0 is the
    // exit.
    double count = 3.0;
    for (double t : params) {
        count += ringSegments(c.tipRadius(t)) + 3.0;
        if (oneWay)
            count += 2.0 + arcChords(c.tipRadius(t) + 1.5 * c.outward, backSweep);
    }
    if (count > flowline::kMaxMoves)
        fail(kTooManyMoves);

    geom::Point last(0.0, 0.0, 0.0);
    double lastAngle = 0.0;
    for (std::size_t k = 0; k < params.size(); ++k) {
        out.cancelPoint();
        const double radius = c.tipRadius(params[k]);
        const double z = c.tipZ(params[k]);
        const int segments = ringSegments(radius);
        double start = 0.0;
        double sweep = direction * (kTwoPi + overlap);
        // Without one-way the rings run 0 to 2 pi and back again. Both angles are the same point
        // on the circle, so each ring starts directly above or below the end of the one before.
        if (!oneWay) {
            const bool odd = (k % 2) == 1;
            start = odd ? kTwoPi : 0.0;
            sweep = odd ? -kTwoPi : kTwoPi;
        }
        const geom::Point first = c.at(radius, start, z);
        if (k == 0) {
            out.add(geom::Point(first.x, first.y, op.clearanceHeight), true);
            out.add(geom::Point(first.x, first.y, op.feedHeight), true);
        }
        // For later rings this feeds sideways onto the wall from the link's end (one-way) or down
        // the wall from the previous ring (alternating).
        out.add(first, false, true);
        for (int j = 1; j <= segments; ++j) {
            lastAngle = start + (static_cast<double>(j) / segments) * sweep;
            last = c.at(radius, lastAngle, z);
            out.add(last, false);
        }
        if (oneWay && k + 1 < params.size()) {
            const double away = radius + 1.5 * c.outward;
            // Leaves the wall at the same height first, so that the turn back and the change of
            // level happen 1.5 away from it.
            out.add(c.at(away, lastAngle, z), true);
            // Back to angle 0 around the ring, not across it: a straight
            // rapid over the overlap would dip towards the wall.
            const int chords = backSweep > 0.0 ? arcChords(away, backSweep) : 0;
            // Whole turns of overlap need no way back: an overlap of 375 degrees ends only 15
            // degrees past angle 0, and only those 15 are retraced.
            for (int j = 1; j <= chords; ++j) {
                const double angle = lastAngle - direction * backSweep * static_cast<double>(j) / chords;
                out.add(c.at(away, angle, z), true);
            }
            const double nextT = params[k + 1];
            out.add(c.at(c.tipRadius(nextT) + 1.5 * c.outward, 0.0, c.tipZ(nextT)), true);
        }
    }
    const geom::Point exit = c.at(c.tipRadius(params.back()) + 2.0 * c.outward, lastAngle, last.z);
    out.add(exit, true);
    out.add(geom::Point(exit.x, exit.y, op.retractHeight), true);
    out.add(geom::Point(exit.x, exit.y, op.clearanceHeight), true);
}

// Winds L turns along the wall with radius and height changing linearly, then adds a level ring at
// the end, because the last turn is still changing height when it gets there.
void buildSpiral(const FlowlineOperation& op, const Cone& c, ConeMoves& out)
{
    const int L = levelCount(c);
    // The segment count comes from the larger radius and is kept for all turns, so the angular
    // spacing does not change along the spiral.
    const int n = ringSegments(std::max(c.rT, c.rB));
    const double overlap = overlapRadians(op);
    const double closing = (overlap / kTwoPi) * n + n;
    // Passing this test also bounds the casts behind nc and M.
    if (static_cast<double>(L) * n + closing + 8.0 > flowline::kMaxMoves)
        fail(kTooManyMoves);
    const int nc = closingRingMoves(overlap, n);
    const long M = static_cast<long>(L) * n;
    const double direction = op.flowStart == 1 ? -1.0 : 1.0;
    const bool down = op.flowStepDir == 0;
    const double fromZ = down ? c.T : c.D;
    const double toZ = down ? c.D : c.T;
    const double fromR = down ? c.rT : c.rB;
    const double toR = down ? c.rB : c.rT;
    // Here f runs in cutting direction, 0 at the start end and 1 at the finish, unlike the Cone's
    // t, which always starts at the top.
    auto tip = [&](double f, double angle) {
        const double surfaceZ = fromZ + (toZ - fromZ) * f;
        const double surfaceR = fromR + (toR - fromR) * f;
        return c.at(std::max(0.1, c.rho + surfaceR), angle, c.zeta + surfaceZ);
    };

    const geom::Point start = tip(0.0, 0.0);
    out.add(geom::Point(start.x, start.y, op.clearanceHeight), true);
    out.add(geom::Point(start.x, start.y, op.feedHeight), true);
    out.add(start, false, true);
    for (long j = 1; j <= M; ++j) {
        const double f = static_cast<double>(j) / M;
        // With L = 20 and n = 180, M is 3600; move 180 has f = 0.05 and an angle of exactly one
        // turn. Computing both from j avoids accumulated rounding.
        out.add(tip(f, direction * L * kTwoPi * f), false);
    }
    double angle = direction * L * kTwoPi;
    for (int j = 1; j <= nc; ++j) {
        angle = direction * (L * kTwoPi + (static_cast<double>(j) / nc) * (kTwoPi + overlap));
        out.add(tip(1.0, angle), false);
    }
    const double away = std::max(0.1, c.rho + toR) + 2.0 * c.outward;
    const geom::Point exit = c.at(away, angle, c.zeta + toZ);
    // The cutter leaves the wall at feed rate before the vertical rapids start.
    out.add(exit, false);
    out.add(geom::Point(exit.x, exit.y, op.retractHeight), true);
    out.add(geom::Point(exit.x, exit.y, op.clearanceHeight), true);
}

void analyticBranch(FlowlineOperation& op, const Tool& tool, const std::function<bool()>& keepGoing)
{
    if (!op.isConicalSurface)
        fail("Flowline has no selected faces and no cone description; nothing was generated.");

    // Corner radius: the full radius for a ball, the stored value for a bull nose and 0 otherwise.
    double r = 0.0;
    const double R = tool.diameter / 2.0;
    if (tool.type == ToolType::BallMill) {
        r = R;
    } else if (tool.type == ToolType::BullNoseMill) {
        if (const auto* bull = dynamic_cast<const BullNoseMill*>(&tool))
            r = bull->cornerRadius;
    }
    for (double v : {op.clearanceHeight, op.retractHeight, op.feedHeight, op.topOfStock, op.depth, op.stepDown,
                     op.stockToLeave, op.coneCenter.x, op.coneCenter.y, op.coneRadiusTop, op.coneRadiusBottom,
                     op.coneAngleDeg, op.seamOverlapAngle, r}) {
        if (!std::isfinite(v))
            fail("Flowline cone parameters must be finite numbers and the cutter diameter positive.");
    }
    if (!std::isfinite(tool.diameter) || !(tool.diameter > 0.0))
        fail("Flowline cone parameters must be finite numbers and the cutter diameter positive.");

    Cone c;
    // Top of stock and depth are accepted in either order.
    c.T = std::max(op.topOfStock, op.depth);
    c.D = std::min(op.topOfStock, op.depth);
    c.S = c.T - c.D;
    if (c.S < 0.0001)
        fail("Flowline cone needs Top of Stock and Depth at least 0.0001 mm apart.");
    c.step = op.stepDown <= 0.001 ? 0.5 : op.stepDown;
    const double s = op.stockToLeave;
    c.ax = op.coneCenter.x;
    c.ay = op.coneCenter.y;
    c.rT = op.coneRadiusTop <= 0.01 ? 10.0 : op.coneRadiusTop;
    // Without a usable bottom radius the cone angle supplies it: top radius 10, height 10 and 45
    // degrees give 20. The product can still overflow, hence the second finite check.
    c.rB = op.coneRadiusBottom <= 0.01 ? c.rT + c.S * std::tan(op.coneAngleDeg * kPi / 180.0) : op.coneRadiusBottom;
    if (!std::isfinite(c.rB))
        fail("Flowline cone parameters must be finite numbers and the cutter diameter positive.");
    // Alpha is the wall's slope from the vertical. The corner centre sits r + s from the wall
    // along its normal; R - r leads from there to the tool axis and -r down to the tip. A ball of
    // radius 3 with no stock gets rho = 3, zeta = -3 on a vertical wall, and about 2.12 and -0.88
    // at 45 degrees.
    const double alpha = std::atan2(std::abs(c.rB - c.rT), c.S);
    c.rho = (r + s) * std::cos(alpha) + (R - r);
    c.outward = 1.0;
    if (op.flowOffset == 1) {
        c.rho = -c.rho;
        c.outward = -1.0;
    }
    c.zeta = (r + s) * std::sin(alpha) - r;

    ConeMoves out(keepGoing);
    // The stroke direction takes precedence, so a spiral style has no effect with it.
    if (op.flowCutDir == 1)
        buildStrokes(op, c, out);
    else if (op.cuttingStyle == 2)
        buildSpiral(op, c, out);
    else
        buildRings(op, c, out);
    // The operation receives the moves only after the layout has finished, so an exception leaves
    // no partial path.
    op.toolpath = std::move(out.list.moves);
}

} // namespace

void FlowlineGenerator::generate(std::shared_ptr<FlowlineOperation> op, std::shared_ptr<Tool> tool,
                                 const std::function<bool()>& keepGoing)
{
    if (!op || !tool)
        return;
    // The old result is dropped before any work, so no failure can leave a stale toolpath behind.
    op->toolpath.clear();
    op->isDirty = true;
    op->errorMessage.clear();

    if (op->hasSelectedFaces()) {
        try {
            generateTrimmedSurfaceFlowline(op, tool, keepGoing);
            op->isDirty = false;
        } catch (const std::exception& e) {
            op->toolpath.clear();
            op->errorMessage = e.what();
        } catch (const Standard_Failure&) {
            op->toolpath.clear();
            op->errorMessage = "Flowline surface evaluation failed; no partial path was retained.";
        } catch (...) {
            op->toolpath.clear();
            op->errorMessage = "Flowline surface evaluation failed; no partial path was retained.";
        }
        return;
    }

    // The cone branch leaves isDirty set; the caller clears it.
    try {
        analyticBranch(*op, *tool, keepGoing);
    } catch (const std::exception& e) {
        // Cancelling arrives here as an exception too, so its text ends up in errorMessage like
        // any other failure.
        op->toolpath.clear();
        op->errorMessage = e.what();
    }
}

} // namespace cam
