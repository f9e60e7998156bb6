#include "post/postedmotion.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cam/generation2d/drillgenerator.h"
#include "cam/model/chainoperations.h"
#include "post/drillcycle.h"
#include "services/verification_model.h"

namespace cam {

namespace {

constexpr double kUnset = std::numeric_limits<double>::infinity();
// Within this the post writes no new word: the formatters' own tolerance.
constexpr double kModalTolerance = 0.0001;
// The checks' feed for a move whose own is not usable (1 mm/min or less).
constexpr double kDefaultFeed = 500.0;

bool differs(double value, double last)
{
    return !std::isfinite(last) || std::abs(value - last) > kModalTolerance;
}

// The machine's rapid rate along a move: every axis at its own rate, the
// move done when the slowest is.
double rapidRateAlong(const vortak::model::MachineDefinition& machine, const vortak::core::Vec3& from,
                      const vortak::core::Vec3& to)
{
    const double d[] = {std::abs(to.x - from.x), std::abs(to.y - from.y), std::abs(to.z - from.z)};
    const double rate[] = {machine.travelX.maxRapid, machine.travelY.maxRapid, machine.travelZ.maxRapid};
    double minutes = 0.0;
    for (int i = 0; i < 3; ++i) {
        if (d[i] <= 0.0)
            continue;
        if (!(rate[i] > 1.0))
            return 0.0;
        minutes = std::max(minutes, d[i] / rate[i]);
    }
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    return minutes > 0.0 ? length / minutes : 0.0;
}

} // namespace

PostedMotion::PostedMotion(const PostConfig& config, const vortak::model::MachineDefinition* machine,
                           double fallbackRapidRate)
    : config(config)
    , machine(machine)
    , fallbackRapidRate(fallbackRapidRate)
    , lastX(kUnset)
    , lastY(kUnset)
    , lastZ(kUnset)
    , lastF(kUnset)
{
}

double PostedMotion::seconds(const Operation& op, const Tool* tool)
{
    total = 0.0;
    // Each operation's first move is where its timing starts.
    started = false;
    lastX = lastY = lastZ = kUnset;
    // Haas, Siemens and Heidenhain bodies start from a fresh formatter.
    if (config.dialect != MachineDialect::Fanuc && config.dialect != MachineDialect::Grbl)
        lastF = kUnset;

    const double cutting = tool ? tool->feedRate : 1000.0;
    const double plunge = tool && tool->plungeRate > 0.001 ? tool->plungeRate : 0.3 * cutting;
    const auto* drill = op.type == OperationType::Drill ? dynamic_cast<const DrillOperation*>(&op) : nullptr;
    if (drill && config.dialect != MachineDialect::Grbl && !drillCycleHoles(*drill).empty()) {
        drillCycle(*drill, tool, cutting);
    } else {
        for (const ToolpathMove& move : op.toolpath)
            formatMove(op, move, cutting, plunge);
    }
    return total;
}

void PostedMotion::add(int type, double x, double y, double z, double feed, const ToolpathMove* arc)
{
    vortak::toolpath::Move move;
    move.type = type;
    move.position = {x, y, z};
    if (arc)
        move.center = {arc->center.x, arc->center.y, arc->center.z};
    if (started) {
        const vortak::core::Vec3 from{lastX, lastY, lastZ};
        double rate = feed;
        if (type == 0) {
            rate = machine ? rapidRateAlong(*machine, from, move.position) : 0.0;
            if (!(rate > 1.0))
                rate = fallbackRapidRate;
        } else if (!(rate > 1.0)) {
            rate = kDefaultFeed;
        }
        total += vortak::toolpath::moveLength(from, move) / (rate / 60.0);
    }
    started = true;
    lastX = x;
    lastY = y;
    lastZ = z;
}

// The blocks the motion formatters write for one move, as motions.
void PostedMotion::formatMove(const Operation& op, const ToolpathMove& move, double cutting, double plunge)
{
    const bool grbl = config.dialect == MachineDialect::Grbl;
    const int code = move.rapid ? 0 : (move.isArc ? (move.isCW ? 2 : 3) : 1);
    double feed = cutting;
    if (move.isPlunge || (move.isHelix && (grbl || op.type != OperationType::Thread)))
        feed = plunge;
    const bool xChanged = differs(move.position.x, lastX);
    const bool yChanged = differs(move.position.y, lastY);
    const bool zChanged = differs(move.position.z, lastZ);
    const bool feedChanged = !move.rapid && differs(feed, lastF);
    const bool xyChanged = xChanged || yChanged;
    // Words left out keep the control where it was.
    const double x = xChanged ? move.position.x : lastX;
    const double y = yChanged ? move.position.y : lastY;
    const double z = zChanged ? move.position.z : lastZ;

    if (!grbl && move.rapid && xyChanged && zChanged && started) {
        if (z > lastZ)
            add(0, lastX, lastY, z, 0.0);
        else
            add(0, x, y, lastZ, 0.0);
        add(0, x, y, z, 0.0);
        return;
    }
    if (!grbl && !move.rapid && xyChanged && zChanged && op.type != OperationType::ContourArea &&
        (move.isPlunge || op.type == OperationType::Facing)) {
        // A plane block without F runs at the feed the control holds.
        if (!started) {
            add(1, x, y, z, plunge);
            lastF = plunge;
        } else if (z < lastZ) {
            add(1, x, y, lastZ, feedChanged ? cutting : lastF);
            add(1, x, y, z, plunge);
            lastF = plunge;
        } else {
            add(1, lastX, lastY, z, feed);
            add(1, x, y, z, feedChanged ? cutting : feed);
            lastF = feedChanged ? cutting : feed;
        }
        return;
    }
    add(code, x, y, z, feed, move.isArc ? &move : nullptr);
    if (feedChanged)
        lastF = feed;
}

void PostedMotion::drillCycle(const DrillOperation& op, const Tool* tool, double cutting)
{
    DrillCyclePlanes planes;
    if (findDrillCyclePlanes(op, tool, planes) != DrillPlanesFault::None)
        return; // the post refuses it
    const std::vector<geom::Point> holes =
        DrillGenerator::sortHoles(drillCycleHoles(op), static_cast<HoleSortMethod>(op.sortMethod));
    double feed = drillCycleFeed(tool, cutting);
    if (op.cycleType == 4) {
        // Per revolution or per minute, a tap advances one pitch a turn.
        const double speed = tool && tool->spindleSpeed > 0.0 ? tool->spindleSpeed : 500.0;
        feed = speed * (op.threadPitch > 0.01 ? op.threadPitch : 1.5);
    }
    // The cycle starts at the initial height over the first hole.
    add(0, holes.front().x, holes.front().y, planes.initial, 0.0);
    for (const DrillCycleStep& step : drillCycleSteps(op, holes, planes)) {
        if (step.kind == DrillCycleStep::Kind::Dwell)
            total += step.seconds;
        else
            add(step.kind == DrillCycleStep::Kind::FeedZ ? 1 : 0, step.x, step.y, step.z, feed);
    }
    // The cycle's feed is not one the next move may rely on.
    lastF = kUnset;
}

} // namespace cam
