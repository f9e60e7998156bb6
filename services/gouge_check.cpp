/*
 * Tests feed moves against a triangle mesh by dropping a slightly narrowed cutter onto it and
 * comparing the height where it rests with the height of the move. The check derives a tolerance,
 * the narrowed cutter and a HeightBound, then worker threads claim chunks of moves. A walker
 * halves each move until a piece lies above every triangle in reach or is short enough to sample.
 * Workers share read-only inputs, atomics, a mutex and one result slot per chunk. The slots are
 * merged in move order after the join, so the reported gouges do not depend on thread timing.
 */
#include "services/gouge_check.h"

#include "services/height_bound.h"
#include "services/number_format.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace vortak::toolpath {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Also sets how often keepGoing is asked: once before each block of this many moves.
constexpr std::size_t kMovesPerChunk = 512;

// The worst point of one move; check stores it only when its depth is positive.
struct Gouge {
    std::size_t move = 0;
    double depth = 0.0;
    core::Vec3 point;
};

// One feed move from `from`: its points at fractions of its length.
struct Span {
    core::Vec3 from;
    const Move* move = nullptr;
    // Sweep (radians) and radius are set for arcs only and stay 0 for a line.
    double sweep = 0.0;
    double radius = 0.0;
    double length = 0.0;

    core::Vec3 at(double t) const
    {
        if (move->isArc())
            return arcPoint(from, *move, sweep, t);
        return from + (move->position - from) * t;
    }
};

// Each worker has its own, because walk keeps the running deepest gouge and the sample count in
// members. The mesh, bound and cutter are held by reference and must outlive it.
class MoveWalker {
public:
    MoveWalker(const Mesh3D& mesh, const HeightBound& bound, const model::Tool& cutter, double tolerance)
        : mesh(mesh), bound(bound), cutter(cutter), tolerance(tolerance)
    {
        // The cutter arrives already narrowed by the tolerance on each side, so this restores the
        // full tool radius: a 10 mm tool with tolerance 0.02 gives 4.98 + 0.02 = 5.
        reach = 0.5 * cutter.diameter + tolerance;
        step = GougeChecker::sampleStep(cutter, tolerance);
    }

    std::uint64_t samples = 0;

    // The deepest gouge along the move, depth 0 when it clears.
    Gouge walk(const Span& span, bool withStart)
    {
        deepest = Gouge();
        // piece samples only the far end of each stretch, so the move's first point needs its own
        // visit unless the previous cut ended there.
        if (withStart)
            visit(span.from);
        piece(span, 0.0, span.at(0.0), 1.0, span.at(1.0));
        return deepest;
    }

private:
    void visit(const core::Vec3& p)
    {
        ++samples;
        const double drop = mesh.dropCutter(p.x, p.y, cutter, 0.0);
        const double depth = drop - p.z;
        // A drop at or below -1e8 counts as no contact. The strict comparison keeps the earliest
        // of equally deep points, since pieces are visited in path order.
        if (drop > -1e8 && depth > tolerance && depth > deepest.depth) {
            deepest.depth = depth;
            deepest.point = p;
        }
    }

    // The stretch from t0 to t1: skipped whole when it stays above every
    // triangle in reach, else halved until its pieces are a step long.
    void piece(const Span& span, double t0, const core::Vec3& a, double t1, const core::Vec3& b)
    {
        double grow = reach;
        // An arc bulges beyond the box of its two ends. Below a half turn the bulge is the
        // sagitta: radius 10 over a quarter turn gives 10 * (1 - cos 45°) = 2.93 mm. From a half
        // turn on, the full diameter is used.
        if (span.move->isArc()) {
            const double turn = span.sweep * (t1 - t0);
            grow += turn >= kPi ? 2.0 * span.radius : span.radius * (1.0 - std::cos(0.5 * turn));
        }
        const double top = bound.above(std::min(a.x, b.x) - grow, std::min(a.y, b.y) - grow,
                                       std::max(a.x, b.x) + grow, std::max(a.y, b.y) + grow);
        // No drop can rest higher than top, so a point at most the tolerance below it cannot
        // gouge. With no triangle in reach top is -infinity and the stretch is skipped.
        if (std::min(a.z, b.z) >= top - tolerance)
            return;
        // A move of zero length ends here at once, with a single sample.
        if (span.length * (t1 - t0) <= step) {
            visit(b);
            return;
        }
        const double tm = 0.5 * (t0 + t1);
        const core::Vec3 m = span.at(tm);
        piece(span, t0, a, tm, m);
        piece(span, tm, m, t1, b);
    }

