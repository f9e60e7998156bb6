/*
 * Reads single values out of JSON text by scanning for keys, without building a tree, and escapes
 * text for writing. The extract functions find a key with findKey, then read what follows its
 * colon; missing or unsuitable values give an empty result or the caller's fallback. skipString
 * underlies the scans, so braces, colons and quotes inside strings are not taken for structure.
 * Sections and split objects are views into the caller's text, which must outlive them.
 */
#include "services/json_text.h"

#include "services/number_format.h"

#include <cstdint>

namespace vortak::core::json {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// Position just past the closing quote of the string opening at `open`,
// or npos when it never closes.
std::size_t skipString(std::string_view text, std::size_t open)
{
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        // Steps over the escaped character, so an escaped quote does not end the string.
        if (text[i] == '\\')
            ++i;
        else if (text[i] == '"')
            return i + 1;
    }
    return npos;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// On failure value may hold a partial number, so callers use it only when this returns true.
bool readHex4(std::string_view text, std::size_t at, std::uint32_t& value)
{
    if (at + 4 > text.size())
        return false;
    value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const int digit = hexValue(text[i]);
        if (digit < 0)
            return false;
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return true;
}

// The branches pick one to four bytes by the size of the code, with six bits in each continuation
// byte. U+20AC becomes E2 82 AC.
void appendUtf8(std::string& out, std::uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The unescaped content of the string whose opening quote is at `open`.
std::string unescapeString(std::string_view text, std::size_t open)
{
    std::string out;
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"')
            break;
        // A backslash that is the last character has nothing to escape and is kept as it is.
        if (c != '\\' || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        const char e = text[++i];
        switch (e) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
            std::uint32_t code = 0;
            // Without four hex digits the letter u is kept and the characters after it are read as
            // ordinary text.
            if (!readHex4(text, i + 1, code)) {
                out += e;
                break;
            }
            // Leaves i on the last hex digit, so a second escape would begin at i + 1.
            i += 4;
            // A surrogate pair names one character beyond the basic plane.
            std::uint32_t low = 0;
            if (code >= 0xD800 && code < 0xDC00 && i + 2 < text.size() && text[i + 1] == '\\'
                && text[i + 2] == 'u' && readHex4(text, i + 3, low) && low >= 0xDC00 && low < 0xE000) {
                // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra
                // 6 steps over the second escape.
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                i += 6;
            }
            appendUtf8(out, code);
            break;
        }
        default: out += e; break; // \" \\ \/
        }
    }
    return out;
}

// The closing brace matching the one at `open`, or npos.
std::size_t matchBrace(std::string_view text, std::size_t open)
{
    int depth = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            i = skipString(text, i);
            if (i == npos)
                return npos;
            // skipString returns the position past the quote; stepping back offsets the loop's own
            // increment, so a brace right after a string is still seen.
            --i;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (--depth == 0)
                return i;
        }
    }
    return npos;
}

// The first occurrence of `c` at or after `from` that is not inside a string.
std::size_t findOutsideStrings(std::string_view text, char c, std::size_t from)
{
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] == c)
            return i;
        if (text[i] == '"') {
            i = skipString(text, i);
            if (i == npos)
                return npos;
            --i;
        }
    }
    return npos;
}

// The first character of the key's value, past blanks, or npos: a value
// that is missing or of another kind never borrows the next key's value.
std::size_t valueStart(std::string_view text, std::string_view key)
{
    std::size_t at = findKey(text, key);
    if (at == npos)
        return npos;
    at = text.find_first_not_of(" \t\r\n", at);
    return at;
}

} // namespace

// The result has no surrounding quotes. Bytes from 0x80 up pass unchanged, so UTF-8 text stays
// intact.
std::string escape(std::string_view text)
{
    static const char* const hex = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative and pass the test for control
        // characters; the unsigned copy prevents that.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out += hex[byte >> 4];
                out += hex[byte & 0xF];
            } else {
                out += c;
            }
        }
    }
    return out;
}

// Returns the position just past the colon. Keys match at any nesting depth and the first in the
// text wins; key is compared with the raw text, escapes not decoded.
std::size_t findKey(std::string_view text, std::string_view key)
{
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '"') {
            ++i;
            continue;
        }
        const std::size_t end = skipString(text, i);
        if (end == npos)
            return npos;
        // end lies past the closing quote, so both quotes are taken off: for "ab" at 0, end is 4
        // and the token is the 2 characters from 1.
        const std::string_view token = text.substr(i + 1, end - i - 2);
        std::size_t after = end;
        while (after < text.size() && (text[after] == ' ' || text[after] == '\t'
                                       || text[after] == '\n' || text[after] == '\r'))
            ++after;
        // A string value equal to the key is passed over because no colon follows it.
        if (token == key && after < text.size() && text[after] == ':')
            return after + 1;
        i = end;
    }
    return npos;
}

std::string extractString(std::string_view text, std::string_view key)
{
    const std::size_t at = valueStart(text, key);
    // The closing quote is checked first, so a string cut off by the end of the text gives an
    // empty result rather than a fragment.
    if (at == npos || text[at] != '"' || skipString(text, at) == npos)
        return {};
    return unescapeString(text, at);
}

double extractDouble(std::string_view text, std::string_view key, double fallback)
{
    const std::size_t at = valueStart(text, key);
    if (at == npos)
        return fallback;
    // Takes the run of characters a number may contain and leaves its validity to parseDouble. A
    // quoted number or null yields an empty run and so the fallback.
    std::size_t end = text.find_first_not_of("0123456789-+.eE", at);
    if (end == npos)
        end = text.size();
    if (end == at)
        return fallback;
    const auto value = parseDouble(text.substr(at, end - at));
    return value ? *value : fallback;
}

bool extractBool(std::string_view text, std::string_view key, bool fallback)
{
    const std::size_t at = valueStart(text, key);
    if (at == npos)
        return fallback;
    // A quoted "true" begins with a quote, matches neither word and gives the fallback.
    const std::string_view value = text.substr(at);
    if (value.substr(0, 4) == "true")
        return true;
    if (value.substr(0, 5) == "false")
        return false;
    return fallback;
}

std::string_view extractSection(std::string_view text, std::string_view key)
{
    const std::size_t colon = findKey(text, key);
    if (colon == npos)
        return {};
    const std::size_t open = findOutsideStrings(text, '{', colon);
    if (open == npos)
        return {};
    const std::size_t close = matchBrace(text, open);
    if (close == npos)
        return {};
    // Both braces are included, so the view can be searched again with the other functions.
    return text.substr(open, close - open + 1);
}

// Nested objects stay inside their parent: [{"a":{}},{"b":1}] gives two views. An object that
// never closes ends the scan, and those found before it are kept.
std::vector<std::string_view> splitObjects(std::string_view text)
{
    std::vector<std::string_view> objects;
    std::size_t from = 0;
    while (true) {
        const std::size_t open = findOutsideStrings(text, '{', from);
        if (open == npos)
            break;
        const std::size_t close = matchBrace(text, open);
        if (close == npos)
            break;
        objects.push_back(text.substr(open, close - open + 1));
        // Resuming past the closing brace is what keeps inner objects from being listed
        // separately.
        from = close + 1;
    }
    return objects;
}

} // namespace vortak::core::json
