/*
 * Turns the text of a numeric field into a double. The field's text is first normalised by
 * arithmeticText, then evaluate parses it with one method per precedence level: expression for
 * sums, term for products, atom for signs, parentheses and numbers. They share one read position
 * that only moves forward, and pass a depth that grows with each sign or parenthesis.
 */
#include "ui/arithmeticinput.h"

#include <QCoreApplication>

#include <cmath>
#include <stdexcept>

namespace ui {

namespace {

constexpr int kMaxLength = 256;
// Signs and parentheses draw on the same budget, so "-(" uses two levels. Sixteen levels pass and
// the seventeenth fails, which bounds the recursion.
constexpr int kMaxDepth = 16;
constexpr double kMaxMagnitude = 1e12;

[[noreturn]] void fail(const char* message)
{
    throw std::runtime_error(
        QCoreApplication::translate("ui::ArithmeticInput", message).toStdString());
}

// Only ASCII digits: QChar::isDigit would also take other scripts' digits,
// which toDouble does not read.
bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

QString arithmeticText(QString text, const QString& prefix, const QString& suffix,
                       const QLocale& locale)
{
    // Prefix and suffix go first, while the text still has the field's own spelling; the
    // replacements below could alter a comma or minus inside them.
    if (!prefix.isEmpty() && text.startsWith(prefix, Qt::CaseSensitive))
        text.remove(0, prefix.size());
    if (!suffix.isEmpty() && text.endsWith(suffix, Qt::CaseSensitive))
        text.chop(suffix.size());
    const QString decimalPoint = locale.decimalPoint();
    // Group separators stay in place: with a decimal comma, "1.000,5" becomes "1.000.5", which
    // evaluate refuses because ".5" is left over.
    if (decimalPoint != QLatin1String("."))
        text.replace(decimalPoint, QStringLiteral("."), Qt::CaseSensitive);
    // Some locales (Swedish, Finnish, ...) show negative values with U+2212;
    // without this a field would refuse its own text.
    const QString minus = locale.negativeSign();
    if (!minus.isEmpty() && minus != QLatin1String("-"))
        text.replace(minus, QStringLiteral("-"), Qt::CaseSensitive);
    return text;
}

double ArithmeticInput::evaluate(const QString& text)
{
    if (text.size() > kMaxLength)
        fail(QT_TRANSLATE_NOOP("ui::ArithmeticInput",
                               "Calculation is too long (maximum 256 characters)."));
    ArithmeticInput input(text);
    const double value = input.expression(0);
    input.space();
    // Parsing stops at the first character it cannot use, so "2 3" yields 2 with the "3" unread
    // and has to be refused here.
    if (input.position != text.size())
        fail(QT_TRANSLATE_NOOP("ui::ArithmeticInput",
                               "Use only numbers, +, -, *, / and parentheses."));
    return value;
}

// The member is a reference, so the caller's string must outlive this object.
ArithmeticInput::ArithmeticInput(const QString& text)
    : text(text)
{
}

// Folds from left to right: 10-4-3 gives 6, then 3. In 2+3*4 the second term call returns 12
// before the sum is made, giving 14.
double ArithmeticInput::expression(int depth)
{
    double value = term(depth);
    for (;;) {
        if (take(QLatin1Char('+')))
            value = checked(value + term(depth));
        else if (take(QLatin1Char('-')))
            value = checked(value - term(depth));
        else
            return value;
    }
}

double ArithmeticInput::term(int depth)
{
    double value = atom(depth);
    for (;;) {
        if (take(QLatin1Char('*'))) {
            value = checked(atom(depth) * value);
        } else if (take(QLatin1Char('/'))) {
            const double divisor = atom(depth);
            // Tested before dividing, since an infinite quotient would otherwise be reported as
            // too large. Negative zero compares equal, so 1/-0 ends here too.
            if (divisor == 0.0)
                fail(QT_TRANSLATE_NOOP("ui::ArithmeticInput", "Cannot divide by zero."));
            value = checked(value / divisor);
        } else {
            return value;
        }
    }
}

double ArithmeticInput::atom(int depth)
{
    if (depth > kMaxDepth)
        fail(QT_TRANSLATE_NOOP("ui::ArithmeticInput", "Too many nested parentheses or signs."));
    if (take(QLatin1Char('+')))
        return atom(depth + 1);
    // A sign binds tighter than any operator and may follow one, so 2*-3 gives -6.
    if (take(QLatin1Char('-')))
        return -atom(depth + 1);
    if (take(QLatin1Char('('))) {
        const double value = expression(depth + 1);
        if (!take(QLatin1Char(')')))
            fail(QT_TRANSLATE_NOOP("ui::ArithmeticInput", "Missing closing parenthesis."));
        return value;
    }

    space();
    const int start = position;
    const int size = text.size();
    int digits = 0;
    while (position < size && isAsciiDigit(text.at(position))) {
        ++position;
        ++digits;
    }
    if (position < size && text.at(position) == QLatin1Char('.')) {
        ++position;
        while (position < size && isAsciiDigit(text.at(position))) {
            ++position;
            ++digits;
        }
    }
    // Digits on both sides of the point are counted together: "5." and ".5" get past this check,
    // while "." and empty text fail.
    if (digits == 0)
        fail(QT_TRANSLATE_NOOP("ui::ArithmeticInput",
                               "Enter a complete calculation, for example 45/2."));
    if (position < size
        && (text.at(position) == QLatin1Char('e') || text.at(position) == QLatin1Char('E'))) {
        // Once an "e" follows the digits it must be a complete exponent: "1e3" is 1000, "2e" and
        // "2e+" fail.
        ++position;
        if (position < size
            && (text.at(position) == QLatin1Char('+') || text.at(position) == QLatin1Char('-')))
            ++position;
        int exponentDigits = 0;
        while (position < size && isAsciiDigit(text.at(position))) {
            ++position;
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            fail(QT_TRANSLATE_NOOP("ui::ArithmeticInput", "Incomplete exponent."));
    }

    bool ok = false;
    const double value = text.mid(start, position - start).toDouble(&ok);
    if (!ok)
        fail(QT_TRANSLATE_NOOP("ui::ArithmeticInput", "Invalid number."));
    return checked(value);
}

// Leading blanks stay consumed even when the answer is false, which is harmless to the next
// attempt.
bool ArithmeticInput::take(QChar c)
{
    space();
    if (position < text.size() && text.at(position) == c) {
        ++position;
        return true;
    }
    return false;
}

void ArithmeticInput::space()
{
    while (position < text.size() && text.at(position).isSpace())
        ++position;
}

double ArithmeticInput::checked(double value)
{
    // The finiteness test is needed for NaN, which no comparison would catch. Exactly 1e12 passes,
    // but 1e12*10/10 fails at its first step although the end result would fit.
    if (!std::isfinite(value) || std::abs(value) > kMaxMagnitude)
        fail(QT_TRANSLATE_NOOP("ui::ArithmeticInput", "Calculation result is too large."));
    return value;
}

} // namespace ui
