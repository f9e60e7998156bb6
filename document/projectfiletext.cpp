#include "document/projectfiletext.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "document/jsonscan.h"
#include "document/toolpathtext.h"

namespace core {

namespace {

// Where the toolkit's indented writer puts the keys the large values sit
// under: root keys at one level, the keys of a solid or operation record
// (an element of a root array) at three. String values never hold a raw line
// break, so a line break and exactly this indentation start a key at that
// level and nowhere else.
const char kRootKey[] = "\n    \"";
// The opening bracket is part of the key text, so a root value that is not an array is not found
// and the plan fails.
const char kCamKey[] = "\n    \"cam\": [";
const char kSolidsKey[] = "\n    \"solids\": [";
// An empty array as the indented writer prints it: the closing bracket stands on a line of its
// own, twelve spaces in, which is three levels of four. A writer that formats it differently makes
// planProjectFileSplice return false.
const char kToolpathStandIn[] = "\n            \"toolpath\": [\n            ]";
const char kToolpathOpen[] = "\n            \"toolpath\": [\n";
// There is no line break at the start, so the one before the closing bracket has to come from the
// last move written.
const char kToolpathClose[] = "            ]";
const char kBrepStandIn[] = "\n            \"brepData\": \"\"";
const char kBrepKey[] = "\n            \"brepData\": ";
// One level deeper than the twelve spaces of the "toolpath" key.
constexpr int kMoveIndent = 16;

template <std::size_t N>
constexpr qsizetype length(const char (&)[N])
{
    // The array size counts the terminating zero, which is no part of the text to search for or
    // write.
    return static_cast<qsizetype>(N - 1);
}

// Walks the structure of the file far enough to find the large values. It
// checks only what it needs to find them; the rest is copied for the JSON
// reader, which checks it.
class Splitter {
public:
    explicit Splitter(QByteArray& bytes)
        : m_bytes(bytes)
        , m_begin(bytes.data())
        , m_p(m_begin)
        , m_end(m_begin + bytes.size())
    {
    }

    bool split(QByteArray& document, ProjectFileValues& values)
    {
        skipSpace();
        if (!take('{'))
            return false;
        bool seenCam = false;
        bool seenSolids = false;
        skipSpace();
        if (!take('}')) {
            for (;;) {
                skipSpace();
                std::string key;
                if (!readKey(key))
                    return false;
                skipSpace();
                if (!take(':'))
                    return false;
                skipSpace();
                if (key == "cam") {
                    // A repeated key is refused, since two arrays would compete for the same
                    // indices in `values`.
                    if (seenCam || !readCam(values))
                        return false;
                    seenCam = true;
                } else if (key == "solids") {
                    if (seenSolids || !readSolids())
                        return false;
                    seenSolids = true;
                } else if (!skipValue()) {
                    return false;
                }
                skipSpace();
                // After a comma the loop demands another key, so a trailing comma as in {"a": 1,}
                // is refused.
                if (take(','))
                    continue;
                if (take('}'))
                    break;
                return false;
            }
        }

        qsizetype taken = 0;
        for (const Cut& cut : m_cuts)
            taken += cut.end - cut.begin;
        document.clear();
        document.reserve(static_cast<qsizetype>(m_bytes.size() - taken + 2 * m_cuts.size()));
        const char* from = m_begin;
        // The walk only moves forward, so the cuts are in file order and do not overlap. That lets
        // one pass copy the stretches between them.
        for (const Cut& cut : m_cuts) {
            document.append(from, static_cast<qsizetype>(m_begin + cut.begin - from));
            document.append(cut.standIn);
            from = m_begin + cut.end;
        }
        document.append(from, static_cast<qsizetype>(m_end - from));

        // Only now, with nothing left to refuse, are the texts decoded in
        // place: a file this walk gives up on must reach the general reader
        // as it was read. They are gathered at the start of the bytes and
        // the rest is given back, so that the solids are read without the
        // whole file held beside them.
        std::vector<std::pair<int, std::pair<qsizetype, qsizetype>>> texts;
        // `gathered` never passes the start of the current text, because decoding can only shorten
        // and the texts before it lie further to the left. Source and target may still overlap,
        // hence memmove. The offsets +1 and -1 leave out the quotes.
        char* gathered = m_begin;
        for (const Cut& cut : m_cuts) {
            if (cut.solid < 0)
                continue;
            const qsizetype size = decodeInPlace(m_begin + cut.begin + 1, m_begin + cut.end - 1);
            std::memmove(gathered, m_begin + cut.begin + 1, static_cast<std::size_t>(size));
            texts.push_back({cut.solid, {gathered - m_begin, size}});
            gathered += size;
        }
        // Giving back the memory can move the buffer, so `texts` holds offsets and the views are
        // made only afterwards. These views own nothing: they are valid as long as the caller
        // keeps `bytes` alive and unchanged.
        m_bytes.resize(gathered - m_begin);
        m_bytes.squeeze();
        for (const auto& [solid, place] : texts)
            values.brepTexts[solid] = QByteArray::fromRawData(m_bytes.constData() + place.first, place.second);
        return true;
    }

private:
    // A half-open range in offsets from m_begin. For a BRep text it includes both quotes, for a
    // toolpath both brackets. `solid` stays -1 for a toolpath, which is how the decoding loop
    // tells them apart.
    struct Cut {
        qsizetype begin;
        qsizetype end;
        const char* standIn;
        int solid = -1; // the "solids" element of a BRep text
    };

