/*
 * Turns text settings into stroke paths and checks where the strokes land, for straight, vertical,
 * arc and chain layouts. lettering::generate returns a path together with an error text that is
 * empty on success, and lettering::toEntities turns such a path into lines and splines. The
 * engraving test carries on from there, through stroke chains to toolpath moves. Many expected
 * coordinates rest on one rule: a glyph advances by two thirds of the height plus the spacing. The
 * tests share constants and helpers but no mutable state.
 */
#include "tools/sketch/lettering/textlayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <variant>

#include "cam/generation2d/engravinggenerator.h"
#include "cam/model/operations.h"
#include "geometry/strokes.h"
#include "tools/sketch/lettering/textentities.h"

using lettering::Layout;
using lettering::Settings;

namespace {

// These texts are compared whole, so rewording a message in the layout code means changing it here
// too.
const QString kHeightMessage = "Height must be positive and spacing must not be negative.";
const QString kArcMessage =
    "Increase the arc radius or reduce text height / spacing: text exceeds one circle.";
const QString kChainMessage =
    "Select a chain long enough for the text, or reduce height / spacing / start offset.";
const QString kFiniteMessage = "Rotation and base point must be finite numbers.";
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Leaves the remaining settings at their defaults, which the numbers expected below show to be a
// height of 5 and a spacing of 1.
lettering::Result layout(const QString& text, Layout mode = Layout::Horizontal)
{
    Settings s;
    s.text = text;
    s.layout = mode;
    return lettering::generate(s);
}

template <class T>
int countOf(const std::vector<geom::Entity>& entities)
{
    int n = 0;
    for (const geom::Entity& e : entities)
        n += std::holds_alternative<T>(e) ? 1 : 0;
    return n;
}

QPointF centre(const QPainterPath& p)
{
    return p.boundingRect().center();
}

} // namespace

