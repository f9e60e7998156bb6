/*
 * Turns the holes of a drilling operation into rapids, plunges and feeds that imitate the chosen
 * cycle. Generation resolves and checks the heights, collects and orders the holes, takes the
 * start, R and bottom planes from the shared helper, then emits one block of moves per hole. The
 * moves gather in a local list that replaces the operation's toolpath at the very end, so an error
 * leaves that toolpath empty rather than half built.
 */
#include "cam/generation2d/drillgenerator.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <Standard_Failure.hxx>

#include "cam/generation2d/drillcycleplanes.h"
#include "cam/generation2d/generationlimits.h"
#include "cam/generation2d/holepoints.h"
#include "cam/generation2d/mill2dheights.h"

namespace cam {

namespace {

const char* const kTooManyMoves = "Drilling exceeds five million moves; reduce the holes or the pecks.";

ToolpathMove rapidTo(double x, double y, double z)
{
    ToolpathMove m;
    m.position = geom::Point(x, y, z);
    m.rapid = true;
    return m;
}

ToolpathMove plungeTo(double x, double y, double z)
{
    ToolpathMove m;
    m.position = geom::Point(x, y, z);
    m.isPlunge = true;
    return m;
}

ToolpathMove feedTo(double x, double y, double z)
{
    ToolpathMove m;
    m.position = geom::Point(x, y, z);
    return m;
}

} // namespace

// Divides the radius by the tangent of half the tip angle, which is the height of the cone:
// diameter 10 at 118 degrees gives 5 / 1.664, about 3.0. Angles up to 1 or from 179 degrees count
// as no point at all. A NaN angle passes both comparisons and comes out as NaN, which the finite
// check on the hole bottom then catches.
double DrillGenerator::calculateTipCompensation(double diameter, double tipAngleDegrees)
{
    if (diameter <= 0.0)
        return 0.0;
    if (tipAngleDegrees <= 1.0 || tipAngleDegrees >= 179.0)
        return 0.0;
    const double t = std::tan(tipAngleDegrees * 0.5 * 0.017453292519943295);
    if (t <= 0.0001)
        return 0.0;
    return (diameter * 0.5) / t;
}

std::vector<geom::Point> DrillGenerator::sortHoles(const std::vector<geom::Point>& holes,
                                                   HoleSortMethod method)
{
    if (holes.size() < 2)
        return holes;
    switch (method) {
    // Greedy nearest neighbour in XY, starting from the origin and not from the first hole. The
    // comparison is strict, so of equally distant holes the one listed first wins. Each step scans
    // and erases from the remaining holes, hence the quadratic cost.
    case HoleSortMethod::ShortestPath: {
        std::vector<geom::Point> remaining = holes;
        std::vector<geom::Point> result;
        result.reserve(holes.size());
        double cx = 0.0;
        double cy = 0.0;
        while (!remaining.empty()) {
            std::size_t best = 0;
            double bestDistance = 1e18;
            for (std::size_t i = 0; i < remaining.size(); ++i) {
                const double dx = remaining[i].x - cx;
                const double dy = remaining[i].y - cy;
                const double d = dx * dx + dy * dy;
                if (d < bestDistance) {
                    bestDistance = d;
                    best = i;
                }
            }
            result.push_back(remaining[best]);
            cx = remaining[best].x;
            cy = remaining[best].y;
            remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(best));
        }
        return result;
    }
    case HoleSortMethod::XZigzag:
    case HoleSortMethod::YZigzag: {
        std::vector<geom::Point> result = holes;
        sortHolesByAxes(result, method == HoleSortMethod::YZigzag);
        return result;
    }
    default:
        return holes;
    }
}

