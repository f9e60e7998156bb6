/*
 * Damages valid DXF files at random and checks that the reader either returns a consistent drawing
 * or throws one of a fixed list of messages. Three seed files cover different encodings, line ends
 * and headers; a generator with a fixed seed picks one per case and applies one to eight edits to
 * a copy. A successful read is then checked entity by entity, and a failure is looked up by its
 * exact text. Final counts make sure the edits still reach both outcomes often enough.
 */
#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <type_traits>
#include <variant>

#include <gtest/gtest.h>

#include "exchange/dxf/drawingexchange.h"
#include "tests/exchange/dxf/dxffixtures.h"

using namespace geom;
using namespace dxftest;

namespace {

// Texts are compared whole, so a message reworded or added in the reader has to be changed here
// too, or the cases that hit it fail.
const std::set<std::string> kMessages{
    "DXF exceeds the 64 MB import limit.",
    "Binary DXF / embedded NUL is not supported. Save as ASCII DXF.",
    "Invalid DXF text encoding.",
    "Truncated DXF group-code/value pair.",
    "Invalid DXF group code.",
    "Malformed DXF section.",
    "Invalid DXF units.",
    "Incomplete DXF: missing ENTITIES / ENDSEC / EOF.",
    "Invalid / excessive DXF numeric value.",
    "DXF entity is missing coordinates.",
    "DXF exceeds 100,000 supported entities; split the drawing before import.",
    "No supported drawing entities found; drawing was not changed.",
    "Invalid DXF extrusion direction.",
    "Zero-length DXF line.",
    "Invalid DXF radius.",
    "DXF arc missing angles.",
    "Polyline vertex missing Y.",
    "Polyline missing X.",
    "Polyline bulge missing vertex.",
    "Invalid DXF polyline vertex count.",
    "Duplicate DXF polyline vertices.",
    "Invalid DXF ellipse.",
    "Invalid DXF elliptical arc.",
    "Spline control point missing Y.",
    "Spline control point missing X.",
    "Unsorted spline knots.",
    "Invalid spline weight.",
    "Invalid or unsupported DXF spline control data.",
    "DXF spline knot / control counts disagree.",
    "DXF spline is not a valid B-spline; no approximate replacement was made.",
    "Invalid DXF text height.",
    "Zero-length DXF arc.",
    "DXF layer name is longer than 255 characters.",
    "DXF record type is longer than 255 characters.",
    "DXF has more than 1,000 record types.",
};

const QString kLayerNote = QStringLiteral(
    "Source layer names are retained; colours, linetypes and source layer visibility are not "
    "reproduced. Imported curves are visible on the chosen destination levels.");

// Mixes records that give entities with ones such as HATCH and INSERT that do not, so edits reach
// both paths. The text is a parameter because its bytes have to suit the encoding of the file
// around it.
QByteArray allTypes(const QByteArray& text)
{
    QByteArray e;
    e += record("LINE", {{5, "2F"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "Outline"}, {100, "AcDbLine"},
                         {39, "1"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "10"}, {21, "0"}, {31, "0"}});
    e += record("POINT", {{10, "5"}, {20, "5"}, {30, "0"}});
    e += record("CIRCLE", {{8, "Holes"}, {10, "10"}, {20, "5"}, {40, "3"}, {230, "-1"}});
    // The end angle of 400 degrees lies beyond one turn, so angle reduction is exercised even
    // before any edit.
    e += record("ARC", {{8, "Holes"}, {10, "0"}, {20, "0"}, {40, "2"}, {50, "30"}, {51, "400"}});
    // A 42 group belongs to the vertex before it: here the second vertex has bulge 1, and the last
    // has 0.5 on the segment that closes the outline.
    e += record("LWPOLYLINE", {{8, "Slot"}, {90, "4"}, {70, "1"}, {10, "0"}, {20, "0"}, {10, "20"}, {20, "0"},
                               {42, "1"}, {10, "20"}, {20, "10"}, {10, "0"}, {20, "10"}, {42, "0.5"}});
    e += record("ELLIPSE", {{10, "50"}, {20, "0"}, {11, "10"}, {21, "0"}, {40, "0.5"}});
    e += record("ELLIPSE", {{10, "0"}, {20, "0"}, {11, "10"}, {21, "0"}, {40, "0.5"}, {41, "0.3"}, {42, "2"}});
    // Eight knots match four control points plus degree 3 plus 1. The four 41 groups are weights,
    // which makes this curve rational.
    e += record("SPLINE", {{71, "3"}, {72, "8"}, {73, "4"}, {40, "0"}, {40, "0"}, {40, "0"}, {40, "0"},
                           {40, "1"}, {40, "1"}, {40, "1"}, {40, "1"}, {10, "0"}, {20, "0"}, {10, "1"},
                           {20, "2"}, {10, "3"}, {20, "2"}, {10, "4"}, {20, "0"}, {41, "1"}, {41, "2"},
                           {41, "1"}, {41, "1"}});
    e += record("TEXT", {{8, "Notes"}, {10, "1"}, {20, "1"}, {40, "2.5"}, {1, text}, {50, "90"}, {72, "1"},
                         {11, "2"}, {21, "2"}});
    e += record("MTEXT", {{1, "note"}});
    e += record("INSERT", {{2, "B"}});
    e += record("VIEWPORT", {{10, "0"}});
    e += record("HATCH", {{2, "SOLID"}});
    return e;
}

QList<QByteArray> seeds()
{
    // The byte B0 is the degree sign in Latin-1 but not valid UTF-8 on its own, so this text fits
    // only a file read with a single-byte encoding.
    const QByteArray latin = dxfFile(allTypes("%%c25 50\xB0"), variable("$ACADVER", 1, "AC1015")
                                                                 + variable("$INSUNITS", 70, "4")
                                                                 + variable("$DWGCODEPAGE", 3, "ANSI_1251"));
    QByteArray utf8 = dxfFile(allTypes("50\xC2\xB0 \xE2\x88\x85"), variable("$ACADVER", 1, "AC1027")
                                                                       + variable("$INSUNITS", 70, "1"));
    // CRLF line ends put the carriage-return handling under test along with UTF-8.
    utf8.replace("\n", "\r\n");
    const QByteArray r12 = dxfFile(allTypes("R12"));
    return {latin, utf8, r12};
}

bool finite(const Point& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

bool finiteEntity(const Entity& entity)
{
    return std::visit(
        [](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            // The branch is chosen at compile time for each alternative of the variant. A type not
            // named falls into the last branch, and compiles only if it has the ellipse fields
            // used there.
            if constexpr (std::is_same_v<T, Point>) {
                return finite(e);
            } else if constexpr (std::is_same_v<T, Line>) {
                return finite(e.start) && finite(e.end);
            } else if constexpr (std::is_same_v<T, Circle>) {
                return finite(e.center) && finite(e.normal) && finite(e.xDir) && std::isfinite(e.radius);
            } else if constexpr (std::is_same_v<T, Arc>) {
                return finite(e.center) && finite(e.normal) && finite(e.xDir) && std::isfinite(e.radius)
                       && std::isfinite(e.startAngle) && std::isfinite(e.endAngle);
            } else if constexpr (std::is_same_v<T, Dimension>) {
                return finite(e.p1) && finite(e.p2) && finite(e.textPosition) && std::isfinite(e.value)
                       && std::isfinite(e.textHeight);
            } else if constexpr (std::is_same_v<T, Spline>) {
                for (const Point& p : e.controlPoints) {
                    if (!finite(p))
                        return false;
                }
                for (const double w : e.weights) {
                    if (!std::isfinite(w))
                        return false;
                }
                return true;
            } else {
                return finite(e.center) && finite(e.normal) && finite(e.xDir)
                       && std::isfinite(e.majorRadius) && std::isfinite(e.minorRadius);
            }
        },
        entity);
}

// Line starts of the bytes, for the line edits.
QList<qsizetype> lineStarts(const QByteArray& b)
{
    // When the bytes end in a line feed, the last start equals the size and marks an empty line:
    // "0\nEOF\n" gives 0, 2 and 6. The edits rely on such a start being a valid position for mid
    // and insert.
    QList<qsizetype> starts{0};
    for (qsizetype i = 0; i < b.size(); ++i) {
        if (b[i] == '\n')
            starts.append(i + 1);
    }
    return starts;
}

class Mutator {
public:
    explicit Mutator(unsigned seed) : rng_(seed) {}

    // Returns 0 to n - 1 and needs n of at least 1, since the distribution requires its lower
    // bound not to exceed the upper.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    void edit(QByteArray& b)
    {
        static const char bytes[] = {'\x00', '\x0A', '\x0D', '\xB0', '\xC3', '\xFF'};
        static const char* const values[] = {"1e12", "1.000001e12", "-1e12", "nan", "inf", "1e309",
                                             "1,5",  "0x10",        "",      " ",   "99999999999"};
        // An earlier cut can leave nothing, and picking a position among zero bytes would break
        // the precondition of pick.
        if (b.isEmpty())
            return;
        // Value edits are the most frequent, so that enough cases still
        // read and reach the entity conversion.
        static const int kinds[] = {0, 1, 2, 3, 4, 5, 6, 6, 6, 6, 6, 6, 6, 3, 4};
        switch (kinds[pick(int(sizeof kinds / sizeof kinds[0]))]) {
        case 0: // overwrite a byte
            b[pick(int(b.size()))] = bytes[pick(6)];
            break;
        case 1: { // insert bytes
            QByteArray ins;
            for (int i = 0, n = 1 + pick(4); i < n; ++i)
                ins += bytes[pick(6)];
            b.insert(pick(int(b.size()) + 1), ins);
            break;
        }
        case 2: // delete bytes
            // A count that runs past the end is clipped by QByteArray::remove, so no bound is
            // needed here.
            b.remove(pick(int(b.size())), 1 + pick(8));
            break;
        case 3: { // duplicate one line, or a code line with its value
            const QList<qsizetype> s = lineStarts(b);
            // A span of one line moves every later line from code to value or back, while a span
            // of two keeps that alternation.
            const int span = 1 + pick(2);
            const int i = pick(int(s.size()));
            // Near the end there may be no start at i + span, and the piece then runs to the end
            // of the bytes.
            const qsizetype end = i + span < s.size() ? s[i + span] : b.size();
            b.insert(s[i], b.mid(s[i], end - s[i]));
            break;
        }
        case 4: { // swap two neighbouring lines, or two neighbouring pairs
            const QList<qsizetype> s = lineStarts(b);
            const int span = 1 + pick(2);
            // The swap reads the start at i + 2 * span, so it needs one more start than the lines
            // it moves. With span 2 and five starts, i can only be 0 and the last index read is 4.
            if (s.size() < 2 * span + 1)
                break;
            const int i = pick(int(s.size()) - 2 * span);
            const QByteArray first = b.mid(s[i], s[i + span] - s[i]);
            const QByteArray second = b.mid(s[i + span], s[i + 2 * span] - s[i + span]);
            b.replace(s[i], first.size() + second.size(), second + first);
            break;
        }
        case 5: // cut short
            // The new length is below the old one, so at least one byte goes; it may be zero.
            b.truncate(pick(int(b.size())));
            break;
        default: { // set a value line
            const QList<qsizetype> s = lineStarts(b);
            if (s.size() < 2)
                break;
            // In an intact file lines alternate between code and value from index 0, so odd
            // indexes are values. After an edit that added or removed a single line, this may hit
            // a code instead.
            const int i = 1 + 2 * pick(int(s.size()) / 2);
            if (i >= s.size())
                break;
            qsizetype end = i + 1 < s.size() ? s[i + 1] - 1 : b.size();
            // Keeps the carriage return of a CRLF line, so only the value changes and not the line
            // end.
            if (end > s[i] && b[end - 1] == '\r')
                --end;
            b.replace(s[i], end - s[i], values[pick(11)]);
            break;
        }
        }
    }

private:
    std::mt19937 rng_;
};

} // namespace

TEST(DxfFuzz, EveryMangledFileReadsOrFailsWithAMessage)
{
    // The seeds must read unedited; otherwise a failure below could come from the seed and not
    // from the edits.
    const QList<QByteArray> inputs = seeds();
    for (const QByteArray& seed : inputs)
        ASSERT_NO_THROW(readDxf(seed));

    // The fixed seed makes a run repeatable with the same standard library. The mapping done by
    // uniform_int_distribution is not fixed by the standard, so another library may produce other
    // cases.
    Mutator mutate(20261226u);
    std::map<std::string, int> outcomes;
    int reads = 0;
    for (int c = 0; c < 500; ++c) {
        QByteArray bytes = inputs[mutate.pick(3)];
        // 1, 2, 4 or 8 edits.
        for (int i = 0, n = 1 << mutate.pick(4); i < n; ++i)
            mutate.edit(bytes);
        try {
            const DxfImport d = readDxf(bytes);
            ++reads;
            ++outcomes["(read)"];
            // Each entity has its source layer at the same index, so both lists must keep equal
            // length.
            ASSERT_EQ(d.entities.size(), std::size_t(d.sourceLayers.size())) << "case " << c;
            ASSERT_LE(d.entities.size(), 100000u);
            for (const Entity& e : d.entities) {
                std::visit(
                    [&](const auto& v) {
                        EXPECT_TRUE(v.selected) << "case " << c;
                        EXPECT_EQ(v.plane, "3D") << "case " << c;
                        EXPECT_EQ(v.level, 1) << "case " << c;
                    },
                    e);
                EXPECT_TRUE(finiteEntity(e)) << "case " << c;
            }
            // A set drops repeats, so equal sizes mean that no note was given twice.
            EXPECT_EQ(QSet<QString>(d.notes.begin(), d.notes.end()).size(), d.notes.size()) << "case " << c;
            ASSERT_FALSE(d.notes.isEmpty());
            EXPECT_EQ(d.notes.back(), kLayerNote) << "case " << c;
        } catch (const std::runtime_error& e) {
            // Other exception types are not caught here, so they end the test as a failure.
            EXPECT_TRUE(kMessages.count(e.what())) << "case " << c << ": " << e.what();
            ++outcomes[e.what()];
        }
    }
    for (const auto& [outcome, count] : outcomes)
        std::printf("%5d  %s\n", count, outcome.c_str());
    // Guards the test itself: if nearly every case failed early, entity conversion would hardly be
    // tested.
    EXPECT_GE(reads, 50);
    EXPECT_GE(outcomes.size(), 11u); // the reads and at least ten messages
}
