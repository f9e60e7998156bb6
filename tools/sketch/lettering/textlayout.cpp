/*
 * Sets a text as one path: straight, stacked vertically, around an arc or along a chain of points.
 * generate checks the settings, splits the text into grapheme clusters, fetches a glyph for each
 * from one of three font sources, and only then places them, because arc and chain need the total
 * length first. Every glyph is placed through a local frame that is rotated and moved into
 * position. connectedChain and chainLength serve the chain layout: the first joins polylines into
 * one chain, the second measures it.
 */
#include "tools/sketch/lettering/textlayout.h"

#include <QCoreApplication>
#include <QTextBoundaryFinder>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <optional>

#include "tools/sketch/lettering/cxffont.h"
#include "tools/sketch/lettering/outlinefont.h"

namespace lettering {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kTwoPi = 6.283185307179586;

QString tr(const char* text)
{
    return QCoreApplication::translate("lettering", text);
}

struct Glyph {
    // Relative to its origin on the baseline, y up; times scale in mm.
    QPainterPath path;
    double scale = 1.0;
    double advance = 0.0; // mm
};

double distance(const QPointF& a, const QPointF& b)
{
    return std::hypot(b.x() - a.x(), b.y() - a.y());
}

// Counter-clockwise rotation by a, then a move to p.
QTransform frame(const QPointF& p, double a)
{
    const double c = std::cos(a);
    const double s = std::sin(a);
    return QTransform(c, s, -s, c, p.x(), p.y());
}

// The glyph scaled to millimetres, moved by the offset and put in the frame,
// in one pass over its points.
QPainterPath placed(const Glyph& glyph, const QTransform& f, double ox, double oy)
{
    // The left factor acts first: scale and offset happen in the glyph's own upright frame, and
    // the frame then rotates and moves the result. Swapping the factors would apply the offset
    // along the unrotated axes.
    const QTransform toMm(glyph.scale, 0.0, 0.0, glyph.scale, ox, oy);
    return (toMm * f).map(glyph.path);
}

bool atDistance(const QPolygonF& chain, double d, QPointF& point, double& angle)
{
    // Uses up d segment by segment. On the chain (0,0), (10,0), (10,10) a distance of 12 leaves 2
    // for the second segment, giving (10, 2) at 90 degrees. A distance right on a corner takes the
    // direction of the segment before it.
    for (int i = 1; i < chain.size(); ++i) {
        const QPointF s = chain[i] - chain[i - 1];
        const double len = std::hypot(s.x(), s.y());
        // Skips repeated points, which have no direction and would divide by zero.
        if (len < 1e-12)
            continue;
        if (d <= len + 1e-9) {
            const double t = std::clamp(d, 0.0, len);
            point = chain[i - 1] + s * (t / len);
            angle = std::atan2(s.y(), s.x());
            return true;
        }
        d -= len;
    }
    return false;
}

bool isFinitePoint(const QPointF& p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

QPolygonF reversed(const QPolygonF& p)
{
    QPolygonF r(p);
    std::reverse(r.begin(), r.end());
    return r;
}

// The glyph of one grapheme cluster, or the message why it cannot be drawn.
std::optional<Glyph> glyphFor(const Settings& s, const std::optional<OutlineMetrics>& outline,
                              const QString& cluster, QString& error)
{
    Glyph g;
    if (!s.singleLine) {
        // outline holds a value whenever singleLine is false, since generate fills it under the
        // same condition. Its paths are already in millimetres, so scale stays 1.
        const OutlineGlyph o = outlineGlyph(*outline, cluster);
        if (!o.error.isEmpty()) {
            error = o.error;
            return std::nullopt;
        }
        g.path = o.path;
        g.advance = o.advance;
    } else if (s.cxfFont.isEmpty()) {
        bool ok = false;
        // Both line fonts look up a single UTF-16 unit. A longer cluster, such as a letter with a
        // combining mark, leaves ok false and is reported as unsupported.
        if (cluster.size() == 1)
            g.path = styledStrokeGlyph(cluster[0], s.strokeStyle, &ok);
        if (!ok) {
            error = tr("Built-in stroke font supports A\u2013Z, 0\u20139, space, - . / + \u00d8. "
                       "Choose a system font for other characters.");
            return std::nullopt;
        }
        g.advance = strokeAdvance(s.strokeStyle) * s.height;
        g.scale = s.height;
    } else {
        CxfGlyph c;
        if (cluster.size() == 1)
            c = cxfGlyph(s.cxfFont, cluster[0]);
        if (!c.ok) {
            error = tr("The selected CAD line font does not contain this character.");
            return std::nullopt;
        }
        g.advance = c.advance * s.height;
        g.path = c.path;
        g.scale = s.height;
    }
    return g;
}

Result failure(const QString& error)
{
    Result r;
    r.error = error;
    return r;
}

} // namespace

Result generate(const Settings& s)
{
    // Trimming serves only this test; leading and trailing blanks of the text are still laid out.
    if (s.text.trimmed().isEmpty())
        return failure(tr("Enter text."));
    if (!std::isfinite(s.height) || !(s.height > 0.0) || !std::isfinite(s.spacing)
        || !(s.spacing >= 0.0))
        return failure(tr("Height must be positive and spacing must not be negative."));
    if (!std::isfinite(s.rotation) || !isFinitePoint(s.basePoint))
        return failure(tr("Rotation and base point must be finite numbers."));

    // Font metrics need a GUI application, which single-line text does not.
    std::optional<OutlineMetrics> outline;
    if (!s.singleLine)
        outline = outlineMetrics(s.outlineFont, s.height);

    std::vector<Glyph> glyphs;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s.text);
    qsizetype from = 0;
    while (from < s.text.size()) {
        qsizetype to = finder.toNextBoundary();
        // The finder returns -1 when it has no further boundary. Taking the rest of the text then
        // guarantees that the loop advances and ends.
        if (to <= from)
            to = s.text.size();
        QString error;
        std::optional<Glyph> g = glyphFor(s, outline, s.text.mid(from, to - from), error);
        if (!g)
            return failure(error);
        glyphs.push_back(std::move(*g));
        from = to;
    }

