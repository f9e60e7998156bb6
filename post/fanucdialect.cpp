#include "post/fanucdialect.h"

#include "post/commenttext.h"
#include "post/gcodenumbers.h"

namespace cam {

FanucPostProcessor::FanucPostProcessor(const PostConfig& config)
    : PostProcessorBase(config)
{
    // Unknown dialects are posted as Fanuc, stop rule included. The known
    // ones stay: the Haas, Siemens and Heidenhain bodies are written here.
    const int dialect = static_cast<int>(this->config.dialect);
    if (dialect < 0 || dialect > static_cast<int>(MachineDialect::Grbl))
        this->config.dialect = MachineDialect::Fanuc;
}

FanucPostProcessor::~FanucPostProcessor() = default;

QString FanucPostProcessor::formatHeader(const std::vector<std::shared_ptr<Operation>>& operations)
{
    QString out = QStringLiteral("%\n");
    out += nextBlock(QStringLiteral("O%1 (%2)")
                         .arg(QStringLiteral("%1").arg(config.programNumber, 4, 10, QLatin1Char('0')),
                              sanitizeCommentText(config.programName, CommentForm::Parentheses)));
    out += formatDateComment();
    if (config.outputToolList)
        out += formatToolSummaryTable(operations);
    out += nextBlock(QStringLiteral("G21 (METRIC)"));
    out += nextBlock(QStringLiteral("G90 (ABSOLUTE)"));
    out += nextBlock(QStringLiteral("G17 (XY PLANE)"));
    out += nextBlock(QStringLiteral("G94 (FEED PER MIN)"));
    out += nextBlock(QStringLiteral("G40 G49 G80 (SAFETY)"));
    return out;
}

QString FanucPostProcessor::formatToolChange(const QString& toolId)
{
    return formatToolChange(toolId, 0.0, 0.0, 50.0, nullptr);
}

QString FanucPostProcessor::formatToolChange(const QString& toolId, double x, double y, double z,
                                             std::shared_ptr<Operation> op)
{
    const std::shared_ptr<Tool> tool = resolveTool(toolId);
    if (!tool)
        return QString();

    QString out;
    const bool wasActive = toolActive;
    if (wasActive) {
        if (config.enableCoolant)
            out += nextBlock(QStringLiteral("M09"));
        out += nextBlock(QStringLiteral("M05"));
        toolActive = false;
    }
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
    const int h = tool->lengthOffset >= 1 ? tool->lengthOffset : tool->number;
    out += nextBlock(QStringLiteral("G43 H%1 Z%2").arg(QString::number(h), gcode::mm(z)));
    lastZ = z;
    lastMotion = 0;
    toolActive = true;
    if (config.enableCoolant)
        out += nextBlock(QStringLiteral("M08"));
    return out;
}

QString FanucPostProcessor::formatFooter()
{
    QString out = QStringLiteral("\n");
    out += formatComment(QStringLiteral("END OF PROGRAM"));
    if (config.enableCoolant)
        out += nextBlock(QStringLiteral("M09"));
    out += nextBlock(QStringLiteral("M05"));
    out += nextBlock(QStringLiteral("G28 G91 Z0."));
    out += nextBlock(QStringLiteral("G28 Y0."));
    out += nextBlock(QStringLiteral("G90"));
    out += nextBlock(QStringLiteral("M30"));
    out += QStringLiteral("%\n");
    return out;
}

} // namespace cam
