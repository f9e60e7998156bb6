#pragma once

#include <QString>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace cam::gcode {

// Appends `value` in fixed point with `decimals` (0 to 6) decimals, "." always,
// as QString::number(value, 'f', decimals) prints it: a value halfway between
// two printed values rounds away from zero and NaN prints as "nan"; std::to_chars
// alone would round halfway values to even. Unlike the toolkit, a value that
// prints as zero never carries a minus sign: "Y-0.000" reads as a sign error
// on the shop floor and some controls take it as one.
inline void appendFixedExact(std::string& out, double value, int decimals);

// The common case of a program, |value| below 1e9 with up to 3 decimals, in
// integer arithmetic; values that lie too near a rounding boundary for the
// scaled double to decide take the exact way.
inline bool appendFixedQuick(std::string& out, double value, int decimals)
{
    static constexpr double kScale[] = {1.0, 10.0, 100.0, 1000.0};
    if (decimals < 0 || decimals > 3 || !(std::abs(value) < 1.0e9) || value == 0.0)
        return false;
    const double scaled = std::abs(value) * kScale[decimals];
    const double whole = std::floor(scaled);
    const double fraction = scaled - whole;
    // The product is off by at most 1e12 * 2^-53 (about 1.2e-4).
    if (std::abs(fraction - 0.5) < 1.0e-3)
        return false;
    auto units = static_cast<unsigned long long>(whole) + (fraction > 0.5 ? 1 : 0);
    const bool negative = value < 0.0 && units != 0;
    char buffer[32];
    char* p = buffer + sizeof(buffer);
    for (int i = 0; i < decimals; ++i) {
        *--p = static_cast<char>('0' + units % 10);
        units /= 10;
    }
    if (decimals > 0)
        *--p = '.';
    do {
        *--p = static_cast<char>('0' + units % 10);
        units /= 10;
    } while (units != 0);
    if (negative)
        *--p = '-';
    out.append(p, buffer + sizeof(buffer));
    return true;
}

inline void appendFixed(std::string& out, double value, int decimals)
{
    if (!appendFixedQuick(out, value, decimals))
        appendFixedExact(out, value, decimals);
}

inline void appendFixedExact(std::string& out, double value, int decimals)
{
    if (std::isnan(value)) {
        out += "nan";
        return;
    }
    if (value == 0.0)
        value = 0.0; // -0.0 prints without its sign
    char buffer[400];
    char* const end = buffer + sizeof(buffer);
    // A halfway value has exactly decimals + 1 decimals and an odd last bit:
    // value * 2^(decimals + 1) is then an odd integer (the product is exact;
    // from 2^53 on every double is an even integer).
    static constexpr double kHalfScale[] = {2.0, 4.0, 8.0, 16.0, 32.0, 64.0, 128.0};
    const double scaled = value * kHalfScale[decimals];
    bool halfway = false;
    if (std::abs(scaled) < 9007199254740992.0) {
        const auto whole = static_cast<long long>(scaled);
        halfway = static_cast<double>(whole) == scaled && (whole & 1) != 0;
    }
    if (!halfway) {
        const std::size_t from = out.size();
        const auto result = std::to_chars(buffer, end, value, std::chars_format::fixed, decimals);
        if (result.ec == std::errc())
            out.append(buffer, result.ptr);
        else
            out += QString::number(value, 'f', decimals).toStdString();
        // A small negative value rounded to zero prints bare.
        if (out.size() > from && out[from] == '-'
            && out.find_first_not_of("0.", from + 1) == std::string::npos)
            out.erase(from, 1);
        return;
    }
    // Print the one decimal more exactly (it ends in 5), drop it and carry.
    auto result = std::to_chars(buffer + 1, end, value, std::chars_format::fixed, decimals + 1);
    char* last = result.ptr - 1; // the trailing '5'
    char* begin = buffer + 1;
    const bool negative = *begin == '-';
    char* digitsBegin = negative ? begin + 1 : begin;
    char* p = last - 1;
    bool carry = true;
    while (carry && p >= digitsBegin) {
        if (*p == '.') {
            --p;
            continue;
        }
        if (*p == '9') {
            *p = '0';
            --p;
        } else {
            ++*p;
            carry = false;
        }
    }
    if (decimals == 0)
        --last; // no decimal point either
    if (carry) {
        // 9.95 -> 10.0: one more leading digit.
        std::memmove(digitsBegin + 1, digitsBegin, static_cast<std::size_t>(last - digitsBegin));
        *digitsBegin = '1';
        ++last;
    }
    out.append(begin, last);
}

inline void appendInteger(std::string& out, long long value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    out.append(buffer, result.ptr);
}

// Positions, offsets, radii and peck depths: exactly 3 decimals, "." always.
inline void appendMm(std::string& out, double value)
{
    appendFixed(out, value, 3);
}

// Feeds per minute: 1 decimal.
inline void appendFeed(std::string& out, double value)
{
    appendFixed(out, value, 1);
}

inline QString mm(double value)
{
    std::string text;
    appendMm(text, value);
    return QString::fromLatin1(text.data(), static_cast<int>(text.size()));
}

inline QString feed(double value)
{
    std::string text;
    appendFeed(text, value);
    return QString::fromLatin1(text.data(), static_cast<int>(text.size()));
}

// Speeds written as integers lose their fraction; non-finite input gives 0
// instead of undefined behaviour.
inline long long truncated(double value)
{
    if (!std::isfinite(value))
        return 0;
    const double t = std::trunc(value);
    if (t >= 9.0e18)
        return std::numeric_limits<long long>::max();
    if (t <= -9.0e18)
        return std::numeric_limits<long long>::min();
    return static_cast<long long>(t);
}

inline QString integer(double value)
{
    return QString::number(truncated(value));
}

} // namespace cam::gcode
