#pragma once

// Helpers of the Haas, Siemens, Heidenhain and GRBL tests: posting through
// the factory and comparing program text line by line, with the date line
// masked in either comment form.

#include "postfixtures.h"

#include "post/postfactory.h"

namespace posttest {

inline QString postFor(cam::MachineDialect dialect, const cam::PostConfig& settings, const OperationList& ops)
{
    cam::PostConfig config = settings;
    config.dialect = dialect;
    return cam::PostProcessorFactory::create(dialect, config)->generateGCode(ops);
}

// Expected lines "(DATE: *)" and "; DATE: *" stand for the posting date.
inline void expectLines(const QString& actual, const QStringList& expected)
{
    const QStringList lines = linesOf(actual);
    static const QRegularExpression date(QStringLiteral("^(\\(|; )DATE: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d\\)?$"));
    const int n = std::min(lines.size(), expected.size());
    for (int i = 0; i < n; ++i) {
        if (expected[i].contains(QLatin1String("DATE: *")))
            EXPECT_TRUE(date.match(lines[i]).hasMatch()) << "line " << i + 1 << ": " << lines[i].toStdString();
        else
            EXPECT_EQ(lines[i].toStdString(), expected[i].toStdString()) << "line " << i + 1;
    }
    EXPECT_EQ(lines.size(), expected.size()) << actual.toStdString();
}

// The blocks of a text, whatever their numbering, and without trailing comments.
inline QStringList wordsOf(const QString& text)
{
    QStringList blocks;
    static const QRegularExpression number(QStringLiteral("^N\\d+ "));
    for (QString line : linesOf(text)) {
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('(')))
            continue;
        line.remove(number);
        const int comment = line.indexOf(QLatin1Char(';'));
        if (comment >= 0)
            line.truncate(comment);
        blocks << line.trimmed();
    }
    return blocks;
}

// No Fanuc canned cycle, cycle return, rigid tapping or feed per revolution.
inline void expectNoFanucCycles(const QString& text)
{
    static const QRegularExpression cycle(QStringLiteral("\\b(G73|G8[0-5]|G98|G99|M29|G95)\\b"));
    for (const QString& block : wordsOf(text))
        EXPECT_FALSE(cycle.match(block).hasMatch()) << block.toStdString();
}

inline void expectNoParenthesisComment(const QString& text)
{
    for (const QString& line : linesOf(text)) {
        if (line.startsWith(QLatin1Char(';')) || line.contains("CYCLE832("))
            continue;
        EXPECT_FALSE(line.contains(QLatin1Char('('))) << line.toStdString();
    }
}

} // namespace posttest
