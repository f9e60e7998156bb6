/*
 * Parses line fonts from text resources into glyph paths and hands them out by character. A
 * bracketed header opens a glyph, the record lines after it add strokes, and the next header or
 * the end of the text completes it: shifted to x = 0, scaled by the cap height and stored. Damage
 * stays local, since a malformed record is skipped without losing the rest of its glyph. Finished
 * fonts stay in a static hash, so lookups after the first do no parsing.
 */
#include "tools/sketch/lettering/cxffont.h"

#include <QFile>
#include <QHash>
#include <QStringView>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <vector>

namespace lettering {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kChordStep = 0.08726646259971647; // 5 degrees
constexpr double kUnitsPerCap = 9.0;
// Font files hold capitals 9 units high; anything drawn farther out than this
// is a broken record, not lettering.
constexpr double kMaxUnits = 1000.0;
constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

struct Font {
    QHash<QChar, CxfGlyph> glyphs;
    double letterSpacing = 3.0;
    double wordSpacing = 6.75;
};

bool inRange(double v)
{
    return std::abs(v) <= kMaxUnits; // false for NaN too
}

bool hasSegment(const QPainterPath& path)
{
    for (int i = 0; i < path.elementCount(); ++i)
        if (!path.elementAt(i).isMoveTo())
            return true;
    return false;
}

// Checks the flattened points, because vertices within range are not enough: a chord of 100 with
// bulge 100 rises 5000 units from its chord.
bool drawsInRange(const QPainterPath& path)
{
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (!inRange(e.x) || !inRange(e.y))
            return false;
    }
    return true;
}

void appendArc(QPainterPath& path, const QPointF& centre, double r, double start, double sweep)
{
    // Written as a negation so that a NaN radius is refused too. The path then stays empty, and
    // the loader drops the record.
    if (!(r > 0.0) || !std::isfinite(r))
        return;
    // Rounding up keeps each chord at 5 degrees or less: a sweep of 92 degrees gives 19 chords.
    // The minimum of two keeps a tiny arc from becoming a single line.
    const int n = std::max(2, static_cast<int>(std::ceil(std::abs(sweep) / kChordStep)));
    path.moveTo(centre + r * QPointF(std::cos(start), std::sin(start)));
    for (int i = 1; i <= n; ++i) {
        const double a = start + i * sweep / n;
        path.lineTo(centre + r * QPointF(std::cos(a), std::sin(a)));
    }
}

// The bulge is the tangent of a quarter of the included angle, positive for
// a counter-clockwise arc; the current point is p1.
void appendBulge(QPainterPath& path, const QPointF& p1, const QPointF& p2, double bulge)
{
    const double dx = p2.x() - p1.x();
    const double dy = p2.y() - p1.y();
    const double chord = std::hypot(dx, dy);
    if (chord < 1e-9)
        return;
    if (std::abs(bulge) < 1e-8) {
        path.lineTo(p2);
        return;
    }
    const QPointF mid = (p1 + p2) / 2.0;
    // Signed distance from the chord's midpoint to the centre, along the chord's left normal. From
    // (0,0) to (2,0) with bulge 0.5 it is 0.75 * 2 / 2 = 0.75, so the centre is (1, 0.75) and the
    // radius 1.25. Bulge 1 gives 0, a half circle about the midpoint. The straight case above
    // keeps the divisor away from zero.
    const double s = (1.0 - bulge * bulge) * chord / (4.0 * bulge);
    const QPointF centre(mid.x() - dy * s / chord, mid.y() + dx * s / chord);
    const double radius = std::hypot(p1.x() - centre.x(), p1.y() - centre.y());
    const double a0 = std::atan2(p1.y() - centre.y(), p1.x() - centre.x());
    const double sweep = 4.0 * std::atan(bulge);
    const int n = std::max(2, static_cast<int>(std::ceil(std::abs(sweep) / kChordStep)));
    for (int i = 1; i < n; ++i) {
        const double a = a0 + i * sweep / n;
        path.lineTo(centre + radius * QPointF(std::cos(a), std::sin(a)));
    }
    // The last chord ends on p2 itself, not on a computed point, so rounding leaves no gap before
    // the next segment.
    path.lineTo(p2);
}

