#include "tools/sketch/pointtool.h"

#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "canvas/canvaswidget.h"

PointTool::PointTool(CanvasWidget* canvas) : ToolBase(canvas) {}

void PointTool::mousePressEvent(const geom::Point& point, QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A fresh plane-local point: the canvas puts it into the active plane
    // (keeping a depth other than 0) and gives it the active level.
    canvas->pushUndoState();
    canvas->addEntity(geom::Point(point.x, point.y, point.z));
    canvas->triggerUpdate();
}

QWidget* PointTool::getPropertiesPanel()
{
    auto* panel = new QWidget();
    auto* layout = new QVBoxLayout(panel);
    layout->setAlignment(Qt::AlignTop);
    auto* title = new QLabel(tr("<b>Point Tool</b>"));
    title->setTextFormat(Qt::RichText);
    layout->addWidget(title);
    layout->addWidget(new QLabel(tr("Click to place points.")));
    return panel;
}
