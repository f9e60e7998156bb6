#pragma once

#include <QPointer>
#include <QString>
#include <QUndoCommand>

#include <cstdint>
#include <utility>
#include <vector>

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

    // Unique for the run: names the step while the stack holds it.
    std::uint64_t serial() const { return serialNumber; }

    // Levels (id, name) the edit made: undo takes away those no entity or
    // body is left on, redo brings them back.
    void setAddedLevels(std::vector<std::pair<int, QString>> levels);

private:
    void swap();
    bool onItsDocument() const;

    QPointer<CanvasWidget> canvas;
    // The document whose stack holds this; another one on the canvas by
    // now is left alone.
    const core::CadCamDocument* document;
    CanvasWidget::UndoState state;
    std::vector<std::pair<int, QString>> addedLevels;
    bool firstRedoPending = true;
    std::uint64_t serialNumber;
};
