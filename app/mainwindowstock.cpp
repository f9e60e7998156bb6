// The stock and workpiece flows of the main window: the two set-up dialogs,
// their pick tools on the canvas and the undo steps their OK stores.

#include "app/mainwindow.h"

#include <exception>

#include <QPointer>
#include <QUndoCommand>

#include <Bnd_Box.hxx>
#include <Standard_Failure.hxx>

#include "cam/model/stock.h"
#include "cam/model/stockusage.h"
#include "cam/model/workpiecemanager.h"
#include "cam/panels/stockselectiontool.h"
#include "cam/panels/stocksetupdialog.h"
#include "cam/panels/toolpathmanagerwidget.h"
#include "cam/panels/workpiecedialog.h"
#include "cam/panels/workpieceselectiontool.h"
#include "canvas/canvaswidget.h"
#include "document/document.h"
#include "services/logger.h"
#include "tools/tooltype.h"

namespace {

bool sameShapes(const std::vector<TopoDS_Shape>& a, const std::vector<TopoDS_Shape>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!a[i].IsSame(b[i]))
            return false;
    return true;
}

// Part, check and blank solids, by index and by shape.
bool sameSolids(const cam::WorkpieceManager& a, const cam::WorkpieceManager& b)
{
    return a.getPartSolidIndices() == b.getPartSolidIndices() && a.getCheckSolidIndices() == b.getCheckSolidIndices()
           && a.getBlankSolidIndex() == b.getBlankSolidIndex() && a.getPartShape().IsSame(b.getPartShape())
           && sameShapes(a.getCheckShapes(), b.getCheckShapes());
}

// One stored workpiece change. Both sides are applied through the canvas,
// which stores workpiece and stock and rebuilds their display; the stock's
// visibility stays what the display shows.
class WorkpieceSetupCommand : public QUndoCommand {
public:
    WorkpieceSetupCommand(CanvasWidget* canvas, cam::WorkpieceManager before, cam::WorkpieceManager after,
                          const QString& text)
        : m_canvas(canvas), m_before(std::move(before)), m_after(std::move(after))
    {
        setText(text);
        m_stockChanged = !cam::sameStockSetup(m_before.getStock(), m_after.getStock());
        m_solidsChanged = !sameSolids(m_before, m_after);
    }

    void undo() override { apply(m_before); }
    void redo() override { apply(m_after); }

private:
    void apply(const cam::WorkpieceManager& state)
    {
        if (!m_canvas)
            return;
        try {
            core::CadCamDocument::CommandScope scope(m_canvas->getDocument().get());
            cam::WorkpieceManager workpiece = state;
            workpiece.getStock().isVisible = m_canvas->getStock().isVisible;
            m_canvas->setWorkpiece(workpiece);
            // Toolpaths cut for the other stock or solids must be made again.
            cam::markStockDependentOperations(m_canvas->getCamOperations(), m_stockChanged, m_solidsChanged);
            m_canvas->setCamOperations(m_canvas->getCamOperations());
        } catch (const Standard_Failure& failure) {
            vortak::core::Logger::instance().warning(
                std::string("Cannot show the workpiece: ") +
                (failure.GetMessageString() ? failure.GetMessageString() : "CAD geometry construction failed"));
        } catch (const std::exception& error) {
            vortak::core::Logger::instance().warning(std::string("Cannot show the workpiece: ") + error.what());
        }
    }

    QPointer<CanvasWidget> m_canvas;
    cam::WorkpieceManager m_before;
    cam::WorkpieceManager m_after;
    bool m_stockChanged = false;
    bool m_solidsChanged = false;
};

void showDialog(QDialog* dialog)
{
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

} // namespace

void MainWindow::pushWorkpieceChange(const cam::WorkpieceManager& before, const cam::WorkpieceManager& after,
                                     const QString& text)
{
    if (cam::sameStockSetup(before.getStock(), after.getStock()) && sameSolids(before, after)
        && before.toJson() == after.toJson()) {
        // Nothing to undo; the document still takes it over an early store.
        cam::WorkpieceManager same = after;
        same.getStock().isVisible = m_canvas->getStock().isVisible;
        m_canvas->setWorkpiece(same);
        return;
    }
    m_canvas->pushCommand(new WorkpieceSetupCommand(m_canvas, before, after, text));
}

