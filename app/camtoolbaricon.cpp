/*
 * Looks up a drawing function by the button's name in a fixed table and has iconpaint::paint turn
 * it into an icon. The drawing functions use literal coordinates on a 32-unit square with y
 * growing downwards, and set a pen before each group of strokes. Related operations share one
 * function, with a flag that adds or leaves out a few strokes. Nothing is drawn until an icon is
 * asked for.
 */
#include "app/camtoolbaricon.h"

#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QPolygonF>
#include <QRectF>

#include <functional>
#include <map>

#include "app/iconpainting.h"

namespace {

// The three colours shared by the drawings: blue for the main shape, amber for what stands out on
// it and grey for secondary lines.
const QColor kPrimary(56, 189, 248);
const QColor kAccent(251, 191, 36);
const QColor kMuted(148, 163, 184);

using iconpaint::arc;
using iconpaint::line;
using iconpaint::pen;

// AbsoluteSize makes the radius a length in drawing units; a relative size would read it as a
// percentage of the rectangle.
void rounded(QPainter& p, qreal x, qreal y, qreal w, qreal h, qreal radius)
{
    p.drawRoundedRect(QRectF(x, y, w, h), radius, radius, Qt::AbsoluteSize);
}

// Three nested rectangles, each 4 units inside the one before: 26 x 24, 18 x 16 and 10 x 8.
// Without the pocket flag, grey lines are added along the lower edge.
void roughing(QPainter& p, bool pocket)
{
    pen(p, kPrimary, 1.8);
    rounded(p, 3, 4, 26, 24, 4);
    pen(p, kAccent, 1.7);
    rounded(p, 7, 8, 18, 16, 3);
    rounded(p, 11, 12, 10, 8, 2);
    if (pocket)
        return;
    pen(p, kMuted, 1.5);
    line(p, 3, 28, 7, 31);
    line(p, 7, 31, 29, 31);
}

// Draws one S-shaped curve four times, 5 units apart, from (3, 9) to (29, 7) at the top and from
// (3, 24) to (29, 22) at the bottom. The second is amber. Control points may lie outside the
// square, as the curve does not reach them.
void flowline(QPainter& p)
{
    for (int i = 0; i < 4; ++i) {
        QPainterPath path(QPointF(3, 5 * i + 9));
        path.cubicTo(QPointF(10, 5 * i - 2), QPointF(20, 5 * i + 20), QPointF(29, 5 * i + 7));
        pen(p, i == 1 ? kAccent : kPrimary, 1.7);
        p.drawPath(path);
    }
}

void facing(QPainter& p)
{
    pen(p, kPrimary, 1.8);
    p.drawPolygon(QPolygonF({QPointF(3, 13), QPointF(20, 5), QPointF(29, 11), QPointF(12, 20)}));
    line(p, 3, 13, 3, 23);
    line(p, 3, 23, 12, 29);
    line(p, 12, 20, 12, 29);
    line(p, 12, 29, 29, 20);
    line(p, 29, 11, 29, 20);
    pen(p, kAccent, 2.0);
    // The strokes lie on the top face and draw closer to the right, as their starts move 5 units
    // and their ends 3: the first runs from (7, 13) to (20, 7), the last from (17, 17) to (26,
    // 11).
    for (int i = 0; i < 3; ++i)
        line(p, 5 * i + 7, 2 * i + 13, 3 * i + 20, 2 * i + 7);
}

void engraving(QPainter& p)
{
    pen(p, kPrimary, 2.2);
    line(p, 6, 25, 13, 6);
    line(p, 13, 6, 20, 25);
    line(p, 8, 19, 18, 19);
    pen(p, kAccent, 1.8);
    line(p, 23, 5, 23, 24);
    line(p, 20, 21, 23, 25);
    line(p, 26, 21, 23, 25);
    pen(p, kMuted, 1.4);
    line(p, 4, 29, 29, 29);
}

// The amber outline runs 5 units outside the blue square, with an arrowhead at (29, 16). The taper
// flag adds two short slanted lines at the square's lower corners.
void contour(QPainter& p, bool taper)
{
    pen(p, kPrimary, 1.8);
    rounded(p, 8, 8, 16, 16, 3);
    pen(p, kAccent, 2.0);
    rounded(p, 3, 3, 26, 26, 6);
    line(p, 29, 16, 26, 12);
    line(p, 29, 16, 31, 12);
    if (!taper)
        return;
    pen(p, kMuted, 1.5);
    line(p, 8, 24, 11, 20);
    line(p, 24, 24, 21, 20);
}

void drill(QPainter& p, bool thread)
{
    pen(p, kPrimary, 1.8);
    line(p, 11, 3, 11, 20);
    line(p, 21, 3, 21, 20);
    line(p, 11, 20, 16, 26);
    line(p, 16, 26, 21, 20);
    pen(p, kAccent, 1.8);
    // Slanted strokes between the two sides, each dropping 3 units; the last goes from (11, 18) to
    // (21, 21).
    for (int y : {6, 10, 14, 18})
        line(p, 11, y, 21, y + 3);
    pen(p, kMuted, 1.5);
    line(p, 3, 24, 3, 30);
    line(p, 3, 30, 29, 30);
    line(p, 29, 30, 29, 24);
    if (!thread)
        return;
    pen(p, kAccent, 1.5);
    arc(p, 2, 8, 28, 13, 20, 290);
}

void stockSetup(QPainter& p)
{
    pen(p, kPrimary, 1.8);
    p.drawPolygon(QPolygonF({QPointF(4, 10), QPointF(16, 4), QPointF(28, 10), QPointF(16, 16)}));
    line(p, 4, 10, 4, 23);
    line(p, 28, 10, 28, 23);
    line(p, 16, 16, 16, 29);
    line(p, 4, 23, 16, 29);
    line(p, 16, 29, 28, 23);
    pen(p, kAccent, 2.0);
    p.drawRect(QRectF(11, 9, 10, 6));
}

void restMill(QPainter& p)
{
    pen(p, kPrimary, 1.8);
    rounded(p, 4, 5, 24, 23, 5);
    pen(p, kMuted, 1.5);
    rounded(p, 9, 10, 14, 13, 2);
    pen(p, kAccent, 2.5);
    arc(p, 4, 5, 10, 10, 90, 90);
    arc(p, 18, 18, 10, 10, 270, 90);
    line(p, 22, 6, 22, 16);
    line(p, 19, 13, 22, 16);
    line(p, 25, 13, 22, 16);
}

void zLevel(QPainter& p)
{
    pen(p, kPrimary, 1.8);
    // Each ellipse starts 2 units further right and is 4 narrower, which keeps all four centred on
    // x = 16: 4 + 24 / 2 and 10 + 12 / 2 both give 16.
    for (int i = 0; i < 4; ++i)
        p.drawEllipse(QRectF(2 * i + 4, 5 * i + 5, 24 - 4 * i, 7));
    pen(p, kAccent, 2.0);
    line(p, 27, 3, 27, 27);
    line(p, 24, 23, 27, 27);
    line(p, 30, 23, 27, 27);
}

void contourArea(QPainter& p)
{
    pen(p, kPrimary, 1.8);
    QPainterPath path(QPointF(4, 26));
    path.lineTo(4, 8);
    path.quadTo(QPointF(12, 1), QPointF(17, 9));
    path.quadTo(QPointF(22, 17), QPointF(28, 6));
    path.lineTo(28, 26);
    path.closeSubpath();
    p.drawPath(path);
    pen(p, kAccent, 1.5);
    for (int y : {13, 18, 23})
        line(p, 9, y, 23, y);
    line(p, 23, 23, 20, 20);
    line(p, 23, 23, 20, 26);
}

void flowcut(QPainter& p)
{
    pen(p, kPrimary, 1.8);
    p.drawPolyline(QPolygonF({QPointF(3, 7), QPointF(16, 26), QPointF(29, 7)}));
    pen(p, kAccent, 2.5);
    line(p, 9, 5, 16, 15);
    line(p, 16, 15, 23, 5);
    pen(p, kMuted, 1.5);
    line(p, 16, 16, 16, 28);
    pen(p, kAccent, 2.0);
    p.drawEllipse(QPointF(16, 23), 2, 2);
}

using Drawing = std::function<void(QPainter&)>;

// The table is built on the first call and then shared. Several names may lead to one drawing, but
// each name must appear once: a std::map keeps the first entry of a repeated key and drops the
// others silently.
const std::map<QString, Drawing>& drawings()
{
    static const std::map<QString, Drawing> table = {
        {QStringLiteral("Cavity Mill"), [](QPainter& p) { roughing(p, false); }},
        {QStringLiteral("3D Roughing"), [](QPainter& p) { roughing(p, false); }},
        {QStringLiteral("Pocket"), [](QPainter& p) { roughing(p, true); }},
        {QStringLiteral("Flowline"), flowline},
        {QStringLiteral("3D Flowline"), flowline},
        {QStringLiteral("3D Surface Flowline"), flowline},
        {QStringLiteral("Facing"), facing},
        {QStringLiteral("Engraving"), engraving},
        {QStringLiteral("Contour"), [](QPainter& p) { contour(p, false); }},
        {QStringLiteral("Taper Contour"), [](QPainter& p) { contour(p, true); }},
        {QStringLiteral("Drill"), [](QPainter& p) { drill(p, false); }},
        {QStringLiteral("Thread"), [](QPainter& p) { drill(p, true); }},
        {QStringLiteral("Stock Setup"), stockSetup},
        {QStringLiteral("Rest Mill"), restMill},
        {QStringLiteral("Z-Level"), zLevel},
        {QStringLiteral("Contour Area"), contourArea},
        {QStringLiteral("Flowcut"), flowcut},
    };
    return table;
}

} // namespace

QIcon camToolbarIcon(const QString& name)
{
    const auto found = drawings().find(name);
    // The lookup must come before painting, since an end iterator has no drawing to call.
    if (found == drawings().end())
        return QIcon();
    return iconpaint::paint(found->second);
}
