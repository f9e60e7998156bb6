#include "canvas/canvaswidget.h"

#include "ui/prompter.h"

// Stand-in until the DXF import with its review lands: says so and changes
// nothing, so a replaced drawing is never lost to it.
bool CanvasWidget::importDxf(const QString&, bool)
{
    ui::Prompter::information(this, tr("Still in development"), tr("This feature is still in development."));
    return false;
}