TEST(TextLayout, DefaultTextAsLines)
{
    const lettering::Result r = layout("PART-001");
    ASSERT_EQ(r.error, "");
    const std::vector<geom::Entity> entities = lettering::toEntities(r.path);
    EXPECT_EQ(entities.size(), 42u);
    EXPECT_EQ(countOf<geom::Line>(entities), 42);
    // The limits start far outside the text so that the first point replaces them.
    double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
    for (const geom::Entity& e : entities) {
        const geom::Line& l = std::get<geom::Line>(e);
        EXPECT_EQ(l.plane, "top");
        EXPECT_EQ(l.level, 1);
        EXPECT_FALSE(l.selected);
        for (const geom::Point& p : {l.start, l.end}) {
            EXPECT_EQ(p.z, 0.0);
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    }
    EXPECT_NEAR(minX, 0.0, 1e-12);
    EXPECT_NEAR(minY, 0.0, 1e-12);
    // Eight glyphs: seven advances of 10/3 + 1 make 30.333, and the last glyph adds its width of
    // 3.333 without a trailing space.
    EXPECT_NEAR(maxX, 33.667, 1e-3);
    EXPECT_NEAR(maxY, 5.0, 1e-12);

    // One case: lower case lays out as the capitals.
    EXPECT_EQ(layout("part-001").path, r.path);
    // Leading and trailing blanks are glyphs with their advance.
    EXPECT_NEAR(layout(" PART-001").path.boundingRect().left(), 10.0 / 3.0 + 1.0, 1e-12);

    // Mixed case in a CXF font, which has both cases.
    Settings s;
    s.text = "Part-001";
    s.cxfFont = "Standard";
    const lettering::Result cxf = lettering::generate(s);
    EXPECT_EQ(cxf.error, "");
    EXPECT_FALSE(cxf.path.isEmpty());
    // y grows upward here, so QRectF's bottom, the larger y, is the top edge of the letters: the
    // tallest glyph reaches the height setting.
    EXPECT_NEAR(cxf.path.boundingRect().bottom(), 5.0, 1e-3);
}

TEST(TextLayout, Refusals)
{
    // Blanks alone count as no text, although a blank in front of letters takes up its advance.
    EXPECT_EQ(layout("   ").error, "Enter text.");
    EXPECT_EQ(layout("").error, "Enter text.");

    Settings s;
    // Each refused row has one bad value beside a good one, so the refusal can be traced to it.
    // NaN needs rows of its own because it compares false with everything, zero included. The last
    // row shows that a spacing of zero is accepted while a height of zero is not.
    const struct {
        double height;
        double spacing;
        bool ok;
    } sizes[] = {{0, 1, false}, {-1, 1, false}, {kNaN, 1, false}, {kInf, 1, false},
                 {5, -1, false}, {5, kNaN, false}, {5, kInf, false}, {5, 0, true}};
    for (const auto& c : sizes) {
        s.height = c.height;
        s.spacing = c.spacing;
        const lettering::Result r = lettering::generate(s);
        EXPECT_EQ(r.error, c.ok ? QString() : kHeightMessage) << c.height << " " << c.spacing;
        EXPECT_EQ(r.path.isEmpty(), !c.ok);
    }

    // A base letter with a combining mark is one character, in either font.
    s = Settings();
    s.text = QStringLiteral("E\u0301");
    EXPECT_EQ(lettering::generate(s).error,
              QStringLiteral("Built-in stroke font supports A\u2013Z, 0\u20139, space, - . / + "
                             "\u00d8. Choose a system font for other characters."));
    s.text = QStringLiteral("AB?");
    // Two drawable letters come before the unsupported one, yet the path stays empty: the text is
    // refused as a whole.
    EXPECT_TRUE(lettering::generate(s).path.isEmpty());
    // The same text now fails with the message of the CXF font, so the wording depends on the font
    // in use.
    s.cxfFont = "Standard";
    s.text = QStringLiteral("E\u0301");
    EXPECT_EQ(lettering::generate(s).error,
              "The selected CAD line font does not contain this character.");

    // Non-finite placement is refused before any glyph is drawn.
    const struct {
        double rotation;
        QPointF base;
    } placements[] = {{kNaN, {0, 0}}, {kInf, {0, 0}}, {0, {kNaN, 0}}, {0, {0, -kInf}}};
    for (const auto& c : placements) {
        s = Settings();
        s.rotation = c.rotation;
        s.basePoint = c.base;
        const lettering::Result r = lettering::generate(s);
        EXPECT_EQ(r.error, kFiniteMessage);
        EXPECT_TRUE(r.path.isEmpty());
    }
}

TEST(TextLayout, StraightLayouts)
{
    Settings s;
    s.text = "HI";
    s.basePoint = QPointF(10, 20);
    s.rotation = 90;
    // Rotated about the base point: the baseline runs up from it.
    QRectF box = lettering::generate(s).path.boundingRect();
    // The quarter turn sends the letter height of 5 toward smaller x, from 10 to 5, and the text
    // width of 2 * 10/3 + 1 = 7.667 up from y = 20.
    EXPECT_NEAR(box.left(), 5.0, 1e-9);
    EXPECT_NEAR(box.right(), 10.0, 1e-9);
    EXPECT_NEAR(box.top(), 20.0, 1e-9);
    EXPECT_NEAR(box.bottom(), 20.0 + 2 * 10.0 / 3.0 + 1.0, 1e-9);

    // Vertical: centred on the base point's vertical, height + spacing apart.
    s.rotation = 0;
    s.layout = Layout::Vertical;
    s.text = "H";
    const QPainterPath one = lettering::generate(s).path;
    EXPECT_NEAR(centre(one).x(), 10.0, 1e-9);
    EXPECT_NEAR(one.boundingRect().top(), 20.0, 1e-9);
    s.text = "HH";
    box = lettering::generate(s).path.boundingRect();
    // The first letter keeps its place from 20 to 25, and the second goes below it by height +
    // spacing = 6, so the column starts at 14.
    EXPECT_NEAR(box.top(), 20.0 - 6.0, 1e-9);
    EXPECT_NEAR(box.bottom(), 25.0, 1e-9);
}

TEST(TextLayout, ArcLayout)
{
    Settings s;
    s.layout = Layout::Arc;
    // A radius of 5 gives a circumference of 31.4, too short for the default text; a radius of 6
    // gives 37.7, which is enough.
    s.arcRadius = 5;
    lettering::Result r = lettering::generate(s);
    EXPECT_EQ(r.error, kArcMessage);
    EXPECT_TRUE(r.path.isEmpty());
    s.arcRadius = 6;
    EXPECT_EQ(lettering::generate(s).error, "");
    for (double bad : {0.0, -6.0, kNaN, kInf}) {
        s.arcRadius = bad;
        EXPECT_EQ(lettering::generate(s).error, kArcMessage) << bad;
    }

    // One symmetric glyph: centred straight above the centre on the circle,
    // or below it hanging from the circle.
    s.text = "H";
    s.arcRadius = 20;
    s.basePoint = QPointF(1, 2);
    QRectF box = lettering::generate(s).path.boundingRect();
    EXPECT_NEAR(box.center().x(), 1.0, 1e-9);
    // The glyph is placed rigidly, not bent: its feet lie on the tangent at the circle's highest
    // point, y = 2 + 20, and it rises by its height to 27.
    EXPECT_NEAR(box.top(), 22.0, 1e-9);
    EXPECT_NEAR(box.bottom(), 27.0, 1e-9);
    s.otherSide = true;
    box = lettering::generate(s).path.boundingRect();
    EXPECT_NEAR(box.center().x(), 1.0, 1e-9);
    // The circle's lowest point is y = 2 - 20 = -18; the letter hangs from there to -23, outside
    // the circle.
    EXPECT_NEAR(box.bottom(), -18.0, 1e-9);
    EXPECT_NEAR(box.top(), -23.0, 1e-9);
}

TEST(TextLayout, ChainLayout)
{
    Settings s;
    s.layout = Layout::Chain;
    s.text = "HH";
    s.spacing = 0;
    // No chain is set yet, and the single point tried next has no length either; both give the
    // same message as a chain that is too short.
    EXPECT_EQ(lettering::generate(s).error, kChainMessage);
    s.chain = QPolygonF({QPointF(0, 0)});
    EXPECT_EQ(lettering::generate(s).error, kChainMessage);

    // Exactly as long as the text.
    const double total = 2 * 5.0 * 2.0 / 3.0;
    // The middle point is doubled to make a segment of zero length just where the second letter
    // begins. It must neither stop the placement nor shift the letters.
    s.chain = QPolygonF({QPointF(0, 0), QPointF(total / 2, 0), QPointF(total / 2, 0),
                         QPointF(total, 0)});
    lettering::Result r = lettering::generate(s);
    EXPECT_EQ(r.error, "");
    EXPECT_NEAR(r.path.boundingRect().left(), 0.0, 1e-9);
    EXPECT_NEAR(r.path.boundingRect().right(), total, 1e-9);
    // The text uses up the chain completely, so even an offset of a millionth is too much.
    s.chainStart = 1e-6;
    EXPECT_EQ(lettering::generate(s).error, kChainMessage);
    s.chainStart = -1;
    EXPECT_EQ(lettering::generate(s).error, kChainMessage);
    s.chainStart = kNaN;
    EXPECT_EQ(lettering::generate(s).error, kChainMessage);
    // The start goes back to a valid value so that the refusal below comes from the chain's NaN
    // coordinate alone.
    s.chainStart = 0;
    s.chain[1].setY(kNaN);
    r = lettering::generate(s);
    EXPECT_EQ(r.error, kChainMessage);
    EXPECT_TRUE(r.path.isEmpty());

    // Along a vertical chain the letters turn with its tangent; reversed they
    // start at its last point and run down; the other side hangs right of it.
    s.text = "H";
    s.chain = QPolygonF({QPointF(0, 0), QPointF(0, 10)});
    QRectF box = lettering::generate(s).path.boundingRect();
    // The chain runs up, so the tops of the letters point to -x. The middle of H lies half an
    // advance along: 10/3 / 2 = 5/3.
    EXPECT_NEAR(box.left(), -5.0, 1e-9);
    EXPECT_NEAR(box.right(), 0.0, 1e-9);
    EXPECT_NEAR(box.center().y(), 5.0 / 3.0, 1e-9);
    s.reverseChain = true;
    box = lettering::generate(s).path.boundingRect();
    EXPECT_NEAR(box.left(), 0.0, 1e-9);
    EXPECT_NEAR(box.right(), 5.0, 1e-9);
    // Counted from the far end at y = 10, the same half advance now leads down.
    EXPECT_NEAR(box.center().y(), 10.0 - 5.0 / 3.0, 1e-9);
    // Reversal stays on, so the two switches act together: the letter returns to the left of the
    // chain.
    s.otherSide = true;
    box = lettering::generate(s).path.boundingRect();
    EXPECT_NEAR(box.left(), -5.0, 1e-9);
    EXPECT_NEAR(box.right(), 0.0, 1e-9);

    // Segments too short to place a glyph on still count in the length check,
    // so tiny letters can pass it and still run off the end: the letters
    // already placed stay beside the error.
    s = Settings();
    s.layout = Layout::Chain;
    s.text = "HH";
    s.spacing = 0;
    s.height = 3e-8; // advance 2e-8
    s.chain = QPolygonF({QPointF(0, 0), QPointF(1, 0)});
    for (int i = 1; i <= 30000; ++i)
        s.chain.append(QPointF(1 + i * 9e-13, 0));
    // The first H has its middle half an advance along, at 1 - 1e-8 + 1e-8 = 1, still on the long
    // segment. The second would have its middle at 1 + 2e-8, among the tiny segments that reach to
    // 1 + 2.7e-8, where no glyph can be placed.
    s.chainStart = 1 - 1e-8;
    r = lettering::generate(s);
    EXPECT_EQ(r.error, "Text exceeds the selected chain.");
    EXPECT_FALSE(r.path.isEmpty());
    // A stroke is a move and a line, so three strokes give six elements.
    EXPECT_EQ(r.path.elementCount(), 6); // the first H: three strokes
}

TEST(TextLayout, ConnectedChain)
{
    // a to d form one run; e serves as the end of a branch at c.
    const QPointF a(0, 0), b(1, 0), c(2, 0), d(3, 1), e(2, 5);
    std::vector<QPolygonF> lines = {QPolygonF({a, b}), QPolygonF({c, b}), QPolygonF({c, d})};
    // Grown at both ends, in the direction of the picked B-C.
    EXPECT_EQ(lettering::connectedChain(lines, 1, 1e-4), QPolygonF({d, c, b, a}));
    // Turning the picked line round turns the whole result, while the neighbours are flipped as
    // needed. Shared end points appear once.
    lines[1] = QPolygonF({b, c});
    EXPECT_EQ(lettering::connectedChain(lines, 1, 1e-4), QPolygonF({a, b, c, d}));
    // A branch at C stops the growth there.
    lines.push_back(QPolygonF({c, e}));
    // With two candidates at C neither is taken, but the growth from B to A goes on as before.
    EXPECT_EQ(lettering::connectedChain(lines, 1, 1e-4), QPolygonF({a, b, c}));

    // A closed square picked at its third side starts and ends at that side's start.
    const QPointF p0(0, 0), p1(4, 0), p2(4, 4), p3(0, 4);
    const std::vector<QPolygonF> square = {QPolygonF({p0, p1}), QPolygonF({p1, p2}),
                                           QPolygonF({p2, p3}), QPolygonF({p3, p0})};
    // The first point is repeated at the end to close the chain, and growth ends there instead of
    // going round again.
    EXPECT_EQ(lettering::connectedChain(square, 2, 1e-4), QPolygonF({p2, p3, p0, p1, p2}));

    // Valid indices for the square are 0 to 3. An index outside them, or a picked line with a
    // single point, gives an empty chain.
    EXPECT_TRUE(lettering::connectedChain(square, -1, 1e-4).isEmpty());
    EXPECT_TRUE(lettering::connectedChain(square, 4, 1e-4).isEmpty());
    EXPECT_TRUE(lettering::connectedChain({QPolygonF({p0})}, 0, 1e-4).isEmpty());
    EXPECT_DOUBLE_EQ(lettering::chainLength(QPolygonF({p0, p1, p2})), 8.0);
    EXPECT_EQ(lettering::chainLength(QPolygonF({p0})), 0.0);
}

TEST(TextLayout, RoundedTextEngraves)
{
    Settings s;
    s.text = "LOT";
    s.strokeStyle = lettering::StrokeStyle::Rounded;
    s.height = 6;
    s.spacing = 0;
    const lettering::Result r = lettering::generate(s);
    ASSERT_EQ(r.error, "");
    const std::vector<geom::Entity> entities = lettering::toEntities(r.path);
    // L gives two lines and a rounded corner, T two lines; the other 17 of the 22 entities belong
    // to the O.
    EXPECT_EQ(countOf<geom::Line>(entities), 13);
    ASSERT_EQ(countOf<geom::Spline>(entities), 9);

    const geom::Spline& corner = std::get<geom::Spline>(entities[1]);
    EXPECT_EQ(corner.controlPoints.size(), 4u);
    // A cubic Bezier piece written as a clamped spline: each end knot is repeated degree + 1 = 4
    // times, and the 8 knots match 4 control points + degree + 1. Empty weights mean it is not
    // rational.
    EXPECT_EQ(corner.knots, std::vector<double>({0.0, 1.0}));
    EXPECT_EQ(corner.multiplicities, std::vector<int>({4, 4}));
    EXPECT_EQ(corner.degree, 3);
    EXPECT_TRUE(corner.weights.empty());
    EXPECT_EQ(corner.plane, "top");
    const std::vector<geom::Point> samples = corner.samplePoints(2);
    ASSERT_EQ(samples.size(), 3u);
    // Two intervals give start, middle and end. The middle is equally far from both legs of the L,
    // whose sharp corner would be at (0, 0).
    EXPECT_NEAR(samples[1].x, 0.18, 1e-9);
    EXPECT_NEAR(samples[1].y, 0.18, 1e-9);

    const std::vector<geom::GeometryChain> chains = geom::buildStrokeChains(entities, 0.001);
    // L and O are one run each, and T is two separate strokes. Of these the O alone closes on
    // itself.
    ASSERT_EQ(chains.size(), 4u);
    int closed = 0;
    for (const geom::GeometryChain& c : chains) {
        if (c.isClosed) {
            ++closed;
            EXPECT_EQ(c.elements.size(), 17u);
        }
    }
    EXPECT_EQ(closed, 1);

    auto op = std::make_shared<cam::EngravingOperation>();
    op->chains = chains;
    op->depth = -0.2;
    cam::EngravingGenerator::generate(op, std::make_shared<cam::EngravingTool>());
    int plunges = 0;
    // The generator writes its moves into the operation passed in. Four plunges for four chains
    // mean that the tool goes down once per chain, straight to the full depth.
    for (const cam::ToolpathMove& m : op->toolpath) {
        if (m.isPlunge) {
            ++plunges;
            EXPECT_NEAR(m.position.z, -0.2, 1e-12);
        }
    }
    EXPECT_EQ(plunges, 4);
}

TEST(TextEntities, PathElements)
{
    QPainterPath p;
    p.moveTo(1, 1);
    p.lineTo(1, 1 + 1e-10); // too short
    p.lineTo(2, 1);
    p.cubicTo(3, 1, 3, 2, 2, 2);
    p.moveTo(5, 5);
    p.lineTo(6, 5);
    const std::vector<geom::Entity> e = lettering::toEntities(p);
    ASSERT_EQ(e.size(), 3u);
    // The tiny step is dropped, and the line after it still gives the first entity, from x = 1 to
    // x = 2.
    const geom::Line& first = std::get<geom::Line>(e[0]);
    EXPECT_EQ(first.start.x, 1.0);
    EXPECT_EQ(first.end.x, 2.0);
    const geom::Spline& s = std::get<geom::Spline>(e[1]);
    EXPECT_EQ(s.controlPoints.front().x, 2.0);
    EXPECT_EQ(s.controlPoints.back().y, 2.0);
    // The second moveTo starts a new stroke at x = 5; no line bridges the gap from the curve's
    // end.
    EXPECT_EQ(std::get<geom::Line>(e[2]).start.x, 5.0);
    EXPECT_TRUE(lettering::toEntities(QPainterPath()).empty());
}
