// The stock and workpiece flows of the main window, offscreen: what an OK,
// a Cancel and the undo history do to the document, the Toolpaths panel and
// the operations that read the stock.
#include "app/mainwindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUndoStack>

#include <BRepPrimAPI_MakeBox.hxx>

#include <algorithm>

#include "cam/model/chainoperations.h"
#include "cam/model/surfaceoperations.h"
#include "cam/panels/stocksetupdialog.h"
#include "cam/panels/toolpathmanagerwidget.h"
#include "cam/panels/workpiecedialog.h"
#include "cam/panels/workpieceselectiontool.h"
#include "canvas/canvaswidget.h"
#include "document/document.h"
#include "tests/app/promptlog.h"
#include "tests/app/stockbodies.h"
#include "tests/cam/panels/panelstesting.h"
#include "tools/sketch/sketchtools.h"
#include "ui/calculatorspinbox.h"

namespace {

// Returns a new facing operation on every call, so a test can keep its pointer, hand the operation
// to the canvas and later read isDirty from the same object. It cuts from 0 down to -1, with the
// feed, retract and clearance heights stacked above at 2, 5 and 10, and names the end mill by the
// fixture's id.
std::shared_ptr<cam::FacingOperation> facing()
{
    auto op = std::make_shared<cam::FacingOperation>();
    op->name = "F1";
    op->toolId = panels_test::kEndMillId;
    op->topOfStock = 0.0;
    op->depth = -1.0;
    op->clearanceHeight = 10.0;
    op->retractHeight = 5.0;
    op->feedHeight = 2.0;
    return op;
}

// Runs each test on a real MainWindow. The helpers drive the dialogs through the window's own
// request slots and read results back from the panel's widgets, so a test checks what a user would
// see as well as the stored data.
class StockFlows : public panels_test::LibraryFixture {
protected:
    // The order matters: the base fixture and the sketch tools come before the window, and the
    // pointers below are fetched from the window once it exists.
    void SetUp() override
    {
        LibraryFixture::SetUp();
        registerSketchTools();
        window = std::make_unique<MainWindow>();
        canvas = window->canvas();
        document = canvas->getDocument();
        panel = window->toolpathManager();
        // The window reads the stored library; the tests cut with their own.
        panels_test::installTestTools();
    }
    void TearDown() override
    {
        // The window goes before the base fixture is torn down, so nothing in it outlives what
        // LibraryFixture set up. After this the raw canvas and panel pointers must not be used.
        window.reset();
        LibraryFixture::TearDown();
    }