void MainWindow::installPickTool(ToolBase* tool, QDialog* dialog)
{
    QPointer<QDialog> guard(dialog);
    connect(
        tool, &ToolBase::toolFinished, this,
        [this, guard] {
            if (!m_canvas->resumeToolSetAside())
                m_canvas->setTool(Tool_Select);
            if (guard)
                showDialog(guard);
        },
        Qt::QueuedConnection);
    // With the selection type stored the canvas hands the tool model points
    // and Escape, and never swaps it out behind the dialog's back. The tool
    // in use waits, so a machining tool refused for its workpiece keeps its
    // picks and parameters through the set-up.
    m_canvas->setToolAside();
    m_canvas->setActiveTool(tool);
}

void MainWindow::onStockSetupRequested()
{
    if (!m_stockDialog) {
        m_stockDialog = new cam::StockSetupDialog(m_canvas->getStock(), this);
        connect(m_stockDialog, &cam::StockSetupDialog::requestManualRectangleSelection, this,
                &MainWindow::onStockManualRectangleRequested);
        connect(m_stockDialog, &cam::StockSetupDialog::requestAutoRectangleSelection, this,
                &MainWindow::onStockAutoRectangleRequested);
        connect(m_stockDialog, &cam::StockSetupDialog::requestDrawingRectangleSelection, this,
                &MainWindow::onStockDrawingRectangleRequested);
        connect(m_stockDialog, &cam::StockSetupDialog::requestAutoCylinderSelection, this,
                &MainWindow::onStockAutoCylinderRequested);
        connect(m_stockDialog, &cam::StockSetupDialog::requestSolidSelection, this,
                &MainWindow::onStockSolidRequested);
        connect(m_stockDialog, &cam::StockSetupDialog::requestOriginSelection, this,
                &MainWindow::onStockOriginRequested);
        connect(m_stockDialog, &QDialog::accepted, this, &MainWindow::onStockDialogAccepted);
        connect(m_stockDialog, &QDialog::rejected, m_stockDialog, &QDialog::hide);
    }
    m_stockDialog->loadStock(m_canvas->getStock());
    showDialog(m_stockDialog);
}

void MainWindow::onStockDialogAccepted()
{
    cam::Stock stock = m_stockDialog->getStock();
    // The dialog knows nothing of the display: the stock stays as shown,
    // but the first stock set up is drawn; one hidden with the eye stays
    // hidden. The display's flag goes first, as the stored step keeps it.
    if (!m_canvas->getStock().isVisible && cam::sameStockSetup(m_canvas->getStock(), cam::Stock())) {
        cam::Stock shown = m_canvas->getStock();
        shown.isVisible = true;
        m_canvas->getDocument()->setStock(shown);
    }
    stock.isVisible = m_canvas->getStock().isVisible;
    const cam::WorkpieceManager before = m_workpieceBaseline ? *m_workpieceBaseline : m_canvas->getWorkpiece();
    cam::WorkpieceManager after = m_canvas->getWorkpiece();
    const std::vector<ImportedSolidBody>& bodies = m_canvas->getImportedSolids();
    if (stock.method == 3 && stock.solidLevelId >= 0 && stock.solidLevelId < int(bodies.size()))
        after.setBlankSolid(bodies[std::size_t(stock.solidLevelId)].shape, stock.solidLevelId);
    // A stock set up here stays through later part picks while it holds
    // the part.
    if (!cam::sameStockSetup(after.getStock(), stock))
        after.setStockSetUp(true);
    after.setStock(stock);
    try {
        pushWorkpieceChange(before, after, tr("Stock Setup"));
    } catch (const Standard_Failure& failure) {
        vortak::core::Logger::instance().warning(std::string("Stock Setup failed: ") +
                                                 (failure.GetMessageString() ? failure.GetMessageString() : ""));
    } catch (const std::exception& error) {
        vortak::core::Logger::instance().warning(std::string("Stock Setup failed: ") + error.what());
    }
    if (m_workpieceBaseline)
        *m_workpieceBaseline = m_canvas->getWorkpiece();
    if (m_toolpathManager)
        m_toolpathManager->updateStockStatus(m_canvas->getStock());
    if (m_workpieceDialog) {
        m_workpieceDialog->setWorkpieceStock(m_canvas->getStock());
        m_workpieceDialog->setStockSetUp(m_canvas->getWorkpiece().isStockSetUp());
    }
    m_stockDialog->hide();
}

