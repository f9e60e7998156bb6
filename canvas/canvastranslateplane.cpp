#include "canvas/canvaswidget.h"

// Stand-in until the plane-to-plane move lands: changes nothing.
void CanvasWidget::translateToPlane()
{
}
