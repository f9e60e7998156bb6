/*
 * Writes toolpath moves as JSON text and reads such an array straight from text, without building
 * a JSON document in between. Writing appends one line per move to a string. Reading checks the
 * text strictly and gives up on anything unexpected, returning 0 and an empty list. A long array
 * is cut at the start of moves into pieces, which separate threads read into their own stretches
 * of a list sized beforehand. Writer and reader share the key names, so a new move field needs a
 * change in both.
 */
#include "document/toolpathtext.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <future>
#include <iterator>
#include <thread>
#include <vector>

#include "document/jsonscan.h"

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
    // Roomy enough for both forms: a whole value below the limit has at most 20 digits and a sign,
    // and a shortest form is only a few characters longer.
    char buffer[64];
    std::to_chars_result result;
    // Negative zero compares equal to zero and is caught here too; otherwise it would come out as
    // "-0".
    if (value == 0.0) {
        out += '0';
        return;
    }
    // Without the fixed form, 100000 would become "1e+05", which is shorter. From 2 to the power
    // 64 on, the shortest form is used, so 1e20 gives "1e+20".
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

// The values serve as positions in readMove's value array and as bit numbers in its mask of seen
// keys. Unknown equals the array size, so it must be rejected before it is used as either.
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

// The name points into the text and has no terminating zero, so its length is passed along and
// decides what is compared.
Key keyOf(const char* name, std::size_t length)
{
    // Comparing the lengths first keeps memcmp from reading past the name.
    const auto is = [&](const char* key, std::size_t size) {
        return length == size && std::memcmp(name, key, size) == 0;
    };
    switch (length) {
    case 1:
        switch (name[0]) {
        case 'x': return X;
        case 'y': return Y;
        case 'z': return Z;
        case 'r': return Rapid;
        default: return Unknown;
        }
    case 2:
        if (name[0] != 'c')
            return Unknown;
        switch (name[1]) {
        case 'x': return Cx;
        case 'y': return Cy;
        case 'z': return Cz;
        default: return Unknown;
        }
    default:
        break;
    }
    if (is("isArc", 5))
        return IsArc;
    if (is("isCW", 4))
        return IsCW;
    if (is("isHelix", 7))
        return IsHelix;
    if (is("isPlunge", 8))
        return IsPlunge;
    if (is("compEnd", 7))
        return CompEnd;
    if (is("compStart", 9))
        return CompStart;
    return Unknown;
}

// A cursor over text that it does not own. The reading methods return false at the first mismatch
// and do not step back, so a failed read ends the whole attempt.
class Reader {
public:
    Reader(const char* text, std::size_t size)
        : m_begin(text)
        , m_p(text)
        , m_end(text + size)
    {
    }

    // Returns the characters used, including space after the closing bracket, or 0 when the text
    // is refused. The list may then hold half-read moves, which readToolpathArray clears.
    std::size_t readArray(cam::Toolpath& moves)
    {
        skipSpace();
        if (!take('['))
            return 0;
        skipSpace();
        if (take(']'))
            return consumed();
        // Move values hold no brackets: up to the first ']' there is one
        // '{' per move, which sizes the lists at once and lets long arrays be
        // read in pieces side by side, each starting at a '{'.
        const char* close = static_cast<const char*>(std::memchr(m_p, ']', static_cast<std::size_t>(m_end - m_p)));
        if (!close)
            return 0;
        const std::size_t count = static_cast<std::size_t>(std::count(m_p, close, '{'));
        // Far denser than any move this program writes ("{}" is a move too):
        // read one by one, so that a crafted file cannot make the list
        // reserve more than its moves take.
        if (count > static_cast<std::size_t>(close - m_p) / 16)
            return readOneByOne(moves);
        // hardware_concurrency may return 0 when the count is unknown, hence the lower bound of
        // one.
        const unsigned threads = std::min(4u, std::max(1u, std::thread::hardware_concurrency()));
        // Below 100000 moves one piece does it all. With 120000 moves and four threads, 120000 /
        // 50000 gives two pieces.
        const std::size_t pieces = count >= kMovesPerPiece * 2 ? std::min<std::size_t>(threads, count / kMovesPerPiece) : 1;

        std::vector<const char*> starts{m_p};
        // Cuts at equal distances in the text, then moves each cut forward to the next '{'. A cut
        // that finds none, or does not get past the previous start, ends the splitting with fewer
        // pieces.
        for (std::size_t k = 1; k < pieces; ++k) {
            const char* target = m_p + static_cast<std::ptrdiff_t>(k * static_cast<std::size_t>(close - m_p) / pieces);
            const char* open = static_cast<const char*>(std::memchr(target, '{', static_cast<std::size_t>(close - target)));
            if (!open || open <= starts.back())
                break;
            starts.push_back(open);
        }
        starts.push_back(close);

        // Each piece fills its own stretch of the list.
        const std::size_t base = moves.size();
        // Running totals of the moves before each piece: pieces of 3, 2 and 4 moves give base,
        // base+3, base+5 and base+9.
        std::vector<std::size_t> first{base};
        for (std::size_t k = 0; k + 1 < starts.size(); ++k)
            first.push_back(first.back() + static_cast<std::size_t>(std::count(starts[k], starts[k + 1], '{')));
        // Has to happen before any thread starts, since growing the list later would move the
        // elements the threads write to.
        moves.resize(base + count);
        cam::ToolpathMove* const out = moves.data();
        std::vector<std::future<bool>> others;
        for (std::size_t k = 1; k + 1 < starts.size(); ++k) {
            // The piece number is captured by value because the loop goes on changing it; the rest
            // is captured by reference and outlives the threads, which are waited for below.
            others.push_back(std::async(std::launch::async, [&, k] {
                return Reader(starts[k], static_cast<std::size_t>(m_end - starts[k]))
                    .readPiece(starts[k + 1], k + 2 == starts.size(), out + first[k], first[k + 1] - first[k]);
            }));
        }
        bool ok = readPiece(starts[1], starts.size() == 2, out + first[0], first[1] - first[0]);
        // get() stands first so that each piece is collected even after another has failed.
        for (auto& other : others)
            ok = other.get() && ok;
        if (!ok)
            return 0;
        // The last piece ended on the array's ']'.
        m_p = close + 1;
        return consumed();
    }

private:
    static constexpr std::size_t kMovesPerPiece = 50000;

