/*
 * Draws the command icons as vector strokes on a 32 x 32 grid. createIconForTool asks
 * camToolbarIcon first, then looks the key up in the table of drawing functions and hands the
 * match to iconpaint::paint, which supplies the painter. The drawing functions share nothing but
 * that painter, whose pen and brush carry over from one call to the next. Each function therefore
 * sets its pen before it strokes, and dot resets the brush so that later outlines stay unfilled.
 */
#include "app/toolicons.h"

#include <QFont>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QTransform>

#include <cmath>
#include <functional>
#include <map>

#include "app/camtoolbaricon.h"
#include "app/iconpainting.h"

namespace {

using iconpaint::arc;
using iconpaint::line;
using iconpaint::pen;

const QColor kBlue(0x38, 0xbd, 0xf8);
const QColor kGreen(0x10, 0xb9, 0x81);
const QColor kSlate(0x64, 0x74, 0x8b);
const QColor kAmber(0xfb, 0xbf, 0x24);
const QColor kRed(0xef, 0x44, 0x44);
const QColor kLightSlate(0x94, 0xa3, 0xb8);
const QColor kNearWhite(0xf1, 0xf5, 0xf9);

// A filled ellipse without outline; the brush is cleared again afterwards.
void dot(QPainter& p, const QColor& color, qreal x, qreal y, qreal w, qreal h)
{
    // The painter is left without a pen, so a caller that strokes after a dot has to set a new one
    // first. The position is the top left corner of the dot, not its centre.
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(x, y, w, h));
    p.setBrush(Qt::NoBrush);
}

// Uses the pen and brush in force, and so gives a bare outline as long as no brush is set.
void ellipse(QPainter& p, qreal x, qreal y, qreal w, qreal h)
{
    p.drawEllipse(QRectF(x, y, w, h));
}

// Two strokes from the tip of an arrow.
void head(QPainter& p, qreal x, qreal y, qreal x1, qreal y1, qreal x2, qreal y2)
{
    line(p, x, y, x1, y1);
    line(p, x, y, x2, y2);
}

// Marks (16, 16), the centre of both shapes that use it. It replaces the pen, so it comes after
// the outline.
void centreCross(QPainter& p)
{
    pen(p, kAmber, 1.5);
    line(p, 14, 16, 18, 16);
    line(p, 16, 14, 16, 18);
}

// The text is centred in the area, so a substitute font with other widths stays in the middle when
// Arial is not installed.
void text3D(QPainter& p, const QColor& color, int points, const QRectF& area)
{
    QFont font(QStringLiteral("Arial"), points);
    font.setBold(true);
    p.setFont(font);
    p.setPen(color);
    p.drawText(area, Qt::AlignCenter, QStringLiteral("3D"));
}

void lineIcon(QPainter& p)
{
    pen(p, kBlue, 2.5);
    line(p, 6, 26, 26, 6);
    // A 4 x 4 dot at (4, 24) has its centre at (6, 26), exactly the start of the line; the next
    // one is centred on the end (26, 6).
    dot(p, kAmber, 4, 24, 4, 4);
    dot(p, kAmber, 24, 4, 4, 4);
}

void circleIcon(QPainter& p)
{
    pen(p, kBlue, 2.5);
    ellipse(p, 4, 4, 24, 24);
    centreCross(p);
}

void rectangleIcon(QPainter& p)
{
    pen(p, kBlue, 2.5);
    p.drawRect(QRectF(4, 6, 24, 20));
}

void arcIcon(QPainter& p)
{
    pen(p, kBlue, 2.5);
    arc(p, 4, 4, 24, 24, 45, 180);
    dot(p, kAmber, 20, 5, 4, 4);
    dot(p, kAmber, 6, 21, 4, 4);
}

void polygonIcon(QPainter& p)
{
    pen(p, kBlue, 2.5);
    // drawPolygon joins the last point to the first, so the six corners give a closed hexagon
    // without repeating one.
    p.drawPolygon(QPolygonF({QPointF(16, 4), QPointF(26, 10), QPointF(26, 22), QPointF(16, 28), QPointF(6, 22),
                             QPointF(6, 10)}));
}

void pointIcon(QPainter& p)
{
    dot(p, kGreen, 12, 12, 8, 8);
}

