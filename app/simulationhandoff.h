#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

#include <TopoDS_Shape.hxx>

class CanvasWidget;
class QDialog;

namespace cam {
class BackplotDialog;
class Operation;
class SimulateDialog;
struct Stock;
} // namespace cam

// The decisions of the verify hand-off, as functions of their inputs.
namespace simulationhandoff {

using OperationList = std::vector<std::shared_ptr<cam::Operation>>;

struct SimulationList {
    OperationList operations;
    // Empty when the list may be simulated; else the warning to show.
    QString refusal;
};

// Everything of the program up to the last requested operation, so the stock
// reaching the requested ones is right; requests outside the program go as
// received. A Toolpath Transform contributes its generated copies.
SimulationList buildSimulationList(const OperationList& requested, const OperationList& program);

// The first of: the workpiece blank, the built stock solid, the document
// stock box (all lengths above 0.01 mm), the pre-post check's box around
// the toolpaths (top at their highest top of stock),
// the fixed 100 x 100 x 25 box under Z = 0.
TopoDS_Shape chooseBlank(const TopoDS_Shape& workpieceBlank, const TopoDS_Shape& builtStock,
                         const cam::Stock* documentStock, const OperationList& simulationList);

// The values of the view's device entries whose key names a renderer, vendor
// or device, joined by " / ".
QString rendererText(const std::vector<std::pair<QString, QString>>& deviceInfo);

// The display signals of the two windows, one to one onto the canvas's
// backplot and simulation slots.
void connectBackplotDisplay(cam::BackplotDialog* dialog, CanvasWidget* canvas);
void connectSimulationDisplay(cam::SimulateDialog* dialog, CanvasWidget* canvas);

// Escape on the canvas, where it would only have cleared the selection,
// closes the backplot or simulation window instead, as Escape in the window
// does: the user watches the 3D view, not the window.
void closeOnCanvasEscape(QDialog* dialog, CanvasWidget* canvas);

// Shows a backplot or simulation window that deletes itself when closed,
// in front and painted, before the canvas side starts.
void showDisplayWindow(QDialog* dialog);

} // namespace simulationhandoff
