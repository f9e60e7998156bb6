/*
 * Engraves selected chains by following their centre line at fixed depths, with no offset and no
 * leads. Generation checks the tool and heights, turns each chain into one polyline, works out the
 * number of depth passes and then cuts stroke after stroke, finishing all passes of one before
 * going on. The toolpath is cleared and the operation marked dirty at the start; both change only
 * when the finished list is stored, so a failed run leaves an empty, dirty operation.
 */
#include "cam/generation2d/engravinggenerator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <Standard_Failure.hxx>

#include "cam/generation2d/generationlimits.h"
#include "cam/generation2d/mill2dheights.h"
#include "geometry/strokes.h"

namespace cam {

namespace {

using Stroke = std::vector<geom::Point>;

bool positiveFinite(double v)
{
    return std::isfinite(v) && v > 0.0;
}

// Joins the sampled elements of a chain into one polyline in cutting order. Samples of a reversed
// element are turned round first, so that its first point can be compared with the end of the
// stroke so far. The shared joint is stored once: (0,0)-(10,0) followed by (10,0)-(10,5) gives
// three points.
Stroke buildStroke(const geom::GeometryChain& chain, double tolerance)
{
    if (chain.elements.empty())
        throw std::runtime_error("Empty engraving chain.");
    Stroke stroke;
    for (const geom::ChainElement& element : chain.elements) {
        std::vector<geom::Point> samples = geom::strokePoints(element.entity, tolerance);
        if (samples.empty())
            continue;
        if (element.reversed)
            std::reverse(samples.begin(), samples.end());
        const geom::Point& first = samples.front();
        // Flatness is tested within each element; a height step between elements is caught by the
        // 3D gap test below.
        for (const geom::Point& p : samples)
            if (std::abs(p.z - first.z) > 1e-5)
                throw std::runtime_error(
                    "Engraving requires horizontal XY strokes; 3D surface engraving is not "
                    "supported.");
        if (!stroke.empty() && stroke.back().distanceTo3D(first) > 1e-6)
            throw std::runtime_error("Disconnected chain: reselect using Window to split strokes.");
        stroke.insert(stroke.end(), samples.begin() + (stroke.empty() ? 0 : 1), samples.end());
    }
    return stroke;
}

ToolpathMove moveTo(double x, double y, double z)
{
    ToolpathMove m;
    m.position = geom::Point(x, y, z);
    return m;
}

} // namespace

void EngravingGenerator::generate(const std::shared_ptr<EngravingOperation>& op,
                                  const std::shared_ptr<Tool>& tool)
{
    if (!op)
        throw std::runtime_error("Missing engraving operation.");
    op->toolpath.clear();
    op->isDirty = true;
    try {
        if (!tool)
            throw std::runtime_error("Select an engraving cutter or end mill.");
        const int type = static_cast<int>(tool->type);
        if (type != 6 && type != 0 && type != 10 && type != 1)
            throw std::runtime_error("Engraving supports engraving, chamfer, ball or flat end mills.");
        if (!positiveFinite(tool->feedRate) || !positiveFinite(tool->plungeRate)
            || !positiveFinite(tool->spindleSpeed))
            throw std::runtime_error("Set positive spindle, cutting feed and plunge feed.");

        resolveMill2DZ(*op);
        validateMill2DHeights(*op, *tool);
        const double top = op->topOfStock;
        const double depth = op->depth;
        if (!(depth < top && top < op->retractHeight))
            throw std::runtime_error(
                "Engraving depth must be below Top; retract must be above Top.");
        if (op->chains.empty())
            throw std::runtime_error("Select engraving strokes first.");

        // These settings are overwritten in the operation itself and stay so even if a later check
        // throws. The moves below depend on none of them.
        op->compensation = 0;
        op->compMethod = 2;
        op->method = 0;
        op->useLeadInOut = false;
        op->useMultiPasses = false;
        op->keepToolDown = false;
        op->stockToLeaveWalls = 0.0;
        op->stockToLeaveFloors = 0.0;

        chainReferenceZ(*op); // coplanarity check only

        std::vector<Stroke> strokes;
        strokes.reserve(op->chains.size());
        for (const geom::GeometryChain& chain : op->chains)
            strokes.push_back(buildStroke(chain, op->curveTolerance));

        const double step = op->maxRoughingStepDown;
        double passes = 1.0;
        if (op->useDepthCuts) {
            // Rounds up so that no pass is deeper than the step: top 0, depth -1 and step 0.4 give
            // 3 passes. A zero step gives infinity, which the negated comparison refuses before
            // the value is cast to int.
            passes = std::ceil((top - depth) / step);
            if (!(passes <= 10000.0))
                throw std::runtime_error("Too many engraving depth passes.");
            passes = std::max(1.0, passes);
        }
        const int passCount = static_cast<int>(passes);
        // Multiplied as doubles so the product cannot overflow. This stops a hopeless job, such as
        // 200 strokes with 10,000 passes, before any move is built.
        if (static_cast<double>(strokes.size()) * passCount > 1000000.0)
            throw std::runtime_error("Too many engraving strokes/passes.");

        Toolpath moves;
        std::vector<bool> done(strokes.size(), false);
        geom::Point position(0.0, 0.0, 0.0);
        for (std::size_t n = 0; n < strokes.size(); ++n) {
            std::size_t pick = strokes.size();
            // The first stroke, and all of them when travel is not optimized, follow the order of
            // selection.
            if (!op->optimizeTravel || n == 0) {
                for (std::size_t i = 0; i < strokes.size() && pick == strokes.size(); ++i)
                    if (!done[i])
                        pick = i;
            } else {
                double best = std::numeric_limits<double>::infinity();
                for (std::size_t i = 0; i < strokes.size(); ++i) {
                    if (done[i])
                        continue;
                    // Distance runs from the end of the last stroke to the start of a candidate.
                    // Strokes are not turned round, so a near end point does not count.
                    const double d = std::hypot(strokes[i].front().x - position.x,
                                                strokes[i].front().y - position.y);
                    // Testing for an empty pick accepts the first open stroke whatever its
                    // distance, so the index is valid after the scan.
                    if (pick == strokes.size() || d < best) {
                        best = d;
                        pick = i;
                    }
                }
            }
            done[pick] = true;
            const Stroke& stroke = strokes[pick];
            const geom::Point& f = stroke.front();
            const geom::Point& l = stroke.back();
            for (int k = 1; k <= passCount; ++k) {
                // The last pass is held at the final depth: steps of 0.4 towards -1 give -0.4,
                // -0.8 and then -1 rather than -1.2.
                const double z = op->useDepthCuts ? std::max(depth, top - k * step) : depth;
                // Every pass begins again at the start of the stroke, so the tool travels at
                // clearance height and comes down in three rapids at the same XY before it
                // plunges.
                ToolpathMove m = moveTo(f.x, f.y, op->clearanceHeight);
                m.rapid = true;
                moves.push_back(m);
                m.position.z = op->retractHeight;
                moves.push_back(m);
                m.position.z = op->feedHeight;
                moves.push_back(m);
                ToolpathMove plunge = moveTo(f.x, f.y, z);
                plunge.isPlunge = true;
                moves.push_back(plunge);
                // Starts at the second point because the plunge already stands on the first. Z
                // comes from the pass; the height of the drawn curve is ignored.
                for (std::size_t i = 1; i < stroke.size(); ++i)
                    moves.push_back(moveTo(stroke[i].x, stroke[i].y, z));
                ToolpathMove up = moveTo(l.x, l.y, op->clearanceHeight);
                up.rapid = true;
                moves.push_back(up);
                position = l;
                // Counted after each pass, so the local list can exceed the cap by one pass at
                // most before it is thrown away.
                if (moves.size() > kMaxGenerationMoves)
                    throw std::runtime_error(
                        "Engraving exceeds five million moves; reduce selection or passes.");
            }
        }
        op->toolpath = std::move(moves);
        op->isDirty = false;
    } catch (const Standard_Failure&) {
        // Kernel errors are turned into a message for the user; the runtime errors thrown above
        // pass through unchanged.
        op->toolpath.clear();
        throw std::runtime_error("Invalid curve in selected strokes.");
    }
}

} // namespace cam
