#pragma once

#include <QIcon>
#include <QLineF>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QRectF>

// Strokes shared by the painted command icons. Pens carry a colour and a
// width only, so they keep Qt's square cap and bevel join.
namespace iconpaint {

// A 32 x 32 icon, transparent where `draw` paints nothing, antialiased.
template <class Draw>
QIcon paint(const Draw& draw)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    draw(painter);
    painter.end();
    return QIcon(pixmap);
}

inline void pen(QPainter& p, const QColor& color, qreal width, Qt::PenStyle style = Qt::SolidLine)
{
    p.setPen(QPen(color, width, style));
}

inline void line(QPainter& p, qreal x1, qreal y1, qreal x2, qreal y2)
{
    p.drawLine(QLineF(x1, y1, x2, y2));
}

// Angles in degrees, counter-clockwise from 3 o'clock; a negative span runs clockwise.
inline void arc(QPainter& p, qreal x, qreal y, qreal w, qreal h, int startDegrees, int spanDegrees)
{
    p.drawArc(QRectF(x, y, w, h), startDegrees * 16, spanDegrees * 16);
}

} // namespace iconpaint
