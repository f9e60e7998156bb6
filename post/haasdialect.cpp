#include "post/haasdialect.h"

#include <utility>

#include "post/commenttext.h"
#include "post/fanucdialect.h"
#include "post/gcodenumbers.h"

namespace cam {

HaasPostProcessor::HaasPostProcessor(const PostConfig& settings)
    : PostProcessorBase(settings)
{
    // The stop rule, the tool table and the bodies read the dialect from the
    // settings; a Haas post always posts as Haas.
    config.dialect = MachineDialect::Haas;
}

HaasPostProcessor::~HaasPostProcessor() = default;

QString HaasPostProcessor::formatHeader(const std::vector<std::shared_ptr<Operation>>& operations)
{
    QString out = QStringLiteral("%\n");
    out += nextBlock(QStringLiteral("O%1 (%2 - HAAS CNC)")
                         .arg(QStringLiteral("%1").arg(config.programNumber, 4, 10, QLatin1Char('0')),
                              sanitizeCommentText(config.programName, CommentForm::Parentheses)));
    out += formatDateComment();
    if (config.outputToolList)
        out += formatToolSummaryTable(operations);
    out += nextBlock(QStringLiteral("G00 G17 G21 G40 G49 G80 G90"));
    out += nextBlock(QStringLiteral("G28 G91 Z0."));
    out += nextBlock(QStringLiteral("G90"));
    out += nextBlock(QStringLiteral("G187 P1 (HAAS SMOOTHING)"));
    return out;
}

QString HaasPostProcessor::formatToolChange(const QString& toolId)
{
    return formatToolChange(toolId, 0.0, 0.0, 50.0, nullptr);
}

QString HaasPostProcessor::formatToolChange(const QString& toolId, double x, double y, double z,
                                            std::shared_ptr<Operation> op)
{
    return formatIsoToolChange(toolId, x, y, z, std::move(op), 2);
}

QString HaasPostProcessor::formatOperation(std::shared_ptr<Operation> op)
{
    // A fresh formatter per operation: its numbers restart and its modal
    // memory starts unset, so every body states its first move in full.
    FanucPostProcessor body(config);
    return body.formatOperation(std::move(op));
}

void HaasPostProcessor::appendOperation(std::string& out, const std::shared_ptr<Operation>& op, const Toolpath& moves)
{
    FanucPostProcessor body(config);
    body.appendOperation(out, op, moves);
}

QString HaasPostProcessor::formatFooter()
{
    QString out = QStringLiteral("\n");
    out += formatComment(QStringLiteral("END OF PROGRAM"));
    if (config.enableCoolant)
        out += nextBlock(QStringLiteral("M09"));
    out += nextBlock(QStringLiteral("M05"));
    out += nextBlock(QStringLiteral("G00 G28 G91 Z0."));
    out += nextBlock(QStringLiteral("G28 Y0."));
    out += nextBlock(QStringLiteral("G90"));
    out += nextBlock(QStringLiteral("M30"));
    out += QStringLiteral("%\n");
    return out;
}

} // namespace cam
