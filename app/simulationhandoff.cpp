/*
 * Prepares what a backplot or simulation window needs and ties that window to the canvas.
 * buildSimulationList expands the requested operations into everything the program cuts up to the
 * last of them, or gives a refusal text, and chooseBlank takes such a list to find the solid to
 * cut from. The connect functions route a dialog's signals to canvas slots, closeOnCanvasEscape
 * lets the canvas close the dialog, and showDisplayWindow puts it on screen. Nothing is kept
 * between calls; the objects made here belong to the dialog.
 */
#include "app/simulationhandoff.h"

#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>

#include <algorithm>

#include <BRepPrimAPI_MakeBox.hxx>
#include <gp_Pnt.hxx>

#include "cam/generation2d/toolpathtransform.h"
#include "cam/model/operation.h"
#include "cam/model/stock.h"
#include "cam/model/surfaceoperations.h"
#include "canvas/backplotdialog.h"
#include "canvas/canvaswidget.h"
#include "post/postverification.h"
#include "simulation/dialog/simulatedialog.h"

namespace simulationhandoff {
namespace {

// Closes a dialog when Escape is pressed while the canvas has the keyboard focus. It is a child of
// the dialog, so the filter goes away with it and needs no removal.
class CanvasEscapeCloser : public QObject {
public:
    CanvasEscapeCloser(QDialog* dialog, CanvasWidget* canvas) : QObject(dialog), m_dialog(dialog), m_canvas(canvas)
    {
        canvas->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Returning false passes the event on, so the canvas still gets every other key and event.
        if (watched != m_canvas || event->type() != QEvent::KeyPress ||
            static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
            return false;
        // Picks and tools keep their own Escape.
        if (!m_dialog || !m_dialog->isVisible() || m_canvas->getActiveToolType() != Tool_Select ||
            m_canvas->isPickingXYCoordinate() || m_canvas->isPickingZCoordinate())
            return false;
        // On a delete-on-close dialog Qt defers the deletion, so this child object outlives the
        // call. Returning true then keeps the key from the canvas.
        m_dialog->close();
        return true;
    }

private:
    // Both pointers turn null when their object is destroyed, so a late event does not reach a
    // dead dialog.
    QPointer<QDialog> m_dialog;
    QPointer<CanvasWidget> m_canvas;
};

// Compares by address: an equal copy of an operation does not count.
bool contains(const OperationList& list, const cam::Operation* op)
{
    return std::any_of(list.begin(), list.end(), [op](const auto& o) { return o.get() == op; });
}

// A transform counts as requested when it is in the list itself or when one of its generated
// copies is.
bool isRequested(const std::shared_ptr<cam::Operation>& op, const OperationList& requested)
{
    if (!op)
        return false;
    if (contains(requested, op.get()))
        return true;
    if (const auto* transform = dynamic_cast<const cam::TransformOperation*>(op.get()))
        for (const auto& copy : transform->generatedOperations)
            if (copy && contains(requested, copy.get()))
                return true;
    return false;
}

TopoDS_Shape box(const gp_Pnt& low, const gp_Pnt& high)
{
    return BRepPrimAPI_MakeBox(low, high).Shape();
}

} // namespace

SimulationList buildSimulationList(const OperationList& requested, const OperationList& program)
{
    // Index of the last requested operation in program order. Those before it are simulated too,
    // since their cuts shape the stock it meets.
    int last = -1;
    for (int i = 0; i < int(program.size()); ++i)
        if (isRequested(program[i], requested))
            last = i;
    SimulationList result;
    // Nothing requested belongs to the program, so the list passes through as it is, without the
    // checks below.
    if (last < 0) {
        result.operations = requested;
        return result;
    }
    for (int i = 0; i <= last; ++i) {
        const std::shared_ptr<cam::Operation>& op = program[i];
        // One unusable operation refuses the whole list: a missing, outdated or empty step would
        // leave material that the later ones expect to be gone. The operations are cleared so that
        // a refusal never carries a partial list.
        if (!op || op->isDirty || op->toolpath.empty()) {
            result.operations.clear();
            result.refusal = QCoreApplication::translate(
                "MainWindow", "Generate all preceding and selected toolpaths before verification.");
            return result;
        }
        // A transform is replaced by its generated copies. With program A, B, T (copies C1, C2), D
        // and only C2 requested, last is 2 and the result is A, B, C1, C2; D is left out.
        if (const auto* transform = dynamic_cast<const cam::TransformOperation*>(op.get())) {
            if (!cam::transform::sourcesCurrent(*transform, program)) {
                result.operations.clear();
                result.refusal = QCoreApplication::translate(
                    "MainWindow", "Regenerate the Toolpath Transform and its sources before verification.");
                return result;
            }
            result.operations.insert(result.operations.end(), transform->generatedOperations.begin(),
                                     transform->generatedOperations.end());
            continue;
        }
        result.operations.push_back(op);
    }
    return result;
}

// Takes the first blank available: the workpiece's own solid, the built stock, a box from the
// document's stock sizes, a box around the toolpaths, and last a fixed box. The result is
// therefore never chosen from two sources at once.
TopoDS_Shape chooseBlank(const TopoDS_Shape& workpieceBlank, const TopoDS_Shape& builtStock,
                         const cam::Stock* documentStock, const OperationList& simulationList)
{
    if (!workpieceBlank.IsNull())
        return workpieceBlank;
    if (!builtStock.IsNull())
        return builtStock;
    if (documentStock) {
        const cam::Stock& s = *documentStock;
        const double lx = s.finalXLength();
        const double ly = s.finalYLength();
        const double lz = s.finalZLength();
        // A side of 0.01 or less counts as no stock, so no flat box is built and the toolpaths
        // decide instead.
        if (lx > 0.01 && ly > 0.01 && lz > 0.01) {
            // The minus offsets move the low corner outwards, and the final lengths run from
            // there. With xOrigin 0, offsetXMinus 2 and a final length of 104, X goes from -2 to
            // 102.
            const gp_Pnt low(s.xOrigin - s.offsetXMinus, s.yOrigin - s.offsetYMinus, s.zOrigin - s.offsetZMinus);
            return box(low, gp_Pnt(low.X() + lx, low.Y() + ly, low.Z() + lz));
        }
    }
    // No stock: the same box around the toolpaths that the pre-post check
    // judges rapids against, its top at the highest top of stock.
    const std::vector<vortak::toolpath::Toolpath> paths = cam::verificationToolpaths(simulationList, {});
    const bool any = std::any_of(paths.begin(), paths.end(), [](const auto& p) { return !p.moves.empty(); });
    if (any) {
        const vortak::model::Stock around = vortak::toolpath::stockAroundToolpaths(paths);
        // The bottom is measured down from the top: maxZ 5 and sizeZ 20 give a box from Z -15 to
        // 5.
        const gp_Pnt low(around.minX(), around.minY(), around.maxZ() - around.sizeZ);
        return box(low, gp_Pnt(around.maxX(), around.maxY(), around.maxZ()));
    }
    // With no moves at all the blank is 100 by 100 by 25, centred in X and Y with its top at Z 0.
    return box(gp_Pnt(-50, -50, -25), gp_Pnt(50, 50, 0));
}

// Picks values whose key contains one of three words in any letter case and joins them in the
// given order, so "GL_RENDERER" matches and "Version" does not.
QString rendererText(const std::vector<std::pair<QString, QString>>& deviceInfo)
{
    QStringList values;
    for (const auto& [key, value] : deviceInfo) {
        const QString k = key.toLower();
        if (k.contains("renderer") || k.contains("vendor") || k.contains("device"))
            values << value;
    }
    return values.isEmpty() ? QStringLiteral("device information unavailable") : values.join(QStringLiteral(" / "));
}

// Qt drops these connections when either the dialog or the canvas is destroyed. Calling this twice
// for one dialog would run each slot twice per signal.
void connectBackplotDisplay(cam::BackplotDialog* dialog, CanvasWidget* canvas)
{
    QObject::connect(dialog, &cam::BackplotDialog::backplotStarted, canvas, &CanvasWidget::onBackplotStarted);
    QObject::connect(dialog, &cam::BackplotDialog::backplotStopped, canvas, &CanvasWidget::onBackplotStopped);
    QObject::connect(dialog, &cam::BackplotDialog::toolPositionChanged, canvas,
                     &CanvasWidget::onBackplotPositionChanged);
    QObject::connect(dialog, &cam::BackplotDialog::quickVerifyToggled, canvas, &CanvasWidget::onQuickVerifyToggled);
}

void connectSimulationDisplay(cam::SimulateDialog* dialog, CanvasWidget* canvas)
{
    QObject::connect(dialog, &cam::SimulateDialog::contourStockUpdated, canvas,
                     &CanvasWidget::onSimulationContourStockUpdated);
    QObject::connect(dialog, &cam::SimulateDialog::simulateStarted, canvas, &CanvasWidget::onSimulationStarted);
    QObject::connect(dialog, &cam::SimulateDialog::simulateStopped, canvas, &CanvasWidget::onSimulationStopped);
    QObject::connect(dialog, &cam::SimulateDialog::zmapInitialized, canvas,
                     &CanvasWidget::onSimulationZMapInitialized);
    QObject::connect(dialog, &cam::SimulateDialog::zmapUpdated, canvas, &CanvasWidget::onSimulationZMapUpdated);
    QObject::connect(dialog, &cam::SimulateDialog::toolPositionUpdated, canvas,
                     &CanvasWidget::onSimulationToolPositionUpdated);
    QObject::connect(dialog, &cam::SimulateDialog::toolChanged, canvas, &CanvasWidget::onSimulationToolChanged);
    QObject::connect(dialog, &cam::SimulateDialog::finishedPartVisibilityChanged, canvas,
                     &CanvasWidget::onSimulationFinishedPartVisibilityChanged);
}

void closeOnCanvasEscape(QDialog* dialog, CanvasWidget* canvas)
{
    // The dialog owns the new object as its parent, so the pointer is not kept.
    new CanvasEscapeCloser(dialog, canvas);
}

// The dialog must be allocated with new, because closing it deletes it; a caller that keeps the
// pointer needs a guarded one.
void showDisplayWindow(QDialog* dialog)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    // Paints the window now, before the caller goes on with longer work. processEvents() also
    // delivers waiting input, so other handlers may run before this returns.
    dialog->repaint();
    QCoreApplication::processEvents();
}

} // namespace simulationhandoff
