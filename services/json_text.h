#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A small reader and writer for the flat JSON text of machine definitions.
// Keys are looked up by name rather than parsed into a tree, but string
// values are skipped whole, so quotes and braces inside them do no harm.
namespace vortak::core::json {

// The text between double quotes for a JSON string value.
std::string escape(std::string_view text);

// The position just after the colon that follows the key, or npos.
std::size_t findKey(std::string_view text, std::string_view key);

// The unescaped string value of the key; empty when it has no string value.
std::string extractString(std::string_view text, std::string_view key);

// The number value of the key (an exponent is allowed), or the fallback.
double extractDouble(std::string_view text, std::string_view key, double fallback);

// The true or false value of the key, or the fallback.
bool extractBool(std::string_view text, std::string_view key, bool fallback);

// The object after the key, braces included; empty when there is none.
std::string_view extractSection(std::string_view text, std::string_view key);

// Every outermost object of the text, braces included, in order.
std::vector<std::string_view> splitObjects(std::string_view text);

} // namespace vortak::core::json
