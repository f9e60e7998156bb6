#include "tools/sketch/lettering/cxffont.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>

using lettering::cxfGlyph;

namespace {

const QString kArcs = QStringLiteral("LetteringArcs");
const QString kRecords = QStringLiteral("LetteringRecords");

int chords(const QPainterPath& p)
{
    int n = 0;
    for (int i = 0; i < p.elementCount(); ++i)
        n += p.elementAt(i).isLineTo() ? 1 : 0;
    return n;
}

int moves(const QPainterPath& p)
{
    return p.elementCount() - chords(p);
}

// How far the second point lies above the first: counter-clockwise arcs
// through angle 0 rise there, clockwise ones fall.
double rise(const QPainterPath& p)
{
    return p.elementCount() > 1 ? p.elementAt(1).y - p.elementAt(0).y : 0.0;
}

} // namespace

TEST(CxfFont, ArcsAndBulges)
{
    const struct {
        char c;
        int chords;
    } arcs[] = {{'A', 72}, {'B', 5}, {'C', 5}, {'D', 36}, {'E', 36}, {'F', 72}, {'G', 72}};
    for (const auto& a : arcs) {
        const lettering::CxfGlyph g = cxfGlyph(kArcs, QChar(a.c));
        EXPECT_TRUE(g.ok) << a.c;
        EXPECT_EQ(chords(g.path), a.chords) << a.c;
        EXPECT_EQ(moves(g.path), 1) << a.c;
    }
    for (char c : {'A', 'B', 'D', 'G'})
        EXPECT_GT(rise(cxfGlyph(kArcs, QChar(c)).path), 0.0) << c;
    for (char c : {'C', 'F'})
        EXPECT_LT(rise(cxfGlyph(kArcs, QChar(c)).path), 0.0) << c;

    // A full circle of radius 1 is 2 units wide, so the advance is (2 + 3) / 9;
    // it is shifted to start at x = 0 and scaled to the cap height.
    const lettering::CxfGlyph circle = cxfGlyph(kArcs, 'A');
    EXPECT_NEAR(circle.advance, 5.0 / 9.0, 1e-12);
    EXPECT_NEAR(circle.path.boundingRect().left(), 0.0, 1e-12);
    EXPECT_NEAR(circle.path.boundingRect().width(), 2.0 / 9.0, 1e-12);

    // The bulge 1 half circle from (0, 0) to (5, 0) passes (2.5, -2.5).
    const QPainterPath bulge = cxfGlyph(kArcs, 'E').path;
    EXPECT_NEAR(bulge.elementAt(18).x, 2.5 / 9.0, 1e-12);
    EXPECT_NEAR(bulge.elementAt(18).y, -2.5 / 9.0, 1e-12);
    EXPECT_NEAR(bulge.elementAt(36).x, 5.0 / 9.0, 1e-15);
    EXPECT_EQ(chords(cxfGlyph(kArcs, 'O').path), 1);
    // PLC closes back to the first vertex.
    const QPainterPath closed = cxfGlyph(kArcs, 'P').path;
    EXPECT_EQ(chords(closed), 3);
    EXPECT_EQ(closed.elementAt(3).x, 0.0);
    EXPECT_EQ(closed.elementAt(3).y, 0.0);

    // No radius, not even a move.
    const lettering::CxfGlyph none = cxfGlyph(kArcs, 'L');
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.path.elementCount(), 0);
    EXPECT_NEAR(none.advance, 1.0 / 3.0, 1e-15);
}

TEST(CxfFont, FarAnglesAndCoordinatesAreBounded)
{
    // However far apart the angles, an arc is at most one turn (a start
    // angle of 1e300 degrees has no resolution left and may draw nothing).
    for (char c : {'H', 'I', 'J', 'K'})
        EXPECT_LE(chords(cxfGlyph(kArcs, QChar(c)).path), 72) << c;
    EXPECT_TRUE(cxfGlyph(kArcs, 'I').ok);
    EXPECT_TRUE(cxfGlyph(kArcs, 'K').ok);
    // A record reaching beyond 1000 units is dropped like a malformed one.
    const lettering::CxfGlyph far = cxfGlyph(kArcs, 'M');
    EXPECT_TRUE(far.ok);
    EXPECT_EQ(chords(far.path), 1);
    EXPECT_NEAR(far.advance, 7.0 / 9.0, 1e-12);
    EXPECT_FALSE(cxfGlyph(kArcs, 'N').ok);
    EXPECT_FALSE(cxfGlyph(kArcs, 'Q').ok);
    EXPECT_FALSE(cxfGlyph(kArcs, 'R').ok);

    // Spacing headers that are no sensible number read as 0.
    const lettering::CxfGlyph spaced = cxfGlyph("LetteringSpacing", 'A');
    EXPECT_TRUE(spaced.ok);
    EXPECT_NEAR(spaced.advance, 4.0 / 9.0, 1e-12);
    EXPECT_EQ(cxfGlyph("LetteringSpacing", ' ').advance, 0.0);
    EXPECT_NEAR(cxfGlyph("LetteringWords", 'A').advance, 4.0 / 9.0, 1e-12);
    EXPECT_NEAR(cxfGlyph("LetteringWords", ' ').advance, 0.5, 1e-12);
}