    // Starting at minus one spacing leaves gaps only between glyphs: three advances of 5 with
    // spacing 1 give -1 + 18 = 17.
    double total = -s.spacing;
    for (const Glyph& g : glyphs)
        total += g.advance + s.spacing;
    const double r = s.rotation * kPi / 180.0;
    // Reversing also makes chainStart count from the other end and puts the text on the other side
    // of the line.
    const QPolygonF chain = s.reverseChain ? reversed(s.chain) : s.chain;

    if (s.layout == Layout::Arc
        && !(std::isfinite(s.arcRadius) && s.arcRadius > 0.0 && total <= s.arcRadius * kTwoPi))
        return failure(tr("Increase the arc radius or reduce text height / spacing: text exceeds "
                          "one circle."));
    if (s.layout == Layout::Chain) {
        const bool pointsFinite = std::all_of(chain.begin(), chain.end(), isFinitePoint);
        // The comparisons are negated so that a NaN start offset fails them and is refused.
        if (chain.size() < 2 || !pointsFinite || !(s.chainStart >= 0.0)
            || !(s.chainStart + total <= chainLength(chain) + 1e-8))
            return failure(tr("Select a chain long enough for the text, or reduce height / "
                              "spacing / start offset."));
    }

    Result result;
    double pos = 0.0;
    for (const Glyph& g : glyphs) {
        const double a = g.advance;
        switch (s.layout) {
        case Layout::Vertical:
            // Each glyph is centred on the column through the base point, and the column turns
            // with the rotation.
            result.path.addPath(placed(g, frame(s.basePoint, r), -a / 2.0, -pos));
            break;
        case Layout::Arc: {
            const double radius = s.arcRadius;
            // Arc length from the middle of the text to the glyph's centre. With a total of 20 and
            // a first advance of 4 it is 2 - 10 = -8, so on a radius of 8 the glyph sits one
            // radian left of the top.
            const double d = a / 2.0 + pos - total / 2.0;
            if (!s.otherSide) {
                const double f = kHalfPi + r - d / radius;
                const QPointF p = s.basePoint + radius * QPointF(std::cos(f), std::sin(f));
                result.path.addPath(placed(g, frame(p, f - kHalfPi), -a / 2.0, 0.0));
            } else {
                // Here the text is centred on the bottom of the circle and runs counter-clockwise,
                // which keeps it readable from left to right. Lowering it by the height puts the
                // cap line on the circle and the letters outside it.
                const double f = -kHalfPi + r + d / radius;
                const QPointF p = s.basePoint + radius * QPointF(std::cos(f), std::sin(f));
                result.path.addPath(placed(g, frame(p, f + kHalfPi), -a / 2.0, -s.height));
            }
            break;
        }
        case Layout::Chain: {
            QPointF p;
            double t = 0.0;
            if (!atDistance(chain, a / 2.0 + s.chainStart + pos, p, t)) {
                // The glyphs placed so far stay; callers look at the error first.
                result.error = tr("Text exceeds the selected chain.");
                return result;
            }
            // The rotation turns each glyph about its own point on the chain, not the text as a
            // whole.
            result.path.addPath(
                placed(g, frame(p, t + r), -a / 2.0, s.otherSide ? -s.height : 0.0));
            break;
        }
        default:
            result.path.addPath(placed(g, frame(s.basePoint, r), pos, 0.0));
            break;
        }
        pos += (s.layout == Layout::Vertical ? s.height : a) + s.spacing;
    }
    return result;
}

