#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QTransform>

#include "exchange/drawingoutputdialog.h"

namespace {

// QRectF::intersects is false for a rectangle without area, which a
// straight horizontal or vertical line has.
bool overlaps(const QRectF& a, const QRectF& b)
{
    return a.left() <= b.right() && a.right() >= b.left() && a.top() <= b.bottom() && a.bottom() >= b.top();
}

} // namespace

// The one painter of the preview, the PDF and the print, so what the user
// sees is what comes out at any resolution. Pens and texts scale with the
// page width, so every target keeps the same proportions.
void DrawingOutputDialog::paintPage(QPainter& painter, const QRectF& page) const
{
    painter.save();
    painter.fillRect(page, Qt::white);

    const QSizeF paper = paperSizeMm();
    const double mx = page.width() * 7.0 / paper.width();
    const double my = page.height() * 7.0 / paper.height();
    const QRectF printable = page.adjusted(mx, my, -mx, -my);
    painter.setClipRect(printable, Qt::ReplaceClip);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);

    // Full scale at 100 %: one drawing millimetre is one paper millimetre.
    const QRectF b = visibleBounds();
    const double s = zoom * page.width() / paper.width();
    const QPointF target =
        printable.center() + QPointF(offset.x() * printable.width(), offset.y() * printable.height());
    // Drawing y points up the page.
    const QTransform toPage(s, 0.0, 0.0, -s, target.x() - s * b.center().x(), target.y() + s * b.center().y());

    const double penWidth = page.width() / 1100.0;
    QFont font = painter.font();
    font.setFamily(QStringLiteral("Arial"));
    font.setPixelSize(std::max(7, static_cast<int>(std::lround(page.width() / 76.0 * std::sqrt(zoom)))));
    const QFontMetricsF metrics(font, painter.device());
    for (const PrintItem& item : items) {
        if (!printLevels.contains(item.level))
            continue;
        // Line work wholly outside the paper is skipped (a zoomed-in drag
        // repaints on every move).
        if (!item.path.isEmpty() && overlaps(toPage.mapRect(item.path.controlPointRect()), printable)) {
            QPen pen(Qt::black, std::max(0.5, item.lineWidth * penWidth));
            pen.setCosmetic(true);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(toPage.map(item.path));
        }
        if (item.text.isEmpty())
            continue;
        painter.save();
        painter.setPen(Qt::black);
        painter.setFont(font);
        painter.translate(toPage.map(item.textPos));
        if (item.vertical)
            painter.rotate(-90.0);
        const QStringList lines = item.text.split(QLatin1Char('\n'));
        double w = 0.0;
        for (const QString& line : lines)
            w = std::max(w, metrics.horizontalAdvance(line));
        const double h = metrics.height() * lines.size();
        const QRectF box(-w / 2.0 - 2.0, -h / 2.0, w + 4.0, h);
        // The white box hides the line work under the text.
        painter.fillRect(box, Qt::white);
        painter.drawText(box, Qt::AlignCenter, item.text);
        painter.restore();
    }

    // The scale in the lower right corner of the printable area, over the
    // line work.
    const QFont scaleFont = [&] {
        QFont f = font;
        f.setPixelSize(std::max(7, static_cast<int>(std::lround(page.width() / 76.0))));
        return f;
    }();
    const QFontMetricsF scaleMetrics(scaleFont, painter.device());
    const QString scale = scaleText(zoom);
    const double sw = scaleMetrics.horizontalAdvance(scale) + 8.0;
    const double sh = scaleMetrics.height() + 4.0;
    const QRectF scaleBox(printable.right() - sw, printable.bottom() - sh, sw, sh);
    painter.setPen(Qt::black);
    painter.setFont(scaleFont);
    painter.fillRect(scaleBox, Qt::white);
    painter.drawText(scaleBox, Qt::AlignCenter, scale);
    painter.restore();
}

QString DrawingOutputDialog::scaleText(double zoom)
{
    const auto ratio = [](double v) { return QString::number(v, 'g', 3); };
    if (std::abs(zoom - 1.0) < 1e-9)
        return QStringLiteral("Scale 1:1");
    return zoom > 1.0 ? QStringLiteral("Scale %1:1").arg(ratio(zoom)) : QStringLiteral("Scale 1:%1").arg(ratio(1.0 / zoom));
}

double DrawingOutputDialog::fitZoom() const
{
    const QSizeF paper = paperSizeMm();
    const QRectF b = visibleBounds();
    return std::min((paper.width() - 14.0) / b.width(), (paper.height() - 14.0) / b.height());
}