void MainWindow::onStockManualRectangleRequested()
{
    if (m_stockDialog)
        m_stockDialog->hide();
    auto* tool = new cam::StockSelectionTool(m_canvas, cam::StockSelectionTool::ManualRectangle);
    if (m_stockDialog)
        connect(tool, &cam::StockSelectionTool::manualRectangleSelected, m_stockDialog,
                &cam::StockSetupDialog::setManualRectangleData);
    installPickTool(tool, m_stockDialog);
}

void MainWindow::onStockAutoRectangleRequested()
{
    // Two or more part solids give their common box at once.
    if (m_stockDialog) {
        const cam::WorkpieceManager& workpiece = m_canvas->getWorkpiece();
        if (workpiece.getPartSolidIndices().size() > 1) {
            const Bnd_Box box = workpiece.getPartBounds();
            if (!box.IsVoid()) {
                double x0, y0, z0, x1, y1, z1;
                box.Get(x0, y0, z0, x1, y1, z1);
                m_stockDialog->setBoundingBoxData(x1 - x0, y1 - y0, z1 - z0, x0, y0, z0);
                return;
            }
        }
        m_stockDialog->hide();
    }
    auto* tool = new cam::StockSelectionTool(m_canvas, cam::StockSelectionTool::BoundingBox);
    if (m_stockDialog)
        connect(tool, &cam::StockSelectionTool::boundingBoxSelected, m_stockDialog,
                &cam::StockSetupDialog::setBoundingBoxData);
    installPickTool(tool, m_stockDialog);
}

void MainWindow::onStockAutoCylinderRequested()
{
    onStockAutoRectangleRequested();
}

void MainWindow::onStockDrawingRectangleRequested()
{
    if (m_stockDialog)
        m_stockDialog->hide();
    auto* tool = new cam::StockSelectionTool(m_canvas, cam::StockSelectionTool::DrawingBounds);
    if (m_stockDialog)
        connect(tool, &cam::StockSelectionTool::drawingBoundsSelected, m_stockDialog,
                &cam::StockSetupDialog::setDrawingBoundsData);
    installPickTool(tool, m_stockDialog);
}

void MainWindow::onStockSolidRequested()
{
    if (m_stockDialog)
        m_stockDialog->hide();
    auto* tool = new cam::StockSelectionTool(m_canvas, cam::StockSelectionTool::SolidModel);
    if (m_stockDialog)
        connect(tool, &cam::StockSelectionTool::solidModelSelected, m_stockDialog,
                &cam::StockSetupDialog::setSolidModelData);
    installPickTool(tool, m_stockDialog);
}

void MainWindow::onStockOriginRequested()
{
    if (m_stockDialog)
        m_stockDialog->hide();
    auto* tool = new cam::StockSelectionTool(m_canvas, cam::StockSelectionTool::Origin);
    if (m_stockDialog) {
        // The box being edited, not the stored one.
        tool->setPreviewStock(m_stockDialog->getStock());
        connect(tool, &cam::StockSelectionTool::originSelected, m_stockDialog, &cam::StockSetupDialog::setOriginData);
    }
    installPickTool(tool, m_stockDialog);
}

void MainWindow::onWorkpieceRequested()
{
    if (!m_workpieceDialog) {
        m_workpieceDialog = new cam::WorkpieceDialog(m_canvas, m_canvas->getWorkpiece(), this);
        connect(m_workpieceDialog, &cam::WorkpieceDialog::requestSpecifyPart, this,
                &MainWindow::onWorkpieceSpecifyPartRequested);
        connect(m_workpieceDialog, &cam::WorkpieceDialog::requestSpecifyBlank, this,
                &MainWindow::onWorkpieceSpecifyBlankRequested);
        connect(m_workpieceDialog, &cam::WorkpieceDialog::requestSpecifyCheck, this,
                &MainWindow::onWorkpieceSpecifyCheckRequested);
        connect(m_workpieceDialog, &cam::WorkpieceDialog::previewPartToggled, this, [this](bool on) {
            m_canvas->setWorkpiecePartPreview(on, m_workpieceDialog->getWorkpiece().getPartSolidIndices());
        });
        connect(m_workpieceDialog, &cam::WorkpieceDialog::previewBlankToggled, this, [this](bool on) {
            cam::Stock stock = m_canvas->getStock();
            stock.isVisible = on;
            showStock(stock);
        });
        connect(m_workpieceDialog, &cam::WorkpieceDialog::previewCheckToggled, this,
                [this](bool) { m_canvas->updateWorkpieceVisuals(); });
        connect(m_workpieceDialog, &QDialog::accepted, this, &MainWindow::onWorkpieceDialogAccepted);
        connect(m_workpieceDialog, &QDialog::rejected, this, &MainWindow::onWorkpieceDialogRejected);
    }
    // A request while the dialog is still open (or hidden for a pick) keeps
    // the baseline it opened with.
    if (!m_workpieceBaseline)
        m_workpieceBaseline = std::make_shared<cam::WorkpieceManager>(m_canvas->getWorkpiece());
    m_workpieceDialog->setWorkpiece(m_canvas->getWorkpiece());
    m_canvas->setWorkpiecePartPreview(m_workpieceDialog->partPreviewEnabled(),
                                      m_workpieceDialog->getWorkpiece().getPartSolidIndices());
    showDialog(m_workpieceDialog);
}

