/*
 * Builds the comment lines that describe the tools: a table for the program and a one-line note
 * for a single tool. The table merges the operations into rows keyed by tool number, then sorts
 * the numbers and prints each row. The mark functions and gatherOperation only switch flags on and
 * raise maxima, so the order of operations does not affect a row's compensation or stock. Finished
 * lines pass through formatComment, which gives them the comment form of the post.
 */
#include "post/postprocessor.h"

#include <QMap>

#include <algorithm>
#include <cmath>

#include "cam/model/chainoperations.h"
#include "cam/model/surfaceoperations.h"

namespace cam {

namespace {

// One table row. The tool, registers, diameter, description and detail are fixed by the first
// operation that uses the number; the flags, maxima and labels grow with each further one.
struct ToolSummaryInfo {
    // Null when the tool id could not be resolved; the row then lives on its number and the
    // defaults.
    std::shared_ptr<Tool> tool;
    int number = 1;
    int lengthRegister = 1;
    int diameterRegister = 1;
    double diameter = 0.0;
    QString description;
    QString detail;
    // The three compensation flags do not exclude each other, as two operations may use one tool
    // in different ways. The printing code settles which is shown.
    bool wear = false;
    bool computer = false;
    bool cutterComp = false;
    bool xyStock = false;
    bool zStock = false;
    // The largest allowance among the operations of this tool, not their sum.
    double maxXYStock = 0.0;
    double maxZStock = 0.0;
    QStringList labels;
};

// Allowances up to this size, and negative ones, count as no stock.
constexpr double kStockEpsilon = 0.0001;

// Picks the one figure that the diameter does not tell, by the class of the tool. An empty result
// means the table adds nothing to the description.
QString toolDetail(const Tool* tool)
{
    if (!tool)
        return QString();
    if (const auto* bull = dynamic_cast<const BullNoseMill*>(tool)) {
        // A corner radius of zero is left out instead of being printed as CR=0.00.
        if (bull->cornerRadius > 0.0)
            return QStringLiteral("CR=%1").arg(bull->cornerRadius, 0, 'f', 2);
        return QString();
    }
    if (const auto* drill = dynamic_cast<const Drill*>(tool))
        return QStringLiteral("TIP=%1 DEG").arg(drill->tipAngle, 0, 'f', 1);
    if (const auto* tap = dynamic_cast<const Tap*>(tool))
        return QStringLiteral("PITCH=%1").arg(tap->pitch, 0, 'f', 2);
    if (const auto* threadMill = dynamic_cast<const ThreadMill*>(tool))
        return QStringLiteral("PITCH=%1").arg(threadMill->pitch, 0, 'f', 2);
    if (const auto* chamfer = dynamic_cast<const ChamferMill*>(tool))
        return QStringLiteral("%1 DEG").arg(chamfer->includedAngle, 0, 'f', 1);
    return QString();
}

// A compensation of 0 means off, whatever the method says. A method other than 0 or 1 sets only
// the general flag, which the table shows as CUTTER COMP.
void markCompensation(ToolSummaryInfo& row, int compensation, int method)
{
    if (compensation == 0)
        return;
    row.cutterComp = true;
    if (method == 1)
        row.wear = true;
    else if (method == 0)
        row.computer = true;
}

void markXY(ToolSummaryInfo& row, double stock)
{
    if (stock > kStockEpsilon) {
        row.xyStock = true;
        // Stocks of 0.5 and then 0.2 leave 0.5 in the row.
        row.maxXYStock = std::max(row.maxXYStock, stock);
    }
}

void markZ(ToolSummaryInfo& row, double stock)
{
    if (stock > kStockEpsilon) {
        row.zStock = true;
        row.maxZStock = std::max(row.maxZStock, stock);
    }
}

// The allowances of the 3D operations: walls in XY, floors in Z; a surface
// allowance is left all round, so it counts in both. False for the classes
// that are not 3D machining.
bool millingAllowances(const Operation& op, double& xy, double& z)
{
    if (const auto* cavity = dynamic_cast<const CavityMillOperation*>(&op)) {
        xy = cavity->stockToLeaveWalls;
        z = cavity->stockToLeaveFloors;
    } else if (const auto* rest = dynamic_cast<const RestMillOperation*>(&op)) {
        xy = rest->stockToLeaveWalls;
        z = rest->stockToLeaveFloors;
    } else if (const auto* zlevel = dynamic_cast<const ZLevelProfileOperation*>(&op)) {
        // Generation refuses a floor allowance: only the walls keep stock.
        xy = zlevel->stockToLeaveWalls;
        z = 0.0;
    } else if (const auto* area = dynamic_cast<const ContourAreaOperation*>(&op)) {
        xy = area->stockToLeave;
        z = area->stockToLeave;
    } else if (const auto* flowcut = dynamic_cast<const FlowcutOperation*>(&op)) {
        xy = flowcut->stockToLeave;
        z = flowcut->stockToLeave;
    } else {
        // xy and z are left untouched here, so callers set them to zero beforehand.
        return false;
    }
    return true;
}

// Adds one operation to the row of its tool. The class decides which fields hold compensation and
// stock; classes without a branch of their own are tried through millingAllowances.
void gatherOperation(ToolSummaryInfo& row, const Operation& op)
{
    if (const auto* contour = dynamic_cast<const ContourOperation*>(&op)) {
        markCompensation(row, contour->compensation, contour->compMethod);
        markXY(row, contour->stockToLeaveWalls);
        markZ(row, contour->stockToLeaveFloors);
    } else if (const auto* pocket = dynamic_cast<const PocketOperation*>(&op)) {
        // Pocket compensation matters only when the walls are finished. Here 0 means computer
        // compensation and not off, unlike the compensation value in markCompensation, so that
        // function cannot be used.
        if (pocket->finishWalls) {
            if (pocket->finishCompensation == 1) {
                row.wear = true;
                row.cutterComp = true;
            } else if (pocket->finishCompensation == 0) {
                row.computer = true;
                row.cutterComp = true;
            }
        }
        markXY(row, pocket->stockToLeaveWalls);
        markZ(row, pocket->stockToLeaveFloors);
    } else if (const auto* facing = dynamic_cast<const FacingOperation*>(&op)) {
        markZ(row, facing->stockToLeave);
    } else if (const auto* thread = dynamic_cast<const ThreadOperation*>(&op)) {
        markCompensation(row, thread->compensation, thread->compMethod);
        markXY(row, thread->radialStockToLeave);
    } else if (const auto* flowline = dynamic_cast<const FlowlineOperation*>(&op)) {
        markXY(row, flowline->stockToLeave);
    } else {
        double xy = 0.0;
        double z = 0.0;
        if (millingAllowances(op, xy, z)) {
            markXY(row, xy);
            markZ(row, z);
        }
    }
    // A compensated start in the generated moves proves compensation even where the fields above
    // gave none. One such move is enough, and it says nothing of the method.
    for (const ToolpathMove& move : op.toolpath) {
        if (move.compStart) {
            row.cutterComp = true;
            break;
        }
    }
}

QString bracketed(QString text)
{
    // A closing parenthesis inside a parenthesis comment would end it early, so "MILL (LONG)"
    // becomes "MILL [LONG]".
    text.replace(QLatin1Char('('), QLatin1Char('['));
    text.replace(QLatin1Char(')'), QLatin1Char(']'));
    return text;
}

bool drillLike(const Tool* tool)
{
    // Without a tool the answer is false, so the row prints both registers.
    return tool && (tool->type == ToolType::Drill || tool->type == ToolType::SpotDrill || tool->type == ToolType::Tap);
}

// 0 -> "0.", 2 -> "2.", 0.2 -> "0.200".
QString stockText(double value)
{
    // Values within 0.0001 of a whole number print as that number: 1.99995 gives "2.". The integer
    // conversion also turns a tiny negative value into "0." with no minus sign.
    const double whole = std::round(value);
    if (std::abs(value - whole) <= 0.0001)
        return QString::number(static_cast<long long>(whole)) + QLatin1Char('.');
    return QString::number(value, 'f', 3);
}

} // namespace

QString PostProcessorBase::formatToolSummaryTable(const std::vector<std::shared_ptr<Operation>>& operations) const
{
    // Tools that share a number share a row, described by whichever came first.
    QMap<int, ToolSummaryInfo> rows;
    QList<int> numbers;
    int listed = 0;
    for (std::size_t i = 0; i < operations.size(); ++i) {
        const std::shared_ptr<Operation>& op = operations[i];
        // Skipped operations are not counted, but i still advances, so labels keep the position in
        // the full list: with the second operation dirty, the third is still [3].
        if (!op || op->isDirty || op->toolpath.empty())
            continue;
        ++listed;
        const std::shared_ptr<Tool> tool = resolveTool(op->toolId);
        int number = 1;
        if (tool) {
            number = tool->number;
        } else {
            // An unresolved id is read as a number if it can be: "12" gives 12, while "abc", "0"
            // and "-3" fall back to 1.
            bool ok = false;
            const int parsed = op->toolId.toInt(&ok);
            if (ok && parsed > 0)
                number = parsed;
        }
        auto row = rows.find(number);
        if (row == rows.end()) {
            ToolSummaryInfo info;
            info.tool = tool;
            info.number = number;
            // Registers that are not set follow the tool number, so tool 7 with a length offset of
            // 0 shows H7.
            info.lengthRegister = tool && tool->lengthOffset > 0 ? tool->lengthOffset : number;
            info.diameterRegister = tool && tool->diameterOffset > 0 ? tool->diameterOffset : number;
            info.diameter = tool ? tool->diameter : 0.0;
            info.description = tool ? tool->name.trimmed() : QStringLiteral("Tool %1").arg(number);
            info.detail = toolDetail(tool.get());
            // insert returns the position of the new row, so the code below works the same for new
            // and existing rows.
            row = rows.insert(number, info);
            numbers.append(number);
        }
        const QString name = op->name.trimmed();
        // The name is filled in last, so a %1 inside it is not taken for a placeholder.
        const QString label = QStringLiteral("[%1] %2").arg(i + 1).arg(name.isEmpty() ? QStringLiteral("Op") : name);
        if (!row->labels.contains(label))
            row->labels.append(label);
        gatherOperation(*row, *op);
    }
    if (numbers.isEmpty() || listed == 0)
        return QString();

    // Rows are printed by tool number, not in order of first use.
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());