void splineIcon(QPainter& p)
{
    pen(p, kBlue, 2.5);
    QPainterPath path(QPointF(4, 16));
    // The control points pull up to y = 4 and down to y = 28 in equal measure, so the curve
    // crosses the middle at (16, 16) and ends level with its start.
    path.cubicTo(QPointF(12, 4), QPointF(20, 28), QPointF(28, 16));
    p.drawPath(path);
    dot(p, kAmber, 2, 14, 4, 4);
    dot(p, kAmber, 26, 14, 4, 4);
}

void ellipseIcon(QPainter& p)
{
    pen(p, kBlue, 2.5);
    ellipse(p, 4, 8, 24, 16);
    centreCross(p);
}

void boltCircleIcon(QPainter& p)
{
    pen(p, kSlate, 1.5, Qt::DashLine);
    ellipse(p, 4, 4, 24, 24);
    // These are top left corners. With half the dot size of 4 added, the centres are (16, 4), (16,
    // 28), (4, 16) and (28, 16), which lie on the dashed circle of radius 12 around (16, 16).
    for (const QPointF& at : {QPointF(14, 2), QPointF(14, 26), QPointF(2, 14), QPointF(26, 14)})
        dot(p, kBlue, at.x(), at.y(), 4, 4);
}

// The wire-frame cube of "Bounding Box" and "Curve on Edge": the front
// square (8, 12)-(20, 24), the back square (14, 6)-(26, 18).
const QPointF kCube[8] = {{8, 12}, {20, 12}, {20, 24}, {8, 24}, {14, 6}, {26, 6}, {26, 18}, {14, 18}};
// Corner pairs; the last three meet at the back lower left corner (7).
const int kCubeEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                               {0, 4}, {1, 5}, {2, 6}, {6, 7}, {7, 4}, {3, 7}};

// Draws the first `count` entries of kCubeEdges with the current pen; count must lie between 0 and
// 12, the length of the table. A count of 9 leaves out the edges that meet at corner 7, so the
// order of the table is part of what the callers rely on.
void cubeEdges(QPainter& p, int count)
{
    for (int i = 0; i < count; ++i)
        p.drawLine(kCube[kCubeEdges[i][0]], kCube[kCubeEdges[i][1]]);
}

void boundingBoxIcon(QPainter& p)
{
    pen(p, kSlate, 1.5, Qt::DashLine);
    cubeEdges(p, 9);
    // The back bottom edge (6, 7) stays open.
    p.drawLine(kCube[7], kCube[4]);
    p.drawLine(kCube[3], kCube[7]);
    // The dots come last because they cover the line ends and take the pen away.
    for (const QPointF& corner : kCube)
        dot(p, kBlue, corner.x() - 1, corner.y() - 1, 3, 3);
}

void curveOnEdgeIcon(QPainter& p)
{
    pen(p, kSlate, 2.0);
    cubeEdges(p, 9);
    pen(p, kAmber, 3.0);
    // These two strokes are the edges (7, 4) and (3, 7) that the count of 9 left out, written as
    // coordinates. A change to kCube has to be repeated here.
    line(p, 14, 6, 14, 18);
    line(p, 8, 24, 14, 18);
}

void moveIcon(QPainter& p)
{
    pen(p, kBlue, 2.5);
    line(p, 16, 4, 16, 28);
    line(p, 4, 16, 28, 16);
    // For each head the first point is the tip, which coincides with a line end; the other two lie
    // 4 back and 4 to either side.
    head(p, 16, 4, 12, 8, 20, 8);
    head(p, 16, 28, 12, 24, 20, 24);
    head(p, 4, 16, 8, 12, 8, 20);
    head(p, 28, 16, 24, 12, 24, 20);
}

void rotateIcon(QPainter& p)
{
    pen(p, kBlue, 2.5);
    arc(p, 6, 6, 20, 20, 0, 270);
    pen(p, kAmber, 2.5);
    head(p, 16, 6, 20, 2, 20, 10);
}

void trimIcon(QPainter& p)
{
    pen(p, kRed, 1.5, Qt::DashLine);
    line(p, 20, 16, 28, 16);
    pen(p, kSlate, 2.5);
    line(p, 4, 4, 20, 20);
    line(p, 4, 28, 20, 12);
    pen(p, kAmber, 2.5);
    ellipse(p, 2, 2, 8, 8);
    ellipse(p, 2, 22, 8, 8);
}

