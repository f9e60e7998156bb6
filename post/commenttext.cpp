#include "post/commenttext.h"

namespace cam {

namespace {

bool breaksLine(QChar c)
{
    // Cc covers CR, LF, TAB, NEL and the rest of C0/C1; the two Unicode
    // separators end lines in some editors and controls too.
    return c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
           c == QChar::ParagraphSeparator;
}

} // namespace

QString removeLineBreaks(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!breaksLine(c))
            out += c;
    }
    return out;
}

QString sanitizeCommentText(const QString& text, CommentForm form)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (breaksLine(c))
            continue;
        if (form == CommentForm::Parentheses) {
            if (c == QLatin1Char('(')) {
                out += QLatin1Char('[');
                continue;
            }
            if (c == QLatin1Char(')')) {
                out += QLatin1Char(']');
                continue;
            }
        }
        out += c;
    }
    return out;
}

} // namespace cam
