/*
 * Plans the cutting of material that earlier operations left behind. rebuildInputStock replays
 * their toolpaths in order into a workpiece; generate then takes such a workpiece as input, copies
 * the operation's settings into a temporary cavity-mill operation and has CavityMillGenerator cut
 * against it. The order matters, as generate refuses a workpiece without replayed history. Both
 * entry points turn exceptions into error text. generate marks the operation clean only with a
 * toolpath or with noResidualStock set, and later replays rely on those fields.
 */
#include "cam/generation3d/restmillgenerator.h"

#include <cmath>
#include <locale>
#include <sstream>
#include <stdexcept>

#include <BRepBndLib.hxx>
#include <Bnd_Box.hxx>
#include <Standard_Failure.hxx>

#include "cam/generation3d/cavitymillgenerator.h"
#include "cam/generation3d/shapehelpers.h"
#include "cam/model/toollibrary.h"

namespace cam {

namespace {

const char* const kCancelled = "Rest Mill generation cancelled.";

std::string fixed6(double v)
{
    std::ostringstream out;
    // Keeps the decimal separator a point whatever the global locale: 12.5 gives 12.500000.
    out.imbue(std::locale::classic());
    out.setf(std::ios::fixed);
    out.precision(6);
    out << v;
    return out.str();
}

// Leaves bottom and top untouched when the shape has no valid box, so callers can set their
// fallback beforehand.
bool zRange(const TopoDS_Shape& shape, double& bottom, double& top, bool optimal = false)
{
    const ShapeBox box = shapeBox(shape, optimal);
    if (!box.valid)
        return false;
    bottom = box.zmin;
    top = box.zmax;
    return true;
}

// Cuts the starting stock with the paths that precede current; if current is null or not in the
// list, the whole list is replayed. On false the workpiece may hold only some of the cuts and
// should be discarded.
bool replayInto(IPWEngine& workpiece, const Stock& stock, const TopoDS_Shape& blank,
                const std::vector<std::shared_ptr<Operation>>& operations, const Operation* current,
                std::string& error, const std::function<bool()>& keepGoing)
{
    const StockZRange range = stockZRange(stock);
    double bottom = range.bottom, top = range.top;
    double blankBottom = 0.0, blankTop = 0.0;
    if (zRange(blank, blankBottom, blankTop)) {
        bottom = blankBottom;
        top = blankTop;
    }
    workpiece.initialize(stock, top, bottom, 1.0, blank);

    for (const std::shared_ptr<Operation>& entry : operations) {
        if (keepGoing && !keepGoing()) {
            error = kCancelled;
            return false;
        }
        // Skipped before the comparison below, where a null entry would match a null current and
        // end the replay early.
        if (!entry)
            continue;
        if (entry.get() == current)
            break;
        // A clean rest mill that found nothing to cut has an empty toolpath by right, so it is
        // passed over before the check that refuses empty ones.
        if (entry->type == OperationType::RestMill) {
            const auto* rest = dynamic_cast<const RestMillOperation*>(entry.get());
            if (rest && !rest->isDirty && rest->noResidualStock && rest->toolpath.empty())
                continue;
        }
        if (entry->isDirty || entry->toolpath.empty()) {
            error = "Generate all preceding operations before Rest Mill; an upstream toolpath is missing or dirty.";
            return false;
        }
        // Facing is not cut into the workpiece, yet a dirty or empty one has already stopped the
        // replay above.
        if (entry->type == OperationType::Facing)
            continue;
        // Stays 0 when the cast fails or no diameter was recorded, and the check below then
        // refuses the operation.
        double generatedDiameter = 0.0;
        if (entry->type == OperationType::CavityMill) {
            if (const auto* cavity = dynamic_cast<const CavityMillOperation*>(entry.get()))
                generatedDiameter = cavity->generatedToolDiameter;
        } else if (entry->type == OperationType::RestMill) {
            if (const auto* rest = dynamic_cast<const RestMillOperation*>(entry.get()))
                generatedDiameter = rest->generatedToolDiameter;
        } else {
            error = "IPW replay supports preceding Cavity Mill / Rest Mill operations only. Unsupported upstream "
                    "operation; no stock was guessed.";
            return false;
        }
        const std::shared_ptr<Tool> tool = ToolLibrary::instance().getTool(entry->toolId);
        // The library gives the tool as it is now, the operation the diameter it was generated
        // with: a path made for 10 mm is not replayed with a tool since changed to 8 mm. The
        // negated comparisons also refuse NaN.
        if (!tool || !(generatedDiameter > 0.0) || !(std::abs(generatedDiameter - tool->diameter) <= 0.000001)) {
            error = "Upstream cutter geometry changed or toolpath predates IPW provenance. Regenerate preceding "
                    "Cavity Mill / Rest Mill operations.";
            return false;
        }
        if (tool->type != ToolType::EndMill || !workpiece.replayFlatEndMill(entry->toolpath, tool->diameter, keepGoing)) {
            // A false result does not tell a cancel from a path that cannot be replayed, so
            // keepGoing is asked again. It has to keep returning false once cancelled for the
            // right text to appear.
            error = (keepGoing && !keepGoing())
                        ? kCancelled
                        : "Cannot rebuild upstream IPW: use generated linear flat-end-mill toolpaths with valid tool "
                          "geometry.";
            return false;
        }
    }
    // Catches a list that is empty or holds only facings and rest mills without residual stock.
    if (!workpiece.hasReplayedHistory()) {
        error = "Rest Mill requires a generated preceding Cavity Mill / Rest Mill operation. Raw blank is not an IPW "
                "result.";
        return false;
    }
    return true;
}

// The checks before any cutting, in order; empty when all pass.
std::string refusal(const RestMillOperation& op, const Tool* tool, const IPWEngine& input, double fixtureClearance,
                    const TopoDS_Shape& blank)
{
    if (!tool || tool->type != ToolType::EndMill || !std::isfinite(tool->diameter) || !(tool->diameter > 0.0))
        return "Rest Mill requires a flat end mill with a positive diameter.";
    if (!input.isInitialized() || !input.hasReplayedHistory())
        return "Missing upstream IPW. Generate preceding operations before Rest Mill.";
    if (op.style != 0)
        return "Rest Mill currently supports Concentric cutting only; select Concentric.";
    // Checked even for settings that are switched off, such as the ramp angle without its
    // fallback, so the comparisons below need not allow for infinity.
    for (double v : {op.topOfStock, op.depth, op.maxRoughingStepDown, op.stepoverPercentage, op.stockToLeaveWalls,
                     op.stockToLeaveFloors, op.helixPitch, op.helixRadiusPercent, op.helixRampAngle, op.rampAngle,
                     fixtureClearance}) {
        if (!std::isfinite(v))
            return "Rest Mill parameters must be finite numbers.";
    }
    if (fixtureClearance < 0.0)
        return "Fixture clearance cannot be negative.";
    if (!(op.depth < op.topOfStock) || !(op.maxRoughingStepDown > 0.0) || !(op.stepoverPercentage > 0.0))
        return "Set an absolute depth below Top of Stock and positive stepdown/stepover.";
    if (!(op.helixPitch > 0.0) || !(op.helixRadiusPercent > 0.0) || !(op.helixRampAngle > 0.0)
        || !(op.helixRampAngle < 45.0) || (op.useRampFallback && !(op.rampAngle > 0.0 && op.rampAngle < 45.0)))
        return "Use positive helix pitch/radius and entry ramp angles below 45 degrees.";
    // The flute must reach from the blank's top, or from topOfStock without a usable blank, down
    // to the depth. Blank top 30 and depth -5 give a reach of 35: a flute of 34.9995 passes by the
    // 0.001 allowance, one of 34.5 is refused.
    double top = op.topOfStock, blankBottom = 0.0, blankTop = 0.0;
    if (zRange(blank, blankBottom, blankTop))
        top = blankTop;
    const double reach = top - op.depth;
    if (!std::isfinite(tool->fluteLength) || !(tool->fluteLength + 0.001 >= reach))
        return "Tool flute length " + fixed6(tool->fluteLength) + " mm is shorter than the blank-top reach "
               + fixed6(reach) + " mm. Overall length does not extend the cutting flute.";
    return {};
}

} // namespace

bool RestMillGenerator::rebuildInputStock(IPWEngine& workpiece, const Stock& stock, const TopoDS_Shape& blank,
                                          const std::vector<std::shared_ptr<Operation>>& operations,
                                          const Operation* current, std::string& error,
                                          const std::function<bool()>& keepGoing)
{
    // Text from an earlier call must not linger, since a successful replay writes none.
    error.clear();
    try {
        return replayInto(workpiece, stock, blank, operations, current, error, keepGoing);
    } catch (const Standard_Failure& e) {
        error = "Rest Mill input stock could not be rebuilt: " + kernelText(e);
    } catch (const std::exception& e) {
        error = std::string("Rest Mill input stock could not be rebuilt: ") + e.what();
    } catch (...) {
        error = "Rest Mill input stock could not be rebuilt: unknown error";
    }
    return false;
}

void RestMillGenerator::generate(std::shared_ptr<RestMillOperation> operation, std::shared_ptr<Tool> tool,
                                 const TopoDS_Shape& part, const Stock& stock, const IPWEngine& input,
                                 const std::vector<TopoDS_Shape>& checkShapes, double fixtureClearance,
                                 const TopoDS_Shape& blank, const std::function<bool()>& keepGoing)
{
    if (!operation)
        return;
    RestMillOperation& rest = *operation;
    // Old results go before any check, so an early return leaves the operation dirty and empty
    // instead of showing the previous toolpath.
    rest.toolpath.clear();
    rest.errorMessage.clear();
    rest.noResidualStock = false;
    rest.isDirty = true;
    rest.generatedToolDiameter = 0.0;

    try {
        rest.errorMessage = refusal(rest, tool.get(), input, fixtureClearance, blank);
        if (!rest.errorMessage.empty())
            return;

        auto cavity = std::make_shared<CavityMillOperation>();
        // Copies the base part only, and with it the rest mill's type, which is why type is set
        // afterwards. The remaining settings are carried over one by one, so a new rest-mill
        // setting takes effect only if it is added here too.
        static_cast<Operation&>(*cavity) = static_cast<const Operation&>(rest);
        cavity->type = OperationType::CavityMill;
        cavity->toolpath.clear();
        // A part passed in takes precedence over the shape stored in the operation.
        cavity->targetShape = part.IsNull() ? rest.targetShape : part;
        cavity->targetSolidIndex = rest.targetSolidIndex;
        cavity->selectedFaces = rest.selectedFaces;
        cavity->selectedFaceIndices = rest.selectedFaceIndices;
        cavity->style = 0;
        cavity->stepoverPercentage = rest.stepoverPercentage;
        cavity->climbMilling = rest.climbMilling;
        cavity->stockToLeaveWalls = rest.stockToLeaveWalls;
        cavity->stockToLeaveFloors = rest.stockToLeaveFloors;
        cavity->useMachiningWindow = rest.useMachiningWindow;
        cavity->windowXMin = rest.windowXMin;
        cavity->windowXMax = rest.windowXMax;
        cavity->windowYMin = rest.windowYMin;
        cavity->windowYMax = rest.windowYMax;
        cavity->useMachiningBoundary = rest.useMachiningBoundary;
        cavity->machiningBoundary = rest.machiningBoundary;
        // The rest mill's depth is an absolute Z, the cavity mill's a signed distance from the
        // top: top 30 and depth 10 give -20. Without depth cuts the step becomes the full 20.
        cavity->depth = rest.depth - rest.topOfStock;
        if (!rest.useDepthCuts)
            cavity->maxRoughingStepDown = rest.topOfStock - rest.depth;
        cavity->useHelixEntry = rest.useHelixEntry;
        cavity->helixRadiusPercent = rest.helixRadiusPercent;
        cavity->helixPitch = rest.helixPitch;
        cavity->helixRampAngle = rest.helixRampAngle;
        cavity->useRampFallback = rest.useRampFallback;
        cavity->rampAngle = rest.rampAngle;

        // Raises the travel heights above the fixtures, on the temporary copy only. A fixture top
        // of 40 with clearance 2 asks for a retract height of at least 43 and a clearance height
        // of at least 48; higher values are kept.
        for (const TopoDS_Shape& check : checkShapes) {
            double bottom = 0.0, top = 0.0;
            if (!zRange(check, bottom, top, true))
                continue;
            cavity->retractHeight = std::max(cavity->retractHeight, top + fixtureClearance + 1.0);
            cavity->clearanceHeight = std::max(cavity->clearanceHeight, cavity->retractHeight + 5.0);
        }

        // The progress arguments are ignored: the callback only passes on a request to stop, and
        // an empty keepGoing never stops the run.
        CavityMillGenerator::generate(
            cavity, tool, stock, nullptr,
            [&keepGoing](int, int, const std::string&) { return !keepGoing || keepGoing(); }, checkShapes,
            fixtureClearance, blank, &input);

        rest.errorMessage = cavity->errorMessage;
        if (!cavity->toolpath.empty()) {
            rest.toolpath = std::move(cavity->toolpath);
            // replayInto compares this with the library tool when the path later serves as
            // upstream history.
            rest.generatedToolDiameter = tool->diameter;
            rest.isDirty = false;
        } else if (rest.errorMessage.rfind("No residual stock within", 0) == 0) {
            // The start of the message is what tells "nothing left to cut" from a failure.
            // Rewording it in CavityMillGenerator alone would turn this finished state into an
            // error.
            rest.errorMessage.clear();
            rest.noResidualStock = true;
            rest.isDirty = false;
        }
    } catch (const Standard_Failure& e) {
        rest.errorMessage =
            "Cavity Mill failed in the geometry kernel: " + kernelText(e) + ". No partial toolpath was retained.";
    } catch (const std::exception& e) {
        rest.errorMessage = std::string("Cavity Mill failed: ") + e.what() + ". No partial toolpath was retained.";
    } catch (...) {
        rest.errorMessage = "Cavity Mill failed with an unknown error. No partial toolpath was retained.";
    }
    // Reached after a normal run and after each catch. Any remaining message withdraws the
    // results, even a toolpath that came with it.
    if (!rest.errorMessage.empty()) {
        rest.toolpath.clear();
        rest.isDirty = true;
        rest.generatedToolDiameter = 0.0;
        rest.noResidualStock = false;
    }
}

} // namespace cam