void extendIcon(QPainter& p)
{
    pen(p, kBlue, 2.5);
    line(p, 4, 16, 20, 16);
    pen(p, kGreen, 2.5, Qt::DashLine);
    line(p, 20, 16, 28, 16);
    pen(p, kGreen, 2.5);
    head(p, 28, 16, 24, 12, 24, 20);
}

void offsetIcon(QPainter& p)
{
    pen(p, kBlue, 2.5);
    p.drawRect(QRectF(4, 8, 18, 16));
    pen(p, kSlate, 1.5, Qt::DashLine);
    p.drawRect(QRectF(10, 12, 14, 10));
    pen(p, kAmber, 2.0);
    line(p, 22, 12, 28, 8);
    head(p, 28, 8, 23, 8, 28, 13);
}

void filletIcon(QPainter& p)
{
    pen(p, kSlate, 2.5);
    line(p, 4, 26, 4, 12);
    line(p, 10, 6, 28, 6);
    pen(p, kGreen, 3.0);
    // The circle in this box has its centre at (12, 14) and radius 8, so it touches the upright
    // line's x = 4 at y = 14 and the level line's y = 6 at x = 12. The lines end at (4, 12) and
    // (10, 6), 2 beyond those points, which lets the strokes overlap without a gap.
    arc(p, 4, 6, 16, 16, 180, -90);
}

void chamferIcon(QPainter& p)
{
    pen(p, kSlate, 2.5);
    line(p, 4, 26, 4, 14);
    line(p, 14, 4, 28, 4);
    pen(p, kGreen, 3.0);
    line(p, 4, 14, 14, 4);
}

void scaleIcon(QPainter& p)
{
    pen(p, kSlate, 1.5, Qt::DashLine);
    p.drawRect(QRectF(5, 15, 12, 12));
    pen(p, kBlue, 2.0);
    // Both squares have their lower left corner at (5, 27), since 15 + 12 = 5 + 22 = 27, so the
    // large one reads as the small one grown from a fixed corner.
    p.drawRect(QRectF(5, 5, 22, 22));
    pen(p, kGreen, 2.0);
    line(p, 15, 17, 25, 7);
    head(p, 25, 7, 19, 7, 25, 13);
}

void mirrorIcon(QPainter& p)
{
    pen(p, kBlue, 2.0);
    // The boxes span 6 to 14 and 18 to 26, which leaves 2 on either side of the mirror axis at x =
    // 16.
    for (const qreal left : {6.0, 18.0}) {
        const qreal right = left + 8;
        line(p, left, 8, right, 8);
        line(p, right, 8, right, 24);
        line(p, right, 24, left, 24);
        line(p, left, 24, left, 8);
    }
    pen(p, kRed, 1.5, Qt::DashLine);
    line(p, 16, 4, 16, 28);
}

void deleteIcon(QPainter& p)
{
    pen(p, kRed, 2.0);
    p.drawRect(QRectF(8, 10, 16, 18));
    line(p, 6, 10, 26, 10);
    // An open polyline is enough for the handle, as the lid line at y = 10 already closes it
    // below.
    p.drawPolyline(QPolygonF({QPointF(12, 10), QPointF(12, 6), QPointF(20, 6), QPointF(20, 10)}));
    pen(p, kRed, 1.5);
    for (const qreal x : {12.0, 16.0, 20.0})
        line(p, x, 14, x, 24);
}

void undoIcon(QPainter& p)
{
    pen(p, kBlue, 2.5);
    arc(p, 6, 10, 18, 14, 0, -220);
    pen(p, kAmber, 2.0);
    head(p, 6, 17, 2, 13, 10, 13);
}

void redoIcon(QPainter& p)
{
    pen(p, kBlue, 2.5);
    arc(p, 6, 10, 18, 14, 180, -220);
    pen(p, kAmber, 2.0);
    head(p, 26, 17, 30, 13, 22, 13);
}

