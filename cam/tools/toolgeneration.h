#pragma once

#include <memory>

#include <QPointer>
#include <QString>

class CanvasWidget;
class QObject;

namespace cam {

class Operation;

// Generates a canvas tool's working operation in the background, behind the
// progress dialog with Cancel, and handles the outcome as every 2.5D tool
// does. True on success. A cancelled run keeps nothing and marks the
// operation dirty; a failure empties its toolpath, marks it dirty, refreshes
// the toolpath display and shows `failureTitle` with the message. When the
// tool went while the run's event loop turned, `tool` is null afterwards:
// false then, with nothing touched.
bool generateToolOperation(CanvasWidget* canvas, const std::shared_ptr<Operation>& operation,
                           const QString& failureTitle, const QPointer<QObject>& tool);

// Hands a generated working copy to the canvas: assigned into the stored
// operation (same object, id and place in the list) or, without one, added.
void handOverOperation(CanvasWidget* canvas, const std::shared_ptr<Operation>& stored,
                       const std::shared_ptr<Operation>& working);

} // namespace cam