    // Decodes the text between the quotes of a string checkString accepted
    // where it stands; returns its decoded size.
    static qsizetype decodeInPlace(char* in, char* end)
    {
        // An escape of two bytes becomes one, so `out` never overtakes `in` and no unread byte is
        // overwritten. The two-byte step relies on checkString having seen a known character after
        // each backslash.
        char* const start = in;
        char* out = in;
        while (in < end) {
            if (*in != '\\') {
                *out++ = *in++;
                continue;
            }
            switch (in[1]) {
            case 'b': *out++ = '\b'; break;
            case 'f': *out++ = '\f'; break;
            case 'n': *out++ = '\n'; break;
            case 'r': *out++ = '\r'; break;
            case 't': *out++ = '\t'; break;
            default: *out++ = in[1]; break; // '"', '\\' and '/'
            }
            in += 2;
        }
        return out - start;
    }

    void skipSpace() { skipJsonSpace(m_p, m_end); }

    bool take(char c) { return takeJsonChar(m_p, m_end, c); }

    bool peek(char c) const { return m_p < m_end && *m_p == c; }

    // A key without escapes: one with them may spell a key this walk looks
    // for, which it would then miss.
    bool readKey(std::string& key)
    {
        if (!take('"'))
            return false;
        const char* start = m_p;
        while (m_p < m_end && *m_p != '"' && *m_p != '\\')
            ++m_p;
        // A backslash or the end of the data inside a key fails the whole walk, not just this key.
        if (m_p >= m_end || *m_p != '"')
            return false;
        key.assign(start, static_cast<std::size_t>(m_p - start));
        ++m_p;
        return true;
    }

    bool skipString()
    {
        if (!take('"'))
            return false;
        while (m_p < m_end) {
            const char c = *m_p;
            if (c == '\\') {
                // The escaped character is passed together with its backslash, so \" does not end
                // the string. If the backslash is the last byte, m_p goes beyond m_end, the loop
                // ends and the result is false.
                m_p += 2;
            } else if (c == '"') {
                ++m_p;
                return true;
            } else {
                ++m_p;
            }
        }
        return false;
    }

