/*
 * Shows the dialog's sheet fitted into the widget and turns mouse input into changes of the
 * dialog's view. The dialog holds offset and zoom and paints the page; a drag here keeps just a
 * flag and the last cursor position. Painting, hit testing and drag scaling each ask pageRect(),
 * so they agree after a resize.
 */
#include "exchange/drawingpreviewwidget.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "exchange/drawingoutputdialog.h"

DrawingPreviewWidget::DrawingPreviewWidget(DrawingOutputDialog* owner) : QWidget(owner), dialog(owner)
{
    setMinimumSize(520, 500);
    setMouseTracking(true);
    setCursor(Qt::OpenHandCursor);
}

DrawingPreviewWidget::~DrawingPreviewWidget() = default;

QRectF DrawingPreviewWidget::pageRect() const
{
    const QSizeF paper = dialog->paperSizeMm();
    // The smaller ratio lets the whole sheet fit with at least 18 pixels on each side: 210 x 297
    // mm in 520 x 500 pixels gives min(2.30, 1.56) = 1.56.
    const double k = std::min((width() - 36.0) / paper.width(), (height() - 36.0) / paper.height());
    const QSizeF size(paper.width() * k, paper.height() * k);
    return QRectF(QPointF((width() - size.width()) / 2.0, (height() - size.height()) / 2.0), size);
}

void DrawingPreviewWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && pageRect().contains(event->position())) {
        lastPos = event->position();
        dragging = true;
        setCursor(Qt::ClosedHandCursor);
    }
}

void DrawingPreviewWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        dragging = false;
        setCursor(Qt::OpenHandCursor);
    }
}

void DrawingPreviewWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging)
        return;
    const QPointF delta = event->position() - lastPos;
    lastPos = event->position();
    const QRectF page = pageRect();
    // The offset is a fraction of the page: 50 pixels on a page 500 wide add 0.1, whatever the
    // widget's size.
    if (page.width() > 0.0 && page.height() > 0.0)
        dialog->offset += QPointF(delta.x() / page.width(), delta.y() / page.height());
    update();
}

void DrawingPreviewWidget::wheelEvent(QWheelEvent* event)
{
    // About the target point, not the mouse: the shift stays as it is.
    dialog->setZoom(dialog->zoom * std::pow(1.15, event->angleDelta().y() / 120.0));
    event->accept();
}

void DrawingPreviewWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(39, 45, 54));
    const QRectF page = pageRect();
    painter.fillRect(page.translated(4.0, 5.0), QColor(20, 23, 27, 95));
    dialog->paintPage(painter, page);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor(170, 177, 186), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(page);
}
