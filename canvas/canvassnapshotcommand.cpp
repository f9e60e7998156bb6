#include "canvas/canvassnapshotcommand.h"

#include <QCoreApplication>

CanvasSnapshotCommand::CanvasSnapshotCommand(CanvasWidget* canvas_, CanvasWidget::UndoState state_)
    : QUndoCommand(QCoreApplication::translate("CanvasWidget", "Drawing Edit")), canvas(canvas_),
      document(canvas_ ? canvas_->getDocument().get() : nullptr), state(std::move(state_))
{
}

CanvasSnapshotCommand::~CanvasSnapshotCommand() = default;

void CanvasSnapshotCommand::undo()
{
    swap();
}

void CanvasSnapshotCommand::redo()
{
    if (firstRedoPending) {
        firstRedoPending = false;
        return;
    }
    swap();
}

void CanvasSnapshotCommand::swap()
{
    if (!canvas || canvas->getDocument().get() != document)
        return;
    CanvasWidget::UndoState current = canvas->captureUndoState();
    canvas->restoreUndoState(state);
    state = std::move(current);
}
