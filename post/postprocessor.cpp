/*
 * Holds the steps the G-code dialects share: run state, tool lookup, comments, block numbering and
 * the ISO tool change. Text becomes a program line through nextBlock, or through appendBlock for
 * text already in bytes; both draw on blockNumber, so the numbering runs on whichever of them
 * writes. The ISO tool change closes the section of the previous tool, opens the next one and
 * records the position it commanded.
 */
#include "post/postprocessor.h"

#include <QDateTime>

#include "cam/model/toollibrary.h"
#include "post/commenttext.h"
#include "post/gcodenumbers.h"

namespace cam {

PostProcessorBase::PostProcessorBase(const PostConfig& postConfig)
    : config(postConfig)
{
    // The initializer list has already copied the config, so the start number is available here.
    resetState();
}

PostProcessorBase::~PostProcessorBase() = default;

void PostProcessorBase::resetState()
{
    blockNumber = config.lineNumberStart;
    currentToolId.clear();
    toolActive = false;
    stopPending = false;
    // Infinity equals no finite coordinate and -1 no motion code, so nothing counts as already
    // commanded after a reset.
    lastX = kUnset;
    lastY = kUnset;
    lastZ = kUnset;
    lastF = kUnset;
    lastMotion = -1;
}

std::shared_ptr<Tool> PostProcessorBase::resolveTool(const QString& toolId) const
{
    for (const std::shared_ptr<Tool>& tool : config.documentTools) {
        // Null entries are skipped, and of two tools with the same id the first wins.
        if (tool && tool->id == toolId)
            return tool;
    }
    // A project with tools of its own never borrows from the library, so an
    // operation whose tool is not in the project has none.
    if (config.documentTools.isEmpty())
        return ToolLibrary::instance().getTool(toolId);
    return nullptr;
}

QString PostProcessorBase::workOffsetWord() const
{
    const QString word = removeLineBreaks(config.workCoordinate).trimmed().toUpper();
    return word.isEmpty() ? QStringLiteral("G54") : word;
}

QString PostProcessorBase::formatToolChange(const QString& toolId, double, double, double,
                                            std::shared_ptr<Operation>)
{
    return formatToolChange(toolId);
}

QString PostProcessorBase::formatComment(const QString& text) const
{
    QString out;
    // Cleaned before the enclosing parentheses are added, so those stay outside the sanitizing.
    const QString body = sanitizeCommentText(text, CommentForm::Parentheses);
    out.reserve(body.size() + 3);
    out += QLatin1Char('(');
    out += body;
    out += QLatin1String(")\n");
    return out;
}

QString PostProcessorBase::formatDateComment() const
{
    return formatComment(QStringLiteral("DATE: ") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
}

QString PostProcessorBase::formatToolChangeComment(const Tool& tool) const
{
    // Both values go in with one arg() call, so a tool name containing "%2" is not expanded. A
    // diameter of 6 reads "D=6.00".
    return formatComment(
        QStringLiteral("TOOL CHANGE: %1, D=%2").arg(tool.name, QString::number(tool.diameter, 'f', 2)));
}

QString PostProcessorBase::nextBlock(const QString& text)
{
    const QString block = text.trimmed();
    // Returning before the counter moves keeps blank text from using up a number.
    if (block.isEmpty())
        return QString();
    if (!config.outputLineNumbers)
        return block + QLatin1Char('\n');
    QString out;
    out.reserve(block.size() + 10);
    out += QLatin1Char('N');
    out += QString::number(blockNumber);
    out += QLatin1Char(' ');
    out += block;
    out += QLatin1Char('\n');
    blockNumber += config.lineNumberIncrement;
    return out;
}

void PostProcessorBase::appendBlock(std::string& out, const char* begin, const char* end)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (begin < end && blank(*begin))
        ++begin;
    while (end > begin && blank(end[-1]))
        --end;
    if (begin == end)
        return;
    // Follows the rule of nextBlock: start 10 and increment 10 give N10, N20, and a blank block
    // takes no number.
    if (config.outputLineNumbers) {
        out += 'N';
        gcode::appendInteger(out, blockNumber);
        out += ' ';
        blockNumber += config.lineNumberIncrement;
    }
    out.append(begin, end);
    out += '\n';
}

QString PostProcessorBase::formatIsoToolChange(const QString& toolId, double x, double y, double z,
                                              std::shared_ptr<Operation> op, int hDigits)
{
    const std::shared_ptr<Tool> tool = resolveTool(toolId);
    if (!tool)
        return QString();

    QString out;
    // Saved because M05 clears toolActive below, while the M01 decision still needs the old state.
    const bool wasActive = toolActive;
    if (wasActive) {
        if (config.enableCoolant)
            out += nextBlock(QStringLiteral("M09"));
        out += nextBlock(QStringLiteral("M05"));
        toolActive = false;
    }
    // G91 makes Z0. a zero-length step, so Z goes home from where it is; the next block must
    // restore absolute mode.
    out += nextBlock(QStringLiteral("G28 G91 Z0."));
    out += nextBlock(QStringLiteral("G90"));
    // Every tool section but the first starts with an optional stop.
    if (wasActive)
        out += nextBlock(QStringLiteral("M01"));
    if (stopPending)
        out += nextBlock(QStringLiteral("M00"));
    out += QLatin1Char('\n');
    out += formatToolChangeComment(*tool);
    out += formatToolComment(toolId, op);
    out += nextBlock(QStringLiteral("T%1 M06").arg(tool->number));
    out += nextBlock(QStringLiteral("G00 G90 %1 X%2 Y%3 S%4 M03")
                         .arg(workOffsetWord(), gcode::mm(x), gcode::mm(y), gcode::integer(tool->spindleSpeed)));
    lastX = x;
    lastY = y;
    // A length offset below 1 falls back to the tool number: tool 7 with offset 0 and two digits
    // gives H07.
    const int h = tool->lengthOffset >= 1 ? tool->lengthOffset : tool->number;
    out += nextBlock(QStringLiteral("G43 H%1 Z%2").arg(h, hDigits, 10, QLatin1Char('0')).arg(gcode::mm(z)));
    lastZ = z;
    lastMotion = 0;
    toolActive = true;
    if (config.enableCoolant)
        out += nextBlock(QStringLiteral("M08"));
    return out;
}

} // namespace cam
