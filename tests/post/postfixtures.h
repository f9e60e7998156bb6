#pragma once

// Shared fixtures of the post tests: the two tools and two operations of the
// reference program, a post that exposes its modal state, and a line-by-line
// comparison of program text with the date line masked.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

#include <memory>
#include <ostream>
#include <vector>

#include "cam/model/operations.h"
#include "cam/model/tool.h"
#include "post/fanucdialect.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace posttest {

using cam::ToolpathMove;
using OperationList = std::vector<std::shared_ptr<cam::Operation>>;

inline ToolpathMove rapid(double x, double y, double z)
{
    ToolpathMove m;
    m.position = geom::Point(x, y, z);
    m.rapid = true;
    return m;
}

inline ToolpathMove feed(double x, double y, double z)
{
    ToolpathMove m;
    m.position = geom::Point(x, y, z);
    return m;
}

inline ToolpathMove plunge(double x, double y, double z)
{
    ToolpathMove m = feed(x, y, z);
    m.isPlunge = true;
    return m;
}

inline ToolpathMove arc(double x, double y, double z, double cx, double cy, bool cw)
{
    ToolpathMove m = feed(x, y, z);
    m.isArc = true;
    m.isCW = cw;
    m.center = geom::Point(cx, cy, z);
    return m;
}

inline std::shared_ptr<cam::Tool> flatTool()
{
    auto tool = std::make_shared<cam::EndMill>();
    tool->id = QStringLiteral("tool-flat-10");
    tool->name = QStringLiteral("Flat 10");
    tool->number = 1;
    tool->lengthOffset = 1;
    tool->diameterOffset = 1;
    tool->diameter = 10.0;
    tool->spindleSpeed = 8000.0;
    tool->feedRate = 600.0;
    tool->plungeRate = 200.0;
    return tool;
}

inline std::shared_ptr<cam::Tool> drillTool()
{
    auto tool = std::make_shared<cam::Drill>();
    tool->id = QStringLiteral("tool-drill-68");
    tool->name = QStringLiteral("Drill 6.8");
    tool->number = 2;
    tool->lengthOffset = 2;
    tool->diameterOffset = 2;
    tool->diameter = 6.8;
    tool->spindleSpeed = 1200.0;
    tool->feedRate = 300.0;
    tool->plungeRate = 100.0;
    return tool;
}

// Heights as stored after generation: absolute, in a safe order.
inline void setHeights(cam::Operation& op, double depth)
{
    op.clearanceHeight = 50.0;
    op.retractHeight = 25.0;
    op.feedHeight = 10.0;
    op.topOfStock = 0.0;
    op.depth = depth;
    op.isDirty = false;
}

// The reference contour: lead-in with G41, a quarter arc, lead-out with G40.
inline std::shared_ptr<cam::ContourOperation> contourOperation(const QString& toolId = "tool-flat-10")
{
    auto op = std::make_shared<cam::ContourOperation>();
    op->name = QStringLiteral("Contour 1");
    op->toolId = toolId;
    op->compensation = 1;
    setHeights(*op, -2.0);
    ToolpathMove lead = feed(0, -10, -2);
    lead.compStart = true;
    ToolpathMove out = feed(60, 60, -2);
    out.compEnd = true;
    op->toolpath = {rapid(-10, -10, 50), rapid(-10, -10, 5), plunge(-10, -10, -2), lead, feed(0, 40, -2),
                    arc(10, 50, -2, 10, 40, true), feed(60, 50, -2), out, rapid(60, 60, 50)};
    return op;
}

// The reference drilling: three holes, G83 pecks of 3 mm, return to R.
inline std::shared_ptr<cam::DrillOperation> drillOperation(const QString& toolId = "tool-drill-68")
{
    auto op = std::make_shared<cam::DrillOperation>();
    op->name = QStringLiteral("Drill 1");
    op->toolId = toolId;
    op->holePoints = {geom::Point(10, 10, 0), geom::Point(30, 10, 0), geom::Point(30, 25, 0)};
    op->cycleType = 2;
    op->peckAmount = 3.0;
    op->useClearanceReturn = false;
    setHeights(*op, -12.0);
    op->toolpath = {rapid(10, 10, 50), feed(10, 10, -12), rapid(10, 10, 50)};
    return op;
}

inline cam::PostConfig referenceConfig()
{
    cam::PostConfig config;
    config.documentTools = {flatTool(), drillTool()};
    config.outputToolList = false;
    return config;
}

// A Fanuc post whose modal memory and protected helpers tests can reach.
class OpenFanucPost : public cam::FanucPostProcessor {
public:
    explicit OpenFanucPost(const cam::PostConfig& config)
        : FanucPostProcessor(config)
    {
    }
    using PostProcessorBase::formatToolComment;
    using PostProcessorBase::formatToolSummaryTable;
    using PostProcessorBase::resolveTool;

    void setMemory(double x, double y, double z, int motion, double f = kUnset)
    {
        lastX = x;
        lastY = y;
        lastZ = z;
        lastMotion = motion;
        lastF = f;
    }
    void setActive(bool active) { toolActive = active; }
    void setStopPending(bool pending) { stopPending = pending; }
    double feedMemory() const { return lastF; }
};

inline QStringList linesOf(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.pop_back();
    return lines;
}

// Expected lines may hold "(DATE: *)"; the actual date line must then have
// the posting date's form.
inline void expectProgram(const QString& actual, const QStringList& expected)
{
    const QStringList lines = linesOf(actual);
    static const QRegularExpression date(QStringLiteral("^\\(DATE: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d\\)$"));
    const int n = std::min(lines.size(), expected.size());
    for (int i = 0; i < n; ++i) {
        if (expected[i] == QLatin1String("(DATE: *)"))
            EXPECT_TRUE(date.match(lines[i]).hasMatch()) << "line " << i + 1 << ": " << lines[i].toStdString();
        else
            EXPECT_EQ(lines[i].toStdString(), expected[i].toStdString()) << "line " << i + 1;
    }
    EXPECT_EQ(lines.size(), expected.size()) << actual.toStdString();
}

// The blocks (numbered lines) of a text without their N words.
inline QStringList blocksOf(const QString& text)
{
    QStringList blocks;
    static const QRegularExpression number(QStringLiteral("^N\\d+ "));
    for (const QString& line : linesOf(text)) {
        if (number.match(line).hasMatch())
            blocks << QString(line).remove(number);
    }
    return blocks;
}

} // namespace posttest
