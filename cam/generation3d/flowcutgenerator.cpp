/*
 * Sections a part at descending heights and turns the ring between two outward offsets of each
 * section into closed cutting moves. The operation and cutter are checked first, then the heights
 * are listed, and each level is sliced, offset and differenced before its outlines are linked by
 * retracts. Moves gather in a local list that reaches the operation only after the last level, so
 * a cancel, a limit or a kernel failure leaves the operation with an empty toolpath and still
 * dirty.
 */
#include "cam/generation3d/flowcutgenerator.h"

#include <Bnd_Box.hxx>
#include <BRepBndLib.hxx>
#include <Standard_Failure.hxx>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "cam/generation2d/generationlimits.h"
#include "cam/generation3d/modelslicer.h"
#include "cam/model/toolpath.h"
#include "geometry/clipper.h"

namespace cam {

namespace {

constexpr double kLevelStep = 0.5;
constexpr double kLevelSlack = 0.0001;
constexpr double kLastLevelTolerance = 0.01;
constexpr double kSectionChord = 0.05;
constexpr double kReferenceThreshold = 0.1;

const char* const kCancelled = "Generation cancelled; no partial toolpath was retained.";
const char* const kNotFinite = "Flowcut parameters must be finite numbers.";
const char* const kTooLarge = "Flowcut exceeds the generation limits; reduce the height range.";

// Returns heights in descending order, whichever way round the limits come, with the lower limit
// as the last cut. For 10 and 8.8 the loop gives 10, 9.5 and 9, stops at 8.5, and 8.8 is appended
// because 9 is more than 0.01 away from it.
std::vector<double> levelHeights(double top, double bottom)
{
    if (top < bottom)
        std::swap(top, bottom);
    // Tested before the loop so that a huge range is refused without first filling memory.
    if ((top - bottom) / kLevelStep > kMaxGenerationLevels)
        throw std::runtime_error(kTooLarge);
    std::vector<double> levels;
    for (int i = 0;; ++i) {
        // Multiplying from the top, rather than subtracting repeatedly, keeps rounding errors from
        // adding up; the slack below still admits a level that rounding puts just under the
        // bottom.
        const double z = top - i * kLevelStep;
        if (z < bottom - kLevelSlack)
            break;
        levels.push_back(z);
    }
    if (levels.empty() || std::abs(levels.back() - bottom) > kLastLevelTolerance)
        levels.push_back(bottom);
    return levels;
}

ToolpathMove move(double x, double y, double z, bool rapid, bool plunge = false)
{
    ToolpathMove m;
    m.position = geom::Point(x, y, z);
    m.rapid = rapid;
    m.isPlunge = plunge;
    return m;
}

void addMove(std::vector<ToolpathMove>& moves, ToolpathMove m)
{
    if (moves.size() >= kMaxGenerationMoves)
        throw std::runtime_error(kTooLarge);
    moves.push_back(m);
}

void buildPasses(const FlowcutOperation& op, double cutterRadius, const TopoDS_Shape& part,
                 const std::function<bool()>& keepGoing, std::vector<ToolpathMove>& moves)
{
    const double stock = op.stockToLeave;
    const double refDiameter = op.referenceToolDiameter;
    for (double v : {op.topOfStock, op.depth, op.clearanceHeight, op.retractHeight, op.feedHeight,
                     stock, refDiameter}) {
        if (!std::isfinite(v))
            throw std::runtime_error(kNotFinite);
    }
    // A 12 mm reference gives radius 6; at 0.1 or less, a 6 mm cutter stands in with twice its own
    // radius, also 6.
    const double referenceRadius = refDiameter > kReferenceThreshold ? refDiameter / 2.0
                                                                     : 2.0 * cutterRadius;

    // Levels above or below the part cannot cut it; skipping them also keeps
    // a wide height range from sectioning empty space.
    Bnd_Box box;
    BRepBndLib::Add(part, box);
    // Bnd_Box::Get throws on a void box, so an empty part leaves here with no moves.
    if (box.IsVoid())
        return;
    double xmin, ymin, zmin, xmax, ymax, zmax;
    box.Get(xmin, ymin, zmin, xmax, ymax, zmax);

    const std::vector<double> levels = levelHeights(op.topOfStock, op.depth);
    const double scale = ModelSlicer::CLIPPER_SCALE;
    bool firstPass = true;
    double lastX = 0.0;
    double lastY = 0.0;
    for (double z : levels) {
        if (keepGoing && !keepGoing())
            throw std::runtime_error(kCancelled);
        if (z < zmin || z > zmax)
            continue;
        const ModelSlicer::Paths section = ModelSlicer::sliceShapeAtZ(part, z, kSectionChord);
        if (section.empty())
            continue;
        const ModelSlicer::Paths outer = ModelSlicer::offsetPaths(section, stock + referenceRadius);
        const ModelSlicer::Paths inner = ModelSlicer::offsetPaths(section, stock + cutterRadius);
        // With no stock, a 6 mm cutter and radius 6, this keeps what lies 3 to 6 mm outside the
        // section. A reference radius no larger than the cutter's leaves nothing to cut.
        const clip::Paths band = clip::Clipper::Difference(outer, inner);
        for (const clip::Path& path : band) {
            if (path.size() < 2)
                continue;
            if (keepGoing && !keepGoing())
                throw std::runtime_error(kCancelled);
            const double x0 = path.front().X / scale;
            const double y0 = path.front().Y / scale;
            if (firstPass) {
                addMove(moves, move(x0, y0, op.clearanceHeight, true));
            } else {
                // Each outline ends where it began, so the lift starts from the stored start
                // point, and crossing happens only at retract height.
                addMove(moves, move(lastX, lastY, op.retractHeight, true));
                addMove(moves, move(x0, y0, op.retractHeight, true));
            }
            firstPass = false;
            addMove(moves, move(x0, y0, op.feedHeight, false));
            addMove(moves, move(x0, y0, z, false, true));
            for (std::size_t i = 1; i < path.size(); ++i)
                addMove(moves, move(path[i].X / scale, path[i].Y / scale, z, false));
            // Band outlines are closed: cut the closing edge too.
            addMove(moves, move(x0, y0, z, false));
            lastX = x0;
            lastY = y0;
        }
    }
    if (!moves.empty())
        addMove(moves, move(lastX, lastY, op.clearanceHeight, true));
}

} // namespace

void FlowcutGenerator::generate(std::shared_ptr<FlowcutOperation> operation, std::shared_ptr<Tool> cutter,
                                const TopoDS_Shape& part, const std::function<bool()>& keepGoing)
{
    // Returns before anything is changed, so an earlier toolpath survives; a NaN diameter also
    // ends here, leaving infinity for the finite check below.
    if (!operation || !cutter || !(cutter->diameter > 0.0) || part.IsNull())
        return;
    operation->toolpath.clear();
    operation->isDirty = true;

    std::vector<ToolpathMove> moves;
    try {
        if (!std::isfinite(cutter->diameter))
            throw std::runtime_error(kNotFinite);
        buildPasses(*operation, cutter->diameter / 2.0, part, keepGoing, moves);
    } catch (const Standard_Failure& failure) {
        // Kernel failures become std::runtime_error, the type the other refusals already use; the
        // message may be null.
        const char* text = failure.GetMessageString();
        throw std::runtime_error(std::string("Flowcut failed in the geometry kernel: ")
                                 + (text ? text : ""));
    }

    operation->toolpath = std::move(moves);
    operation->applyArcFilter(-1.0);
    operation->isDirty = operation->toolpath.empty();
}

} // namespace cam
