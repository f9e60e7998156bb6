/*
 * Runs the checks on a whole program and gathers them into one verdict with a printable report.
 * Fixture heights are checked first, then each toolpath in program order for collisions and
 * travel, and, when there is a part mesh, for holder clearance and gouges. Problems become
 * blocking errors or warnings prefixed with the operation they belong to. The blocking errors
 * alone decide the verdict, and the report is built last because it prints the finished result.
 */
#include "services/verification_summary.h"

#include "services/collision_checker.h"
#include "services/gouge_check.h"
#include "services/holder_clearance.h"
#include "services/machined_stock.h"
#include "services/number_format.h"

#include <cmath>
#include <optional>

namespace vortak::simulation {
namespace {

// Holder checks use this holder and clearance; the holder begins at the
// cutter's gauge length, no higher than its overall length.
constexpr double kHolderDiameter = 40.0;
constexpr double kHolderClearance = 2.0;

model::Tool checkedCutter(const toolpath::Toolpath& path)
{
    // Works on a copy, because the path's toolId replaces whatever id its cutter carries.
    model::Tool tool = path.tool;
    tool.id = path.toolId;
    return tool;
}

// The controller offsets the cutter from the programmed path.
bool controllerOffsetsCutter(const toolpath::Toolpath& path)
{
    // One move that starts compensation is enough to exempt the whole path from the gouge check,
    // including the moves before it.
    for (const toolpath::Move& move : path.moves)
        if (move.compStart)
            return true;
    return false;
}

std::string padLabel(const std::string& label)
{
    std::string padded = label;
    // resize pads short labels and would cut one longer than 24 characters, so a new label must
    // stay below that to keep a gap before its value.
    padded.resize(24, ' ');
    return padded;
}

std::string wholeSeconds(double seconds)
{
    const double whole = std::trunc(seconds);
    // Fractions are dropped, so 59.9 prints as 59. The 9e18 limit stays below the largest long
    // long, which keeps the cast defined; infinities, NaN and larger values go through
    // formatFixed.
    if (std::isfinite(whole) && std::fabs(whole) < 9e18)
        return std::to_string(static_cast<long long>(whole));
    return core::formatFixed(whole, 0);
}

// Only formats what is already in the result, so passed and the counts must be final before the
// call.
std::string buildReport(const VerificationResult& r)
{
    const std::string equals(56, '=');
    const std::string dashes(56, '-');
    std::string text;
    text += equals + "\n";
    // 14 spaces, 27 characters of title and 15 spaces fill the 56 columns of the rules.
    text += std::string(14, ' ') + "VERIFICATION SUMMARY REPORT" + std::string(15, ' ') + "\n";
    text += equals + "\n";
    text += std::string("Status: ") + (r.passed ? "\u2713 PASSED (SAFE TO POST)" : "\u2717 FAILED (OUTPUT BLOCKED)")
        + "\n";
    text += padLabel("Machine:") + r.machineName + "\n";
    text += padLabel("Collisions Detected:") + std::to_string(r.collisionCount) + "\n";
    text += padLabel("Gouges Detected:") + (r.gougesChecked ? std::to_string(r.gougeCount) : "not checked") + "\n";
    text += padLabel("Safe Heights Valid:") + (r.safeHeightsValid ? "YES" : "NO") + "\n";
    text += padLabel("Machine Travel Limits:") + (r.machineTravelOk ? "OK" : "EXCEEDED") + "\n";
    text += padLabel("Estimated Cycle Time:") + wholeSeconds(r.estimatedCycleTime) + " seconds\n";
    text += dashes + "\n";
    if (!r.blockingErrors.empty()) {
        text += "BLOCKING ERRORS (" + std::to_string(r.blockingErrors.size()) + "):\n";
        for (const std::string& e : r.blockingErrors)
            text += "  * " + e + "\n";
        text += dashes + "\n";
    }
    if (!r.warnings.empty()) {
        text += "WARNINGS (" + std::to_string(r.warnings.size()) + "):\n";
        for (const std::string& w : r.warnings)
            text += "  ! " + w + "\n";
        text += dashes + "\n";
    }
    text += "MANDATORY: CNC program must be verified by dry-run/simulation before cutting.\n";
    text += equals + "\n";
    return text;
}

} // namespace

std::string VerificationSummaryEngine::machineName(const model::MachineDefinition& machine)
{
    // Leaves out what is not known: without a vendor the brackets hold the model alone, and
    // without either the id stands by itself.
    std::string maker = machine.vendor;
    if (!machine.model.empty())
        maker += (maker.empty() ? "" : " ") + machine.model;
    return maker.empty() ? machine.id : machine.id + " (" + maker + ")";
}

VerificationResult VerificationSummaryEngine::verify(const std::vector<toolpath::Toolpath>& toolpaths,
                                                     const model::Setup& setup,
                                                     const model::MachineDefinition& machine,
                                                     const toolpath::Mesh3D* mesh, const PartCheckOptions& part)
{
    VerificationResult result;
    // A mesh without triangles is treated like no mesh, so the holder and gouge checks are skipped
    // as well.
    const bool withPart = mesh != nullptr && mesh->triangleCount() > 0;
    result.gougesChecked = withPart;
    result.machineName = machineName(machine);

    for (const model::Fixture& fixture : setup.fixtures) {
        // Exactly 5 mm is enough: with the default height of 50, a fixture up to 45 passes and one
        // up to 46 blocks. Every fixture that is too high gets its own error.
        if (setup.fixtureSafeZ < fixture.max.z + 5.0) {
            result.safeHeightsValid = false;
            result.blockingErrors.push_back("Setup FixtureSafeZ (" + core::formatFixed(setup.fixtureSafeZ, 6)
                                            + " mm) is below required clearance for clamp '" + fixture.name
                                            + "' (max Z: " + core::formatFixed(fixture.max.z, 6) + " mm)");
        }
    }

    const std::optional<model::MachineDefinition> checkedMachine = machine;
    // Rapids are judged against the stock as the program has cut it so far.
    MachinedStock material(setup.stock, toolpaths);
    // The index i also goes to the collision checker along with the material built from the same
    // list, so this loop must keep the list's order and not skip entries before that call.
    for (std::size_t i = 0; i < toolpaths.size(); ++i) {
        const toolpath::Toolpath& path = toolpaths[i];
        const std::int32_t number = path.listNumber > 0 ? path.listNumber : static_cast<std::int32_t>(i + 1);
        const std::string op = "Op #" + std::to_string(number) + " [" + path.name + "]: ";
        result.estimatedCycleTime += path.stats.estimatedTime;

        const model::Tool cutter = checkedCutter(path);
        const CollisionReport report = CollisionChecker::checkToolpath(path, setup, cutter, checkedMachine, material, i);
        // A collision does not end the loop, so one run reports the problems of all operations.
        if (report.collided) {
            // Leaving the travel is a travel-limit problem, not a collision.
            if (report.collisionType == 4)
                result.machineTravelOk = false;
            else
                ++result.collisionCount;
            result.blockingErrors.push_back(op + report.message + " at move #" + std::to_string(report.moveIndex));
        }

        if (!withPart)
            continue;
        // This stands before the gouge exemptions because their continue would skip it: an
        // engraving still has its holder checked.
        const toolpath::HolderClearanceResult holder =
            toolpath::HolderClearanceChecker::check(path, *mesh, cutter, kHolderDiameter, 50.0, kHolderClearance);
        if (holder.collided) {
            ++result.collisionCount;
            result.blockingErrors.push_back(op + holder.message);
        }

        // Once a gouge check was cancelled, later paths skip theirs but still get the collision
        // and holder checks above.
        if (!result.gougesChecked)
            continue;
        if (!path.cutsPartByDesign.empty()) {
            result.warnings.push_back(op + "gouges not checked: " + path.cutsPartByDesign);
            continue;
        }
        // The programmed path is not where such a cutter runs.
        if (controllerOffsetsCutter(path)) {
            result.warnings.push_back(op + "gouges not checked: the controller offsets the cutter (G41/G42).");
            continue;
        }
        toolpath::GougeCheckOptions options;
        options.chordError = part.chordError;
        const core::Result<toolpath::GougeCheckResult> gouges =
            toolpath::GougeChecker::check(path, *mesh, cutter, options, part.keepGoing);
        if (gouges.isError()) {
            // Cancelling clears the flag for the whole result, so the report prints "not checked"
            // even if earlier paths added to gougeCount; their blocking errors stay. Other errors
            // concern this path only and become a warning.
            if (gouges.error().code == "gouge-check-cancelled")
                result.gougesChecked = false;
            else
                result.warnings.push_back(op + "gouges not checked: " + gouges.error().message);
            continue;
        }
        if (gouges.value().gougingMoves > 0) {
            // The count adds up moves while the errors get one line per path, so the two numbers
            // can differ.
            result.gougeCount += gouges.value().gougingMoves;
            result.blockingErrors.push_back(op + gouges.value().message);
        }
    }

    // Warnings do not fail the program. Exceeded travel and low fixture heights do, because they
    // add a blocking error besides clearing their flag.
    result.passed = result.blockingErrors.empty();
    result.reportText = buildReport(result);
    return result;
}

} // namespace vortak::simulation