    const Mesh3D& mesh;
    const HeightBound& bound;
    const model::Tool& cutter;
    double tolerance;
    double reach = 0.0;
    double step = 0.1;
    Gouge deepest;
};

bool finite(const core::Vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

std::string pointText(const core::Vec3& p)
{
    return "(" + core::formatFixed(p.x, 3) + ", " + core::formatFixed(p.y, 3) + ", " + core::formatFixed(p.z, 3) + ")";
}

// Needs at least one recorded gouge. The short form serves when the first gouging move is also the
// deepest; otherwise both moves are named.
std::string gougeMessage(const GougeCheckResult& r)
{
    const std::string count =
        std::to_string(r.gougingMoves) + (r.gougingMoves == 1 ? " move cuts" : " moves cut") + " into the part.";
    if (r.deepestGougeMove == r.firstGougeMove)
        return "Gouge at move #" + std::to_string(r.firstGougeMove) + ": the cutter runs "
            + core::formatFixed(r.deepestGouge, 3) + " mm below the part's surface at " + pointText(r.deepestGougePoint)
            + "; " + count;
    return "Gouge: the cutter runs below the part's surface first at move #" + std::to_string(r.firstGougeMove) + " "
        + pointText(r.firstGougePoint) + "; deepest " + core::formatFixed(r.deepestGouge, 3) + " mm at move #"
        + std::to_string(r.deepestGougeMove) + " " + pointText(r.deepestGougePoint) + "; " + count;
}

} // namespace

model::Tool GougeChecker::droppedCutter(const model::Tool& tool)
{
    model::Tool cutter = tool;
    // Types 1 and 2 and tools with a cone pass unchanged; the rest, type 0 included, lose their
    // corner radius.
    if (cutter.type != 1 && cutter.type != 2 && !cutter.hasCone()) {
        cutter.type = 0;
        cutter.cornerRadius = 0.0;
    }
    return cutter;
}

model::Tool GougeChecker::wornCutter(const model::Tool& tool, double tolerance)
{
    model::Tool cutter = droppedCutter(tool);
    // The corner radius and tip are capped after the diameter shrinks so that they still fit:
    // diameter 10, corner radius 5 and tolerance 0.02 give 9.96 and 4.98.
    cutter.diameter = std::max(0.0, tool.diameter - 2.0 * tolerance);
    cutter.cornerRadius = std::min(cutter.cornerRadius, 0.5 * cutter.diameter);
    cutter.tipDiameter = std::min(cutter.tipDiameter, cutter.diameter);
    return cutter;
}

double GougeChecker::toleranceFor(const model::Tool& tool, double chordError)
{
    // A negative, NaN or infinite chord error counts as 0, which leaves kGougeTolerance alone.
    const double chord = std::isfinite(chordError) ? std::max(0.0, chordError) : 0.0;
    // A cone rests on faces as steep as its flank, where the mesh's chord
    // error stands 1 / sin(half angle) as high.
    const model::Tool cutter = droppedCutter(tool);
    // coneAngle is the full angle in degrees, so pi / 360 yields half of it in radians. A 90
    // degree cone with chord error 0.01 gets 0.01 / 0.7071 + 0.02 = 0.034 mm.
    if (cutter.hasCone())
        return chord / std::sin(cutter.coneAngle * kPi / 360.0) + kGougeTolerance;
    return chord + kGougeTolerance;
}

double GougeChecker::sampleStep(const model::Tool& cutter, double tolerance)
{
    // A cutter of radius r passing a point of the part at a distance g
    // inside its reach overlaps it by more than t along 2 sqrt(2 r (g - t));
    // a cone's flank rising k mm per mm over it, along at least 2 (g - t) / k.
    const double margin = std::max(kSmallestGouge - tolerance, 0.25 * kSmallestGouge);
    const double r = std::max(0.0, 0.5 * cutter.diameter);
    double window = 2.0 * std::sqrt(2.0 * r * margin);
    if (cutter.hasCone())
        window = std::min(window, 2.0 * margin * std::tan(cutter.coneAngle * kPi / 360.0));
    // The factor 0.8 keeps samples closer together than the window, so one lands inside it. A 10
    // mm flat cutter with tolerance 0.02 has margin 0.03, window 1.095 and step 0.876.
    return std::clamp(0.8 * window, kSmallestGouge, 2.0);
}