void closeArcIcon(QPainter& p)
{
    pen(p, kBlue, 2.5);
    arc(p, 6, 6, 20, 20, 45, 270);
    pen(p, kGreen, 1.5, Qt::DashLine);
    // Completes the circle: the solid arc covers 45 to 45 + 270 = 315 degrees, and the dashed one
    // runs the remaining 90 back to its start.
    arc(p, 6, 6, 20, 20, 315, 90);
    pen(p, kAmber, 1.5);
    head(p, 20, 6, 17, 9, 17, 3);
    head(p, 20, 26, 17, 23, 17, 29);
}

void smartDimensionIcon(QPainter& p)
{
    pen(p, kBlue, 2.0);
    line(p, 8, 6, 8, 26);
    head(p, 8, 6, 5, 10, 11, 10);
    head(p, 8, 26, 5, 22, 11, 22);
    dot(p, kAmber, 16, 7, 10, 10);
    p.setPen(Qt::NoPen);
    p.fillRect(QRectF(18, 16, 6, 4), kLightSlate);
    // The dot and the step after it left the painter without a pen, so the closing stroke would
    // not show without this one.
    pen(p, kNearWhite, 1.0);
    line(p, 18, 20, 24, 20);
}

void horizontalIcon(QPainter& p)
{
    pen(p, kSlate, 1.5);
    line(p, 6, 8, 6, 24);
    line(p, 26, 8, 26, 24);
    pen(p, kBlue, 2.0);
    line(p, 6, 16, 26, 16);
    head(p, 6, 16, 10, 12, 10, 20);
    head(p, 26, 16, 22, 12, 22, 20);
}

// The horizontal dimension turned by 90 degrees: mirrored across x = y.
void verticalIcon(QPainter& p)
{
    // The matrix swaps the coordinates, so the point (6, 8) lands on (8, 6). setTransform replaces
    // the painter's current transform instead of adding to it, and the reset below goes back to
    // the identity, so a transform set by a caller would not survive this function.
    p.setTransform(QTransform(0, 1, 1, 0, 0, 0));
    horizontalIcon(p);
    p.resetTransform();
}

void circularIcon(QPainter& p)
{
    pen(p, kSlate, 1.5);
    ellipse(p, 7, 7, 18, 18);
    pen(p, kBlue, 2.0);
    line(p, 6, 6, 26, 26);
    head(p, 6, 6, 12, 6, 6, 12);
    head(p, 26, 26, 20, 26, 26, 20);
}

void angularIcon(QPainter& p)
{
    pen(p, kSlate, 2.0);
    line(p, 8, 24, 26, 24);
    line(p, 8, 24, 22, 10);
    pen(p, kBlue, 2.0);
    arc(p, 8, 8, 20, 20, 0, 45);
    head(p, 22, 14, 18, 12, 24, 18);
}

void parallelIcon(QPainter& p)
{
    pen(p, kSlate, 1.5);
    line(p, 6, 20, 12, 26);
    line(p, 20, 6, 26, 12);
    pen(p, kBlue, 2.0);
    // The line joins the midpoints of the two slate strokes: (6, 20)-(12, 26) has its middle at
    // (9, 23) and (20, 6)-(26, 12) at (23, 9).
    line(p, 9, 23, 23, 9);
    head(p, 9, 23, 14, 24, 8, 18);
    head(p, 23, 9, 18, 8, 24, 14);
}

void settingsIcon(QPainter& p)
{
    pen(p, kAmber, 2.5);
    ellipse(p, 10, 10, 12, 12);
    ellipse(p, 14, 14, 4, 4);
    // Eight teeth, 45 degrees apart, run from the ring's radius 6 out to 9. Truncation makes them
    // slightly uneven: for k = 1 the x values 20.24 and 22.36 become 20 and 22, which is 4 and 6
    // from the centre, while for k = 3 the values 11.76 and 9.64 become 11 and 9, which is 5 and
    // 7.
    for (int k = 0; k < 8; ++k) {
        const double a = k * M_PI / 4.0;
        // Whole pixels, truncated towards zero.
        line(p, std::trunc(16 + 6 * std::cos(a)), std::trunc(16 + 6 * std::sin(a)), std::trunc(16 + 9 * std::cos(a)),
             std::trunc(16 + 9 * std::sin(a)));
    }
}

