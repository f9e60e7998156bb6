/*
 * Pins the single-stroke font down to exact coordinates: letter advances, glyph shapes, character
 * lookup and the styles built from the plain glyph. Coordinates are in cap heights with y growing
 * upward from the baseline, and a capital stays inside a cell 4/6 wide and 1 high. The helpers
 * reduce a path to its points or its number of strokes, and styled glyphs are compared with the
 * plain ones.
 */
#include "tools/sketch/lettering/strokefont.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using lettering::StrokeStyle;

namespace {

// A cubic adds three entries, its two control points and then its end, so indices count path
// elements rather than corners.
std::vector<QPointF> points(const QPainterPath& p)
{
    std::vector<QPointF> out;
    for (int i = 0; i < p.elementCount(); ++i)
        out.emplace_back(p.elementAt(i).x, p.elementAt(i).y);
    return out;
}

int moves(const QPainterPath& p)
{
    int n = 0;
    for (int i = 0; i < p.elementCount(); ++i)
        n += p.elementAt(i).isMoveTo() ? 1 : 0;
    return n;
}

bool near(const QPointF& a, const QPointF& b)
{
    return std::abs(a.x() - b.x()) < 1e-12 && std::abs(a.y() - b.y()) < 1e-12;
}

} // namespace

TEST(StrokeFont, AdvancesAndNames)
{
    // The plain advance is 4/6; the others follow as 0.7 x 4/6 = 0.4667, 4/6 + 0.22 = 0.8867 and
    // 4/6 + 2 x 0.08 = 0.8267. The values 7 and -1 name no style and get the plain advance.
    const struct {
        int style;
        double advance;
    } cases[] = {{0, 0.6666666666666666}, {1, 0.4666666666666666}, {2, 0.8866666666666666},
                 {3, 2.0 / 3.0},          {4, 0.8266666666666667}, {7, 2.0 / 3.0},
                 {-1, 2.0 / 3.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(lettering::strokeAdvance(static_cast<StrokeStyle>(c.style)), c.advance)
            << c.style;
    EXPECT_EQ(lettering::strokeStyleNames(),
              QStringList({"Classic", "Condensed", "Slanted", "Rounded", "Roman"}));
}

TEST(StrokeFont, GlyphsAndLookup)
{
    const std::vector<QPointF> minus = points(lettering::strokeGlyph('-'));
    ASSERT_EQ(minus.size(), 2u);
    EXPECT_TRUE(near(minus[0], {0, 0.5}));
    EXPECT_TRUE(near(minus[1], {4.0 / 6.0, 0.5}));
    const std::vector<QPointF> stop = points(lettering::strokeGlyph('.'));
    ASSERT_EQ(stop.size(), 2u);
    EXPECT_TRUE(near(stop[0], {0, 0}));
    EXPECT_TRUE(near(stop[1], {1.0 / 6.0, 0}));

    // One case: lower case folds to the capitals, ø to Ø.
    bool ok = false;
    EXPECT_EQ(lettering::strokeGlyph('a', &ok), lettering::strokeGlyph('A'));
    EXPECT_TRUE(ok);
    EXPECT_EQ(lettering::strokeGlyph(QChar(0x00F8), &ok), lettering::strokeGlyph(QChar(0x00D8)));
    EXPECT_TRUE(ok);
    EXPECT_EQ(moves(lettering::strokeGlyph('A')), 2);

    for (QChar c : {QChar('?'), QChar(0x00E9), QChar('%')}) {
        // Preset to the opposite of the expected value, so the check fails if the call leaves ok
        // untouched.
        ok = true;
        EXPECT_TRUE(lettering::styledStrokeGlyph(c, StrokeStyle::Rounded, &ok).isEmpty()) << c.unicode();
        EXPECT_FALSE(ok) << c.unicode();
    }
    ok = false;
    EXPECT_TRUE(lettering::strokeGlyph(' ', &ok).isEmpty());
    EXPECT_TRUE(ok);
    EXPECT_FALSE(lettering::strokeGlyph('W', nullptr).isEmpty());

    // Every capital and digit is in the table and draws inside its cell.
    for (const QChar c : QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-./+")) {
        const QRectF box = lettering::strokeGlyph(c, &ok).boundingRect();
        EXPECT_TRUE(ok) << c.toLatin1();
        EXPECT_GE(box.left(), 0.0);
        EXPECT_LE(box.right(), 4.0 / 6.0 + 1e-12);
        EXPECT_GE(box.top(), 0.0);
        EXPECT_LE(box.bottom(), 1.0 + 1e-12);
    }
}

TEST(StrokeFont, Styles)
{
    // Condensed and Slanted are affine: the top of the I leans 0.22 right.
    const QPainterPath i = lettering::strokeGlyph('I');
    const QPainterPath slanted = lettering::styledStrokeGlyph('I', StrokeStyle::Slanted);
    ASSERT_EQ(slanted.elementCount(), i.elementCount());
    for (int k = 0; k < i.elementCount(); ++k) {
        EXPECT_DOUBLE_EQ(slanted.elementAt(k).x, i.elementAt(k).x + 0.22 * i.elementAt(k).y);
        EXPECT_DOUBLE_EQ(slanted.elementAt(k).y, i.elementAt(k).y);
    }
    EXPECT_DOUBLE_EQ(lettering::styledStrokeGlyph('H', StrokeStyle::Condensed).boundingRect().width(),
                     0.7 * 4.0 / 6.0);
    EXPECT_EQ(lettering::styledStrokeGlyph('A', static_cast<StrokeStyle>(9)),
              lettering::strokeGlyph('A'));

    // Rounded: the O is one closed subpath from the middle of its bottom
    // edge; two-point strokes stay as they are.
    const QPainterPath o = lettering::styledStrokeGlyph('O', StrokeStyle::Rounded);
    EXPECT_EQ(moves(o), 1);
    const std::vector<QPointF> op = points(o);
    // The bottom edge runs from x = 0 to 4/6, so its middle is at 1/3.
    EXPECT_TRUE(near(op.front(), {1.0 / 3.0, 0.0}));
    EXPECT_TRUE(near(op.back(), op.front()));
    for (QChar c : {QChar('-'), QChar('.'), QChar('/')})
        EXPECT_EQ(lettering::styledStrokeGlyph(c, StrokeStyle::Rounded), lettering::strokeGlyph(c));
    // The corner of the L is cut 0.12 back along both legs.
    const std::vector<QPointF> l = points(lettering::styledStrokeGlyph('L', StrokeStyle::Rounded));
    ASSERT_EQ(l.size(), 6u); // move, line, three cubic points, line
    EXPECT_TRUE(near(l[1], {0.0, 0.12}));
    EXPECT_TRUE(near(l[4], {0.12, 0.0}));
    // The control point lies two thirds of the way from the cut to the corner, 0.12 - 2/3 x 0.12 =
    // 0.04, as in a cubic that stands for a quadratic curve with its control point on the corner.
    EXPECT_TRUE(near(l[2], {0.0, 0.04}));
    EXPECT_TRUE(near(l[5], {4.0 / 6.0, 0.0}));

    // Roman: serifs on the two feet of the A, none on its bar, none on O.
    const QPainterPath a = lettering::styledStrokeGlyph('A', StrokeStyle::Roman);
    // The two strokes of the plain A plus two serifs.
    EXPECT_EQ(moves(a), 4);
    EXPECT_NEAR(a.boundingRect().left(), 0.0, 1e-12);
    // Roman moves the glyph 0.08 right, so the strokes of the A end by 4/6 + 0.08 = 0.7467; the
    // serifs reach 0.08 further out on both sides, to 0 and 0.8267.
    EXPECT_NEAR(a.boundingRect().right(), 0.826667, 1e-6);
    const QPainterPath ro = lettering::styledStrokeGlyph('O', StrokeStyle::Roman);
    EXPECT_EQ(ro, lettering::strokeGlyph('O').translated(0.08, 0.0));
    EXPECT_EQ(moves(lettering::styledStrokeGlyph('-', StrokeStyle::Roman)), 1);
}