core::Result<GougeCheckResult> GougeChecker::check(const Toolpath& toolpath, const Mesh3D& mesh,
                                                   const model::Tool& tool, const GougeCheckOptions& options,
                                                   const std::function<bool()>& keepGoing)
{
    GougeCheckResult result;
    const double tolerance = GougeChecker::toleranceFor(tool, options.chordError);
    // Nothing to compare is a success without gouges, decided before the diameter is looked at.
    if (mesh.triangles.empty() || toolpath.moves.empty())
        return result;
    // The negated comparison makes a NaN diameter fail too.
    if (!(tool.diameter > 0.0) || !std::isfinite(tool.diameter))
        return core::MakeError("gouge-check-cutter", "The cutter has no usable diameter.", "GougeChecker");

    const model::Tool cutter = wornCutter(tool, tolerance);
    const HeightBound bound(mesh);

    const std::vector<Move>& moves = toolpath.moves;
    // Rounds up so that the last, partly filled chunk counts: 1000 moves give (1000 + 511) / 512 =
    // 2.
    const std::size_t chunks = (moves.size() + kMovesPerChunk - 1) / kMovesPerChunk;
    // Only the worker that claimed a chunk writes its slot, so no lock is needed.
    std::vector<std::vector<Gouge>> found(chunks);
    std::atomic<std::size_t> next{0};
    std::atomic<std::uint64_t> samples{0};
    std::atomic<bool> stopped{false};
    std::mutex askMutex;

    auto work = [&] {
        MoveWalker walker(mesh, bound, cutter, tolerance);
        for (std::size_t c = next++; c < chunks && !stopped; c = next++) {
            if (keepGoing) {
                // The lock lets one worker at a time call keepGoing, though successive calls may
                // come from different threads.
                std::lock_guard<std::mutex> lock(askMutex);
                if (!keepGoing()) {
                    stopped = true;
                    break;
                }
            }
            const std::size_t end = std::min(moves.size(), (c + 1) * kMovesPerChunk);
            for (std::size_t i = c * kMovesPerChunk; i < end; ++i) {
                const Move& move = moves[i];
                if (move.isRapid() || !finite(move.position))
                    continue;
                Span span;
                span.move = &move;
                // The first move has no predecessor and is taken to start where it ends; a start
                // that is not finite is replaced the same way.
                span.from = i == 0 ? move.position : moves[i - 1].position;
                if (!finite(span.from))
                    span.from = move.position;
                if (move.isArc()) {
                    span.sweep = arcSweep(span.from, move);
                    span.radius = std::hypot(span.from.x - move.center.x, span.from.y - move.center.y);
                }
                span.length = moveLength(span.from, move);
                // An infinite or NaN length would never shrink to the step size, and piece would
                // recurse without end.
                if (!std::isfinite(span.length) || !std::isfinite(span.sweep))
                    continue;
                // The start of a cut after a rapid was no cut's end.
                const bool withStart = i == 0 || moves[i - 1].isRapid();
                Gouge g = walker.walk(span, withStart);
                if (g.depth > 0.0) {
                    g.move = i;
                    found[c].push_back(g);
                }
            }
        }
        samples += walker.samples;
    };

    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t threads =
        std::min<std::size_t>(chunks, options.threads > 0 ? static_cast<std::size_t>(options.threads) : cores);
    std::vector<std::thread> pool;
    // The calling thread works too, so one thread fewer is started, and a single chunk needs none.
    for (std::size_t t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& thread : pool)
        thread.join();
    if (stopped)
        return core::MakeError("gouge-check-cancelled", "The gouge check was cancelled.", "GougeChecker");

    result.samples = samples;
    for (const std::vector<Gouge>& chunk : found)
        for (const Gouge& g : chunk) {
            if (result.firstGougeMove < 0) {
                result.firstGougeMove = static_cast<std::int32_t>(g.move);
                result.firstGougePoint = g.point;
                result.firstGougeDepth = g.depth;
            }
            ++result.gougingMoves;
            // The first of the deepest.
            if (g.depth > result.deepestGouge) {
                result.deepestGouge = g.depth;
                result.deepestGougeMove = static_cast<std::int32_t>(g.move);
                result.deepestGougePoint = g.point;
            }
        }
    if (result.gougingMoves > 0)
        result.message = gougeMessage(result);
    return result;
}

} // namespace vortak::toolpath
