#pragma once

// Byte-level reading of DXF text: lines, group-code/value pairs, trimming and
// decoding, all as views into the input so a large file is never copied.

#include <QString>
#include <QtGlobal>

namespace geom::dxf {

enum class Encoding { Latin1, Utf8 };

// A half-open byte range [begin, end) of the input.
struct Span {
    qsizetype begin = 0;
    qsizetype end = 0;
    qsizetype size() const { return end - begin; }
    bool empty() const { return end <= begin; }
};

// The bytes of one file with the encoding its text is read in.
struct Text {
    const char* data = nullptr;
    Encoding encoding = Encoding::Latin1;

    // Surrounding white space removed, with the characters QString::trimmed
    // removes (so also no-break spaces and the Unicode separators).
    Span trimmed(Span s) const;
    QString decode(Span s) const;
    bool equals(Span s, const char* word) const;
    // Equal to `word` once trimmed.
    bool is(Span s, const char* word) const { return equals(trimmed(s), word); }
    // The characters of the span, counted as code points.
    qsizetype characters(Span s) const;
};

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates
// or code points above U+10FFFF), and no sequence is cut at the end.
bool validUtf8(const char* data, qsizetype size);

// The group code of a code line: a decimal integer 0 .. 1071 once trimmed,
// or -1.
int groupCode(const Text& text, Span line);

// Walks lines two at a time over [begin, end). A value loses one trailing
// carriage return and nothing else.
class PairCursor {
public:
    PairCursor(const char* data, qsizetype begin, qsizetype end);

    // False at the end, or when a code line has no value line after it.
    bool next(Span& codeLine, Span& value);
    qsizetype position() const { return pos_; }

private:
    bool line(Span& out);

    const char* data_;
    qsizetype pos_;
    qsizetype end_;
    bool done_ = false;
};

} // namespace geom::dxf