void DrillGenerator::generate(std::shared_ptr<DrillOperation> op, std::shared_ptr<Tool> tool)
{
    if (!op || !tool)
        return;
    op->toolpath.clear();
    try {
        resolveMill2DZ(*op);
        validateMill2DHeights(*op, *tool);

        std::vector<geom::Point> holes = drillHoles(*op);
        if (holes.empty())
            throw std::runtime_error(
                "Drilling: no hole points or circle centres were selected; no toolpath generated.");
        // Every hole takes at least four moves; refuse before the quadratic sort.
        if (holes.size() > kMaxGenerationMoves / 4)
            throw std::runtime_error(kTooManyMoves);
        holes = sortHoles(holes, static_cast<HoleSortMethod>(op->sortMethod));

        DrillCyclePlanes planes;
        switch (findDrillCyclePlanes(*op, tool.get(), planes)) {
        case DrillPlanesFault::DepthNotBelowTop:
            throw std::runtime_error("Drill: absolute Depth must be below Top of Stock.");
        case DrillPlanesFault::BottomNotFinite:
            throw std::runtime_error(
                "Drill: the hole bottom is not finite; check the tip angle and breakthrough.");
        case DrillPlanesFault::None:
            break;
        }
        // The heights the post writes into the cycle; the operation keeps its own.
        const double clearance = planes.initial;
        const double retract = planes.r;
        const double bottom = planes.bottom;

        // A peck of 0.01 or less, or NaN, falls back to 2.0; a zero peck would keep the loop below
        // from ever reaching the bottom.
        const double peck = op->peckAmount > 0.01 ? op->peckAmount : 2.0;
        // Height where the rapid ends and the plunge starts for cycles that do not peck. It is
        // capped at R: with top at 0, R at 2 gives 0.5, while R at 0.3 gives 0.3 and no extra
        // move.
        const double approach = std::min(retract, op->topOfStock + 0.5);
        const int cycle = op->cycleType;
        // The control pecks from the R plane down, in air until it meets the
        // stock, so the toolpath does so too: no rapid approach to the top.
        const bool pecking = cycle == 2 || cycle == 3;
        // The negated comparison also refuses a NaN quotient. The test comes before the loop
        // because one hole with a tiny peck could fill memory before the move count is looked at.
        if (pecking && !((retract - bottom) / peck <= kMaxGenerationLevels))
            throw std::runtime_error(
                "Drilling would need more than 100,000 pecks per hole; increase the peck amount.");

        Toolpath moves;
        for (std::size_t i = 0; i < holes.size(); ++i) {
            const double x = holes[i].x;
            const double y = holes[i].y;
            const bool last = i + 1 == holes.size();
            // Without clearance return, travel between holes stays at R and only the first hole is
            // approached from the start height. The second rapid then repeats the same position.
            moves.push_back(rapidTo(x, y, (i == 0 || op->useClearanceReturn) ? clearance : retract));
            moves.push_back(rapidTo(x, y, retract));
            if (!pecking && approach < retract)
                moves.push_back(rapidTo(x, y, approach));
            switch (cycle) {
            case 2:
            case 3: {
                // With R at 2, bottom at -5 and a peck of 3, the loop plunges to -1 and -4, and
                // the plunge after it finishes at -5. The 0.001 margin stops rounding from adding
                // a sliver of a peck just above the bottom.
                double z = retract - peck;
                while (z > bottom + 0.001) {
                    moves.push_back(plungeTo(x, y, z));
                    // Back in (G83) or back off (G73) to just above the
                    // depth reached, never above R.
                    const double above = std::min(z + 0.5, retract);
                    if (cycle == 2) {
                        moves.push_back(rapidTo(x, y, retract));
                        // A first peck smaller than 0.5 leaves the cap at R, where the tool
                        // already is, so the return move is dropped.
                        if (above < retract)
                            moves.push_back(plungeTo(x, y, above));
                    } else {
                        moves.push_back(rapidTo(x, y, above));
                    }
                    z -= peck;
                }
                moves.push_back(plungeTo(x, y, bottom));
                moves.push_back(rapidTo(x, y, retract));
                break;
            }
            // These cycles leave the hole at feed, unlike the others, which rapid out to R.
            case 4:
            case 5:
                moves.push_back(plungeTo(x, y, bottom));
                moves.push_back(feedTo(x, y, retract));
                break;
            default:
                moves.push_back(plungeTo(x, y, bottom));
                moves.push_back(rapidTo(x, y, retract));
                break;
            }
            // The last hole ends at the start height even when the holes before it stayed at R.
            if (op->useClearanceReturn || last)
                moves.push_back(rapidTo(x, y, clearance));
            if (moves.size() > kMaxGenerationMoves)
                throw std::runtime_error(kTooManyMoves);
        }
        op->toolpath = std::move(moves);
    } catch (const Standard_Failure& failure) {
        op->toolpath.clear();
        throw std::runtime_error(std::string("Drilling failed in the geometry kernel: ")
                                 + failure.GetMessageString());
    }
}

} // namespace cam