    // Passes one value without checking it closely. Both kinds of bracket share one depth count,
    // so a mismatched pair such as [} gets through here. The value is copied into the document
    // unchanged, where the JSON reader meets it.
    bool skipValue()
    {
        if (m_p >= m_end)
            return false;
        if (*m_p == '"')
            return skipString();
        if (*m_p == '{' || *m_p == '[') {
            int depth = 0;
            while (m_p < m_end) {
                const char c = *m_p;
                // Strings are passed whole, so brackets inside them do not count towards the
                // depth.
                if (c == '"') {
                    if (!skipString())
                        return false;
                    continue;
                }
                ++m_p;
                if (c == '{' || c == '[') {
                    ++depth;
                } else if (c == '}' || c == ']') {
                    // For {"a": [1]} the depth runs 1, 2, 1, 0, and m_p stops right behind the
                    // last bracket.
                    if (--depth == 0)
                        return true;
                }
            }
            return false;
        }
        const char* start = m_p;
        while (m_p < m_end && *m_p != ',' && *m_p != '}' && *m_p != ']' && *m_p != ' ' && *m_p != '\t' &&
               *m_p != '\r' && *m_p != '\n')
            ++m_p;
        // At least one character is required, so a missing value, as in {"a": ,}, is refused
        // instead of being passed as empty.
        return m_p > start;
    }

    // Members of one object; `member` handles the value of each key it wants
    // and returns false to give up, else the value is skipped.
    template <class Member>
    bool readObject(Member member)
    {
        if (!take('{'))
            return false;
        skipSpace();
        if (take('}'))
            return true;
        for (;;) {
            skipSpace();
            std::string key;
            if (!readKey(key))
                return false;
            skipSpace();
            if (!take(':'))
                return false;
            skipSpace();
            // A member function that has moved m_p past the value must set `handled`, otherwise
            // skipValue would swallow what follows. One that leaves `handled` false must not have
            // moved m_p.
            bool handled = false;
            if (!member(key, handled))
                return false;
            if (!handled && !skipValue())
                return false;
            skipSpace();
            if (take(','))
                continue;
            if (take('}'))
                return true;
            return false;
        }
    }

    // Elements of one array, each passed with its index; non-objects are skipped.
    template <class Element>
    bool readArray(Element element)
    {
        if (!take('['))
            return false;
        skipSpace();
        if (take(']'))
            return true;
        // The index also counts elements that are not objects. It therefore equals the position in
        // the JSON array, which readProject uses to look the moves up again.
        for (int index = 0;; ++index) {
            skipSpace();
            if (peek('{')) {
                if (!element(index))
                    return false;
            } else if (!skipValue()) {
                return false;
            }
            skipSpace();
            if (take(','))
                continue;
            if (take(']'))
                return true;
            return false;
        }
    }

    // Takes the "toolpath" array out of each operation record and stores the moves under the
    // record's index. A "cam" value that is no array, or a "toolpath" that is none, stays in the
    // document and gets no entry in `values`.
    bool readCam(ProjectFileValues& values)
    {
        if (!peek('['))
            return skipValue();
        return readArray([&](int index) {
            bool seen = false;
            return readObject([&](const std::string& key, bool& handled) {
                if (key != "toolpath")
                    return true;
                // A second "toolpath" in one record is refused, as it would overwrite the moves of
                // the first.
                if (seen)
                    return false;
                seen = true;
                if (!peek('['))
                    return true;
                const qsizetype begin = m_p - m_begin;
                cam::Toolpath moves;
                // The result is the number of bytes read. 0 means the array was not accepted, and
                // then the whole walk gives up.
                const std::size_t used = readToolpathArray(m_p, static_cast<std::size_t>(m_end - m_p), moves);
                if (used == 0)
                    return false;
                m_p += used;
                m_cuts.push_back(Cut{begin, m_p - m_begin, "[]"});
                values.toolpaths[index] = std::move(moves);
                handled = true;
                return true;
            });
        });
    }

    // Follows the pattern of readCam, but the text is only checked and marked here. It is decoded
    // in split, after the whole file has been walked, because decoding overwrites the bytes.
    bool readSolids()
    {
        if (!peek('['))
            return skipValue();
        return readArray([&](int index) {
            bool seen = false;
            return readObject([&](const std::string& key, bool& handled) {
                if (key != "brepData")
                    return true;
                if (seen)
                    return false;
                seen = true;
                if (!peek('"'))
                    return true;
                const qsizetype begin = m_p - m_begin;
                if (!checkString())
                    return false;
                m_cuts.push_back(Cut{begin, m_p - m_begin, "\"\"", index});
                handled = true;
                return true;
            });
        });
    }

