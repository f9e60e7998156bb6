#pragma once

#include <QLocale>
#include <QString>

namespace ui {

// The field text without its prefix and suffix, with the locale's decimal
// separator and minus sign turned into "." and "-". Nothing else is touched.
QString arithmeticText(QString text, const QString& prefix, const QString& suffix,
                       const QLocale& locale);

// Recursive-descent evaluator for the calculations typed into numeric fields:
// + - * /, parentheses and unary signs over plain decimal numbers. Every
// failure throws std::runtime_error with a message meant for the user.
class ArithmeticInput {
public:
    static double evaluate(const QString& text);

    explicit ArithmeticInput(const QString& text);

    double expression(int depth);
    double term(int depth);
    double atom(int depth);

    // Skips whitespace, then consumes c if it comes next.
    bool take(QChar c);
    void space();

    // Keeps every number and intermediate result finite and within 1e12.
    static double checked(double value);

    const QString& text;
    int position = 0;
};

} // namespace ui
