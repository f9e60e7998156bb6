#include "post/fanucdialect.h"

#include <cmath>
#include <stdexcept>

#include "cam/generation2d/drillgenerator.h"
#include "cam/model/chainoperations.h"
#include "post/drillcycle.h"
#include "post/gcodenumbers.h"

namespace cam {

namespace {

constexpr double kModalTolerance = 0.0001;
constexpr double kPi = 3.14159265358979323846;

bool isSet(double value)
{
    return std::isfinite(value);
}

// An unset memory value always counts as changed.
bool differs(double value, double last)
{
    return !isSet(last) || std::abs(value - last) > kModalTolerance;
}

void appendWord(QString& block, const char* letter, double value)
{
    block += QLatin1Char(' ');
    block += QLatin1String(letter);
    block += gcode::mm(value);
}

void appendWord(std::string& block, const char* letter, double value)
{
    block += ' ';
    block += letter;
    gcode::appendMm(block, value);
}

void appendFeed(std::string& block, double value)
{
    block += " F";
    gcode::appendFeed(block, value);
}

const char* motionCode(int code)
{
    switch (code) {
    case 0: return "G00";
    case 1: return "G01";
    case 2: return "G02";
    default: return "G03";
    }
}

// Sweep of the arc from start to end in its own direction, in (0, 2 pi].
double arcSweep(double sx, double sy, double ex, double ey, double cx, double cy, bool clockwise)
{
    const double a0 = std::atan2(sy - cy, sx - cx);
    const double a1 = std::atan2(ey - cy, ex - cx);
    double sweep = clockwise ? a0 - a1 : a1 - a0;
    while (sweep <= 0.0)
        sweep += 2.0 * kPi;
    while (sweep > 2.0 * kPi)
        sweep -= 2.0 * kPi;
    return sweep;
}

// A full circle in R form has no defined centre: what decides is whether the
// control sees the same start and end once the numbers are printed.
bool printsEqual(double a, double b)
{
    return std::llround(a * 1000.0) == std::llround(b * 1000.0);
}

} // namespace

QString FanucPostProcessor::formatOperation(std::shared_ptr<Operation> op)
{
    if (!op)
        return QString();
    std::string out;
    appendOperation(out, op, op->toolpath);
    return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
}

void FanucPostProcessor::appendOperation(std::string& out, const std::shared_ptr<Operation>& op,
                                         const Toolpath& moves)
{
    if (!op)
        return;
    appendText(out, QLatin1Char('\n') + formatComment(op->name.toUpper()));

    const std::shared_ptr<Tool> tool = resolveTool(op->toolId);
    MoveFeeds feeds;
    feeds.tool = tool.get();
    if (tool) {
        feeds.cutting = tool->feedRate;
        feeds.plunge = tool->plungeRate > 0.001 ? tool->plungeRate : 0.3 * feeds.cutting;
    }

    if (op->type == OperationType::Drill) {
        if (const auto drill = std::dynamic_pointer_cast<DrillOperation>(op)) {
            std::vector<geom::Point> holes = drillCycleHoles(*drill);
            if (!holes.empty()) {
                appendText(out, formatDrillCycle(*drill, std::move(holes), tool.get(), feeds.cutting));
                return;
            }
        }
    }

    out.reserve(out.size() + moves.size() * 32);
    for (const ToolpathMove& move : moves)
        formatMove(out, *op, move, feeds);
}

const char* FanucPostProcessor::arcRadiusWord() const
{
    return "R";
}

QString FanucPostProcessor::formatDrillCycle(const DrillOperation& op, std::vector<geom::Point> holes,
                                             const Tool* tool, double cuttingFeed)
{
    holes = DrillGenerator::sortHoles(holes, static_cast<HoleSortMethod>(op.sortMethod));

    const DrillCyclePlanes planes = drillCyclePlanes(op, tool);
    const double initial = planes.initial;
    const double r = planes.r;
    const double cycleZ = planes.bottom;

    static const char* const codes[] = {"G81", "G82", "G83", "G73", "G84", "G85"};
    const int type = op.cycleType >= 0 && op.cycleType <= 5 ? op.cycleType : 0;
    const QString code = QLatin1String(codes[type]);

    double cycleFeed = drillCycleFeed(tool, cuttingFeed);

    QString out;
    bool perRevolution = false;
    if (type == 4) {
        const double speed = tool && tool->spindleSpeed > 0.0 ? tool->spindleSpeed : 500.0;
        const double pitch = op.threadPitch > 0.01 ? op.threadPitch : 1.5;
        if (op.tapFeedPerRev) {
            perRevolution = true;
            cycleFeed = pitch;
            out += nextBlock(QStringLiteral("G95 (FEED PER REV)"));
        } else {
            cycleFeed = speed * pitch;
            out += nextBlock(QStringLiteral("M29 S%1").arg(gcode::integer(speed)));
        }
    }

    const geom::Point& first = holes.front();
    out += nextBlock(QStringLiteral("G00 X%1 Y%2").arg(gcode::mm(first.x), gcode::mm(first.y)));
    out += nextBlock(QStringLiteral("G00 Z%1").arg(gcode::mm(initial)));
    lastX = first.x;
    lastY = first.y;
    lastZ = initial;
    lastMotion = 0;

    QString cycle = QStringLiteral("%1 %2 X%3 Y%4 Z%5 R%6")
                        .arg(op.useClearanceReturn ? QStringLiteral("G98") : QStringLiteral("G99"), code,
                             gcode::mm(first.x), gcode::mm(first.y), gcode::mm(cycleZ), gcode::mm(r));
    const bool pecking = type == 2 || type == 3;
    if (pecking || (type == 4 && op.peckAmount > 0.01))
        appendWord(cycle, "Q", op.peckAmount > 0.01 ? op.peckAmount : 2.0);
    if (type == 1) {
        const double dwell = op.dwellSeconds > 0.001 ? op.dwellSeconds : 1.0;
        cycle += QStringLiteral(" P%1").arg(std::llround(1000.0 * dwell));
    }
    cycle += QLatin1String(" F");
    cycle += perRevolution ? gcode::mm(cycleFeed) : gcode::feed(cycleFeed);
    out += nextBlock(cycle);

    for (std::size_t i = 1; i < holes.size(); ++i) {
        out += nextBlock(QStringLiteral("X%1 Y%2").arg(gcode::mm(holes[i].x), gcode::mm(holes[i].y)));
        lastX = holes[i].x;
        lastY = holes[i].y;
    }
    out += nextBlock(QStringLiteral("G80"));
    if (perRevolution)
        out += nextBlock(QStringLiteral("G94 (RESTORE FEED PER MIN)"));
    out += nextBlock(QStringLiteral("G00 Z%1").arg(gcode::mm(initial)));
    lastZ = initial;
    lastMotion = 0;
    // The cycle's feed is not the one the next move needs: make it state F.
    lastF = kUnset;
    return out;
}

std::string FanucPostProcessor::compensationWord(const Operation& op, const ToolpathMove& move,
                                                 const Tool* tool) const
{
    if (move.compStart) {
        int side = 1;
        if (const auto* contour = dynamic_cast<const ContourOperation*>(&op))
            side = contour->compensation;
        else if (const auto* thread = dynamic_cast<const ThreadOperation*>(&op))
            side = thread->compensation;
        std::string word = side == 2 ? " G42" : " G41";
        if (config.dialect == MachineDialect::Siemens)
            return word;
        int d = 1;
        if (tool)
            d = tool->diameterOffset >= 1 ? tool->diameterOffset : tool->number;
        word += " D";
        gcode::appendInteger(word, d);
        return word;
    }
    if (move.compEnd)
        return " G40";
    return std::string();
}

void FanucPostProcessor::formatMove(std::string& out, const Operation& op, const ToolpathMove& move,
                                    const MoveFeeds& feeds)
{
    const int code = move.rapid ? 0 : (move.isArc ? (move.isCW ? 2 : 3) : 1);
    double feed = feeds.cutting;
    if (move.isPlunge || (move.isHelix && op.type != OperationType::Thread))
        feed = feeds.plunge;

    const double x = move.position.x;
    const double y = move.position.y;
    const double z = move.position.z;
    const bool motionChanged = code != lastMotion;
    const bool xChanged = differs(x, lastX);
    const bool yChanged = differs(y, lastY);
    const bool zChanged = differs(z, lastZ);
    const bool feedChanged = !move.rapid && differs(feed, lastF);
    const bool xyChanged = xChanged || yChanged;

    // A compensation word is never dropped, even on a move that goes
    // nowhere: a lost G40 would leave the next cuts offset.
    if (!motionChanged && !xyChanged && !zChanged && !feedChanged && !move.isArc && !move.compStart &&
        !move.compEnd)
        return;

    const std::string compensation =
        move.compStart || move.compEnd ? compensationWord(op, move, feeds.tool) : std::string();

    // A diagonal rapid from a known point: never move down and across at once.
    if (move.rapid && xyChanged && zChanged && isSet(lastX) && isSet(lastY) && isSet(lastZ)) {
        std::string& across = m_block;
        across.assign("G00");
        if (xChanged)
            appendWord(across, "X", x);
        if (yChanged)
            appendWord(across, "Y", y);
        across += compensation;
        std::string vertical("G00 Z");
        gcode::appendMm(vertical, z);
        if (z > lastZ) {
            appendBlock(out, vertical);
            appendBlock(out, across);
        } else {
            appendBlock(out, across);
            appendBlock(out, vertical);
        }
        if (xChanged)
            lastX = x;
        if (yChanged)
            lastY = y;
        lastZ = z;
        lastMotion = 0;
        return;
    }

    // Diagonal plunges and facing entries: the plane move and the Z move
    // apart, each at its own feed. The compensation word goes with the
    // plane move, the one the control applies it to.
    if (!move.rapid && xyChanged && zChanged && op.type != OperationType::ContourArea &&
        (move.isPlunge || op.type == OperationType::Facing)) {
        std::string& across = m_block;
        across.assign("G01");
        if (xChanged)
            appendWord(across, "X", x);
        if (yChanged)
            appendWord(across, "Y", y);
        if (feedChanged)
            appendFeed(across, feeds.cutting);
        across += compensation;
        std::string vertical("G01 Z");
        gcode::appendMm(vertical, z);
        if (z < lastZ || !isSet(lastZ)) {
            appendFeed(vertical, feeds.plunge);
            appendBlock(out, across);
            appendBlock(out, vertical);
            lastF = feeds.plunge;
        } else {
            appendFeed(vertical, feed);
            appendBlock(out, vertical);
            appendBlock(out, across);
            // The feed the control holds is the last one written: the Z
            // block's unless the plane move stated its own.
            lastF = feedChanged ? feeds.cutting : feed;
        }
        if (xChanged)
            lastX = x;
        if (yChanged)
            lastY = y;
        lastZ = z;
        lastMotion = 1;
        return;
    }

    if (move.isArc && (move.compStart || move.compEnd))
        throw std::runtime_error(
            QStringLiteral("Operation '%1' starts or ends cutter compensation on an arc move. "
                           "Regenerate it with a straight lead-in and lead-out before posting.")
                .arg(op.name)
                .toStdString());

    // In R form a full circle would be one block whose start and end agree,
    // which no control can resolve: write it as two half circles.
    if (move.isArc && config.arcFormat == 1 && isSet(lastX) && isSet(lastY) && printsEqual(x, lastX) &&
        printsEqual(y, lastY)) {
        ToolpathMove half = move;
        half.position.x = 2.0 * move.center.x - lastX;
        half.position.y = 2.0 * move.center.y - lastY;
        half.position.z = isSet(lastZ) ? 0.5 * (lastZ + z) : z;
        formatSingleBlock(out, half, code, feed, std::string());
        formatSingleBlock(out, move, code, feed, std::string());
        return;
    }
    formatSingleBlock(out, move, code, feed, compensation);
}

void FanucPostProcessor::formatSingleBlock(std::string& out, const ToolpathMove& move, int code, double feed,
                                           const std::string& compensation)
{
    const double x = move.position.x;
    const double y = move.position.y;
    const double z = move.position.z;
    const bool xChanged = differs(x, lastX);
    const bool yChanged = differs(y, lastY);
    const bool zChanged = differs(z, lastZ);
    const bool feedChanged = !move.rapid && differs(feed, lastF);

    // The block goes straight into the program, numbered and trimmed as
    // nextBlock would: no blank before its first word, nothing for no words.
    const std::size_t mark = out.size();
    if (config.outputLineNumbers) {
        out += 'N';
        gcode::appendInteger(out, blockNumber);
        out += ' ';
    }
    const std::size_t words = out.size();
    const auto word = [&](const char* letter, double value) {
        if (out.size() > words)
            out += ' ';
        out += letter;
        gcode::appendMm(out, value);
    };
    if (code != lastMotion)
        out += motionCode(code);
    if (xChanged)
        word("X", x);
    if (yChanged)
        word("Y", y);
    if (zChanged)
        word("Z", z);
    if (feedChanged) {
        if (out.size() > words)
            out += ' ';
        out += 'F';
        gcode::appendFeed(out, feed);
    }
    if (move.isArc && isSet(lastX) && isSet(lastY)) {
        const double sx = lastX;
        const double sy = lastY;
        const double cx = move.center.x;
        const double cy = move.center.y;
        if (config.arcFormat == 1) {
            double radius = std::hypot(sx - cx, sy - cy);
            // Beyond half a turn the control must take the longer way round.
            if (arcSweep(sx, sy, x, y, cx, cy, move.isCW) > kPi + 1e-9)
                radius = -radius;
            word(arcRadiusWord(), radius);
        } else {
            word("I", cx - sx);
            word("J", cy - sy);
        }
    }
    // Arcs never reach here with compensation: formatMove refuses them.
    if (!compensation.empty())
        out.append(compensation, out.size() > words ? 0 : 1, std::string::npos);
    if (out.size() == words) {
        out.resize(mark);
    } else {
        out += '\n';
        if (config.outputLineNumbers)
            blockNumber += config.lineNumberIncrement;
    }

    lastMotion = code;
    if (xChanged)
        lastX = x;
    if (yChanged)
        lastY = y;
    if (zChanged)
        lastZ = z;
    if (feedChanged)
        lastF = feed;
}

} // namespace cam
