#include "post/heidenhaindialect.h"

#include "post/commenttext.h"
#include "post/gcodenumbers.h"
#include "post/semicolonbody.h"

namespace cam {

namespace {

// The program line is fixed: the program number setting is not this
// control's program number.
const char* const kProgramLine = "%1000 G71 *\n";

} // namespace

HeidenhainPostProcessor::HeidenhainPostProcessor(const PostConfig& settings)
    : PostProcessorBase(settings)
{
    // Bodies, the tool table and the stop rule read the dialect from here.
    config.dialect = MachineDialect::Heidenhain;
}

HeidenhainPostProcessor::~HeidenhainPostProcessor() = default;

QString HeidenhainPostProcessor::formatComment(const QString& text) const
{
    return QStringLiteral("; ") + sanitizeCommentText(text, CommentForm::Semicolon) + QLatin1Char('\n');
}

QString HeidenhainPostProcessor::formatHeader(const std::vector<std::shared_ptr<Operation>>& operations)
{
    QString out = QLatin1String(kProgramLine);
    out += formatComment(QStringLiteral("VORTAK HEIDENHAIN PROGRAM: ") + config.programName);
    out += formatDateComment();
    if (config.outputToolList)
        out += formatToolSummaryTable(operations);
    out += nextBlock(QStringLiteral("G90"));
    out += nextBlock(QStringLiteral("G17"));
    return out;
}

QString HeidenhainPostProcessor::formatToolChange(const QString& toolId)
{
    return formatToolChange(toolId, 0.0, 0.0, 50.0, nullptr);
}

QString HeidenhainPostProcessor::formatToolChange(const QString& toolId, double, double, double,
                                                  std::shared_ptr<Operation> op)
{
    const std::shared_ptr<Tool> tool = resolveTool(toolId);
    if (!tool)
        return QString();

    // No retract or positioning here: the body states its first move in full.
    QString out = QStringLiteral("\n");
    out += formatToolChangeComment(*tool);
    out += formatToolComment(toolId, op);
    out += nextBlock(QStringLiteral("TOOL CALL %1 Z S%2").arg(tool->number).arg(gcode::integer(tool->spindleSpeed)));
    out += nextBlock(QStringLiteral("M3"));
    toolActive = true;
    if (config.enableCoolant)
        out += nextBlock(QStringLiteral("M8"));
    return out;
}

QString HeidenhainPostProcessor::formatOperation(std::shared_ptr<Operation> op)
{
    // Fresh per operation: numbers restart, the memory starts unset.
    SemicolonBodyFormatter body(config, QStringLiteral("G04 F"));
    return body.formatOperation(std::move(op));
}

void HeidenhainPostProcessor::appendOperation(std::string& out, const std::shared_ptr<Operation>& op, const Toolpath& moves)
{
    SemicolonBodyFormatter body(config, QStringLiteral("G04 F"));
    body.appendOperation(out, op, moves);
}

QString HeidenhainPostProcessor::formatFooter()
{
    QString out = QStringLiteral("\n");
    out += formatComment(QStringLiteral("END OF PROGRAM"));
    if (config.enableCoolant)
        out += nextBlock(QStringLiteral("M9"));
    out += nextBlock(QStringLiteral("M5"));
    out += nextBlock(QStringLiteral("M30"));
    out += QLatin1String(kProgramLine);
    return out;
}

} // namespace cam
