/*
 * Checks the calculator behind the numeric fields in two stages. arithmeticText turns a field's
 * displayed text into plain ASCII arithmetic, and ArithmeticInput::evaluate computes that or
 * throws a std::runtime_error whose message is meant for the user. Most cases are tables of input
 * and expected result, and the messages are compared word for word, so changing a text in the
 * evaluator means changing it here too.
 */
#include "ui/arithmeticinput.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <cmath>
#include <ostream>
#include <stdexcept>
#include <string>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

const char* const kTooLong = "Calculation is too long (maximum 256 characters).";
const char* const kOnlyNumbers = "Use only numbers, +, -, *, / and parentheses.";
const char* const kDivideByZero = "Cannot divide by zero.";
const char* const kNested = "Too many nested parentheses or signs.";
const char* const kMissingParen = "Missing closing parenthesis.";
const char* const kIncomplete = "Enter a complete calculation, for example 45/2.";
const char* const kExponent = "Incomplete exponent.";
const char* const kTooLarge = "Calculation result is too large.";

// Returns a std::string so that EXPECT_EQ compares the message's characters and not two pointers.
// The text returned on success equals none of the messages, so a calculation that wrongly passes
// shows up as a mismatch.
std::string errorOf(const QString& text)
{
    try {
        ui::ArithmeticInput::evaluate(text);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "<no error>";
}

// Wraps inner in matching parentheses: nested(2, "3") gives "((3))".
QString nested(int levels, const QString& inner)
{
    return QString(levels, QLatin1Char('(')) + inner + QString(levels, QLatin1Char(')'));
}

struct ValueCase {
    QString text;
    double expected;
};

TEST(ArithmeticInput, EvaluatesValidCalculations)
{
    const ValueCase cases[] = {
        {"45/2", 22.5},
        {"(40+5)/2", 22.5},
        {"  2 * -3  ", -6.0},
        {"--4", 4.0},
        {"2+-3", -1.0},
        {"-3*2.5e1", -75.0},
        {"2e3", 2000.0},
        {"2E+3", 2000.0},
        {"1.5e-1", 0.15},
        {".5+5.", 5.5},
        {"10-2-3", 5.0},  // left to right
        {"8/2/2", 2.0},   // left to right
        {"2+3*4", 14.0},  // * binds tighter than +
        {"+7", 7.0},
        {"1e12", 1e12},
        {"-1e12", -1e12},
        {"\t3\n", 3.0},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Catching inside the loop lets the remaining cases run after one of them throws.
        try {
            EXPECT_DOUBLE_EQ(ui::ArithmeticInput::evaluate(c.text), c.expected);
        } catch (const std::runtime_error& e) {
            ADD_FAILURE() << "threw: " << e.what();
        }
    }
}

TEST(ArithmeticInput, NestingLimitIsSixteenLevels)
{
    // Sixteen levels are still accepted and the seventeenth is refused, for parentheses here and
    // for leading signs below.
    EXPECT_DOUBLE_EQ(ui::ArithmeticInput::evaluate(nested(16, "3")), 3.0);
    EXPECT_EQ(errorOf(nested(17, "3")), kNested);
    EXPECT_DOUBLE_EQ(ui::ArithmeticInput::evaluate(QString(16, '-') + "3"), 3.0);
    EXPECT_EQ(errorOf(QString(17, '-') + "3"), kNested);
    // Signs and parentheses share the same count.
    EXPECT_EQ(errorOf(QString(8, '-') + nested(9, "3")), kNested);
}

TEST(ArithmeticInput, NegatingZeroGivesNegativeZero)
{
    const double value = ui::ArithmeticInput::evaluate("-0");
    // Negative zero compares equal to 0.0, so only the sign bit below can tell the two apart.
    EXPECT_EQ(value, 0.0);
    EXPECT_TRUE(std::signbit(value));
}

struct ErrorCase {
    QString text;
    const char* message;
};

TEST(ArithmeticInput, RefusesWithExactMessages)
{
    // The limit of 1e12 applies to typed numbers and to results: 1000001*1000000 is 1.000001e12,
    // just above it, while 1e12 itself is accepted in the test of valid calculations. In "1+2)"
    // the calculation is already complete at the parenthesis, so the leftover character is what
    // gets refused.
    const ErrorCase cases[] = {
        {"", kIncomplete},
        {"   ", kIncomplete},
        {".", kIncomplete},
        {"+", kIncomplete},
        {"2*", kIncomplete},
        {"()", kIncomplete},
        {"2e", kExponent},
        {"2e+", kExponent},
        {"2E-x", kExponent},
        {"4/0", kDivideByZero},
        {"4/(1-1)", kDivideByZero},
        {"4/0.0", kDivideByZero},
        {"4/-0", kDivideByZero},
        {"(1+2", kMissingParen},
        {"((1)", kMissingParen},
        {"1+2)", kOnlyNumbers},
        {"2x3", kOnlyNumbers},
        {"1,5", kOnlyNumbers},
        {"2 3", kOnlyNumbers},
        {QString::fromUtf8("\xd9\xa3"), kIncomplete},  // Arabic-Indic three is no digit here
        {"1e12*10", kTooLarge},
        {"1000001*1000000", kTooLarge},
        {"1e13", kTooLarge},
        {"-2e12", kTooLarge},
        {"1e12+1", kTooLarge},
        {"1e12/0.5", kTooLarge},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(errorOf(c.text), c.message);
    }
}

TEST(ArithmeticInput, FirstProblemFromTheLeftWins)
{
    // Both texts also lack a closing parenthesis, but the division by zero and the oversized
    // number come first and are reported instead.
    EXPECT_EQ(errorOf("1/0+(2"), kDivideByZero);
    EXPECT_EQ(errorOf("(1e13"), kTooLarge);
}

TEST(ArithmeticInput, LengthIsCheckedBeforeParsing)
{
    // 256 characters of a valid calculation pass; one more fails even though
    // the text would also be malformed.
    const QString ok = QString(255, ' ') + "1";
    EXPECT_DOUBLE_EQ(ui::ArithmeticInput::evaluate(ok), 1.0);
    EXPECT_EQ(errorOf(QString(256, ' ') + "1"), kTooLong);
    // So many open parentheses would also break the nesting limit, so this shows that the length
    // check comes first.
    EXPECT_EQ(errorOf(QString(257, '(')), kTooLong);
}

TEST(ArithmeticText, StripsPrefixSuffixAndLocaleSeparator)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    // Removing "X=" and " mm" leaves "12,5", and the German decimal comma then becomes a point.
    const QString text = ui::arithmeticText("X=12,5 mm", "X=", " mm", german);
    EXPECT_EQ(text, "12.5");
    EXPECT_DOUBLE_EQ(ui::ArithmeticInput::evaluate(text), 12.5);

    // Case-sensitive: the prefix stays, and no number can start with it.
    const QString lower = ui::arithmeticText("x=12,5 mm", "X=", " mm", german);
    EXPECT_EQ(lower, "x=12.5");
    EXPECT_EQ(errorOf(lower), kIncomplete);

    // No trimming, and group separators are kept.
    EXPECT_EQ(ui::arithmeticText(" 1.000,5 ", "", "", german), " 1.000.5 ");
    // The text becomes "1.000.5", which reads as the number 1.000 followed by a stray ".5", so a
    // grouped number is refused rather than misread.
    EXPECT_EQ(errorOf(ui::arithmeticText("1.000,5", "", "", german)), kOnlyNumbers);

    // A locale's own minus sign becomes the ASCII one.
    const QLocale swedish(QLocale::Swedish, QLocale::Sweden);
    EXPECT_EQ(ui::arithmeticText(QString::fromUtf8("\u2212" "12,5"), "", "", swedish), "-12.5");

    const QLocale c(QLocale::C);
    // The C locale's decimal separator is already the point, so a comma is left alone, and
    // evaluate refuses it.
    EXPECT_EQ(ui::arithmeticText("1,5", "", "", c), "1,5");
    // The suffix is given without its space, so the space stays. evaluate accepts blanks around a
    // calculation.
    EXPECT_EQ(ui::arithmeticText("12 mm", "", "mm", c), "12 ");
}

} // namespace
