// The backplot player of the main window: one per window, kept on the
// operations it plays while they are regenerated, changed or removed.

#include "app/mainwindow.h"

#include <algorithm>

#include <QStatusBar>

#include "app/simulationhandoff.h"
#include "cam/model/surfaceoperations.h"
#include "canvas/backplotdialog.h"
#include "canvas/canvaswidget.h"

namespace {

// Whether the program still holds the operation, itself or as a generated
// copy of a Toolpath Transform.
bool inProgram(const std::shared_ptr<cam::Operation>& operation,
               const std::vector<std::shared_ptr<cam::Operation>>& program)
{
    for (const std::shared_ptr<cam::Operation>& op : program) {
        if (op == operation)
            return true;
        if (const auto* transform = dynamic_cast<const cam::TransformOperation*>(op.get()))
            if (std::find(transform->generatedOperations.begin(), transform->generatedOperations.end(), operation)
                != transform->generatedOperations.end())
                return true;
    }
    return false;
}

} // namespace

void MainWindow::onBackplotOperationsRequested(std::vector<std::shared_ptr<cam::Operation>> ops)
{
    if (ops.empty())
        return;
    // A closed player waits for its deletion: it is not reused.
    if (m_backplotDialog && m_backplotDialog->isVisible()) {
        // A second request plays the new selection in the open player.
        m_backplotDialog->reload(std::move(ops));
        m_backplotDialog->show();
        m_backplotDialog->raise();
        m_backplotDialog->activateWindow();
        startBackplotDisplay();
        return;
    }
    auto* dialog = new cam::BackplotDialog(ops, this);
    if (m_canvas) {
        simulationhandoff::connectBackplotDisplay(dialog, m_canvas);
        simulationhandoff::closeOnCanvasEscape(dialog, m_canvas);
    }
    m_displayDialogs.append(dialog);
    m_backplotDialog = dialog;
    simulationhandoff::showDisplayWindow(dialog);
    startBackplotDisplay();
}

void MainWindow::startBackplotDisplay()
{
    if (!m_canvas || !m_backplotDialog)
        return;
    m_canvas->onBackplotStarted(m_backplotDialog->operations());
    // The trail of the moves played before is gone with them.
    if (m_backplotDialog->quickVerifyOn())
        m_canvas->onQuickVerifyToggled(true);
}

void MainWindow::followBackplotOperations()
{
    if (!m_backplotDialog || !m_backplotDialog->isVisible() || !m_canvas)
        return;
    const std::vector<std::shared_ptr<cam::Operation>> operations = m_backplotDialog->operations();
    const std::vector<std::shared_ptr<cam::Operation>>& program = m_canvas->getCamOperations();
    for (const std::shared_ptr<cam::Operation>& op : operations) {
        if (op && !inProgram(op, program)) {
            statusBar()->showMessage(tr("Backplot closed: '%1' is no longer in the program.").arg(op->name), 8000);
            m_backplotDialog->close();
            return;
        }
    }
    if (m_backplotDialog->playsCurrentToolpaths())
        return;
    m_backplotDialog->reload(operations);
    if (m_backplotDialog->lastMoveIndex() < 1) {
        statusBar()->showMessage(tr("Backplot closed: the operations it played have no toolpath now."), 8000);
        m_backplotDialog->close();
        return;
    }
    startBackplotDisplay();
    statusBar()->showMessage(
        tr("Backplot reloaded with the new toolpath: %1 moves.").arg(m_backplotDialog->lastMoveIndex()), 8000);
}