double chainLength(const QPolygonF& chain)
{
    double length = 0.0;
    for (int i = 1; i < chain.size(); ++i)
        length += distance(chain[i - 1], chain[i]);
    return length;
}

QPolygonF connectedChain(const std::vector<QPolygonF>& polylines, int index, double tolerance)
{
    if (index < 0 || index >= static_cast<int>(polylines.size())
        || polylines[static_cast<std::size_t>(index)].size() < 2)
        return {};
    // Grows the chain at its end, then reverses it and grows the other end the same way; the final
    // reversal restores the direction of the starting polyline.
    QPolygonF chain = polylines[static_cast<std::size_t>(index)];
    std::vector<bool> taken(polylines.size(), false);
    taken[static_cast<std::size_t>(index)] = true;

    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1)
            chain = reversed(chain);
        // Stops once the ends meet, so a polyline that is already closed is returned unextended.
        while (distance(chain.first(), chain.last()) > tolerance) {
            int matches = 0;
            std::size_t match = 0;
            bool matchReversed = false;
            for (std::size_t i = 0; i < polylines.size(); ++i) {
                const QPolygonF& p = polylines[i];
                if (taken[i] || p.size() < 2)
                    continue;
                if (distance(p.first(), chain.last()) <= tolerance) {
                    ++matches;
                    match = i;
                    matchReversed = false;
                }
                if (distance(p.last(), chain.last()) <= tolerance) {
                    ++matches;
                    match = i;
                    matchReversed = true;
                }
            }
            // Only a single candidate continues the chain; at a branch the choice would be
            // arbitrary. A loose polyline with both ends within tolerance counts twice and stops
            // it too.
            if (matches != 1)
                break;
            const QPolygonF next = matchReversed ? reversed(polylines[match]) : polylines[match];
            // Skips the joint point, which the chain already has. From (0,0)-(1,0) the polyline
            // (2,0)-(1,0) is matched reversed and adds only (2,0).
            for (int k = 1; k < next.size(); ++k)
                chain.append(next[k]);
            taken[match] = true;
        }
    }
    return reversed(chain);
}

} // namespace lettering