void analyze3DIcon(QPainter& p)
{
    pen(p, kAmber, 2.0);
    line(p, 6, 12, 26, 12);
    line(p, 6, 12, 6, 20);
    line(p, 26, 12, 26, 20);
    line(p, 11, 12, 11, 16);
    line(p, 16, 12, 16, 17);
    line(p, 21, 12, 21, 16);
    text3D(p, kBlue, 7, QRectF(2, 18, 28, 14));
}

void chamfer3DIcon(QPainter& p)
{
    pen(p, kBlue, 2.0);
    p.drawPolygon(QPolygonF({QPointF(6, 13), QPointF(20, 7), QPointF(26, 19), QPointF(12, 25)}));
    pen(p, kAmber, 1.5, Qt::DashLine);
    p.drawPolygon(QPolygonF({QPointF(4, 12), QPointF(21, 5), QPointF(28, 20), QPointF(11, 27)}));
    text3D(p, kAmber, 6, QRectF(5, 12, 22, 12));
}

using Drawing = std::function<void(QPainter&)>;

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. Keys are compared exactly, including case and spaces, and are not translated, so
// callers must pass these texts and not a translated label. Several keys may share a drawing, as
// "Move" and "Translate" do. A key entered twice would keep its first entry without any message.
const std::map<QString, Drawing>& drawings()
{
    static const std::map<QString, Drawing> table = {
        {QStringLiteral("Line"), lineIcon},
        {QStringLiteral("Circle"), circleIcon},
        {QStringLiteral("Rectangle"), rectangleIcon},
        {QStringLiteral("Arc"), arcIcon},
        {QStringLiteral("Polygon"), polygonIcon},
        {QStringLiteral("Point"), pointIcon},
        {QStringLiteral("Spline"), splineIcon},
        {QStringLiteral("Ellipse"), ellipseIcon},
        {QStringLiteral("Bolt Circle"), boltCircleIcon},
        {QStringLiteral("Bounding Box"), boundingBoxIcon},
        {QStringLiteral("Move"), moveIcon},
        {QStringLiteral("Translate"), moveIcon},
        {QStringLiteral("Rotate"), rotateIcon},
        {QStringLiteral("Trim"), trimIcon},
        {QStringLiteral("Extend"), extendIcon},
        {QStringLiteral("Offset"), offsetIcon},
        {QStringLiteral("Fillet"), filletIcon},
        {QStringLiteral("Chamfer"), chamferIcon},
        {QStringLiteral("Scale"), scaleIcon},
        {QStringLiteral("Mirror"), mirrorIcon},
        {QStringLiteral("Delete"), deleteIcon},
        {QStringLiteral("Undo"), undoIcon},
        {QStringLiteral("Redo"), redoIcon},
        {QStringLiteral("Close Arc"), closeArcIcon},
        {QStringLiteral("Curve on Edge"), curveOnEdgeIcon},
        {QStringLiteral("Smart Dimension"), smartDimensionIcon},
        {QStringLiteral("Horizontal"), horizontalIcon},
        {QStringLiteral("Vertical"), verticalIcon},
        {QStringLiteral("Circular"), circularIcon},
        {QStringLiteral("Angular"), angularIcon},
        {QStringLiteral("Parallel"), parallelIcon},
        {QStringLiteral("Settings"), settingsIcon},
        {QStringLiteral("Analyze 3D"), analyze3DIcon},
        {QStringLiteral("3D Surface Chamfer"), chamfer3DIcon},
        {QStringLiteral("3D Chamfer"), chamfer3DIcon},
        {QStringLiteral("3D Contour"), chamfer3DIcon},
        {QStringLiteral("3D Face Chamfer"), chamfer3DIcon},
    };
    return table;
}

} // namespace

// The result is not cached here: every call for a key of the table paints again.
QIcon createIconForTool(const QString& key)
{
    const QIcon machining = camToolbarIcon(key);
    // A null icon is how camToolbarIcon's answer is told apart from a match. Because it is asked
    // first, a key known to both sources gets the machining icon.
    if (!machining.isNull())
        return machining;
    const auto found = drawings().find(key);
    // The empty drawing still goes through iconpaint::paint, so an unknown key gets its icon by
    // the same route as a known one.
    if (found == drawings().end())
        return iconpaint::paint([](QPainter&) {});
    return iconpaint::paint(found->second);
}
