#include "canvas/canvaswidget.h"

// Stand-in until the STEP/IGES reader lands: nothing is read.
bool CanvasWidget::importStepOrIges(const QString&)
{
    return false;
}
