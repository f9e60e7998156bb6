/*
 * Cuts DXF bytes into lines and pairs and interprets them in place. PairCursor yields a code line
 * and a value as spans, groupCode reads the first, and Text trims, compares or decodes spans
 * according to its encoding. One strict UTF-8 step, decodeAt, serves both validation and trimming.
 * Spans are offsets from the start of the data, so they mean nothing against another buffer.
 */
#include "exchange/dxf/dxfsyntax.h"

#include <QChar>

#include <cstring>

namespace geom::dxf {

namespace {

// The code point of a well-formed sequence starting at p (at most `left`
// bytes), with its length; length 0 when it is not one.
char32_t decodeAt(const unsigned char* p, qsizetype left, int& length)
{
    length = 0;
    if (left <= 0)
        return 0;
    const unsigned char c = p[0];
    int n = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // The lead byte gives the sequence length and the top bits of the code point; min is the
    // smallest value that needs that length. A stray continuation byte matches no branch and is
    // refused.
    if (c < 0x80) {
        length = 1;
        return c;
    } else if ((c & 0xE0) == 0xC0) {
        n = 2;
        cp = c & 0x1F;
        min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3;
        cp = c & 0x0F;
        min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4;
        cp = c & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (left < n)
        return 0;
    for (int i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: C3 A9 gives 3 * 64 + 0x29 = 0xE9.
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // C0 80 decodes to 0, below the minimum 0x80, and is refused as overlong.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    length = n;
    return cp;
}

} // namespace

bool validUtf8(const char* data, qsizetype size)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    qsizetype i = 0;
    while (i < size) {
        // Runs of ASCII are the common case.
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        decodeAt(p + i, size - i, length);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

Span Text::trimmed(Span s) const
{
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    if (encoding == Encoding::Latin1) {
        while (s.begin < s.end && QChar::isSpace(char32_t(p[s.begin])))
            ++s.begin;
        while (s.end > s.begin && QChar::isSpace(char32_t(p[s.end - 1])))
            --s.end;
        return s;
    }
    while (s.begin < s.end) {
        int length = 0;
        const char32_t cp = decodeAt(p + s.begin, s.end - s.begin, length);
        // A malformed sequence ends the trimming and stays in the span.
        if (length == 0 || !QChar::isSpace(cp))
            break;
        s.begin += length;
    }
    while (s.end > s.begin) {
        // Step back to the lead byte of the last sequence.
        qsizetype lead = s.end - 1;
        while (lead > s.begin && (p[lead] & 0xC0) == 0x80 && s.end - lead < 4)
            --lead;
        int length = 0;
        const char32_t cp = decodeAt(p + lead, s.end - lead, length);
        // The sequence must fill the whole stretch stepped back over; otherwise the last bytes are
        // not one character and nothing more is cut.
        if (length != s.end - lead || !QChar::isSpace(cp))
            break;
        s.end = lead;
    }
    return s;
}

QString Text::decode(Span s) const
{
    if (s.empty())
        return QString();
    if (encoding == Encoding::Latin1)
        return QString::fromLatin1(data + s.begin, s.size());
    return QString::fromUtf8(data + s.begin, s.size());
}

bool Text::equals(Span s, const char* word) const
{
    const std::size_t n = std::strlen(word);
    return std::size_t(s.size()) == n && std::memcmp(data + s.begin, word, n) == 0;
}

qsizetype Text::characters(Span s) const
{
    if (encoding == Encoding::Latin1)
        return s.size();
    qsizetype count = 0;
    for (qsizetype i = s.begin; i < s.end; ++i) {
        // Continuation bytes are skipped, so a character of several bytes counts once, at its lead
        // byte.
        if ((static_cast<unsigned char>(data[i]) & 0xC0) != 0x80)
            ++count;
    }
    return count;
}

int groupCode(const Text& text, Span line)
{
    const Span s = text.trimmed(line);
    qsizetype i = s.begin;
    bool negative = false;
    if (i < s.end && (text.data[i] == '+' || text.data[i] == '-')) {
        negative = text.data[i] == '-';
        ++i;
    }
    // A blank line or a lone sign is no code.
    if (i >= s.end)
        return -1;
    long long value = 0;
    for (; i < s.end; ++i) {
        const char c = text.data[i];
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
        // Testing after each digit keeps value at 10719 or less, so a long run of digits cannot
        // overflow.
        if (value > 1071)
            return -1;
    }
    // "-0" still reads as 0, while "-5" is refused.
    if (negative && value != 0)
        return -1;
    return static_cast<int>(value);
}

PairCursor::PairCursor(const char* data, qsizetype begin, qsizetype end)
    : data_(data), pos_(begin), end_(end), done_(begin >= end)
{
}

bool PairCursor::line(Span& out)
{
    if (done_)
        return false;
    const void* hit = std::memchr(data_ + pos_, '\n', std::size_t(end_ - pos_));
    // The last line needs no line break. If the input does end in one, a final empty line follows,
    // so "0\n" yields the code line "0" with an empty value.
    if (hit == nullptr) {
        out = {pos_, end_};
        pos_ = end_;
        done_ = true;
    } else {
        const qsizetype at = static_cast<const char*>(hit) - data_;
        out = {pos_, at};
        pos_ = at + 1;
    }
    return true;
}

bool PairCursor::next(Span& codeLine, Span& value)
{
    if (!line(codeLine))
        return false;
    if (!line(value))
        return false;
    // Only the value is stripped here; the carriage return of a code line goes when groupCode
    // trims it.
    if (value.end > value.begin && data_[value.end - 1] == '\r')
        --value.end;
    return true;
}

} // namespace geom::dxf