    // Here the list grows only as moves are really read. After a comma another move must follow,
    // so a trailing comma is refused.
    std::size_t readOneByOne(cam::Toolpath& moves)
    {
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

    // The `expected` moves from here up to `end`: the '{' where the next
    // piece starts, with the ',' between them, or the array's closing ']'
    // for the last piece.
    bool readPiece(const char* end, bool last, cam::ToolpathMove* out, std::size_t expected)
    {
        for (std::size_t i = 0; i < expected; ++i) {
            skipSpace();
            if (!readMove(out[i]))
                return false;
            skipSpace();
            // Ending exactly at the expected place proves that this piece joins the next one
            // without a gap or an overlap.
            if (i + 1 == expected)
                return last ? m_p == end : take(',') && (skipSpace(), m_p == end);
            if (!take(','))
                return false;
        }
        // Reached only when no move is expected, as for "[1]", which is neither empty nor a list
        // of moves.
        return false;
    }

    // Null is the starting kind, so a key that is missing reads the same as one written as null.
    struct Value {
        enum Kind { Number, True, False, Null } kind = Null;
        double number = 0.0;
    };

    std::size_t consumed()
    {
        skipSpace();
        return static_cast<std::size_t>(m_p - m_begin);
    }

    void skipSpace() { skipJsonSpace(m_p, m_end); }

    bool take(char c) { return takeJsonChar(m_p, m_end, c); }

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
        // A leading zero stands alone: in "01" the number ends after the 0, and the 1 left over
        // makes the caller refuse the text.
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
        // The conversion has to stop where the grammar check did. A value out of range, such as
        // 1e999, is refused instead of becoming infinite.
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
        // Strings, arrays and objects land here too and fail, since none of them starts with a
        // digit or a minus sign.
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
        // Stops at a backslash as well, so a key with an escape in it is refused rather than
        // decoded.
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
                // readKey fails on an unknown name before the shift uses it, and a key that comes
                // twice is refused.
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
        // In a straight move these keys are checked but ignored, so its centre and direction stay
        // as constructed, matching the writer, which leaves them out.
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
    appendToolpathElements(out, moves, 0, moves.size(), indent);
}

// Writes the moves from first up to, but not including, last, so that a long list can be written
// in parts.
void appendToolpathElements(std::string& out, const cam::Toolpath& moves, std::size_t first, std::size_t last,
                            int indent)
{
    const std::string margin(static_cast<std::size_t>(indent), ' ');
    last = std::min(last, moves.size());
    // Guards against a range that runs backwards, whose unsigned difference would be huge. The 120
    // is only an estimate per move; longer lines make the string grow as usual.
    out.reserve(out.size() + (last > first ? last - first : 0) * (margin.size() + 120));
    for (std::size_t i = first; i < last; ++i) {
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
        // The comma depends on the whole list and not on this range: for five moves, writing 0 to
        // 2 and then 2 to 5 gives the same text as a single call.
        out += i + 1 < moves.size() ? "},\n" : "}\n";
    }
}

// Even an empty array uses two characters, so 0 can only mean refusal. In that case moves the list
// held before the call are removed as well.
std::size_t readToolpathArray(const char* text, std::size_t size, cam::Toolpath& moves)
{
    Reader reader(text, size);
    const std::size_t used = reader.readArray(moves);
    if (used == 0)
        moves.clear();
    return used;
}

} // namespace core
