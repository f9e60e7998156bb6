/*
 * Draws characters from a small table of digit-coded strokes and restyles them by geometry alone.
 * strokeGlyph decodes the table entry into moves and lines; styledStrokeGlyph then scales, shears,
 * rounds or adds serifs to that path. strokeAdvance has to agree with these changes, because each
 * style that alters a glyph's width has its matching advance there. Apart from the constant table
 * nothing is kept between calls.
 */
#include "tools/sketch/lettering/strokefont.h"

#include <QMap>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <vector>

namespace lettering {

namespace {

// Each stroke is a run of digit pairs (column 0..4, row 0..6); strokes are
// separated by one blank.
const QMap<QChar, QString>& glyphTable()
{
    static const QMap<QChar, QString> glyphs = {
        {QChar('A'), QStringLiteral("0005264540 0343")},
        {QChar('B'), QStringLiteral("00063645443303 3342411000")},
        {QChar('C'), QStringLiteral("451606010040")},
        {QChar('D'), QStringLiteral("00062645412000")},
        {QChar('E'), QStringLiteral("46060040 0333")},
        {QChar('F'), QStringLiteral("000646 0333")},
        {QChar('G'), QStringLiteral("4516060100404323")},
        {QChar('H'), QStringLiteral("0006 4046 0343")},
        {QChar('I'), QStringLiteral("0646 2620 0040")},
        {QChar('J'), QStringLiteral("0646 4641100001")},
        {QChar('K'), QStringLiteral("0006 460340")},
        {QChar('L'), QStringLiteral("060040")},
        {QChar('M'), QStringLiteral("0006234640")},
        {QChar('N'), QStringLiteral("00064046")},
        {QChar('O'), QStringLiteral("100105163645413010")},
        {QChar('P'), QStringLiteral("00063645443303")},
        {QChar('Q'), QStringLiteral("100105163645413010 2240")},
        {QChar('R'), QStringLiteral("00063645443303 2340")},
        {QChar('S'), QStringLiteral("45160605234241301001")},
        {QChar('T'), QStringLiteral("0646 2620")},
        {QChar('U'), QStringLiteral("060110304146")},
        {QChar('V'), QStringLiteral("062046")},
        {QChar('W'), QStringLiteral("0610233046")},
        {QChar('X'), QStringLiteral("0640 0046")},
        {QChar('Y'), QStringLiteral("062346 2320")},
        {QChar('Z'), QStringLiteral("06460040")},
        {QChar('0'), QStringLiteral("100105163645413010 0145")},
        {QChar('1'), QStringLiteral("152620 1040")},
        {QChar('2'), QStringLiteral("0516364544030040")},
        {QChar('3'), QStringLiteral("061636454423 234241301000")},
        {QChar('4'), QStringLiteral("3630 360343")},
        {QChar('5'), QStringLiteral("460603334241301000")},
        {QChar('6'), QStringLiteral("45160601103041423303")},
        {QChar('7'), QStringLiteral("064620")},
        {QChar('8'), QStringLiteral("130516364543130110304143")},
        {QChar('9'), QStringLiteral("4333030516364541301001")},
        {QChar('-'), QStringLiteral("0343")},
        {QChar('.'), QStringLiteral("0010")},
        {QChar('/'), QStringLiteral("0046")},
        {QChar('+'), QStringLiteral("0343 2125")},
        {QChar(0x00D8), QStringLiteral("100105163645413010 0046")},
    };
    return glyphs;
}

QPointF gridPoint(QChar column, QChar row)
{
    // Both axes divide by 6, so row 6 lies at height 1 and column 4 at 2/3: the pair "46" is the
    // point (0.667, 1).
    return QPointF(column.digitValue() / 6.0, row.digitValue() / 6.0);
}

// The strokes of a path of moves and lines, one point list each.
std::vector<std::vector<QPointF>> strokesOf(const QPainterPath& path)
{
    std::vector<std::vector<QPointF>> strokes;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo() || strokes.empty())
            strokes.emplace_back();
        strokes.back().push_back(QPointF(e.x, e.y));
    }
    return strokes;
}

double length(const QPointF& v)
{
    return std::hypot(v.x(), v.y());
}

// A quadratic piece from the current point s to e around the control point c,
// held in its exact cubic form.
void quadTo(QPainterPath& path, const QPointF& s, const QPointF& c, const QPointF& e)
{
    // Each inner control point lies two thirds of the way from an end to c. For s (0,0), c (3,0)
    // and e (3,3) they are (2,0) and (3,1).
    path.cubicTo(s + 2.0 / 3.0 * (c - s), e + 2.0 / 3.0 * (c - e), e);
}

