/*
 * Writes compact programs for GRBL, leaving out words the control already holds. The tool change
 * and every written move store position and motion code in the last values, and the next move is
 * compared with them to decide which words it needs. Blocks must therefore be formatted in program
 * order. An operation's feeds come from its tool, with fixed values when none is found.
 */
#include "post/grbldialect.h"

#include <cmath>

#include "post/gcodenumbers.h"

namespace cam {

namespace {

// Finer than the three decimals printed, so a change large enough to alter a coordinate by a whole
// printed step is never left out.
constexpr double kModalTolerance = 0.0001;

// An unset memory value always counts as changed.
bool differs(double value, double last)
{
    return !std::isfinite(last) || std::abs(value - last) > kModalTolerance;
}

void appendWord(std::string& block, char letter, double value)
{
    block += ' ';
    block += letter;
    gcode::appendMm(block, value);
}

} // namespace

GrblPostProcessor::GrblPostProcessor(const PostConfig& settings)
    : PostProcessorBase(settings)
{
    // Overrides the caller's setting: programs of this post carry no line numbers.
    config.outputLineNumbers = false;
    // The stop rule and the tool table read the dialect from here.
    config.dialect = MachineDialect::Grbl;
}

GrblPostProcessor::~GrblPostProcessor() = default;

QString GrblPostProcessor::formatHeader(const std::vector<std::shared_ptr<Operation>>& operations)
{
    QString out = formatComment(QStringLiteral("VORTAK GRBL PROGRAM: ") + config.programName);
    out += formatDateComment();
    if (config.outputToolList)
        out += formatToolSummaryTable(operations);
    out += nextBlock(QStringLiteral("G21 (METRIC)"));
    out += nextBlock(QStringLiteral("G90 (ABSOLUTE)"));
    out += nextBlock(QStringLiteral("G17 (XY PLANE)"));
    out += nextBlock(QStringLiteral("G94 (FEED MM/MIN)"));
    return out;
}

QString GrblPostProcessor::formatToolChange(const QString& toolId)
{
    return formatToolChange(toolId, 0.0, 0.0, 50.0, nullptr);
}

QString GrblPostProcessor::formatToolChange(const QString& toolId, double x, double y, double z,
                                            std::shared_ptr<Operation> op)
{
    // An unknown tool writes nothing and leaves the remembered position and motion as they were.
    const std::shared_ptr<Tool> tool = resolveTool(toolId);
    if (!tool)
        return QString();

    QString out = QStringLiteral("\n");
    out += formatToolChangeComment(*tool);
    out += formatToolComment(toolId, op);
    // The first change too: a router's spindle may already be running.
    out += nextBlock(QStringLiteral("M5"));
    out += nextBlock(QStringLiteral("T%1 M6").arg(tool->number));
    out += nextBlock(QStringLiteral("S%1 M3").arg(gcode::integer(tool->spindleSpeed)));
    toolActive = true;
    if (config.enableSpindleDwell)
        out += nextBlock(QStringLiteral("G4 P") + gcode::feed(config.dwellSeconds));
    if (config.enableCoolant)
        out += nextBlock(QStringLiteral("M8"));
    // Z moves alone before X and Y, so the tool travels across at the given height.
    out += nextBlock(QStringLiteral("G0 Z") + gcode::mm(z));
    out += nextBlock(QStringLiteral("G0 X%1 Y%2").arg(gcode::mm(x), gcode::mm(y)));
    // The body that follows builds on these: a first move that is a rapid straight down from here
    // needs only its Z word. The feed memory is not touched.
    lastX = x;
    lastY = y;
    lastZ = z;
    lastMotion = 0;
    return out;
}

QString GrblPostProcessor::formatOperation(std::shared_ptr<Operation> op)
{
    if (!op)
        return QString();
    std::string out;
    appendOperation(out, op, op->toolpath);
    return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
}

void GrblPostProcessor::appendOperation(std::string& out, const std::shared_ptr<Operation>& op,
                                        const Toolpath& moves)
{
    if (!op)
        return;
    appendText(out, QLatin1Char('\n') + formatComment(op->name.toUpper()));

    // These feeds stay when the tool cannot be resolved. With a tool but no usable plunge rate, a
    // feed rate of 800 gives a plunge feed of 240.
    double cutting = 1000.0;
    double plunge = 300.0;
    if (const std::shared_ptr<Tool> tool = resolveTool(op->toolId)) {
        cutting = tool->feedRate;
        plunge = tool->plungeRate > 0.001 ? tool->plungeRate : 0.3 * cutting;
    }
    // The size per move is only an estimate; a wrong one costs memory or a reallocation, not
    // output.
    out.reserve(out.size() + moves.size() * 28);
    for (const ToolpathMove& move : moves)
        formatMove(out, move, cutting, plunge);
}

void GrblPostProcessor::formatMove(std::string& out, const ToolpathMove& move, double cuttingFeed,
                                   double plungeFeed)
{
    // The rapid flag wins over the arc flag. Clockwise arcs are G2, the others G3.
    const int code = move.rapid ? 0 : (move.isArc ? (move.isCW ? 2 : 3) : 1);
    const double feed = move.isPlunge || move.isHelix ? plungeFeed : cuttingFeed;
    const double x = move.position.x;
    const double y = move.position.y;
    const double z = move.position.z;
    const bool motionChanged = code != lastMotion;
    const bool xChanged = differs(x, lastX);
    const bool yChanged = differs(y, lastY);
    const bool zChanged = differs(z, lastZ);
    // Rapids neither write nor store a feed, so the feed of the last cutting move still counts
    // after them.
    const bool feedChanged = !move.rapid && differs(feed, lastF);
    // An arc is written even when nothing changed: a full circle ends where it starts, and only
    // its centre offsets describe it.
    if (!motionChanged && !xChanged && !yChanged && !zChanged && !feedChanged && !move.isArc)
        return;

    std::string& block = m_block;
    block.clear();
    if (motionChanged) {
        block += 'G';
        block += static_cast<char>('0' + code);
    }
    if (xChanged)
        appendWord(block, 'X', x);
    if (yChanged)
        appendWord(block, 'Y', y);
    if (zChanged)
        appendWord(block, 'Z', z);
    if (feedChanged) {
        block += " F";
        gcode::appendFeed(block, feed);
    }
    // The offsets run from the start of the arc to its centre, so the last values must still hold
    // the previous end point here. From X10 Y0 around a centre at 0, 0 this writes I-10.000
    // J0.000.
    if (move.isArc && std::isfinite(lastX) && std::isfinite(lastY)) {
        appendWord(block, 'I', move.center.x - lastX);
        appendWord(block, 'J', move.center.y - lastY);
    }
    appendBlock(out, block.data(), block.data() + block.size());

    // An axis is stored only when its word was written. Tiny steps thus add up against the last
    // written value instead of getting lost: after two steps of 0.00006 the difference is 0.00012
    // and the word appears.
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

QString GrblPostProcessor::formatFooter()
{
    QString out = QStringLiteral("\n");
    out += formatComment(QStringLiteral("END OF PROGRAM"));
    // Coolant is switched off under the same setting that switches it on at the tool change.
    if (config.enableCoolant)
        out += nextBlock(QStringLiteral("M9"));
    out += nextBlock(QStringLiteral("M5"));
    out += nextBlock(QStringLiteral("M30"));
    return out;
}

} // namespace cam
