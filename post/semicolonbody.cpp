/*
 * Writes operation bodies for controls that take semicolon comments. appendOperation picks the
 * route: a drill operation with holes is expanded by formatDrilling into single rapid, feed and
 * dwell blocks, and other operations go to the Fanuc formatter it derives from. nextBlock is
 * overridden so that arc radius words fit Siemens. The remembered position, motion and feed belong
 * to the base and serve both routes, so drilling has to leave them set for whatever follows.
 */
#include "post/semicolonbody.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "cam/generation2d/drillgenerator.h"
#include "cam/model/chainoperations.h"
#include "post/commenttext.h"
#include "post/drillcycle.h"
#include "post/gcodenumbers.h"

namespace cam {

namespace {

// The cycleType value that appendOperation refuses before any text is added to the output.
constexpr int kTappingCycle = 4;
// Limit on pecks in one hole, compared with the depth divided by the peck length.
constexpr int kMaxPecks = 10000;

// The second character decides: R5., R-3. and R.5 count, while a lone R or a word such as RAPID
// does not.
bool isRadiusWord(const QString& word)
{
    if (word.size() < 2 || word.at(0) != QLatin1Char('R'))
        return false;
    const QChar c = word.at(1);
    return c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('.');
}

} // namespace

SemicolonBodyFormatter::SemicolonBodyFormatter(const PostConfig& config, const QString& dwell)
    : FanucPostProcessor(config)
    , dwellWord(dwell)
{
}

SemicolonBodyFormatter::~SemicolonBodyFormatter() = default;

QString SemicolonBodyFormatter::formatComment(const QString& text) const
{
    return QStringLiteral("; ") + sanitizeCommentText(text, CommentForm::Semicolon) + QLatin1Char('\n');
}

QString SemicolonBodyFormatter::nextBlock(const QString& text)
{
    // Outside drilling (written here without R words) an R word of a body
    // is always an arc radius.
    if (config.dialect != MachineDialect::Siemens || config.arcFormat != 1 || !text.contains(QLatin1Char('R')))
        return FanucPostProcessor::nextBlock(text);
    // Splitting and joining on the same single space keeps the spacing, so "G02 X10. Y5. R5."
    // becomes "G02 X10. Y5. CR=5.".
    QStringList words = text.split(QLatin1Char(' '));
    for (QString& word : words) {
        if (isRadiusWord(word))
            word = QStringLiteral("CR=") + word.mid(1);
    }
    return FanucPostProcessor::nextBlock(words.join(QLatin1Char(' ')));
}

const char* SemicolonBodyFormatter::arcRadiusWord() const
{
    // Uses the same condition as nextBlock. A word that already begins with CR= does not start
    // with R, so nextBlock leaves it alone and it is never converted twice.
    return config.dialect == MachineDialect::Siemens && config.arcFormat == 1 ? "CR=" : "R";
}

void SemicolonBodyFormatter::appendOperation(std::string& out, const std::shared_ptr<Operation>& op,
                                             const Toolpath& moves)
{
    if (!op)
        return;
    // An operation marked as a drill but of another class gives null here and takes the shared
    // route.
    const auto drill = op->type == OperationType::Drill ? std::dynamic_pointer_cast<DrillOperation>(op) : nullptr;
    if (!drill) {
        FanucPostProcessor::appendOperation(out, op, moves);
        return;
    }

    // Rigid tapping needs the control's synchronised cycle; plain feed moves
    // would break the tap.
    if (drill->cycleType == kTappingCycle)
        throw std::runtime_error(
            QStringLiteral("Operation '%1' is a tapping cycle, which this controller's post cannot write. "
                           "Post it for a Fanuc or Haas control, or mill the thread instead.")
                .arg(drill->name)
                .toStdString());

    std::vector<geom::Point> holes = drillCycleHoles(*drill);
    // formatDrilling reads the first and last hole, so an empty list must not reach it.
    if (holes.empty()) {
        FanucPostProcessor::appendOperation(out, op, moves);
        return;
    }

    // The shared pointer stays in scope until the text is built, because formatDrilling gets only
    // the raw pointer. That pointer is null for an unknown tool, and 1000 then stands in for the
    // feed.
    const std::shared_ptr<Tool> tool = resolveTool(drill->toolId);
    const double cuttingFeed = tool ? tool->feedRate : 1000.0;
    QString text = QStringLiteral("\n");
    text += formatComment(drill->name.toUpper());
    text += formatDrilling(*drill, std::move(holes), tool.get(), cuttingFeed);
    appendText(out, text);
}

QString SemicolonBodyFormatter::formatDrilling(const DrillOperation& op, std::vector<geom::Point> holes,
                                               const Tool* tool, double cuttingFeed)
{
    // Sorting comes first, since the approach uses the front hole and the closing state uses the
    // back one.
    holes = DrillGenerator::sortHoles(holes, static_cast<HoleSortMethod>(op.sortMethod));

    const DrillCyclePlanes planes = drillCyclePlanes(op, tool);
    const double r = planes.r;
    const double initial = planes.initial;
    const double bottomZ = planes.bottom;

    const int type = op.cycleType >= 0 && op.cycleType <= 5 ? op.cycleType : 0;
    const double feed = drillCycleFeed(tool, cuttingFeed);
    // A peck of 0.01 or less is replaced by 2.0, which also keeps the division below away from
    // zero. With r at 2, the bottom at -248 and a peck of 0.02, the result is 12500 pecks and the
    // operation is refused before its steps are built.
    const double peck = op.peckAmount > 0.01 ? op.peckAmount : 2.0;
    // Each peck is a block or two per hole: refuse what no control could hold.
    if ((type == 2 || type == 3) && (r - bottomZ) / peck > kMaxPecks)
        throw std::runtime_error(
            QStringLiteral("Operation '%1' would need more than %2 pecks per hole. Increase the peck amount.")
                .arg(op.name, QString::number(kMaxPecks))
                .toStdString());

    QString out;
    const geom::Point& first = holes.front();
    // The approach moves across first and only then goes to the initial plane.
    out += nextBlock(QStringLiteral("G00 X%1 Y%2").arg(gcode::mm(first.x), gcode::mm(first.y)));
    out += nextBlock(QStringLiteral("G00 Z%1").arg(gcode::mm(initial)));
    for (const DrillCycleStep& step : drillCycleSteps(op, holes, planes)) {
        switch (step.kind) {
        case DrillCycleStep::Kind::Across:
            out += nextBlock(QStringLiteral("G00 X%1 Y%2").arg(gcode::mm(step.x), gcode::mm(step.y)));
            break;
        case DrillCycleStep::Kind::RapidZ:
            out += nextBlock(QStringLiteral("G00 Z") + gcode::mm(step.z));
            break;
        case DrillCycleStep::Kind::FeedZ:
            out += nextBlock(QStringLiteral("G01 Z%1 F%2").arg(gcode::mm(step.z), gcode::feed(feed)));
            break;
        case DrillCycleStep::Kind::Dwell:
            out += nextBlock(dwellWord + gcode::mm(step.seconds));
            break;
        }
    }
    // The blocks above spell out their words without consulting the remembered state, so it is set
    // here by hand: over the last hole, at the initial plane, in rapid. The feed is cleared
    // instead of keeping the drilling feed.
    lastX = holes.back().x;
    lastY = holes.back().y;
    lastZ = initial;
    lastMotion = 0;
    lastF = kUnset;
    return out;
}

} // namespace cam
