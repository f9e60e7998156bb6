#pragma once

#include <optional>
#include <string>
#include <string_view>

// Number text that ignores the C locale: the program runs under the user's
// locale, where a decimal comma would break streams and strtod.
namespace vortak::core {

// Fixed notation with the given digits after the point ("350.000000").
std::string formatFixed(double value, int decimals);

// As a default-formatted stream writes a double: six significant digits,
// no trailing zeros, exponent form for very large or small values.
std::string formatGeneral(double value);

// The shortest plain decimal that reads back to the same double (no exponent).
std::string formatPlain(double value);

// Reads the decimal number at the start of text (optional sign and exponent).
std::optional<double> parseDouble(std::string_view text);

} // namespace vortak::core
