/*
 * Writes the frame of a Fanuc program: the opening with its modal defaults, the tool change and
 * the closing. Blocks go through nextBlock, while the percent lines are appended directly and so
 * stand alone.
 */
#include "post/fanucdialect.h"

#include <utility>

#include "post/commenttext.h"
#include "post/gcodenumbers.h"

namespace cam {

FanucPostProcessor::FanucPostProcessor(const PostConfig& config)
    : PostProcessorBase(config)
{
    // Unknown dialects are posted as Fanuc, stop rule included. The known
    // ones stay: the Haas, Siemens and Heidenhain bodies are written here.
    const int dialect = static_cast<int>(this->config.dialect);
    // The test relies on Grbl being the last enumerator: one added after it would be posted as
    // Fanuc. The parameter hides the member of the same name, hence the explicit this.
    if (dialect < 0 || dialect > static_cast<int>(MachineDialect::Grbl))
        this->config.dialect = MachineDialect::Fanuc;
}

FanucPostProcessor::~FanucPostProcessor() = default;

QString FanucPostProcessor::formatHeader(const std::vector<std::shared_ptr<Operation>>& operations)
{
    QString out = QStringLiteral("%\n");
    // The number is padded to four digits, so 7 gives O0007. Both texts go into one arg call,
    // which keeps a percent sign in the program name from being taken as a placeholder.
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
    return formatIsoToolChange(toolId, x, y, z, std::move(op), 1);
}

QString FanucPostProcessor::formatFooter()
{
    QString out = QStringLiteral("\n");
    out += formatComment(QStringLiteral("END OF PROGRAM"));
    if (config.enableCoolant)
        out += nextBlock(QStringLiteral("M09"));
    out += nextBlock(QStringLiteral("M05"));
    // An incremental zero makes G28 go home straight from the current position. Z comes first so
    // that the tool is up before Y moves, and G90 then restores absolute mode.
    out += nextBlock(QStringLiteral("G28 G91 Z0."));
    out += nextBlock(QStringLiteral("G28 Y0."));
    out += nextBlock(QStringLiteral("G90"));
    out += nextBlock(QStringLiteral("M30"));
    out += QStringLiteral("%\n");
    return out;
}

} // namespace cam
