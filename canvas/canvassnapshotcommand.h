#pragma once

#include <QPointer>
#include <QUndoCommand>

#include "canvas/canvaswidget.h"

// One canvas edit on the document's undo stack: it holds the drawing as it
// was on the other side of the edit. Pushed after the snapshot is taken and
// before the edit, its first redo does nothing; every undo or redo swaps the
// held state with the current one, so selection changes made in between
// survive the round trip.
class CanvasSnapshotCommand : public QUndoCommand {
public:
    CanvasSnapshotCommand(CanvasWidget* canvas, CanvasWidget::UndoState state);
    ~CanvasSnapshotCommand() override;

    void undo() override;
    void redo() override;

private:
    void swap();

    QPointer<CanvasWidget> canvas;
    // The document whose stack holds this; another one on the canvas by
    // now is left alone.
    const core::CadCamDocument* document;
    CanvasWidget::UndoState state;
    bool firstRedoPending = true;
};
