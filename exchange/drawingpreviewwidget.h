#pragma once

#include <QPointF>
#include <QRectF>
#include <QWidget>

class DrawingOutputDialog;

// The paper of the drawing output dialog on a dark background: the mouse
// wheel zooms, dragging the paper moves the drawing.
class DrawingPreviewWidget : public QWidget {
    Q_OBJECT

public:
    explicit DrawingPreviewWidget(DrawingOutputDialog* dialog);
    ~DrawingPreviewWidget() override;

    // Where the paper lies in the widget.
    QRectF pageRect() const;
    bool isDragging() const { return dragging; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    DrawingOutputDialog* dialog = nullptr;
    QPointF lastPos;
    bool dragging = false;
};
