/*
 * Turns the bytes of an ASCII DXF file into a DxfImport, or throws with a message for the user.
 * readDxf trims the bytes, lets scanHeader settle the encoding, has checkStructure vet the pairs
 * and fetch the units, and then has readRecords pass the records one by one to convertRecord. The
 * order matters, because readRecords relies on the checks made before it and repeats none of them.
 * Spans and pairs are offsets into the caller's bytes, which therefore have to outlive the whole
 * read.
 */
#include "exchange/dxf/drawingexchange.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "exchange/dxf/dxfentities.h"
#include "exchange/dxf/dxfrecord.h"
#include "exchange/dxf/dxfsyntax.h"

// The file is read in bounded memory: a first pass over the bytes runs every
// file-level test in order (encoding, line count, group codes, sections,
// units), and a second pass builds, converts and drops one ENTITIES record
// at a time. Nothing holds a copy of the text, its lines or its pairs.

namespace geom {

namespace {

using namespace dxf;

// 64 * 1024 * 1024 bytes. The limit also keeps each offset and length within the 32 bits that
// readRecords casts them to.
constexpr qsizetype kByteLimit = 67108864;
constexpr std::size_t kRecordTypeLimit = 1000;

[[noreturn]] void fail(const char* message)
{
    throw std::runtime_error(message);
}

double unitFactor(int code)
{
    switch (code) {
    case 1: return 25.4;
    case 2: return 304.8;
    case 4: return 1.0;
    case 5: return 10.0;
    case 6: return 1000.0;
    case 7: return 1000000.0;
    case 8: return 0.0000254;
    case 9: return 0.0254;
    case 10: return 914.4;
    case 13: return 0.001;
    case 14: return 100.0;
    default: return 0.0;
    }
}

// NUL is in the set so that padding behind the text is cut off before readDxf looks for embedded
// NULs.
bool trailingByte(char c)
{
    return c == '\0' || c == '\n' || c == '\r' || c == ' ' || c == '\t';
}

// What the header says about the text, read from the raw pairs before any
// decoding: the lines that matter are ASCII.
struct HeaderFacts {
    QString version;
    QString codePage;
};

// Runs before the encoding is known and before the codes are checked, so anything malformed just
// ends the scan with the facts found so far; reporting it is left to checkStructure. Latin-1 gives
// each byte a character, so decoding works here whatever the file holds.
HeaderFacts scanHeader(const char* data, qsizetype begin, qsizetype end)
{
    HeaderFacts facts;
    const Text ascii{data, Encoding::Latin1};
    PairCursor pairs(data, begin, end);
    Span code;
    Span value;
    bool inHeader = false;
    bool versionSeen = false;
    bool codePageSeen = false;
    while (pairs.next(code, value)) {
        const int c = groupCode(ascii, code);
        if (c < 0)
            break;
        if (c == 0 && ascii.is(value, "EOF"))
            break;
        if (c == 0 && ascii.is(value, "SECTION")) {
            if (!pairs.next(code, value) || groupCode(ascii, code) != 2)
                break;
            if (ascii.is(value, "ENTITIES"))
                break; // no header before the drawing itself
            inHeader = ascii.is(value, "HEADER");
            continue;
        }
        if (c == 0 && ascii.is(value, "ENDSEC")) {
            // The end of the header ends the scan; the end of another section lets it go on to a
            // header that comes later.
            if (inHeader)
                break;
            continue;
        }
        if (!inHeader || c != 9)
            continue;
        const bool isVersion = ascii.is(value, "$ACADVER");
        const bool isCodePage = ascii.is(value, "$DWGCODEPAGE");
        if (!isVersion && !isCodePage)
            continue;
        // A header variable's value is in the pair after its name. Its group code may be any valid
        // one.
        if (!pairs.next(code, value) || groupCode(ascii, code) < 0)
            break;
        const QString text = ascii.decode(ascii.trimmed(value));
        // The first occurrence wins; a repeated variable is read past.
        if (isVersion && !versionSeen) {
            facts.version = text;
            versionSeen = true;
        } else if (isCodePage && !codePageSeen) {
            facts.codePage = text;
            codePageSeen = true;
        }
    }
    return facts;
}

// Accepts an optional sign and decimal digits within 32-bit range. On failure, as with an empty
// value, a lone sign or "4.0", units keeps its old value.
bool parseUnits(const Text& text, Span value, int& units)
{
    const Span s = text.trimmed(value);
    qsizetype i = s.begin;
    bool negative = false;
    if (i < s.end && (text.data[i] == '+' || text.data[i] == '-')) {
        negative = text.data[i] == '-';
        ++i;
    }
    if (i >= s.end)
        return false;
    long long v = 0;
    for (; i < s.end; ++i) {
        const char c = text.data[i];
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
        // Testing after each digit keeps v far from overflow. The bound is one above the largest
        // int because -2147483648 is valid; the same digits without a minus are refused by the
        // range test after the loop.
        if (v > 2147483648LL)
            return false;
    }
    if (negative)
        v = -v;
    if (v > 2147483647LL || v < -2147483648LL)
        return false;
    units = static_cast<int>(v);
    return true;
}

// The first pass: every group code, then the section walk with $INSUNITS.
// A bad code anywhere wins over any walk error, so walk errors wait until
// all codes are seen.
int checkStructure(const Text& text, qsizetype begin, qsizetype end)
{
    PairCursor pairs(text.data, begin, end);
    Span code;
    Span value;
    // Holds the first walk error: setting it also stops the walk, so no later one can replace it.
    const char* walkError = nullptr;
    bool walking = true;
    bool sectionOpen = false;
    bool inHeader = false;
    bool eofSeen = false;
    bool entitiesSeen = false;
    bool awaitSectionName = false;
    bool awaitUnits = false;
    int units = 0;
    while (pairs.next(code, value)) {
        const int c = groupCode(text, code);
        if (c < 0)
            fail("Invalid DXF group code.");
        // Past the EOF marker or a walk error the pairs still go through the code test above, but
        // their values are ignored.
        if (!walking)
            continue;
        if (awaitSectionName) {
            awaitSectionName = false;
            if (c != 2) {
                walkError = "Malformed DXF section.";
                walking = false;
                continue;
            }
            const Span name = text.trimmed(value);
            // A blank name leaves the section unopened, so another SECTION may follow without an
            // ENDSEC.
            sectionOpen = !name.empty();
            inHeader = text.equals(name, "HEADER");
            if (text.equals(name, "ENTITIES"))
                entitiesSeen = true;
            continue;
        }
        if (awaitUnits) {
            awaitUnits = false;
            // The pair after the variable's name is taken whatever its group code. If $INSUNITS is
            // repeated, the last value stands.
            if (!parseUnits(text, value, units)) {
                walkError = "Invalid DXF units.";
                walking = false;
                continue;
            }
            // The pair is not consumed: it is also an ordinary header pair.
        }
        if (c == 0 && text.is(value, "EOF")) {
            eofSeen = true;
            walking = false;
        } else if (c == 0 && text.is(value, "SECTION")) {
            if (sectionOpen) {
                walkError = "Malformed DXF section.";
                walking = false;
            } else {
                awaitSectionName = true;
            }
        } else if (c == 0 && text.is(value, "ENDSEC")) {
            sectionOpen = false;
            inHeader = false;
        } else if (inHeader && c == 9 && text.is(value, "$INSUNITS")) {
            awaitUnits = true;
        }
    }
    // The text ended straight after a SECTION marker, so the loop had no pair left in which to
    // find the name missing.
    if (walking && awaitSectionName)
        walkError = "Malformed DXF section.";
    if (walkError != nullptr)
        fail(walkError);
    // A section still open at the EOF marker fails here too, since the walk stops there with
    // sectionOpen set.
    if (!eofSeen || sectionOpen || !entitiesSeen)
        fail("Incomplete DXF: missing ENTITIES / ENDSEC / EOF.");
    return units;
}

// Tallies for one record type. found may exceed imported plus notImported, because a record
// skipped for a named reason, such as a zero-length line, is counted under that reason by the
// builder.
struct TypeEntry {
    QString type;
    Kind kind = Kind::Other;
    std::int64_t found = 0;
    std::int64_t imported = 0;
    std::int64_t notImported = 0;
};

// Record types met so far, counted once per record; bounded because each
// becomes a line of the review summary.
class TypeCounter {
public:
    explicit TypeCounter(const Text& text) : text_(text) {}

