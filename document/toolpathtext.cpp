#include "document/toolpathtext.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace core {

namespace {

// A JSON number as the toolkit's writer gives it: whole values without a
// fraction, others in their shortest round-trip form; null for what JSON
// cannot hold (the reader then takes 0, as it always has).
void appendNumber(std::string& out, double value)
{
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buffer[64];
    std::to_chars_result result;
    if (value == 0.0) {
        out += '0';
        return;
    }
    if (value == std::trunc(value) && std::abs(value) < 18446744073709551616.0)
        result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed);
    else
        result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    out.append(buffer, result.ptr);
}

void appendBool(std::string& out, const char* key, bool value)
{
    out += key;
    out += value ? "true" : "false";
}

void appendKeyNumber(std::string& out, const char* key, double value)
{
    out += key;
    appendNumber(out, value);
}

enum Key {
    CompEnd,
    CompStart,
    Cx,
    Cy,
    Cz,
    IsArc,
    IsCW,
    IsHelix,
    IsPlunge,
    Rapid,
    X,
    Y,
    Z,
    KeyCount,
    Unknown = KeyCount,
};

Key keyOf(const char* name, std::size_t length)
{
    static const char* const kNames[KeyCount] = {"compEnd", "compStart", "cx", "cy", "cz", "isArc", "isCW",
                                                 "isHelix", "isPlunge", "r", "x", "y", "z"};
    for (int k = 0; k < KeyCount; ++k) {
        if (std::strlen(kNames[k]) == length && std::memcmp(kNames[k], name, length) == 0)
            return static_cast<Key>(k);
    }
    return Unknown;
}

class Reader {
public:
    Reader(const char* text, std::size_t size)
        : m_begin(text)
        , m_p(text)
        , m_end(text + size)
    {
    }

    std::size_t readArray(cam::Toolpath& moves)
    {
        skipSpace();
        if (!take('['))
            return 0;
        skipSpace();
        if (take(']'))
            return consumed();
        for (;;) {
            skipSpace();
            cam::ToolpathMove move;
            if (!readMove(move))
                return 0;
            moves.push_back(move);
            skipSpace();
            if (take(','))
                continue;
            if (take(']'))
                return consumed();
            return 0;
        }
    }

private:
    struct Value {
        enum Kind { Number, True, False, Null } kind = Null;
        double number = 0.0;
    };

    std::size_t consumed()
    {
        skipSpace();
        return static_cast<std::size_t>(m_p - m_begin);
    }

    void skipSpace()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    bool take(char c)
    {
        if (m_p < m_end && *m_p == c) {
            ++m_p;
            return true;
        }
        return false;
    }

    bool takeWord(const char* word, std::size_t length)
    {
        if (static_cast<std::size_t>(m_end - m_p) < length || std::memcmp(m_p, word, length) != 0)
            return false;
        m_p += length;
        return true;
    }

    bool isDigit(const char* p) const { return p < m_end && *p >= '0' && *p <= '9'; }

    // The JSON number grammar exactly, so that nothing the general reader
    // would refuse gets through here.
    bool readNumber(double& value)
    {
        const char* start = m_p;
        const char* p = m_p;
        bool whole = true;
        if (p < m_end && *p == '-')
            ++p;
        if (!isDigit(p))
            return false;
        if (*p == '0') {
            ++p;
        } else {
            while (isDigit(p))
                ++p;
        }
        if (p < m_end && *p == '.') {
            whole = false;
            ++p;
            if (!isDigit(p))
                return false;
            while (isDigit(p))
                ++p;
        }
        if (p < m_end && (*p == 'e' || *p == 'E')) {
            whole = false;
            ++p;
            if (p < m_end && (*p == '+' || *p == '-'))
                ++p;
            if (!isDigit(p))
                return false;
            while (isDigit(p))
                ++p;
        }
        const auto result = std::from_chars(start, p, value);
        if (result.ec != std::errc() || result.ptr != p || !std::isfinite(value))
            return false;
        // Integers read as integers: there is no negative zero among them.
        if (whole && value == 0.0)
            value = 0.0;
        m_p = p;
        return true;
    }

