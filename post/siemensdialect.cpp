/*
 * Writes a Siemens program in pieces: header, tool changes, operation bodies and footer. The fixed
 * blocks are built here, while each operation body is handed to a SemicolonBodyFormatter made for
 * that call. toolActive carries the spindle state from one tool change to the next, and the
 * last-position fields record where a tool change left the tool.
 */
#include "post/siemensdialect.h"

#include "post/commenttext.h"
#include "post/gcodenumbers.h"
#include "post/semicolonbody.h"

namespace cam {

namespace {

// The tool name goes between double quotes: a quote or a line break in it
// would end the name early and leave the rest on the line as G-code.
QString quotedToolName(const QString& name)
{
    // A tool named 1/2" MILL comes out as "1/2' MILL", so the only double quotes left are the two
    // that enclose the name.
    QString safe = removeLineBreaks(name);
    safe.replace(QLatin1Char('"'), QLatin1Char('\''));
    return QLatin1Char('"') + safe + QLatin1Char('"');
}

} // namespace

SiemensPostProcessor::SiemensPostProcessor(const PostConfig& settings)
    : PostProcessorBase(settings)
{
    // Bodies, the tool table and the stop rule read the dialect from here.
    config.dialect = MachineDialect::Siemens;
}

SiemensPostProcessor::~SiemensPostProcessor() = default;

QString SiemensPostProcessor::formatComment(const QString& text) const
{
    return QStringLiteral("; ") + sanitizeCommentText(text, CommentForm::Semicolon) + QLatin1Char('\n');
}

QString SiemensPostProcessor::formatHeader(const std::vector<std::shared_ptr<Operation>>& operations)
{
    QString out = formatComment(QStringLiteral("VORTAK SIEMENS 840D/828D PROGRAM: ") + config.programName);
    out += formatDateComment();
    if (config.outputToolList)
        out += formatToolSummaryTable(operations);
    // These modes stay in force until changed, so the later blocks rely on them without repeating
    // them.
    out += nextBlock(QStringLiteral("G71 ; METRIC MM"));
    out += nextBlock(QStringLiteral("G90 ; ABSOLUTE"));
    out += nextBlock(QStringLiteral("G17 ; XY PLANE"));
    out += nextBlock(QStringLiteral("G94 ; FEED PER MIN"));
    // G40 cancels any cutter radius compensation still active from an earlier program, and G60
    // selects exact stop.
    out += nextBlock(QStringLiteral("G40 G60"));
    out += nextBlock(QStringLiteral("CYCLE832(0.01, 1, 1) ; HIGH SPEED SETTINGS"));
    return out;
}

QString SiemensPostProcessor::formatToolChange(const QString& toolId)
{
    // With no operation given, the tool comment reports both stock values as "0.".
    return formatToolChange(toolId, 0.0, 0.0, 50.0, nullptr);
}

QString SiemensPostProcessor::formatToolChange(const QString& toolId, double x, double y, double z,
                                               std::shared_ptr<Operation> op)
{
    const std::shared_ptr<Tool> tool = resolveTool(toolId);
    // An unknown tool gives empty text and leaves the spindle flag and the remembered position as
    // they were.
    if (!tool)
        return QString();

    QString out = QStringLiteral("\n");
    out += formatToolChangeComment(*tool);
    out += formatToolComment(toolId, op);
    if (toolActive) {
        out += nextBlock(QStringLiteral("M5 ; SPINDLE STOP"));
        toolActive = false;
    }
    // SUPA suppresses the work offsets and D0 drops the tool offset, so Z0 is a machine position
    // whatever was active before. It has to come before the tool call, so that the change happens
    // with the spindle retracted.
    out += nextBlock(QStringLiteral("SUPA G0 Z0 D0 ; RETRACT TO SAFE Z"));
    // An unnamed tool is called by its number, for example "TOOL7".
    const QString name = tool->name.isEmpty() ? QStringLiteral("TOOL%1").arg(tool->number) : tool->name;
    out += nextBlock(QStringLiteral("T=%1 M6").arg(quotedToolName(name)));
    // D1 switches the new tool's length offset on before the first Z move, which would otherwise
    // be wrong by the tool length.
    out += nextBlock(QStringLiteral("D1 S%1 M3").arg(gcode::integer(tool->spindleSpeed)));
    // X and Y are reached at the retracted height and Z follows in its own block, where G0 still
    // applies.
    out += nextBlock(QStringLiteral("G0 %1 X%2 Y%3").arg(workOffsetWord(), gcode::mm(x), gcode::mm(y)));
    out += nextBlock(QStringLiteral("Z") + gcode::mm(z));
    lastX = x;
    lastY = y;
    lastZ = z;
    lastMotion = 0;
    toolActive = true;
    if (config.enableCoolant)
        out += nextBlock(QStringLiteral("M8 ; COOLANT ON"));
    return out;
}

QString SiemensPostProcessor::formatOperation(std::shared_ptr<Operation> op)
{
    // Fresh per operation: numbers restart, the memory starts unset.
    SemicolonBodyFormatter body(config, QStringLiteral("G4 F"));
    return body.formatOperation(std::move(op));
}

void SiemensPostProcessor::appendOperation(std::string& out, const std::shared_ptr<Operation>& op, const Toolpath& moves)
{
    // The formatter lives for this call only, so no position or feed remembered from one operation
    // reaches the next.
    SemicolonBodyFormatter body(config, QStringLiteral("G4 F"));
    body.appendOperation(out, op, moves);
}

QString SiemensPostProcessor::formatFooter()
{
    QString out = QStringLiteral("\n");
    out += formatComment(QStringLiteral("END OF PROGRAM"));
    if (config.enableCoolant)
        out += nextBlock(QStringLiteral("M9 ; COOLANT OFF"));
    out += nextBlock(QStringLiteral("M5 ; SPINDLE STOP"));
    // As at a tool change, the retract ignores offsets and goes to machine zero.
    out += nextBlock(QStringLiteral("G0 SUPA Z0. D0"));
    out += nextBlock(QStringLiteral("M30 ; END PROGRAM"));
    return out;
}

} // namespace cam
