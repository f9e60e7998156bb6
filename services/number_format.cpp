/*
 * Converts doubles to and from text through std::to_chars and std::from_chars. The formatters hand
 * NaN and infinities to nonFinite, then write into a local buffer and copy out just the part up to
 * the returned end, as to_chars adds no terminator. No state is shared between calls.
 */
#include "services/number_format.h"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace vortak::core {
namespace {

// Large enough for any double in fixed notation (about 310 digits).
using Buffer = std::array<char, 400>;

std::string nonFinite(double value)
{
    // NaN goes first: it compares false with 0 and would come out as "inf".
    if (std::isnan(value))
        return "nan";
    return value < 0 ? "-inf" : "inf";
}

} // namespace

std::string formatFixed(double value, int decimals)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    Buffer buffer;
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                   std::chars_format::fixed, decimals);
    if (ec != std::errc())
        return nonFinite(value);
    return std::string(buffer.data(), end);
}

std::string formatGeneral(double value)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    Buffer buffer;
    // Precision 6 counts significant digits, so 1234567 gives "1.23457e+06" and 0.5 stays "0.5".
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                   std::chars_format::general, 6);
    if (ec != std::errc())
        return nonFinite(value);
    return std::string(buffer.data(), end);
}

std::string formatPlain(double value)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    Buffer buffer;
    // Without a precision the digits are the shortest that round-trip: 0.1 gives "0.1", while
    // 5e-324 needs 326 characters.
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                   std::chars_format::fixed);
    if (ec != std::errc())
        return nonFinite(value);
    return std::string(buffer.data(), end);
}

std::optional<double> parseDouble(std::string_view text)
{
    // from_chars takes no leading plus sign.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    double value = 0.0;
    // Leading spaces fail and trailing text is ignored: "12.5mm" gives 12.5. An out-of-range
    // "1e999" sets ec and yields nullopt.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end == text.data())
        return std::nullopt;
    return value;
}

} // namespace vortak::core
