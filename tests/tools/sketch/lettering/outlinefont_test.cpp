/*
 * Checks text turned into font outlines: generate() yields a path or an error, and toEntities()
 * turns the path into lines and splines that are counted by kind. The expected sizes are those of
 * DejaVu Sans, so the tests need that font installed and its file on disk. The last test loads
 * font files directly, good and bad, and watches the application's list of font families.
 */
#include "tools/sketch/lettering/outlinefont.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <variant>

#include "tools/sketch/lettering/textentities.h"
#include "tools/sketch/lettering/textlayout.h"

namespace {

const QString kNoOutline = "The selected font cannot produce vector outlines for this character.";
const QString kCannotLoad = "Could not load this font file.";

lettering::Settings outline(const QString& text)
{
    lettering::Settings s;
    s.text = text;
    s.singleLine = false;
    s.outlineFont = QFontDatabase::font("DejaVu Sans", "Book", 12);
    s.height = 10;
    s.spacing = 0;
    return s;
}

struct Counts {
    int lines = 0;
    int splines = 0;
};

Counts counts(const std::vector<geom::Entity>& entities)
{
    Counts c;
    for (const geom::Entity& e : entities) {
        c.lines += std::holds_alternative<geom::Line>(e) ? 1 : 0;
        c.splines += std::holds_alternative<geom::Spline>(e) ? 1 : 0;
    }
    return c;
}

// Returns an empty string if the file is not there, which the caller turns into a failed
// assertion.
QString dejaVuFile()
{
    for (const QString& p : {QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")})
        if (QFile::exists(p))
            return p;
    return {};
}

} // namespace

TEST(OutlineFont, GlyphsAsEntities)
{
    // Without this family the font database would hand out a substitute, and the numbers below
    // would not fit.
    ASSERT_TRUE(QFontDatabase::families().contains("DejaVu Sans"));
    lettering::Result r = lettering::generate(outline("H"));
    ASSERT_EQ(r.error, "");
    const std::vector<geom::Entity> h = lettering::toEntities(r.path);
    // The H has twelve corners joined by straight edges, hence twelve lines; two of them make 24
    // further down.
    EXPECT_EQ(counts(h).lines, 12);
    EXPECT_EQ(counts(h).splines, 0);
    const QRectF box = r.path.boundingRect();
    // y grows upward here, so top() is the baseline at 0 and bottom() the cap height of 10. The
    // left edge at 1.35 shows that the glyph keeps its side bearing instead of being moved to x =
    // 0.
    EXPECT_NEAR(box.top(), 0.0, 0.01);
    EXPECT_NEAR(box.bottom(), 10.0, 0.01);
    EXPECT_NEAR(box.left(), 1.35, 0.01);
    EXPECT_NEAR(box.right(), 8.97, 0.01);

    r = lettering::generate(outline("O"));
    ASSERT_EQ(r.error, "");
    const Counts o = counts(lettering::toEntities(r.path));
    EXPECT_EQ(o.lines, 0);
    EXPECT_GT(o.splines, 0);

    // A blank adds its advance and no geometry.
    r = lettering::generate(outline("H H"));
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(counts(lettering::toEntities(r.path)).lines, 24);
    EXPECT_GT(r.path.boundingRect().width(), 2 * box.width());
    EXPECT_EQ(lettering::generate(outline("H ")).path, lettering::generate(outline("H")).path);
}

TEST(OutlineFont, MissingGlyphs)
{
    // Neither a private-use character nor a letter of a script the font lacks
    // may come out as the missing-glyph box or a fallback font's outline.
    // The toolkit would borrow the CJK letter from this font.
    ASSERT_TRUE(QFontDatabase::families().contains("Droid Sans Fallback"));
    // The A has an outline of its own, yet one missing character is enough to leave the whole path
    // empty.
    for (const QString& text : {QStringLiteral("A\ue000"), QStringLiteral("\u4e2d")}) {
        const lettering::Result r = lettering::generate(outline(text));
        EXPECT_EQ(r.error, kNoOutline);
        EXPECT_TRUE(r.path.isEmpty());
    }
    const lettering::OutlineMetrics m = lettering::outlineMetrics(outline("").outlineFont, 10);
    EXPECT_EQ(lettering::outlineGlyph(m, " ").error, "");
    EXPECT_GT(lettering::outlineGlyph(m, " ").advance, 0.0);
    EXPECT_TRUE(lettering::outlineGlyph(m, " ").path.isEmpty());
    // Cap height 729 px at 1000 px.
    EXPECT_NEAR(m.scale, 10.0 / 729.0, 1e-9);
}

TEST(OutlineFont, LoadingFontFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = dejaVuFile();
    ASSERT_FALSE(source.isEmpty());
    const QString copy = dir.filePath("copy.ttf");
    ASSERT_TRUE(QFile::copy(source, copy));
    const lettering::OutlineFontFile loaded = lettering::loadOutlineFontFile(copy);
    EXPECT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.error, "");
    EXPECT_TRUE(loaded.families.contains("DejaVu Sans"));

    const QString garbage = dir.filePath("garbage.ttf");
    QFile g(garbage);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write(QByteArray(100, 'x'));
    g.close();
    const QString fifo = dir.filePath("pipe.ttf");
    // Opening a pipe for reading waits for a writer, and none comes, so a loader that simply
    // opened it would hang the test. /dev/zero below is the similar case of data that never ends.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.ttf"));

    // Taken after the good file was loaded, so a difference at the end can only come from the
    // failed loads.
    const QStringList before = QFontDatabase::families();
    for (const QString& path : {garbage, fifo, dir.filePath("folder.ttf"), dir.filePath("none.ttf"),
                                QStringLiteral("/dev/zero"), QString()}) {
        const lettering::OutlineFontFile r = lettering::loadOutlineFontFile(path);
        EXPECT_FALSE(r.ok) << path.toStdString();
        EXPECT_EQ(r.error, kCannotLoad);
        EXPECT_TRUE(r.families.isEmpty());
    }
    EXPECT_EQ(QFontDatabase::families(), before);
}