void MainWindow::onWorkpieceDialogAccepted()
{
    cam::WorkpieceManager workpiece = m_workpieceDialog->getWorkpiece();
    m_canvas->setWorkpiecePartPreview(false, {});
    workpiece.getStock().isVisible = m_canvas->getStock().isVisible;
    const cam::WorkpieceManager before = m_workpieceBaseline ? *m_workpieceBaseline : m_canvas->getWorkpiece();
    m_workpieceBaseline.reset();
    try {
        // The document may hold an early store (a part refit, Define
        // Blank); the step goes from the baseline to the result.
        pushWorkpieceChange(before, workpiece, tr("Workpiece Setup"));
    } catch (const Standard_Failure& failure) {
        vortak::core::Logger::instance().warning(std::string("Workpiece Setup failed: ") +
                                                 (failure.GetMessageString() ? failure.GetMessageString() : ""));
    } catch (const std::exception& error) {
        vortak::core::Logger::instance().warning(std::string("Workpiece Setup failed: ") + error.what());
    }
    if (m_toolpathManager)
        m_toolpathManager->updateStockStatus(m_canvas->getStock());
    m_workpieceDialog->hide();
}

void MainWindow::onWorkpieceDialogRejected()
{
    m_canvas->setWorkpiecePartPreview(false, {});
    // A part pick refits the stock at once and Define Blank stores early:
    // Cancel takes both back.
    if (m_workpieceBaseline) {
        cam::WorkpieceManager baseline = *m_workpieceBaseline;
        m_workpieceBaseline.reset();
        baseline.getStock().isVisible = m_canvas->getStock().isVisible;
        try {
            m_canvas->setWorkpiece(baseline);
        } catch (const Standard_Failure& failure) {
            vortak::core::Logger::instance().warning(std::string("Cannot restore the workpiece: ") +
                                                     (failure.GetMessageString() ? failure.GetMessageString() : ""));
        }
    }
    m_workpieceDialog->hide();
}

void MainWindow::onWorkpieceSpecifyPartRequested()
{
    if (m_workpieceDialog)
        m_workpieceDialog->hide();
    auto* tool = new cam::WorkpieceSelectionTool(m_canvas, cam::WorkpieceSelectionTool::PartSolids);
    if (m_workpieceDialog)
        connect(tool, &cam::WorkpieceSelectionTool::partSelectionChanged, m_workpieceDialog,
                &cam::WorkpieceDialog::onPartSelectionChanged);
    installPickTool(tool, m_workpieceDialog);
}

void MainWindow::onWorkpieceSpecifyCheckRequested()
{
    if (m_workpieceDialog)
        m_workpieceDialog->hide();
    auto* tool = new cam::WorkpieceSelectionTool(m_canvas, cam::WorkpieceSelectionTool::CheckSolids);
    if (m_workpieceDialog) {
        // From the dialog's selection, so that a click on a held check
        // solid takes it away.
        tool->setCheckSolids(m_workpieceDialog->getWorkpiece().getCheckSolidIndices());
        connect(tool, &cam::WorkpieceSelectionTool::checkSolidToggled, m_workpieceDialog,
                &cam::WorkpieceDialog::onCheckSolidToggled);
    }
    installPickTool(tool, m_workpieceDialog);
}

void MainWindow::onWorkpieceSpecifyBlankRequested()
{
    if (m_workpieceDialog) {
        cam::WorkpieceManager workpiece = m_workpieceDialog->getWorkpiece();
        if (workpiece.hasPart() && workpiece.getStock().xLength > 0.0) {
            // Kept so the part picked so far is not lost; outside the undo
            // history, the workpiece OK stores the step.
            workpiece.getStock().isVisible = m_canvas->getStock().isVisible;
            m_canvas->setWorkpiece(workpiece);
        }
    }
    onStockSetupRequested();
}