// Each corner cut back along both segments and bridged by a quadratic curve.
QPainterPath rounded(const QPainterPath& glyph)
{
    QPainterPath out;
    // The points are taken by value because a closed stroke loses its last one below.
    for (std::vector<QPointF> pts : strokesOf(glyph)) {
        if (pts.size() < 3) {
            out.moveTo(pts.front());
            for (std::size_t i = 1; i < pts.size(); ++i)
                out.lineTo(pts[i]);
            continue;
        }
        // A closed stroke repeats its first point at the end. The repeat is removed, since as a
        // neighbour at distance zero it would make the loop skip that corner.
        const bool closed = length(pts.front() - pts.back()) < 1e-9;
        if (closed)
            pts.pop_back();
        const int n = static_cast<int>(pts.size());
        // A closed stroke starts in the middle of its last edge, away from any corner, so that its
        // first corner can be rounded like the others. An open stroke keeps both end points and
        // rounds only the points between them.
        const QPointF start = closed ? (pts.back() + pts.front()) / 2.0 : pts.front();
        out.moveTo(start);
        const int first = closed ? 0 : 1;
        const int last = closed ? n - 1 : n - 2;
        for (int i = first; i <= last; ++i) {
            const QPointF& p = pts[i];
            const QPointF& a = pts[(i - 1 + n) % n];
            const QPointF& b = pts[(i + 1) % n];
            const double lp = length(p - a);
            const double ln = length(p - b);
            if (lp < 1e-9 || ln < 1e-9)
                continue;
            // With at most 35 percent of the shorter neighbour removed, the two cuts on one
            // segment take no more than 70 percent of it and cannot cross. In "L" the segments are
            // 1 and 0.667 long, 0.35 * 0.667 = 0.233, so the limit 0.12 applies; a segment of 1/6
            // gives 0.058.
            const double cut = std::min(0.12, 0.35 * std::min(lp, ln));
            const QPointF in = p + (a - p) * (cut / lp);
            out.lineTo(in);
            quadTo(out, in, p, p + (b - p) * (cut / ln));
        }
        if (closed)
            out.closeSubpath();
        else
            out.lineTo(pts.back());
    }
    return out;
}

// Short horizontal serifs on the steep ends of open strokes, then the whole
// glyph moved right so that a left serif starts at x = 0.
QPainterPath roman(const QPainterPath& glyph)
{
    constexpr double serif = 0.08;
    QPainterPath out = glyph;
    for (const std::vector<QPointF>& pts : strokesOf(glyph)) {
        // A closed stroke has no free ends to carry a serif.
        if (pts.size() < 2 || pts.front() == pts.back())
            continue;
        for (int end = 0; end < 2; ++end) {
            const QPointF& p = end == 0 ? pts.front() : pts.back();
            const QPointF& q = end == 0 ? pts[1] : pts[pts.size() - 2];
            // Steep means rising more than half as much as it runs. The top of "L" ends a vertical
            // segment and gets a serif; its lower right end is horizontal and gets none.
            if (std::abs(q.y() - p.y()) > 0.5 * std::abs(q.x() - p.x())) {
                out.moveTo(p - QPointF(serif, 0.0));
                out.lineTo(p + QPointF(serif, 0.0));
            }
        }
    }
    // The shift applies to glyphs without a left serif too, so all share one origin. A serif at
    // column 0 then covers 0 to 0.16, and strokeAdvance adds the same 0.16.
    return out.translated(serif, 0.0);
}

} // namespace

QPainterPath strokeGlyph(QChar c, bool* ok)
{
    const QMap<QChar, QString>& glyphs = glyphTable();
    // Upper-casing makes lower-case letters find the capitals, and likewise U+00F8 finds the entry
    // for U+00D8.
    const auto it = glyphs.constFind(c.toUpper());
    const bool found = it != glyphs.constEnd();
    if (ok)
        *ok = found || c == QChar(' ');
    QPainterPath path;
    if (!found)
        return path;
    // "T" is "0646 2620": a bar from (0, 1) to (0.667, 1), then a stem from (0.333, 1) down to
    // (0.333, 0). Each blank lifts the pen.
    for (const QString& s : it.value().split(QChar(' '))) {
        if (s.size() < 2)
            continue;
        path.moveTo(gridPoint(s[0], s[1]));
        for (int i = 2; i + 1 < s.size(); i += 2)
            path.lineTo(gridPoint(s[i], s[i + 1]));
    }
    return path;
}

QPainterPath styledStrokeGlyph(QChar c, StrokeStyle style, bool* ok)
{
    const QPainterPath path = strokeGlyph(c, ok);
    switch (style) {
    case StrokeStyle::Condensed:
        return QTransform::fromScale(0.7, 1.0).map(path);
    case StrokeStyle::Slanted:
        // A shear, x + 0.22 y: the baseline stays in place and the cap line moves 0.22 to the
        // right, which is the amount strokeAdvance adds.
        return QTransform(1.0, 0.0, 0.22, 1.0, 0.0, 0.0).map(path);
    case StrokeStyle::Rounded:
        return rounded(path);
    case StrokeStyle::Roman:
        return roman(path);
    default:
        return path;
    }
}

double strokeAdvance(StrokeStyle style)
{
    // The width of columns 0 to 4, 4/6 of the height. It holds no gap, so with zero spacing
    // neighbouring full-width glyphs touch.
    constexpr double cell = 2.0 / 3.0;
    switch (style) {
    case StrokeStyle::Condensed:
        return 0.7 * cell;
    case StrokeStyle::Slanted:
        return cell + 0.22;
    case StrokeStyle::Roman:
        return cell + 0.16;
    default:
        return cell;
    }
}

QStringList strokeStyleNames()
{
    // The order must follow the StrokeStyle values, because the position serves as the style
    // value.
    return {QStringLiteral("Classic"), QStringLiteral("Condensed"), QStringLiteral("Slanted"),
            QStringLiteral("Rounded"), QStringLiteral("Roman")};
}

} // namespace lettering