    // Looks types up by their raw bytes, so that a type is decoded and classified once, when it is
    // first met. The reference returned stays good while other types are added, because
    // unordered_map does not move its elements.
    TypeEntry& count(Span type)
    {
        const char* bytes = text_.data + type.begin;
        const std::size_t size = std::size_t(type.size());
        // Records of one type often follow each other; comparing with the previous type's bytes
        // spares the hash lookup for such a run.
        if (last_ == nullptr || lastBytes_.size() != size
            || std::memcmp(lastBytes_.data(), bytes, size) != 0) {
            lastBytes_.assign(bytes, size);
            auto it = entries_.find(lastBytes_);
            if (it == entries_.end()) {
                // At most 4 bytes a character: a longer type is too long
                // without decoding it.
                if (type.size() > 255 * 4 || text_.characters(type) > 255)
                    fail("DXF record type is longer than 255 characters.");
                if (entries_.size() >= kRecordTypeLimit)
                    fail("DXF has more than 1,000 record types.");
                TypeEntry entry;
                entry.type = text_.decode(type);
                entry.kind = kindOf(entry.type);
                it = entries_.emplace(lastBytes_, std::move(entry)).first;
            }
            last_ = &it->second;
        }
        ++last_->found;
        return *last_;
    }

    // Adds to the maps and does not assign, since notImported already holds the reasons that the
    // builder counted during conversion.
    void fill(DxfImport& out) const
    {
        for (const auto& [bytes, entry] : entries_) {
            out.foundByType[entry.type] += static_cast<int>(entry.found);
            if (entry.imported > 0)
                out.importedByType[entry.type] += static_cast<int>(entry.imported);
            if (entry.notImported > 0)
                out.notImported[entry.type] += static_cast<int>(entry.notImported);
        }
    }

private:
    const Text& text_;
    std::unordered_map<std::string, TypeEntry> entries_;
    std::string lastBytes_;
    TypeEntry* last_ = nullptr;
};

// The second pass: records of every ENTITIES section in file order, each
// converted once it is complete.
void readRecords(const Text& text, qsizetype begin, qsizetype end, DxfImport& out)
{
    ImportBuilder builder(out);
    TypeCounter types(text);
    Record record;
    record.source = &text;
    Span recordType;
    bool haveRecord = false;

    // Converts the collected record and books the result under its type. Comparing the entity
    // count before and after counts a record once, however many entities it gave: a polyline of
    // three segments adds 3 entities but 1 to imported.
    auto convert = [&]() {
        TypeEntry& entry = types.count(recordType);
        record.type = entry.type;
        record.kind = entry.kind;
        const std::size_t before = out.entities.size();
        convertRecord(record, builder);
        if (out.entities.size() > before)
            ++entry.imported;
        // Has to be taken after each record: the builder's tally starts again from zero, so what
        // is left in it would be booked to the next record's type.
        entry.notImported += builder.takeTypeNotImported();
    };

    PairCursor pairs(text.data, begin, end);
    Span code;
    Span value;
    bool inEntities = false;
    while (pairs.next(code, value)) {
        const int c = groupCode(text, code);
        if (c == 0 && text.is(value, "EOF"))
            break;
        if (c == 0 && text.is(value, "SECTION")) {
            // The result needs no test, because checkStructure has refused any SECTION before EOF
            // that has no name pair behind it.
            pairs.next(code, value);
            inEntities = text.equals(text.trimmed(value), "ENTITIES");
            continue;
        }
        if (c == 0 && text.is(value, "ENDSEC")) {
            inEntities = false;
            continue;
        }
        if (!inEntities)
            continue;
        if (c == 0) {
            // Group 0 starts a record, and that is the sign that the one before is complete.
            // ENDSEC does not convert: the section's last record waits for the next ENTITIES
            // section or for the call after the loop.
            if (haveRecord)
                convert();
            recordType = text.trimmed(value);
            record.pairs.clear();
            haveRecord = true;
        } else if (haveRecord) {
            // A pair keeps the place of its value in the source, not the text, so a long record
            // costs a few bytes a pair.
            Pair pair;
            pair.code = c;
            pair.offset = static_cast<std::uint32_t>(value.begin);
            pair.length = static_cast<std::uint32_t>(value.size());
            record.pairs.push_back(pair);
        }
    }
    if (haveRecord)
        convert();
    // Must follow the last convert(), or the final record would be missing from the totals.
    types.fill(out);

    if (builder.textLabelAdded()) {
        builder.note(QStringLiteral(
            "TEXT labels use a display font, not the source SHX/TTF; glyph widths / width factors "
            "may differ. Text is annotation only (not engraving geometry); compare labels with the "
            "source PDF."));
    }
}

} // namespace

DxfImport readDxf(const QByteArray& bytes)
{
    if (bytes.size() > kByteLimit)
        fail("DXF exceeds the 64 MB import limit.");
    const char* data = bytes.constData();
    // Trimming comes first, so that trailing NULs do not make an ASCII file look binary to the
    // test below.
    qsizetype end = bytes.size();
    while (end > 0 && trailingByte(data[end - 1]))
        --end;
    // The mark is 18 characters long, hence the 18 in the comparison.
    static const char kBinary[] = "AutoCAD Binary DXF";
    if ((end >= 18 && std::memcmp(data, kBinary, 18) == 0)
        || (end > 0 && std::memchr(data, 0, std::size_t(end)) != nullptr))
        fail("Binary DXF / embedded NUL is not supported. Save as ASCII DXF.");

    // A UTF-8 byte-order mark is no part of the first line.
    qsizetype begin = 0;
    if (end >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0)
        begin = 3;

    // DXF 2007 and later store text as UTF-8, earlier versions in a code
    // page; the header's version says which, not a search of the bytes.
    const HeaderFacts header = scanHeader(data, begin, end);
    // A version that is missing or not listed here is read as Latin-1.
    const bool utf8 = header.version == QLatin1String("AC1021") || header.version == QLatin1String("AC1024")
                      || header.version == QLatin1String("AC1027")
                      || header.version == QLatin1String("AC1032");
    // The text starts at data and not at begin, so offsets count from the first byte even when a
    // byte-order mark is skipped.
    const Text text{data, utf8 ? Encoding::Utf8 : Encoding::Latin1};
    if (utf8 && !validUtf8(data + begin, end - begin))
        fail("Invalid DXF text encoding.");

    // Lines that are empty or only white space at the end do not count.
    while (end > begin) {
        qsizetype lineStart = end;
        while (lineStart > begin && data[lineStart - 1] != '\n')
            --lineStart;
        if (!text.trimmed({lineStart, end}).empty())
            break;
        // Drops the newline before the blank line as well, so the count below does not see an
        // empty last line.
        end = lineStart > begin ? lineStart - 1 : begin;
    }
    qsizetype lines = 0;
    // Lines are newlines plus one, as the last line has none: "0\nEOF" has one newline and so 2
    // lines, a single pair. An odd total means a code without its value.
    if (end > begin) {
        lines = 1;
        for (const char* p = data + begin;
             (p = static_cast<const char*>(std::memchr(p, '\n', std::size_t(data + end - p)))) != nullptr;
             ++p)
            ++lines;
    }
    if (lines % 2 != 0)
        fail("Truncated DXF group-code/value pair.");

    DxfImport out;
    out.declaredUnits = checkStructure(text, begin, end);
    out.millimetresPerUnit = unitFactor(out.declaredUnits);
    // The exact comparison is sound, because unitFactor returns a literal 0.0 and computes
    // nothing.
    if (out.millimetresPerUnit == 0.0) {
        out.notes.append(QStringLiteral(
            "Drawing units are absent or unsupported. Choose the source unit explicitly; no "
            "automatic guess."));
    }

    readRecords(text, begin, end, out);

    // ANSI_1252 is left out because it agrees with Latin-1 except for the bytes 0x80 to 0x9F.
    const bool legacyCodePage = header.codePage.startsWith(QLatin1String("ANSI_"), Qt::CaseInsensitive)
                                && header.codePage.compare(QLatin1String("ANSI_1252"), Qt::CaseInsensitive) != 0;
    if (!utf8 && legacyCodePage) {
        const QString note = QStringLiteral(
            "Legacy DXF text encoding may differ from Latin-1; verify labels against the original "
            "drawing.");
        if (!out.notes.contains(note))
            out.notes.append(note);
    }
    // Keep this the last note added; the header file promises that position to callers.
    out.notes.append(QStringLiteral(
        "Source layer names are retained; colours, linetypes and source layer visibility are not "
        "reproduced. Imported curves are visible on the chosen destination levels."));
    // A file whose records were all skipped ends here as well, and its counts and notes are lost
    // with the import.
    if (out.entities.empty())
        fail("No supported drawing entities found; drawing was not changed.");
    return out;
}

} // namespace geom
