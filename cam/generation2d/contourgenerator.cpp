/*
 * Builds the complete toolpath of a contour operation. Heights are resolved and checked first,
 * then either a list of Z levels or the ramp settings are prepared. Each chain is converted once
 * into a ChainBase, from which one ContourPass with its leads is made per radial allowance. The
 * passes of a chain go to emitLevels or emitRampPasses, and a single ContourMoveWriter shared by
 * all chains collects the moves. A failure anywhere throws, and the finished moves are handed over
 * only at the end.
 */
#include "cam/generation2d/contourgenerator.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include <Standard_Failure.hxx>

#include "cam/generation2d/chainpreparation.h"
#include "cam/generation2d/contourmoves.h"
#include "cam/generation2d/contouroffset.h"
#include "cam/generation2d/generationlimits.h"
#include "cam/generation2d/leadgenerator.h"
#include "cam/generation2d/mill2dheights.h"
#include "cam/generation2d/rampgenerator.h"

namespace cam {

namespace {

// The Z planes of the approach. Clearance is used before the first pass and after the last one;
// moves between passes go no higher than retract.
struct Heights {
    double clearance = 0.0;
    double retract = 0.0;
    double feedPlane = 0.0;
};

// Outermost allowance first, down to the wall stock.
std::vector<double> radialAllowances(const ContourOperation& op)
{
    const double w = op.stockToLeaveWalls;
    if (!op.useMultiPasses)
        return {w};
    const int rough = op.roughPasses;
    const int finish = op.contourFinishPasses;
    // The sum is formed as double so that two large counts cannot overflow an int, and a negative
    // count is taken as zero.
    if (static_cast<double>(std::max(rough, 0)) + std::max(finish, 0) > kMaxGenerationLevels)
        throw std::runtime_error(
            "Contour would need more than 100,000 radial passes; reduce the pass counts.");
    std::vector<double> allowances;
    // With wall stock 0.2, two rough passes spaced 1.0 and two finish passes spaced 0.1, this loop
    // gives 2.4 and 1.4, and the next gives 0.3 and 0.2.
    for (int k = rough; k >= 1; --k)
        allowances.push_back(w + finish * op.contourFinishSpacing + k * op.roughSpacing);
    for (int k = finish - 1; k >= 0; --k)
        allowances.push_back(w + k * op.contourFinishSpacing);
    return allowances;
}

std::vector<double> zLevels(const ContourOperation& op, bool chamfer, double tipZ)
{
    if (chamfer)
        return {tipZ};
    const double top = op.topOfStock;
    // The floor allowance stays uncut: every level ends above it.
    const double depth = op.depth + op.stockToLeaveFloors;
    if (!std::isfinite(depth))
        throw std::runtime_error("Stock to leave on floors must be finite.");
    const double step = op.maxRoughingStepDown;
    // Written as a negated comparison so that a NaN step also ends up with the single full-depth
    // level.
    if (!op.useDepthCuts || !(step > 0.001))
        return {depth};
    const double total = top - depth;
    const double count = std::ceil(std::abs(total) / step);
    // The negated test also stops NaN and infinity before the cast to int below, which would be
    // undefined for them.
    if (!(count <= kMaxGenerationLevels))
        throw std::runtime_error(
            "Contour would need more than 100,000 depth levels; increase the step down.");
    const int n = std::max(1, static_cast<int>(count));
    std::vector<double> levels;
    levels.reserve(static_cast<std::size_t>(n));
    // Top 0, depth -5 and step 2 give three levels: -2, -4 and -5, the last clamped from -6. If
    // depth equals top, n is still 1 and the only level is the depth itself.
    for (int k = 1; k <= n; ++k)
        levels.push_back(total > 0.0 ? std::max(depth, top - k * step)
                                     : std::min(depth, top + k * step));
    return levels;
}

// The chain in the forms its passes are made from, built on first use.
struct ChainBase {
    bool ready = false;
    EntityList entities;
    TopoDS_Wire wire;
    // Positive for a clockwise loop, following getSignedArea; stays 0 for open chains, where
    // passPath does not read it.
    double signedArea = 0.0;
};

void prepareBase(const geom::GeometryChain& chain, ChainBase& base)
{
    if (base.ready)
        return;
    if (!chain.isClosed) {
        base.entities = chainToOrientedEntities(chain);
        if (base.entities.empty())
            throw std::runtime_error("Open contour has no usable cutting geometry.");
    } else {
        base.wire = createWireFromChain(chain);
        if (base.wire.IsNull())
            throw std::runtime_error(
                "Contour chain cannot form a valid wire; no partial operation is accepted.");
        // The entities are read back from the wire, so the area, direction and start point used
        // later all refer to the wire's connection order.
        base.entities = wireToEntities(base.wire);
        if (base.entities.empty())
            throw std::runtime_error("Contour wire contains no usable cutting geometry.");
        base.signedArea = getSignedArea(base.entities);
    }
    base.ready = true;
}

EntityList passPath(const geom::GeometryChain& chain, const ChainBase& base,
                    const std::string& side, double d)
{
    // Offsets below a tenth of a micron are treated as none, so the base geometry is used directly
    // instead of going through the offset code.
    const bool noOffset = std::abs(d) < 0.0001 || side == "off";
    if (!chain.isClosed) {
        if (noOffset)
            return base.entities;
        EntityList path;
        if (!offsetOpenEntities(base.entities, side, d, path) || path.empty())
            throw std::runtime_error(
                "Open contour offset failed or cutter is too large; no partial operation is "
                "accepted.");
        return path;
    }
    EntityList path;
    if (noOffset) {
        path = base.entities;
    } else {
        const bool left = side == "left";
        // Left of a clockwise loop is its outside, and so is right of a counter-clockwise one. For
        // a counter-clockwise loop with area -100 and d = 3, side "right" passes +3 and side
        // "left" passes -3.
        const bool grow = (left && base.signedArea > 0.0) || (!left && base.signedArea <= 0.0);
        path = offsetClosedContour(base.wire, base.entities, chain, grow ? d : -d, left);
        if (path.empty())
            throw std::runtime_error(
                "Closed contour offset failed or cutter is too large; no partial operation is "
                "accepted.");
    }
    // The offset loop may turn the other way from the chain. The direction must be restored here,
    // since the leads and the cutting side both depend on the travel direction.
    if (!isSameDirection(base.entities, path, true))
        reverseEntities(path);
    adjustClosedStartPoint(path, base.entities);
    return path;
}

void emitLevels(ContourMoveWriter& w, const std::vector<ContourPass>& passes,
                const std::vector<double>& levels, const Heights& h, bool zigzag, bool keepDown,
                bool wear)
{
    for (std::size_t level = 0; level < levels.size(); ++level) {
        const double z = levels[level];
        for (std::size_t p = 0; p < passes.size(); ++p) {
            const ContourPass& pass = passes[p];
            if (pass.path.empty())
                continue;
            // Levels 0, 2, 4 run forward and 1, 3, 5 backward. With a single pass, each level then
            // starts in XY where the previous one ended.
            const bool reversed = zigzag && level % 2 == 1;
            const geom::Point entry =
                reversed ? listEnd(exitList(pass)) : listStart(entryList(pass));
            // The writer is shared by all chains, so the descent from clearance happens once per
            // operation; later chains arrive at retract height.
            if (w.empty()) {
                w.rapid(entry, h.clearance);
                w.rapid(entry, h.retract);
                w.rapid(entry, h.feedPlane);
                // The first pass of a deeper level goes down without a retract when the tool is
                // kept down. Further passes on the same level, and the first level of another
                // chain, take the branch below.
                w.plunge(entry, z);
            } else if (keepDown && level > 0 && p == 0) {
                w.plunge(entry, z);
            } else {
                // The tool is lifted at the recorded position first, so that the sideways rapid
                // after it runs at retract height rather than through the stock.
                w.rapid(w.lastPosition(), h.retract);
                w.rapid(entry, h.retract);
                w.rapid(entry, h.feedPlane);
                w.plunge(entry, z);
            }
            if (reversed) {
                // Backward travel swaps the roles of the leads: the lead-out is cut first and the
                // lead-in last, each from its end to its start.
                w.cutList(pass.leadOut, z, true);
                w.cutList(pass.path, z, true);
                w.cutList(pass.leadIn, z, true);
            } else {
                // With wear, compStart goes on the first lead-in move and compEnd on the last
                // lead-out move, so the path itself is cut between the two.
                w.cutList(pass.leadIn, z, false, wear, false);
                w.cutList(pass.path, z, false);
                w.cutList(pass.leadOut, z, false, false, wear);
            }
            const geom::Point exit =
                reversed ? listStart(entryList(pass)) : listEnd(exitList(pass));
            w.feed(exit, z);
            const bool lastOfAll = level + 1 == levels.size() && p + 1 == passes.size();
            // Staying down records the cutting depth as the resting place for the next pass. The
            // last pass of a chain retracts regardless of keepDown.
            if (keepDown && !lastOfAll) {
                w.record(exit, z);
            } else {
                w.rapid(exit, h.retract);
                w.record(exit, h.retract);
            }
        }
    }
}

void run(ContourOperation& op, const Tool& tool, Toolpath& out)
{
    if (op.chains.empty())
        throw std::runtime_error("Contour requires selected chains.");
    // Must come before the heights are copied and the levels computed, as these read the values it
    // leaves in the operation.
    resolveMill2DZ(op);
    validateMill2DHeights(op, tool);
    Heights heights;
    heights.clearance = op.clearanceHeight;
    heights.retract = op.retractHeight;
    heights.feedPlane = op.feedHeight;
    const double radius = tool.diameter / 2.0;

    // Method 2 or 3 selects a chamfer, 1 a ramp, and other values plain levels.
    const bool chamfer = op.method == 2 || op.method == 3;
    ChamferDepth chamferDepth;
    if (chamfer)
        chamferDepth = calculateChamferDepth(op, tool);
    const bool ramp = op.method == 1;

    RampSettings rampSettings;
    std::vector<double> levels;
    if (ramp) {
        // The ramp always descends by the rough step, with or without depth cuts.
        if (!std::isfinite(op.maxRoughingStepDown) || !(op.maxRoughingStepDown > 0.001))
            throw std::runtime_error(
                "Ramp contour requires a finite rough step greater than 0.001 mm.");
        const double floor = op.depth + op.stockToLeaveFloors;
        if (!(std::abs(op.topOfStock - floor) / op.maxRoughingStepDown <= kMaxGenerationLevels))
            throw std::runtime_error(
                "Contour ramp would need more than 100,000 laps; increase the step down.");
        rampSettings.topOfStock = op.topOfStock;
        rampSettings.depth = floor;
        rampSettings.retract = op.retractHeight;
        rampSettings.feedPlane = op.feedHeight;
        rampSettings.step = op.maxRoughingStepDown;
        rampSettings.zigzag = op.cuttingMethod == 1;
        rampSettings.wear = op.compMethod == 1;
    } else {
        levels = zLevels(op, chamfer, chamferDepth.tipZ);
    }

    const std::string side = op.compensation == 2 ? "right" : op.compensation == 0 ? "off" : "left";
    // Both "wear" and "computer" shift the path by the cutter radius; wear additionally requests
    // the compensation flags on the moves. Only "off" leaves the radius out.
    const std::string compensation =
        op.compMethod == 1 ? "wear" : op.compMethod == 2 ? "off" : "computer";
    const double leadClearance = chamfer ? chamferDepth.edgeOffset : -1.0;
    const std::vector<double> allowances = radialAllowances(op);

    ContourMoveWriter writer;
    for (const geom::GeometryChain& chain : op.chains) {
        if (chain.elements.empty())
            continue;
        ChainBase base;
        std::vector<ContourPass> passes;
        for (double allowance : allowances) {
            // For a 6 mm cutter and allowance 0.2 the offset is 3.2, or 0.2 with compensation
            // "off". A chamfer with edge offset 1.5 gives 1.7, without using the radius.
            double d = allowance;
            if (chamfer)
                d = chamferDepth.edgeOffset + allowance;
            else if (compensation != "off")
                d = radius + allowance;
            if (!std::isfinite(d))
                throw std::runtime_error("Contour stock to leave and pass spacing must be finite.");
            prepareBase(chain, base);

            ContourPass pass;
            pass.allowance = allowance;
            pass.path = passPath(chain, base, side, d);
            // front() and back() need a path with entities; prepareBase and passPath throw when
            // the chain or its offset yields none. The leads receive the base geometry as well as
            // the offset path's end entity.
            pass.leadIn = getSafeLeadInSegments(pass.path.front(), base.entities, op.useLeadInOut,
                                                op.leadInArcRadius, op.leadInLineLength,
                                                tool.diameter, side, op.leadInArcSweep,
                                                leadClearance);
            pass.leadOut = getSafeLeadOutSegments(pass.path.back(), base.entities, op.useLeadInOut,
                                                  op.leadOutArcRadius, op.leadOutLineLength,
                                                  tool.diameter, side, op.leadOutArcSweep,
                                                  leadClearance);
            // Outside chamfering an empty lead is accepted and the pass begins or ends on the path
            // itself. Here a lead that was asked for, by a positive radius or length, must exist.
            if (chamfer && op.useLeadInOut) {
                const bool inWanted = op.leadInArcRadius > 0.0 || op.leadInLineLength > 0.0;
                const bool outWanted = op.leadOutArcRadius > 0.0 || op.leadOutLineLength > 0.0;
                if ((pass.leadIn.empty() && inWanted) || (pass.leadOut.empty() && outWanted))
                    throw std::runtime_error(
                        "Chamfer lead-in/out cannot clear this contour. Adjust start point, lead "
                        "side or lead size; leads were not silently omitted.");
            }
            passes.push_back(std::move(pass));
        }
        // Happens when multi passes are on but both counts are zero or less.
        if (passes.empty())
            continue;
        // Level zigzag applies to open chains only and forces the tool to stay down, because the
        // next level begins at the end just reached.
        if (ramp)
            emitRampPasses(writer, passes, chain.isClosed, rampSettings);
        else
            emitLevels(writer, passes, levels, heights, !chain.isClosed && op.cuttingMethod == 1,
                       op.keepToolDown || (!chain.isClosed && op.cuttingMethod == 1),
                       op.compMethod == 1);
    }
    // Passes end no higher than retract, so the climb to clearance is added once here, straight
    // above the last position.
    if (!writer.empty()) {
        const geom::Point last = writer.back().position;
        writer.rapid(last, heights.retract);
        writer.rapid(last, heights.clearance);
    }
    out = writer.take();
}

} // namespace

void ContourGenerator::generate(std::shared_ptr<ContourOperation> operation,
                                std::shared_ptr<Tool> cutter)
{
    if (!operation || !cutter)
        throw std::runtime_error("Contour requires an operation and cutter.");
    // Cleared before any work, so a throw cannot leave the previous toolpath in place.
    operation->toolpath.clear();
    Toolpath moves;
    // Only failures of the modelling kernel are translated; the runtime errors thrown by run
    // already carry their message and pass through unchanged.
    try {
        run(*operation, *cutter, moves);
    } catch (const Standard_Failure& failure) {
        throw std::runtime_error(std::string("Contour geometry failed in the modelling kernel: ")
                                 + failure.GetMessageString()
                                 + " No partial operation is accepted.");
    }
    operation->toolpath = std::move(moves);
}

} // namespace cam