    // Siemens and Heidenhain comments start with a semicolon and run to the end of the line, so
    // parentheses in a description may stay.
    const bool parenthesisComments =
        config.dialect != MachineDialect::Siemens && config.dialect != MachineDialect::Heidenhain;
    const QString rule(70, QLatin1Char('='));
    QString out;
    out += formatComment(rule);
    out += formatComment(QStringLiteral("                         PROGRAM TOOL LIST                            "));
    out += formatComment(rule);
    for (const int number : numbers) {
        const ToolSummaryInfo& row = rows[number];
        QString description = row.description;
        // A name that already holds the detail, such as "BULL 10 CR=0.50", does not get it twice.
        // This runs before the bracket step so that the parentheses added here are converted as
        // well.
        if (!row.detail.isEmpty() && !description.contains(row.detail))
            description += QStringLiteral(" (") + row.detail + QLatin1Char(')');
        if (parenthesisComments)
            description = bracketed(description);
        // Drills, spot drills and taps show only the length register.
        const QString offsets = drillLike(row.tool.get())
                                    ? QStringLiteral("H%1").arg(row.lengthRegister)
                                    : QStringLiteral("H%1 D%2").arg(row.lengthRegister).arg(row.diameterRegister);
        QString comp = QStringLiteral("NO COMP");
        // Wear comes first, so a tool used both ways is shown as WEAR OFFSET; the general text
        // remains for compensation of no known method.
        if (row.wear)
            comp = QStringLiteral("WEAR OFFSET");
        else if (row.computer)
            comp = QStringLiteral("COMPUTER COMP");
        else if (row.cutterComp)
            comp = QStringLiteral("CUTTER COMP");
        QString stock = QStringLiteral("NO STOCK");
        if (row.xyStock && row.zStock)
            stock = QStringLiteral("XY-STK: %1  Z-STK: %2").arg(row.maxXYStock, 0, 'f', 2).arg(row.maxZStock, 0, 'f', 2);
        else if (row.xyStock)
            stock = QStringLiteral("XY-STK: %1").arg(row.maxXYStock, 0, 'f', 2);
        else if (row.zStock)
            stock = QStringLiteral("Z-STK: %1").arg(row.maxZStock, 0, 'f', 2);
        QString toolField = QStringLiteral("T%1").arg(number);
        // Pads one-digit numbers so that T5 lines up with T12.
        if (toolField.size() < 3)
            toolField += QLatin1Char(' ');
        const QString diameterField = QStringLiteral("D=%1").arg(row.diameter, 0, 'f', 3);
        // One arg call with all texts fills the placeholders in a single pass, so a percent sign
        // in a description cannot disturb the fields after it.
        out += formatComment(QStringLiteral(" %1 | %2 | %3 | %4 | %5 | %6 ")
                                 .arg(toolField, diameterField, description, offsets, comp, stock));
        for (const QString& label : row.labels)
            out += formatComment(QStringLiteral("   OP: ") + bracketed(label));
    }
    out += formatComment(QString(70, QLatin1Char('-')));
    out += formatComment(
        QStringLiteral(" TOTAL TOOLS: %1 | TOTAL OPERATIONS: %2 ").arg(numbers.size()).arg(listed));
    out += formatComment(rule);
    return out;
}