// Counter-clockwise sweeps lie in (0, 2 pi], clockwise ones in [-2 pi, 0): equal
// angles are a full turn, and no sweep is ever more than one turn, however
// far apart the angles are.
double ccwSweep(double sweep)
{
    if (sweep > kTwoPi)
        return kTwoPi;
    // An arc from 350 to 10 degrees arrives as -340 and becomes 20; equal angles arrive as 0 and
    // become a full turn.
    if (sweep <= 0.0)
        return std::fmod(sweep, kTwoPi) + kTwoPi;
    return sweep;
}

double cwSweep(double sweep)
{
    if (sweep < -kTwoPi)
        return -kTwoPi;
    // The mirror case: from 10 to 350 degrees the sweep arrives as 340 and becomes -20.
    if (sweep >= 0.0)
        return std::fmod(sweep, kTwoPi) - kTwoPi;
    return sweep;
}

// A spacing header value; anything but a plain number of sensible size is 0.
double spacingValue(QStringView text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && inRange(v) ? v : 0.0;
}

bool readValues(QStringView text, QVector<double>& values)
{
    values.clear();
    // Empty parts are skipped, so "1,,2" yields two values. The count is not judged here;
    // recordPath compares it with what the record kind needs.
    for (QStringView part : text.split(QChar(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const double v = part.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(v))
            return false;
        values.push_back(v);
    }
    return true;
}

// One record as its own path; empty when the record is malformed or reaches
// beyond the font's sensible range.
QPainterPath recordPath(QStringView kind, const QVector<double>& v)
{
    QPainterPath sub;
    const int n = v.size();
    if (kind == u"L" && n == 4) {
        if (!std::all_of(v.begin(), v.end(), inRange))
            return {};
        sub.moveTo(v[0], v[1]);
        sub.lineTo(v[2], v[3]);
    } else if ((kind == u"A" || kind == u"AR") && n == 5) {
        if (!inRange(v[0]) || !inRange(v[1]) || !inRange(v[2]))
            return {};
        const double start = v[3] * kPi / 180.0;
        const double sweep = v[4] * kPi / 180.0 - start;
        // The values were finite when read, but a huge angle can overflow when multiplied by pi.
        if (!std::isfinite(start) || !std::isfinite(sweep))
            return {};
        appendArc(sub, QPointF(v[0], v[1]), v[2], start,
                  kind == u"A" ? ccwSweep(sweep) : cwSweep(sweep));
    } else if ((kind == u"PL" || kind == u"PLC") && n >= 6 && n % 3 == 0) {
        // Values come in triples of x, y and bulge, where the bulge shapes the piece that leaves
        // its vertex. In an open polyline the last bulge is therefore unused; in a closed one it
        // shapes the piece back to the first vertex.
        for (int i = 0; i < n; i += 3)
            if (!inRange(v[i]) || !inRange(v[i + 1]))
                return {};
        const int count = n / 3;
        auto vertex = [&](int i) { return QPointF(v[3 * i], v[3 * i + 1]); };
        sub.moveTo(vertex(0));
        for (int i = 0; i + 1 < count; ++i)
            appendBulge(sub, vertex(i), vertex(i + 1), v[3 * i + 2]);
        if (kind == u"PLC")
            appendBulge(sub, vertex(count - 1), vertex(0), v[3 * count - 1]);
    } else {
        return {};
    }
    if (!drawsInRange(sub))
        return {};
    return sub;
}

void completeGlyph(Font& font, QChar c, const QPainterPath& units)
{
    // A null character means no valid header is open, as before the first one or after a bad one,
    // so nothing is stored.
    if (c.isNull())
        return;
    CxfGlyph g;
    double width = 0.0;
    QPainterPath path = units;
    g.ok = hasSegment(path);
    if (g.ok) {
        const QRectF box = path.boundingRect();
        path.translate(-box.left(), 0.0);
        width = box.width();
    } else {
        path = QPainterPath();
    }
    // A glyph 6 units wide with spacing 3 advances (6 + 3) / 9 = 1 cap height. The floor of 2
    // units keeps the pen moving forward even with a negative spacing. The spacing is baked in
    // here, so a spacing line read later does not change this glyph.
    g.advance = std::max(2.0, width + font.letterSpacing) / kUnitsPerCap;
    g.path = path * QTransform::fromScale(1.0 / kUnitsPerCap, 1.0 / kUnitsPerCap);
    font.glyphs.insert(c, g);
}

QChar headerCode(QStringView line)
{
    const qsizetype close = line.indexOf(QChar(']'));
    if (close < 0)
        return QChar();
    bool ok = false;
    // "[0041] A" gives code 0x41; whatever follows the bracket is ignored. A failed parse returns
    // the null character, which makes the loader skip records up to the next header.
    const uint code = line.mid(1, close - 1).toUInt(&ok, 16);
    return ok && code <= 0xFFFF ? QChar(static_cast<char16_t>(code)) : QChar();
}

Font loadFont(const QString& name)
{
    Font font;
    QFile file(QStringLiteral(":/resources/fonts/") + name + QStringLiteral(".cxf"));
    // A font that cannot be opened comes back without glyphs and with the default spacings, and
    // fontFor caches that result as well.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text) || file.size() > kMaxFileBytes)
        return font;
    const QString text = QString::fromUtf8(file.read(kMaxFileBytes));

    QChar current;
    QPainterPath path;
    QVector<double> values;
    for (QStringView raw : QStringView(text).split(QChar('\n'))) {
        const QStringView line = raw.trimmed();
        if (line.startsWith(u"# LetterSpacing:")) {
            font.letterSpacing = spacingValue(line.mid(16));
        } else if (line.startsWith(u"# WordSpacing:")) {
            font.wordSpacing = spacingValue(line.mid(14));
        } else if (line.startsWith(QChar('['))) {
            completeGlyph(font, current, path);
            path = QPainterPath();
            current = headerCode(line);
        } else {
            const qsizetype blank = line.indexOf(QChar(' '));
            if (current.isNull() || blank < 0)
                continue;
            if (!readValues(line.mid(blank + 1), values))
                continue;
            const QPainterPath sub = recordPath(line.left(blank), values);
            if (hasSegment(sub))
                path.addPath(sub);
        }
    }
    // No header follows the last glyph, so it has to be completed here.
    completeGlyph(font, current, path);
    return font;
}

// The reference points into the hash, and inserting another font may move the entries. Use it
// before asking for another font, as cxfGlyph does.
const Font& fontFor(const QString& name)
{
    static QHash<QString, Font> cache;
    auto it = cache.find(name);
    if (it == cache.end())
        it = cache.insert(name, loadFont(name));
    return it.value();
}

} // namespace