    cam::StockSetupDialog* openStockDialog()
    {
        window->onStockSetupRequested();
        return window->stockDialog();
    }
    // Body B made the part: the automatic blank round it.
    cam::WorkpieceDialog* makeBThePart()
    {
        // The request creates or shows the dialog; the window keeps it, so later requests in a
        // test can go on using the pointer returned here.
        window->onWorkpieceRequested();
        cam::WorkpieceDialog* dialog = window->workpieceDialog();
        if (dialog) {
            const std::vector<ImportedSolidBody>& bodies = canvas->getImportedSolids();
            // Calls the slot a canvas pick would end in, without any mouse work. Shape, index and
            // name must describe the same body: entry 1 of the imported solids is B.
            dialog->onPartSelectionChanged({bodies[1].shape}, {1}, {"B"});
            dialog->accept();
        }
        // May be null when the window made no dialog, which is why callers assert on it before
        // going on.
        return dialog;
    }
    // A block typed into Stock Setup and accepted.
    void setUpBlock(double x, double y, double z, double x0, double y0, double z0)
    {
        cam::StockSetupDialog* stockDialog = openStockDialog();
        const struct {
            const char* name;
            double value;
        } block[] = {{"xLength", x}, {"yLength", y}, {"zLength", z}, {"xOrigin", x0}, {"yOrigin", y0}, {"zOrigin", z0}};
        // The keys are the object names of the spin boxes, so renaming a field in the dialog
        // breaks this lookup at run time, not at compile time.
        for (const auto& f : block)
            setField(stockDialog, f.name, f.value);
        stockDialog->accept();
    }
    static void setField(QWidget* dialog, const char* name, double value)
    {
        auto* box = dialog->findChild<ui::CalculatorDoubleSpinBox*>(QString::fromLatin1(name));
        // A fatal assertion returns from this function alone, which must therefore be void. The
        // caller carries on after a missing field, with the failure recorded under the field's
        // name.
        ASSERT_NE(box, nullptr) << name;
        box->setValue(value);
    }
    // Gives the text of the first panel label that starts with "Stock:", or an empty string when
    // there is none, so a comparison with an expected line then fails instead of crashing.
    QString stockLine() const
    {
        for (QLabel* label : panel->findChildren<QLabel*>())
            if (label->text().startsWith("Stock:"))
                return label->text();
        return {};
    }
    QStringList rows() const
    {
        QStringList texts;
        auto* list = panel->findChild<QListWidget*>();
        // The list is tested in the loop condition, so a panel without a list widget yields no
        // rows.
        for (int i = 0; list && i < list->count(); ++i)
            texts << list->item(i)->text();
        return texts;
    }
    // The button is recognised by its tooltip, so a changed or translated tooltip makes this
    // return null.
    QPushButton* stockEye() const
    {
        for (QPushButton* b : panel->findChildren<QPushButton*>())
            if (b->toolTip() == "Toggle Stock Visibility")
                return b;
        return nullptr;
    }
    void addBoxes()
    {
        // Writes the bodies straight into the canvas's container, so no import step lands on the
        // undo stack and the counts in the tests start from zero.
        canvas->getImportedSolids() = stocktest::twoBoxes();
    }
    void generateAll()
    {
        for (QPushButton* b : panel->findChildren<QPushButton*>())
            if (b->text() == "Generate All Toolpaths")
                b->click();
        // The worker needs a running event loop to report back, so events are pumped in slices of
        // up to 20 ms until it is gone. The 15 second limit keeps a stuck worker from hanging the
        // run; the caller's own checks then have to notice the missing toolpath.
        QElapsedTimer timer;
        timer.start();
        while (panel->currentWorker() && timer.elapsed() < 15000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        // One more pass delivers events still queued when the worker disappeared.
        QApplication::processEvents();
    }
    // Spans the x of every move, whatever its kind. An empty toolpath returns the starting values
    // 1e9 and -1e9, which fail any sensible range check.
    static std::pair<double, double> xRange(const cam::Operation& op)
    {
        double lo = 1e9;
        double hi = -1e9;
        for (const cam::ToolpathMove& move : op.toolpath) {
            lo = std::min(lo, move.position.x);
            hi = std::max(hi, move.position.x);
        }
        return {lo, hi};
    }

    // As a member it exists before SetUp builds the window, so prompts raised from then on can be
    // recorded.
    PromptLog prompts;
    std::unique_ptr<MainWindow> window;
    CanvasWidget* canvas = nullptr;
    // Shared ownership: the document stays alive after the window is reset, until the fixture
    // itself is destroyed.
    std::shared_ptr<core::CadCamDocument> document;
    cam::ToolpathManagerWidget* panel = nullptr;
};

} // namespace

TEST_F(StockFlows, StockOkMarksWhatReadsTheStockAndKeepsItShown)
{
    auto face = facing();
    // A single default move together with a cleared isDirty stands in for a generated toolpath, so
    // the row starts without the regeneration mark.
    face->toolpath = {cam::ToolpathMove()};
    face->isDirty = false;
    canvas->getEntities().push_back(geom::Line(geom::Point(0, 0, 0), geom::Point(50, 0, 0)));
    auto contour = panels_test::contour("C1");
    contour->toolpath = {cam::ToolpathMove()};
    contour->isDirty = false;
    canvas->setCamOperations({face, contour});
    ASSERT_EQ(rows().size(), 2);
    EXPECT_FALSE(rows().at(0).contains("Needs Regen"));

    // The eye changes only the display: nothing is marked, no undo step.
    stockEye()->click();
    // The stock starts hidden and one click shows it. This is fatal because the later checks that
    // OK and undo keep it shown depend on it.
    ASSERT_TRUE(canvas->getStock().isVisible);
    EXPECT_FALSE(face->isDirty);
    EXPECT_EQ(document->getUndoStack()->count(), 0);

    cam::StockSetupDialog* dialog = openStockDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(openStockDialog(), dialog) << "one dialog for the whole run";
    setField(dialog, "xLength", 120);
    dialog->accept();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_DOUBLE_EQ(canvas->getStock().xLength, 120);
    EXPECT_TRUE(canvas->getStock().isVisible) << "OK keeps a shown stock shown";
    EXPECT_EQ(stockLine(), "Stock: 120.0 x 100.0 x 20.0");
    // Facing reads the stock and goes stale when it changes; the contour does not and keeps its
    // toolpath.
    EXPECT_TRUE(face->isDirty);
    EXPECT_FALSE(contour->isDirty);
    EXPECT_TRUE(rows().at(0).endsWith(" ❌ [Needs Regen]"));
    EXPECT_EQ(document->getUndoStack()->count(), 1);
    EXPECT_EQ(document->getUndoStack()->undoText(), "Stock Setup");

    auto* list = panel->findChild<QListWidget*>();
    list->setCurrentRow(0);
    panel->postProcessOperation();
    // Fatal, since back() on an empty list would be undefined.
    ASSERT_FALSE(prompts.requests.empty());
    EXPECT_EQ(prompts.requests.back().title, "Un-generated Toolpath");

    // Cancel stores nothing; undo gives the old stock back, shown as it is.
    dialog = openStockDialog();
    setField(dialog, "xLength", 10);
    dialog->reject();
    EXPECT_DOUBLE_EQ(canvas->getStock().xLength, 120);
    document->getUndoStack()->undo();
    EXPECT_DOUBLE_EQ(canvas->getStock().xLength, 100);
    EXPECT_TRUE(canvas->getStock().isVisible);
    EXPECT_EQ(stockLine(), "Stock: 100.0 x 100.0 x 20.0");
}

TEST_F(StockFlows, UndoKeepsTheHistoryInOrder)
{
    canvas->translateAll(5, 0, 0);
    cam::StockSetupDialog* dialog = openStockDialog();
    setField(dialog, "xLength", 120);
    dialog->accept();
    QUndoStack* stack = document->getUndoStack();
    // Two steps are on the stack: the move by 5, then the stock going from 100 to 120. Undoing
    // both gives 100 at 5, then 100 at 0; redoing both gives 100 at 5, then 120 at 5.
    const struct {
        bool undo;
        double length;
        double xMin;
    } steps[] = {{true, 100, 5}, {true, 100, 0}, {false, 100, 5}, {false, 120, 5}};
    for (const auto& step : steps) {
        step.undo ? stack->undo() : stack->redo();
        EXPECT_DOUBLE_EQ(canvas->getStock().xLength, step.length);
        EXPECT_DOUBLE_EQ(canvas->getStock().xOrigin, step.xMin);
        // The stock is held by the canvas and by the workpiece, and both copies must follow each
        // undo and redo.
        EXPECT_DOUBLE_EQ(canvas->getWorkpiece().getStock().xOrigin, step.xMin);
    }
}

TEST_F(StockFlows, SolidModelStockCarriesItsBlank)
{
    addBoxes();
    cam::StockSetupDialog* dialog = openStockDialog();
    dialog->findChild<QComboBox*>("stockMethod")->setCurrentIndex(3);
    dialog->setSolidModelData(1);
    dialog->accept();
    EXPECT_EQ(canvas->getStock().solidLevelId, 1);
    EXPECT_EQ(canvas->getWorkpiece().getBlankSolidIndex(), 1);
    // IsSame compares the underlying shape and its location, so this proves the blank refers to
    // the imported body and is not a rebuilt copy.
    EXPECT_TRUE(canvas->getWorkpiece().getBlankShape().IsSame(canvas->getImportedSolids()[1].shape));
    EXPECT_EQ(stockLine(), "Stock: Solid Level 1");
}

TEST_F(StockFlows, WorkpieceCancelRestoresAndOkIsOneStep)
{
    addBoxes();
    const std::vector<ImportedSolidBody>& bodies = canvas->getImportedSolids();
    auto zlevel = std::make_shared<cam::ZLevelProfileOperation>();
    zlevel->name = "Z1";
    zlevel->toolId = panels_test::kEndMillId;
    zlevel->targetSolidIndex = 0;
    zlevel->isDirty = false;
    zlevel->toolpath = {cam::ToolpathMove()};
    auto face = facing();
    face->toolpath = {cam::ToolpathMove()};
    face->isDirty = false;
    canvas->setCamOperations({face, zlevel});

    window->onWorkpieceRequested();
    cam::WorkpieceDialog* dialog = window->workpieceDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->onPartSelectionChanged({bodies[1].shape}, {1}, {"B"});
    // The stock follows the part at once ...
    EXPECT_DOUBLE_EQ(canvas->getStock().xLength, 20);
    dialog->reject();
    // ... and Cancel takes it back with the part.
    EXPECT_FALSE(canvas->getWorkpiece().hasPart());
    EXPECT_DOUBLE_EQ(canvas->getStock().xLength, 100);
    EXPECT_DOUBLE_EQ(canvas->getWorkpiece().getStock().xLength, 100);
    EXPECT_EQ(document->getUndoStack()->count(), 0);

    window->onWorkpieceRequested();
    // Marking a check solid leaves the stock alone, so the Z-level operation goes stale while
    // facing stays current.
    dialog->onCheckSolidToggled(bodies[0].shape, 0, "A", true);
    dialog->accept();
    EXPECT_EQ(canvas->getWorkpiece().getCheckSolidIndices(), std::vector<int>{0});
    EXPECT_TRUE(zlevel->isDirty);
    EXPECT_FALSE(face->isDirty);
    // The cancelled round left nothing behind, so the accepted one is the first step.
    ASSERT_EQ(document->getUndoStack()->count(), 1);
    EXPECT_EQ(document->getUndoStack()->undoText(), "Workpiece Setup");
    document->getUndoStack()->undo();
    EXPECT_TRUE(canvas->getWorkpiece().getCheckSolidIndices().empty());
}

// The automatic blank round a picked part is replaced in Stock Setup by a
// block round both bodies: opening, cancelling and picking in the Workpiece
// dialog never bring the old blank back.
TEST_F(StockFlows, AStockSetUpAfterTheAutomaticBlankStays)
{
    addBoxes();
    const std::vector<ImportedSolidBody>& bodies = canvas->getImportedSolids();
    cam::WorkpieceDialog* dialog = makeBThePart();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(stockLine(), "Stock: 20.0 x 30.0 x 25.0");
    window->onWorkpieceRequested();
    dialog->reject();

    // The bodies together span 0 to 70, -10 to 30 and 0 to 25. This block runs from -5 to 85, -15
    // to 35 and -2 to 28, so it encloses them and matches no automatic blank.
    setUpBlock(90, 50, 30, -5, -15, -2);
    ASSERT_EQ(stockLine(), "Stock: 90.0 x 50.0 x 30.0");

    // Picking B again, then both: the block stays, on the canvas too.
    window->onWorkpieceRequested();
    EXPECT_EQ(dialog->findChild<QLabel*>("blankStatus")->text(), "Block: 90.0 x 50.0 x 30.0 mm");
    dialog->onPartSelectionChanged({bodies[1].shape}, {1}, {"B"});
    EXPECT_EQ(stockLine(), "Stock: 90.0 x 50.0 x 30.0");
    EXPECT_EQ(dialog->findChild<QLabel*>("blankStatus")->text(), "Block: 90.0 x 50.0 x 30.0 mm");
    dialog->reject();
    EXPECT_EQ(stockLine(), "Stock: 90.0 x 50.0 x 30.0");
    window->onWorkpieceRequested();
    dialog->onPartSelectionChanged({bodies[0].shape, bodies[1].shape}, {0, 1}, {"A", "B"});
    dialog->accept();
    EXPECT_EQ(canvas->getWorkpiece().getPartSolidIndices(), (std::vector<int>{0, 1}));
    // Both copies of the stock are checked, so a blank replaced in just one of them would show up.
    for (const cam::Stock& stock : {canvas->getStock(), canvas->getWorkpiece().getStock()}) {
        EXPECT_DOUBLE_EQ(stock.xLength, 90);
        EXPECT_DOUBLE_EQ(stock.yLength, 50);
        EXPECT_DOUBLE_EQ(stock.zOrigin, -2);
    }
    EXPECT_EQ(stockLine(), "Stock: 90.0 x 50.0 x 30.0");
}

// A block of Stock Setup that is exactly the box of both bodies is still
// Stock Setup's once both are the part: picking one of them keeps it.
TEST_F(StockFlows, AStockSetUpAsThePartsBoxStaysWhenThePartShrinks)
{
    addBoxes();
    const std::vector<ImportedSolidBody>& bodies = canvas->getImportedSolids();
    cam::WorkpieceDialog* dialog = makeBThePart();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(stockLine(), "Stock: 20.0 x 30.0 x 25.0");
    // Same size and origin as the box round both bodies, so comparing dimensions cannot tell this
    // block from an automatic blank.
    setUpBlock(70, 40, 25, 0, -10, 0);
    ASSERT_EQ(stockLine(), "Stock: 70.0 x 40.0 x 25.0");

    window->onWorkpieceRequested();
    dialog->onPartSelectionChanged({bodies[0].shape, bodies[1].shape}, {0, 1}, {"A", "B"});
    dialog->accept();
    window->onWorkpieceRequested();
    // Shrinking the part to A would shrink an automatic blank too; the block has to keep its 70 by
    // 40 by 25.
    dialog->onPartSelectionChanged({bodies[0].shape}, {0}, {"A"});
    EXPECT_EQ(dialog->findChild<QLabel*>("blankStatus")->text(), "Block: 70.0 x 40.0 x 25.0 mm");
    dialog->accept();
    EXPECT_EQ(canvas->getWorkpiece().getPartSolidIndices(), (std::vector<int>{0}));
    EXPECT_EQ(stockLine(), "Stock: 70.0 x 40.0 x 25.0");
}

// The check pick starts from the dialog's check solids, those stored and
// those picked since it opened, each once, also where an earlier build
// stored one twice.
TEST_F(StockFlows, TheCheckPickStartsFromTheDialogsCheckSolids)
{
    addBoxes();
    const std::vector<ImportedSolidBody>& bodies = canvas->getImportedSolids();
    cam::WorkpieceManager stored;
    stored.addCheckShape(bodies[1].shape, 1);
    // The second call with the same body sets up the stored duplicate.
    stored.addCheckShape(bodies[1].shape, 1);
    canvas->setWorkpiece(stored);
    window->onWorkpieceRequested();
    cam::WorkpieceDialog* dialog = window->workpieceDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->onCheckSolidToggled(bodies[0].shape, 0, "A", true);
    window->onWorkpieceSpecifyCheckRequested();
    auto* tool = dynamic_cast<cam::WorkpieceSelectionTool*>(canvas->getActiveTool());
    ASSERT_NE(tool, nullptr);
    // Stored solids come first, then the new pick: 1, 1 and 0 become 1, 0, and the message counts
    // 2.
    EXPECT_EQ(tool->checkSolids(), (std::vector<int>{1, 0}));
    ASSERT_NE(tool->messageLabel(), nullptr);
    EXPECT_TRUE(tool->messageLabel()->text().contains("\n2 fixtures currently selected."));
    // Switching back to selection ends the pick before the window is torn down.
    canvas->setTool(Tool_Select);
}

TEST_F(StockFlows, GenerationUsesTheOpenedProjectsStock)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("job.zorpa");
    {
        // The saving document lives in its own scope and is gone before the window opens the file,
        // so the stock can reach the window through the file alone.
        core::CadCamDocument saved;
        cam::Stock stock;
        stock.xLength = 200;
        stock.yLength = 80;
        stock.zLength = 30;
        stock.xOrigin = -10;
        stock.yOrigin = -10;
        saved.setStock(stock);
        saved.addOperation(facing());
        // The project carries its cutter, as a saved job does.
        auto mill = std::make_shared<cam::EndMill>();
        // The id must equal the facing operation's toolId, or the opened job could not match its
        // cutter.
        mill->id = panels_test::kEndMillId;
        mill->diameter = 10.0;
        saved.getDocumentTools().push_back(mill);
        ASSERT_TRUE(saved.saveToFile(path));
    }
    ASSERT_TRUE(window->openFileByPath(path));
    EXPECT_EQ(stockLine(), "Stock: 200.0 x 80.0 x 30.0");
    generateAll();
    // Fatal, because the next line indexes the first operation.
    ASSERT_EQ(canvas->getCamOperations().size(), 1u);
    const auto [lo, hi] = xRange(*canvas->getCamOperations()[0]);
    // The opened stock spans x from -10 to 190, and the path runs 11 beyond each end: -21 and 201.
    // The default stock, 100 long from 0, would give a much shorter range.
    EXPECT_NEAR(lo, -21, 1e-6);
    EXPECT_NEAR(hi, 201, 1e-6);
}