    // Passes the string at m_p when it holds only the plain escapes: a \u
    // escape, a raw control character or a non-ASCII byte leaves the file to
    // the general reader, whose rules for them then hold.
    bool checkString()
    {
        if (!take('"'))
            return false;
        while (m_p < m_end) {
            const unsigned char c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                ++m_p;
                return true;
            }
            if (c < 0x20 || c >= 0x80)
                return false;
            if (c != '\\') {
                ++m_p;
                continue;
            }
            // strchr also finds the terminating zero of its list, so a zero byte after the
            // backslash needs the extra test.
            if (m_p + 1 >= m_end || !std::strchr("\"\\/bfnrt", m_p[1]) || m_p[1] == 0)
                return false;
            m_p += 2;
        }
        return false;
    }

    QByteArray& m_bytes;
    // These pointers reach into m_bytes, so it must not be resized before split has finished with
    // them.
    char* m_begin;
    char* m_p;
    char* m_end;
    std::vector<Cut> m_cuts;
};

} // namespace

// On success `bytes` is cut down to the decoded BRep texts, and values.brepTexts points into it,
// so the caller has to keep it. On failure `document` and `values` come back empty and the content
// of `bytes` is as it was read.
bool splitProjectFile(QByteArray& bytes, QByteArray& document, ProjectFileValues& values)
{
    values = ProjectFileValues();
    document.clear();
    if (bytes.isEmpty())
        return false;
    Splitter splitter(bytes);
    if (splitter.split(document, values))
        return true;
    values = ProjectFileValues();
    document.clear();
    return false;
}

// Adds the quotes itself. appendJsonStringContent leaves them out, for callers that write the
// quotes separately, as writeProjectFileSplice does.
void appendJsonString(std::string& out, const char* text, std::size_t size)
{
    out += '"';
    appendJsonStringContent(out, text, size);
    out += '"';
}

void appendJsonStringContent(std::string& out, const char* text, std::size_t size)
{
    static const char kHex[] = "0123456789abcdef";
    // Leaves room for roughly one extra character in 32. Text with more escapes is still written
    // correctly, the string merely grows again.
    out.reserve(out.size() + size + size / 32);
    const char* run = text;
    const char* const end = text + size;
    for (const char* p = text; p < end; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        // Bytes from 0x80 up are passed through, so UTF-8 text stays as it is. Plain characters
        // are not copied singly but as a run when the next escape or the end is reached.
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(run, p);
        run = p + 1;
        out += '\\';
        switch (c) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '\b': out += 'b'; break;
        case '\f': out += 'f'; break;
        case '\n': out += 'n'; break;
        case '\r': out += 'r'; break;
        case '\t': out += 't'; break;
        default:
            out += "u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xf];
            break;
        }
    }
    out.append(run, end);
}