QStringList cxfFontNames()
{
    return {QStringLiteral("Standard"), QStringLiteral("RomanS"),     QStringLiteral("RomanP"),
            QStringLiteral("ScriptS"),  QStringLiteral("CourierCad"), QStringLiteral("Cursive"),
            QStringLiteral("GothGRT")};
}

QString cxfFontDisplayName(const QString& name)
{
    static const QHash<QString, QString> names = {
        {QStringLiteral("Standard"), QStringLiteral("Standard CAD")},
        {QStringLiteral("RomanS"), QStringLiteral("Roman Simplex")},
        {QStringLiteral("RomanP"), QStringLiteral("Roman Plain")},
        {QStringLiteral("ScriptS"), QStringLiteral("Script Simplex")},
        {QStringLiteral("CourierCad"), QStringLiteral("Courier CAD")},
        {QStringLiteral("Cursive"), QStringLiteral("Cursive")},
        {QStringLiteral("GothGRT"), QStringLiteral("Gothic German")},
    };
    return names.value(name, name);
}

CxfGlyph cxfGlyph(const QString& fontName, QChar c)
{
    const Font& font = fontFor(fontName);
    // Answered before the table is searched, so a space record in the file has no effect. With the
    // default word spacing the advance is 6.75 / 9 = 0.75.
    if (c == QChar(' ')) {
        CxfGlyph blank;
        blank.advance = font.wordSpacing / kUnitsPerCap;
        blank.ok = true;
        return blank;
    }
    return font.glyphs.value(c);
}

} // namespace lettering