// The operation may be null; the line then names the tool with both stocks at zero. An unknown
// tool gives no line.
QString PostProcessorBase::formatToolComment(const QString& toolId, std::shared_ptr<Operation> op) const
{
    const std::shared_ptr<Tool> tool = resolveTool(toolId);
    if (!tool)
        return QString();
    double xy = 0.0;
    double z = 0.0;
    if (const auto* contour = dynamic_cast<const ContourOperation*>(op.get())) {
        xy = contour->stockToLeaveWalls;
        z = contour->stockToLeaveFloors;
    } else if (const auto* pocket = dynamic_cast<const PocketOperation*>(op.get())) {
        xy = pocket->stockToLeaveWalls;
        z = pocket->stockToLeaveFloors;
    } else if (const auto* facing = dynamic_cast<const FacingOperation*>(op.get())) {
        z = facing->stockToLeave;
    } else if (const auto* flowline = dynamic_cast<const FlowlineOperation*>(op.get())) {
        xy = flowline->stockToLeave;
        z = flowline->stockToLeave;
    } else if (const auto* thread = dynamic_cast<const ThreadOperation*>(op.get())) {
        xy = thread->radialStockToLeave;
    } else if (op) {
        // The result can be ignored, because a class without allowances leaves both zeros in
        // place.
        millingAllowances(*op, xy, z);
    }
    // Falls back to the tool number as the table does, so both show the same H.
    const int h = tool->lengthOffset >= 1 ? tool->lengthOffset : tool->number;
    return formatComment(QStringLiteral(" T%1 | %2 | H%3 | XY STOCK TO LEAVE - %4 | Z STOCK TO LEAVE - %5 ")
                             .arg(QString::number(tool->number), tool->name.toUpper(), QString::number(h),
                                  stockText(xy), stockText(z)));
}

} // namespace cam