bool planProjectFileSplice(const QByteArray& document, const ProjectFileLargeValues& values,
                           ProjectFileSplice& splice)
{
    splice.cuts.clear();
    // The stand-ins of one root array, one per element, in element order.
    const auto find = [&](const char* key, qsizetype keyLength, const char* standIn, qsizetype standInLength,
                          std::size_t count, const auto& add) {
        const qsizetype begin = document.indexOf(key);
        if (begin < 0)
            return false;
        // The search starts behind the array's own key, which would match kRootKey itself. The
        // next root key ends the range, or the end of the document if the array is the last
        // member.
        qsizetype end = document.indexOf(kRootKey, begin + keyLength);
        if (end < 0)
            end = document.size();
        qsizetype from = begin;
        for (std::size_t i = 0; i < count; ++i) {
            const qsizetype at = document.indexOf(standIn, from);
            if (at < 0 || at + standInLength > end)
                return false;
            add(i, at, at + standInLength);
            from = at + standInLength;
        }
        const qsizetype more = document.indexOf(standIn, from);
        return more < 0 || more >= end;
    };
    using Cut = ProjectFileSplice::Cut;
    if (!find(kSolidsKey, length(kSolidsKey), kBrepStandIn, length(kBrepStandIn), values.brepTexts.size(),
              [&](std::size_t i, qsizetype b, qsizetype e) {
                  splice.cuts.push_back(Cut{b, e, static_cast<int>(i), nullptr});
              }))
        return false;
    if (!find(kCamKey, length(kCamKey), kToolpathStandIn, length(kToolpathStandIn), values.toolpaths.size(),
              [&](std::size_t i, qsizetype b, qsizetype e) {
                  if (values.toolpaths[i] && !values.toolpaths[i]->empty())
                      splice.cuts.push_back(Cut{b, e, -1, values.toolpaths[i]});
              }))
        return false;
    // The solids were searched first, but QJsonObject keeps its keys sorted, so "cam" comes before
    // "solids" in the text. The writer goes through the document once from front to back and needs
    // the cuts in that order.
    std::sort(splice.cuts.begin(), splice.cuts.end(),
              [](const Cut& a, const Cut& b) { return a.begin < b.begin; });
    return true;
}

bool writeProjectFileSplice(const QByteArray& document, const ProjectFileSplice& splice,
                            ProjectFileLargeValues& values,
                            const std::function<bool(const char*, std::size_t)>& write)
{
    constexpr std::size_t kPiece = std::size_t(4) << 20;
    constexpr std::size_t kMovesPerPiece = 20000;
    std::string piece;
    // Pieces go out once they reach 4 MiB. The extra 1 MiB takes what the last append adds beyond
    // that, mostly without a new allocation.
    piece.reserve(kPiece + (std::size_t(1) << 20));
    // Writes only a full piece unless `always` is set. The buffer is emptied even if the write
    // failed, so the result must be checked: those bytes are not offered again.
    const auto flush = [&](bool always) {
        if (piece.empty() || (!always && piece.size() < kPiece))
            return true;
        const bool ok = write(piece.data(), piece.size());
        piece.clear();
        return ok;
    };
    const auto appendDocument = [&](qsizetype from, qsizetype to) {
        piece.append(document.constData() + from, static_cast<std::size_t>(to - from));
        return flush(false);
    };

    qsizetype from = 0;
    for (const ProjectFileSplice::Cut& cut : splice.cuts) {
        if (!appendDocument(from, cut.begin))
            return false;
        if (cut.moves) {
            piece.append(kToolpathOpen, static_cast<std::size_t>(length(kToolpathOpen)));
            // Moves are turned into text in portions, so a long toolpath never sits in memory as
            // one string. 45000 moves are taken from 0, 20000 and 40000, and the last range ends
            // at 60000, beyond the last move.
            for (std::size_t i = 0; i < cut.moves->size(); i += kMovesPerPiece) {
                appendToolpathElements(piece, *cut.moves, i, i + kMovesPerPiece, kMoveIndent);
                if (!flush(false))
                    return false;
            }
            piece.append(kToolpathClose, static_cast<std::size_t>(length(kToolpathClose)));
        } else {
            // Fetches the finished text, waiting for it if need be. It lives only for this cut, so
            // the texts already written do not pile up here.
            const std::string text = values.brepTexts[static_cast<std::size_t>(cut.solid)].get();
            piece.append(kBrepKey, static_cast<std::size_t>(length(kBrepKey)));
            piece += '"';
            // The buffer goes out first, since the text is written past it and would otherwise
            // appear ahead of its own key. Writing it directly saves copying a large text into the
            // piece.
            if (!flush(true) || !write(text.data(), text.size()))
                return false;
            piece += '"';
        }
        from = cut.end;
    }
    // The rest of the document follows the last cut. With no cuts at all this writes the whole
    // document.
    if (!appendDocument(from, document.size()))
        return false;
    // The last piece is usually below the limit, so it has to be forced out.
    return flush(true);
}

} // namespace core
