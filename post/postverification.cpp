/*
 * Translates operations, cutters, stock and machine into the records that the pre-post safety
 * checks read; the operations are only read. For each operation kept, verificationToolpaths
 * resolves the cutter, converts it through verificationCutter, copies the stored moves and asks
 * one PostedMotion for the time. The toolpaths then go to verificationSetup, which uses them to
 * build a stock when the project gives none and to place program zero within the machine's travel.
 * Build the toolpaths before the setup, and use the same machine for both.
 */
#include "post/postverification.h"

#include "cam/model/chainoperations.h"
#include "cam/model/surfaceoperations.h"
#include "cam/model/toollibrary.h"
#include "post/postedmotion.h"
#include "services/machine_library.h"
#include "services/machined_stock.h"
#include "services/work_offset.h"

#include <algorithm>
#include <cmath>

namespace cam {

namespace {

// Rapids are timed at this rate for the cycle time estimate (mm/min).
constexpr double kVerificationRapidRate = 10000.0;

// Null means that no cutter was found; callers pass that on to verificationCutter, which has a
// record for it.
std::shared_ptr<Tool> resolveCutter(const QString& toolId, const QList<std::shared_ptr<Tool>>& documentTools)
{
    for (const std::shared_ptr<Tool>& tool : documentTools) {
        if (tool && tool->id == toolId)
            return tool;
    }
    // With tools in the project, an id missing among them gives null even when the library holds
    // it, so the checks do not run with a cutter the post would not use.
    if (documentTools.isEmpty())
        return ToolLibrary::instance().getTool(toolId);
    return nullptr;
}

vortak::core::Vec3 vec(const MovePoint& p)
{
    return {p.x, p.y, p.z};
}

// The point of a drill, chamfer mill or engraving tool of its standard
// outline: its included angle and the flat at its tip. A custom outline is
// not a cone.
bool conicalPoint(const Tool& tool, double& angle, double& tipDiameter)
{
    if (!tool.cuttingProfile.isEmpty())
        return false;
    // The two outputs are written only on the paths that return true, so the caller must not rely
    // on them after false. A drill is taken as sharp, hence the tip of 0.
    if (const auto* drill = dynamic_cast<const Drill*>(&tool)) {
        angle = drill->tipAngle;
        tipDiameter = 0.0;
        return true;
    }
    if (const auto* engraver = dynamic_cast<const EngravingTool*>(&tool)) {
        angle = engraver->includedAngle;
        tipDiameter = engraver->tipDiameter;
        return true;
    }
    if (const auto* chamfer = dynamic_cast<const ChamferMill*>(&tool)) {
        angle = chamfer->includedAngle;
        tipDiameter = chamfer->tipDiameter;
        return true;
    }
    return false;
}

// Why an operation cuts into the modelled part on purpose; empty when it
// must not.
std::string cutsPartByDesign(const Operation& op, const Tool* tool)
{
    if (op.type == OperationType::Engraving)
        return "an engraving cuts the part's surface by design.";
    if (op.type == OperationType::Thread)
        return "thread milling cuts threads the model does not hold.";
    const auto* drill = dynamic_cast<const DrillOperation*>(&op);
    // Either a tap as cutter or drill cycle 4 is enough. Casting a null tool gives null, so an
    // operation without a cutter is judged by its type and cycle alone.
    if (dynamic_cast<const Tap*>(tool) || (op.type == OperationType::Drill && drill && drill->cycleType == 4))
        return "tapping cuts threads the model does not hold.";
    return {};
}

// The operation's number in the list: its own place, or that of the
// transform whose copy it is; 0 when the list does not hold it.
std::int32_t numberInList(const std::shared_ptr<Operation>& op,
                          const std::vector<std::shared_ptr<Operation>>* list)
{
    if (!list)
        return 0;
    for (std::size_t i = 0; i < list->size(); ++i) {
        const std::shared_ptr<Operation>& listed = (*list)[i];
        // Operations are matched by pointer, not by name or id. A transform in third place gives 3
        // for itself and for each of its generated copies.
        bool found = listed == op;
        if (const auto* transform = dynamic_cast<const TransformOperation*>(listed.get()); transform && !found)
            found = std::find(transform->generatedOperations.begin(), transform->generatedOperations.end(), op)
                != transform->generatedOperations.end();
        // Counting from 1 keeps 0 free for an operation that is not in the list.
        if (found)
            return static_cast<std::int32_t>(i + 1);
    }
    return 0;
}

} // namespace

// The type is settled in steps: it starts as kOtherCutterType, tool->type may set a mill shape,
// and conicalPoint may then replace it with a cone. An overall length that is zero, negative or
// not finite leaves gaugeLength at the record's default.
vortak::model::Tool verificationCutter(const Tool* tool)
{
    vortak::model::Tool cutter;
    // What an unknown cutter or one of another end cuts is not known, so
    // the checks credit it with removing no material.
    cutter.type = vortak::simulation::kOtherCutterType;
    if (!tool)
        return cutter;
    cutter.id = tool->id.toStdString();
    cutter.name = tool->name.toStdString();
    switch (tool->type) {
    case ToolType::EndMill: cutter.type = 0; break;
    case ToolType::BallMill: cutter.type = 1; break;
    case ToolType::BullNoseMill: cutter.type = 2; break;
    default: break;
    }
    cutter.diameter = tool->diameter;
    double angle = 0.0;
    double tip = 0.0;
    if (conicalPoint(*tool, angle, tip)) {
        cutter.type = vortak::model::kConeCutterType;
        cutter.coneAngle = angle;
        cutter.tipDiameter = tip;
        // A point the checks cannot follow is held as its cylinder.
        if (!cutter.hasCone())
            cutter.type = vortak::simulation::kOtherCutterType;
    }
    // The class of the tool decides here, not tool->type; other tools get an explicit 0 in place
    // of the record's default.
    if (const auto* bull = dynamic_cast<const BullNoseMill*>(tool))
        cutter.cornerRadius = bull->cornerRadius;
    else
        cutter.cornerRadius = 0.0;
    cutter.fluteLength = tool->fluteLength;
    // The holder begins no higher than the tool's overall length above its tip.
    if (std::isfinite(tool->overallLength) && tool->overallLength > 0.0)
        cutter.gaugeLength = tool->overallLength;
    cutter.shankDiameter = tool->shankDiameter;
    cutter.fluteCount = tool->flutes;
    cutter.spindleRpm = tool->spindleSpeed;
    cutter.feedRate = tool->feedRate;
    cutter.plungeRate = tool->plungeRate;
    return cutter;
}

std::vector<vortak::toolpath::Toolpath> verificationToolpaths(
    const std::vector<std::shared_ptr<Operation>>& operations, const QList<std::shared_ptr<Tool>>& documentTools,
    const PostConfig& post, const vortak::model::MachineDefinition* machine,
    const std::vector<std::shared_ptr<Operation>>* list)
{
    using vortak::toolpath::Move;
    std::vector<vortak::toolpath::Toolpath> toolpaths;
    PostedMotion posted(post, machine, kVerificationRapidRate);
    for (const std::shared_ptr<Operation>& op : operations) {
        // Skipped operations leave no entry, so positions in the result can differ from those in
        // the input. Of three operations with the second dirty, the result's second toolpath
        // belongs to the third; listNumber is what leads back to the list.
        if (!op || op->isDirty || op->toolpath.empty())
            continue;
        vortak::toolpath::Toolpath path;
        path.name = op->name.toStdString();
        path.toolId = op->toolId.toStdString();
        const std::shared_ptr<Tool> tool = resolveCutter(op->toolId, documentTools);
        path.tool = verificationCutter(tool.get());
        path.operationType = static_cast<std::int32_t>(op->type);
        path.listNumber = numberInList(op, list);
        path.cutsPartByDesign = cutsPartByDesign(*op, tool.get());
        path.feedRate = path.tool.feedRate;
        path.plungeRate = path.tool.plungeRate;
        path.topOfStock = op->topOfStock;
        path.depth = op->depth;

        path.moves.reserve(op->toolpath.size());
        for (const ToolpathMove& m : op->toolpath) {
            Move move;
            // Rapid is tested first, so a move flagged both rapid and arc becomes a rapid. The
            // types match G00 to G03: 0 rapid, 1 line, 2 clockwise arc, 3 counterclockwise arc.
            if (m.rapid) {
                move.type = 0;
                move.motionKind = 0;
            } else if (m.isArc) {
                move.type = m.isCW ? 2 : 3;
                move.motionKind = 3;
                move.center = vec(m.center);
            } else {
                move.type = 1;
                // Only straight feed moves can be marked as plunges; an arc keeps kind 3 even when
                // it descends.
                move.motionKind = m.isPlunge ? 1 : 3;
            }
            move.position = vec(m.position);
            move.compStart = m.compStart;
            move.compEnd = m.compEnd;
            move.helix = m.isHelix;
            path.moves.push_back(move);
        }
        // Must stay ahead of the assignment to estimatedTime, so that the time of the posted
        // motion is the one that remains.
        path.calculateStats(kVerificationRapidRate);
        // The checks see the stored moves; the program runs the posted ones.
        path.stats.estimatedTime = posted.seconds(*op, tool.get());
        toolpaths.push_back(std::move(path));
    }
    return toolpaths;
}

std::string verificationMachineId(MachineDialect dialect)
{
    switch (dialect) {
    case MachineDialect::Haas: return "haas-vf2";
    case MachineDialect::Siemens: return "siemens-840d-vmc";
    case MachineDialect::Heidenhain: return "heidenhain-tnc640";
    case MachineDialect::Grbl: return "grbl-desktop-router";
    case MachineDialect::Fanuc:
    // A value outside the enum is checked against the Fanuc machine, in line with how it is
    // posted.
    default: return "vortak-kalder";
    }
}

vortak::model::MachineDefinition verificationMachine(MachineDialect dialect)
{
    const std::optional<vortak::model::MachineDefinition> machine =
        vortak::model::MachineLibrary::instance().getMachine(verificationMachineId(dialect));
    return machine ? *machine : vortak::model::MachineDefinition();
}

std::optional<vortak::model::Stock> verificationStock(const WorkpieceManager& workpiece)
{
    const Bnd_Box box = workpiece.getBlankBounds();
    // Tested before Get, which throws on a void box.
    if (box.IsVoid())
        return std::nullopt;
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    // Written as negated comparisons so that NaN is refused too. A blank of 100 by 50 by 0.005
    // gives no stock.
    if (!(x1 - x0 > 0.01) || !(y1 - y0 > 0.01) || !(z1 - z0 > 0.01))
        return std::nullopt;
    vortak::model::Stock stock;
    // The origin is the corner at lowest X and Y but highest Z, with sizeZ measured downwards.
    // Bounds of 0 to 100, 0 to 60 and -20 to 0 give origin (0, 0, 0) and sizes 100, 60 and 20.
    stock.origin = {x0, y0, z1};
    stock.sizeX = x1 - x0;
    stock.sizeY = y1 - y0;
    stock.sizeZ = z1 - z0;
    return stock;
}

vortak::model::Setup verificationSetup(const std::vector<vortak::toolpath::Toolpath>& toolpaths,
                                       double fixtureSafeZ,
                                       const std::optional<vortak::model::Stock>& projectStock,
                                       const vortak::model::MachineDefinition* machine)
{
    vortak::model::Setup setup;
    setup.fixtureSafeZ = fixtureSafeZ;
    // Without moves this is the setup's default stock.
    setup.stock = projectStock ? *projectStock : vortak::toolpath::stockAroundToolpaths(toolpaths);
    // Without a machine there is no travel to fit into, and the origin stays at the setup's
    // default.
    if (machine)
        setup.origin = vortak::model::workOffsetWithinTravel(toolpaths, *machine);
    return setup;
}

} // namespace cam