TEST(CxfFont, MalformedRecordsAndHeaders)
{
    // Only the last record of A is valid: the rest have a wrong count, an
    // unknown kind, a word, a non-finite or a far value, or no blank; the
    // records under the dropped headers do not reach A either.
    const lettering::CxfGlyph a = cxfGlyph(kRecords, 'A');
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(chords(a.path), 1);
    EXPECT_NEAR(a.advance, 7.0 / 9.0, 1e-12);

    const lettering::CxfGlyph empty = cxfGlyph(kRecords, 'B');
    EXPECT_FALSE(empty.ok);
    EXPECT_NEAR(empty.advance, 1.0 / 3.0, 1e-15);
    EXPECT_FALSE(cxfGlyph(kRecords, 'C').ok);
    EXPECT_NEAR(cxfGlyph(kRecords, 'G').advance, 1.0, 1e-12);
    EXPECT_TRUE(cxfGlyph(kRecords, 'J').ok);
    // No case folding.
    EXPECT_FALSE(cxfGlyph(kRecords, 'j').ok);
    // Strokes of zero length draw nothing; a closed stroke does.
    EXPECT_FALSE(cxfGlyph(kRecords, 'E').ok);
    EXPECT_TRUE(cxfGlyph(kRecords, 'F').ok);

    const lettering::CxfGlyph blank = cxfGlyph(kRecords, ' ');
    EXPECT_TRUE(blank.ok);
    EXPECT_TRUE(blank.path.isEmpty());
    EXPECT_NEAR(blank.advance, 0.75, 1e-15);

    // Shifted to its left edge; never narrower than 2 units.
    const QRectF h = cxfGlyph(kRecords, 'H').path.boundingRect();
    EXPECT_NEAR(h.left(), 0.0, 1e-15);
    EXPECT_NEAR(h.right(), 2.0 / 9.0, 1e-15);
    EXPECT_NEAR(cxfGlyph(kRecords, 'H').advance, 5.0 / 9.0, 1e-12);

    const lettering::CxfGlyph unknown = cxfGlyph("NoSuchFont", 'A');
    EXPECT_FALSE(unknown.ok);
    EXPECT_TRUE(unknown.path.isEmpty());
    EXPECT_TRUE(cxfGlyph("NoSuchFont", ' ').ok);
    EXPECT_NEAR(cxfGlyph("NoSuchFont", ' ').advance, 0.75, 1e-15);
}

TEST(CxfFont, NamesOfTheBuiltInFonts)
{
    EXPECT_EQ(lettering::cxfFontNames(),
              QStringList({"Standard", "RomanS", "RomanP", "ScriptS", "CourierCad", "Cursive",
                           "GothGRT"}));
    const QStringList display = {"Standard CAD", "Roman Simplex", "Roman Plain", "Script Simplex",
                                 "Courier CAD",  "Cursive",       "Gothic German"};
    for (int i = 0; i < display.size(); ++i)
        EXPECT_EQ(lettering::cxfFontDisplayName(lettering::cxfFontNames()[i]), display[i]);
    EXPECT_EQ(lettering::cxfFontDisplayName("Other"), "Other");
}

TEST(CxfFont, BuiltInFonts)
{
    for (const QString& font : lettering::cxfFontNames()) {
        for (char16_t c = 0x21; c <= 0x7E; ++c)
            EXPECT_TRUE(cxfGlyph(font, QChar(c)).ok) << font.toStdString() << " " << int(c);
        EXPECT_NEAR(cxfGlyph(font, ' ').advance, 0.75, 1e-15) << font.toStdString();
        const lettering::CxfGlyph h = cxfGlyph(font, 'H');
        const double gap = font == "Cursive" ? 0.5 / 9.0 : 3.0 / 9.0;
        EXPECT_NEAR(h.advance - h.path.boundingRect().width(), gap, 1e-9) << font.toStdString();
        // Capitals stand on the baseline and are one cap height tall.
        EXPECT_NEAR(h.path.boundingRect().bottom(), 1.0, 1e-4) << font.toStdString();
        EXPECT_FALSE(cxfGlyph(font, QChar(0x00E9)).ok);
    }
    for (char16_t c : {0x00D8, 0x00F8, 0x00B0, 0x00B1})
        EXPECT_TRUE(cxfGlyph("Standard", QChar(c)).ok) << int(c);
    EXPECT_FALSE(cxfGlyph("RomanS", QChar(0x00D8)).ok);

    const lettering::CxfGlyph degree = cxfGlyph("Standard", QChar(0x00B0));
    EXPECT_EQ(chords(degree.path), 72);
    EXPECT_EQ(moves(degree.path), 1);
    EXPECT_NEAR(degree.path.boundingRect().top(), 2.0 / 3.0, 1e-12);
    EXPECT_NEAR(degree.path.boundingRect().bottom(), 1.0, 1e-12);
    EXPECT_NEAR(degree.advance, 2.0 / 3.0, 1e-12);
    EXPECT_DOUBLE_EQ(cxfGlyph("Standard", QChar(0x00D8)).advance, cxfGlyph("Standard", 'O').advance);
    EXPECT_DOUBLE_EQ(cxfGlyph("Standard", QChar(0x00F8)).advance, cxfGlyph("Standard", 'o').advance);

    // The terms of the font data travel with it.
    for (const char* notice : {"HERSHEY-NOTICE.txt", "FONTS-README.txt"})
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/resources/fonts/") + notice)) << notice;
}

TEST(CxfFont, GeneratorWritesTheCommittedFonts)
{
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QString source = QStringLiteral(LUMORA_SOURCE_DIR);
    QProcess run;
    run.start("python3", {source + "/scripts/generate_cxf_fonts.py", "--out", out.path()});
    ASSERT_TRUE(run.waitForFinished(60000));
    ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();

    const QStringList written = QDir(out.path()).entryList(QDir::Files, QDir::Name);
    const QStringList committed =
        QDir(source + "/resources/fonts").entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(written, committed);
    EXPECT_EQ(written.size(), 9);
    for (const QString& name : written) {
        QFile a(out.path() + "/" + name);
        QFile b(source + "/resources/fonts/" + name);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        EXPECT_TRUE(a.readAll() == b.readAll()) << name.toStdString();
    }
}