    bool readValue(Value& value)
    {
        if (m_p >= m_end)
            return false;
        switch (*m_p) {
        case 't':
            value.kind = Value::True;
            return takeWord("true", 4);
        case 'f':
            value.kind = Value::False;
            return takeWord("false", 5);
        case 'n':
            value.kind = Value::Null;
            return takeWord("null", 4);
        default:
            value.kind = Value::Number;
            return readNumber(value.number);
        }
    }

    bool readKey(Key& key)
    {
        if (!take('"'))
            return false;
        const char* start = m_p;
        while (m_p < m_end && *m_p != '"' && *m_p != '\\')
            ++m_p;
        if (m_p >= m_end || *m_p != '"')
            return false;
        key = keyOf(start, static_cast<std::size_t>(m_p - start));
        ++m_p;
        return key != Unknown;
    }

    bool readMove(cam::ToolpathMove& move)
    {
        if (!take('{'))
            return false;
        Value values[KeyCount];
        unsigned seen = 0;
        skipSpace();
        if (!take('}')) {
            for (;;) {
                skipSpace();
                Key key = Unknown;
                if (!readKey(key) || (seen & (1u << key)))
                    return false;
                seen |= 1u << key;
                skipSpace();
                if (!take(':'))
                    return false;
                skipSpace();
                if (!readValue(values[key]))
                    return false;
                skipSpace();
                if (take(','))
                    continue;
                if (take('}'))
                    break;
                return false;
            }
        }
        // The lenient reads of the project reader: a number where a number
        // belongs, true or false where a flag belongs, else the default.
        const auto number = [&](Key k) { return values[k].kind == Value::Number ? values[k].number : 0.0; };
        const auto flag = [&](Key k) { return values[k].kind == Value::True; };
        move.position.x = number(X);
        move.position.y = number(Y);
        move.position.z = number(Z);
        move.rapid = flag(Rapid);
        move.isArc = flag(IsArc);
        move.compStart = flag(CompStart);
        move.compEnd = flag(CompEnd);
        move.isPlunge = flag(IsPlunge);
        move.isHelix = flag(IsHelix);
        if (move.isArc) {
            move.isCW = flag(IsCW);
            move.center.x = number(Cx);
            move.center.y = number(Cy);
            move.center.z = number(Cz);
        }
        return true;
    }

    const char* m_begin;
    const char* m_p;
    const char* m_end;
};

} // namespace

void appendToolpathElements(std::string& out, const cam::Toolpath& moves, int indent)
{
    const std::string margin(static_cast<std::size_t>(indent), ' ');
    out.reserve(out.size() + moves.size() * (margin.size() + 120));
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const cam::ToolpathMove& m = moves[i];
        out += margin;
        appendBool(out, "{\"compEnd\":", m.compEnd);
        appendBool(out, ",\"compStart\":", m.compStart);
        if (m.isArc) {
            appendKeyNumber(out, ",\"cx\":", m.center.x);
            appendKeyNumber(out, ",\"cy\":", m.center.y);
            appendKeyNumber(out, ",\"cz\":", m.center.z);
        }
        appendBool(out, ",\"isArc\":", m.isArc);
        if (m.isArc)
            appendBool(out, ",\"isCW\":", m.isCW);
        appendBool(out, ",\"isHelix\":", m.isHelix);
        appendBool(out, ",\"isPlunge\":", m.isPlunge);
        appendBool(out, ",\"r\":", m.rapid);
        appendKeyNumber(out, ",\"x\":", m.position.x);
        appendKeyNumber(out, ",\"y\":", m.position.y);
        appendKeyNumber(out, ",\"z\":", m.position.z);
        out += i + 1 < moves.size() ? "},\n" : "}\n";
    }
}

std::size_t readToolpathArray(const char* text, std::size_t size, cam::Toolpath& moves)
{
    Reader reader(text, size);
    const std::size_t used = reader.readArray(moves);
    if (used == 0)
        moves.clear();
    return used;
}

} // namespace core
