/*
 * Drives the toolpath manager panel through its public commands and checks row texts, prompts,
 * emitted signals and the operation list. The fixture puts a panel over a canvas with four
 * operations, one of which (X) fails to generate, and replaces both the prompt handler and the Qt
 * message handler so that nothing waits for a user. Generation runs on a worker, so tests start
 * it, pump the event loop until the panel has no current worker, and only then read results. The
 * panel edits the canvas's own operation list, so tests that swap the project change that list and
 * then hand it to the panel again.
 */
#include <memory>
#include <mutex>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QMenu>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include "canvas/canvaswidget.h"
#include "cam/model/testrelease.h"
#include "cam/panels/toolpathcanvas.h"
#include "cam/panels/toolpathmanagerwidget.h"
#include "tests/cam/panels/panelstesting.h"
#include "ui/prompter.h"

using namespace panels_test;

namespace {

using Ops = std::vector<std::shared_ptr<cam::Operation>>;

// A function-level static, because a Qt message handler is a plain function pointer and can't
// capture the fixture. It outlives each test, so SetUp empties it.
QStringList& logLines()
{
    static QStringList lines;
    return lines;
}

// Keeps the generation warnings and drops the rest. Nothing is passed on to the previous handler,
// so other Qt messages stay silent while a test runs.
void captureWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith("Failed generating operation"))
        logLines().append(message);
}

// Pumps the event loop instead of sleeping, since the worker's signals reach the panel through it.
// It gives up after ms (20 seconds by default) without reporting anything, so a caller has to
// check the condition itself afterwards.
void waitFor(const std::function<bool()>& done, int ms = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The panel over an offscreen canvas holding the line (0,0)-(50,0) and the
// project [C1, D1, T1, X].
class PanelTest : public LibraryFixture {
protected:
    // The base fixture comes first and the two handlers go in before the panel gets its project,
    // so prompts and warnings raised from that point on are recorded.
    void SetUp() override
    {
        LibraryFixture::SetUp();
        logLines().clear();
        previousHandler = qInstallMessageHandler(captureWarnings);
        // The handler captures this, so it must be taken out again before the fixture is
        // destroyed; TearDown does that.
        previousPrompter = ui::Prompter::setHandler([this](const ui::Prompter::Request& r) {
            asked.append(r.title + " / " + r.text);
            ui::Prompter::Answer answer;
            answer.button = QMessageBox::Ok;
            if (r.kind == ui::Prompter::Kind::Text) {
                // Text prompts count as accepted only when renameTo isn't empty. A string of
                // blanks is therefore an accepted answer, which the rename test uses.
                answer.accepted = !renameTo.isEmpty();
                answer.value = renameTo;
            }
            return answer;
        });

        canvas.getEntities().push_back(geom::Line(geom::Point(0, 0, 0), geom::Point(50, 0, 0)));
        c1 = contour("C1");
        d1 = std::make_shared<cam::DrillOperation>();
        d1->name = "D1";
        d1->toolId = kDrillId;
        d1->holePoints = {geom::Point(10, 10, 0)};
        t1 = translation("T1", c1, 100, 0);
        x = std::make_shared<cam::FlowcutOperation>();
        x->name = "X";
        x->toolId = kEndMillId;
        x->chains.push_back(lineChain(0, 0, 50, 0));
        canvas.getCamOperations() = {c1, d1, t1, x};
        // The canvas has its operations before the panel is connected to it, and the panel then
        // receives the same list.
        panel.setCanvasWidget(&canvas);
        panel.setOperations(canvas.getCamOperations());
        list = panel.findChild<QListWidget*>();
        button = panel.findChild<QPushButton*>(QString(), Qt::FindDirectChildrenOnly);
        // The direct-child lookup is only a first guess; the button is settled by its text. This
        // works only while no run is going, because the text changes during a run.
        for (auto* b : panel.findChildren<QPushButton*>()) {
            if (b->text() == "Generate All Toolpaths")
                button = b;
        }
        bar = panel.findChild<QProgressBar*>();
    }

    // Undoes SetUp in reverse order, with the base fixture last.
    void TearDown() override
    {
        ui::Prompter::setHandler(previousPrompter);
        qInstallMessageHandler(previousHandler);
        LibraryFixture::TearDown();
    }

    QStringList rows() const
    {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts.append(list->item(i)->text());
        return texts;
    }

    // Runs the whole project through the button, as a user would. The wait also asks for the idle
    // button text, so it ends only after the panel has reset itself. The ASSERT leaves just this
    // helper when it fails, not the calling test.
    void generateAll()
    {
        button->click();
        waitFor([this] { return !panel.currentWorker() && button->text() == "Generate All Toolpaths"; });
        ASSERT_FALSE(panel.currentWorker());
    }

    // The generated project, with the summary box answered.
    void generated()
    {
        // X fails in this run, so a summary and a warning are recorded. Clearing both lets the
        // test compare asked with exactly the prompts its own steps raise.
        generateAll();
        asked.clear();
        logLines().clear();
    }

    // Selects rows in the given order, so a test can click a later row first. The last row given
    // ends up as the current one.
    void select(const std::vector<int>& rowsInClickOrder)
    {
        list->clearSelection();
        for (int row : rowsInClickOrder) {
            // The Select flag adds the row to the selection; the plain setCurrentRow would replace
            // what was selected before.
            list->setCurrentRow(row, QItemSelectionModel::Select);
        }
    }

    CanvasWidget canvas;
    // Declared after the canvas, so it is destroyed first and never outlives the canvas it points
    // to.
    cam::ToolpathManagerWidget panel;
    // This and the next two are looked up in SetUp and belong to the panel.
    QListWidget* list = nullptr;
    QPushButton* button = nullptr;
    QProgressBar* bar = nullptr;
    std::shared_ptr<cam::ContourOperation> c1;
    std::shared_ptr<cam::DrillOperation> d1;
    std::shared_ptr<cam::TransformOperation> t1;
    std::shared_ptr<cam::FlowcutOperation> x;
    // One "title / text" entry per prompt, in the order they were raised.
    QStringList asked;
    QString renameTo;
    QtMessageHandler previousHandler = nullptr;
    ui::Prompter::Handler previousPrompter;
};

// Follows one full run: flagged rows before it, the progress texts during it, then the summary,
// the log line and the generated toolpaths. X is expected to fail and keep its flag while the
// other three lose theirs.
TEST_F(PanelTest, RowsAndGenerateAll)
{
    EXPECT_EQ(rows(), (QStringList{"[1] 📐 [2D Contour] C1 ❌ [Needs Regen]", "[2] 📐 [2D Drill] D1 ❌ [Needs Regen]",
                                   "[3] 🔁 [Transform] T1 ❌ [Needs Regen]", "[4] 🧊 [3D Flowcut] X ❌ [Needs Regen]"}));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list->item(i)->foreground().color(), QColor("#ef4444"));

    QStringList formats;
    button->click();
    EXPECT_EQ(button->text(), "Stop Generation");
    // A child of a panel that isn't shown reports itself as not visible, so the second half
    // accepts that case. The check after the run uses isHidden, which looks at the bar's own
    // state.
    EXPECT_TRUE(bar->isVisible() || !panel.isVisible());
    // Read straight after the click, before any progress event is processed, so it holds the
    // starting text with 0/4.
    formats.append(bar->format());
    ASSERT_TRUE(panel.currentWorker());
    // Connected after the panel's own handling was set up by the click, so the bar already shows
    // the new text when this reads it. The count is of finished operations: C1 is announced with
    // 0/4 and the closing text has 4/4.
    QObject::connect(panel.currentWorker(), &cam::ToolpathWorker::progress, &panel,
                     [&](int, int, const QString&) { formats.append(bar->format()); });
    waitFor([this] { return !panel.currentWorker(); });

    EXPECT_EQ(formats, (QStringList{"Calculating Toolpaths (0/4)", "Calculating: C1 (0/4)", "Calculating: D1 (1/4)",
                                    "Calculating: T1 (2/4)", "Calculating: X (3/4)", "Calculating: Completed (4/4)"}));
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(button->text(), "Generate All Toolpaths");
    EXPECT_EQ(rows(), (QStringList{"[1] 📐 [2D Contour] C1", "[2] 📐 [2D Drill] D1", "[3] 🔁 [Transform] T1",
                                   "[4] 🧊 [3D Flowcut] X ❌ [Needs Regen]"}));
    // The failure is numbered by its row in the list, so X is [4] although it is the only failure.
    EXPECT_EQ(asked, QStringList{"Toolpath Generation / Generation finished: 3 succeeded, 1 failed.\n[4] X: "
                                 + cam::testReleaseUnavailableMessage()});
    EXPECT_EQ(logLines(), QStringList{QString("Failed generating operation \"X\" : \"%1\"")
                                          .arg(cam::testReleaseUnavailableMessage())});
    EXPECT_EQ(c1->toolpath.size(), 9u);
    EXPECT_EQ(t1->generatedOperations.size(), 1u);
    // The document's list is the one the panel edits.
    EXPECT_EQ(&panel.operations(), &canvas.getCamOperations());
}

// The summary names each failed operation by its row and name with its
// cause, five at most.
TEST_F(PanelTest, TheSummaryListsTheCausesOfFailedOperations)
{
    // The source contour is never added to the list, so the transform names an operation that
    // can't be found.
    auto orphan = translation("Moved", contour("Gone"), 10, 0);
    const QString missing = "[1] Moved: A transform source operation is missing or unsupported.";
    struct Case {
        int chainless;
        int shownContours;
        QString last;
    };
    // The orphan adds one failure to each case. With 2 bare contours there are 3 failures and all
    // are listed. With 6 there are 7: the orphan and 4 contours fill the five places, and "and 2
    // more" stands for the rest.
    for (const Case& c : {Case{2, 2, QString()}, Case{6, 4, QString("and 2 more")}}) {
        Ops ops{orphan};
        for (int i = 1; i <= c.chainless; ++i) {
            auto bare = contour(QString("Bare %1").arg(i));
            // Without chains the contour has nothing to machine, which makes it fail.
            bare->chains.clear();
            ops.push_back(bare);
        }
        canvas.getCamOperations() = ops;
        panel.setOperations(ops);
        asked.clear();
        generateAll();
        ASSERT_EQ(asked.size(), 1);
        const QStringList lines = asked[0].split('\n');
        // Guards the indexed reads below: one headline, one line for the orphan, then the contours
        // shown.
        ASSERT_GE(lines.size(), 2 + c.shownContours) << asked[0].toStdString();
        EXPECT_EQ(lines[0], QString("Toolpath Generation / Generation finished: 0 succeeded, %1 failed.")
                                .arg(c.chainless + 1));
        EXPECT_EQ(lines[1], missing);
        // The orphan holds row 1, so contour i sits in row i + 1. The headline and the orphan's
        // line come first, so it is found at lines[1 + i]; Bare 1 is lines[2] and reads "[2] Bare
        // 1: ".
        for (int i = 1; i <= c.shownContours; ++i)
            EXPECT_TRUE(lines[1 + i].startsWith(QString("[%1] Bare %2: ").arg(i + 1).arg(i)))
                << lines[1 + i].toStdString();
        EXPECT_GT(lines[2].size(), QString("[2] Bare 1: ").size()) << "the cause follows the name";
        EXPECT_EQ(lines.size(), 2 + c.shownContours + (c.last.isEmpty() ? 0 : 1));
        if (!c.last.isEmpty()) {
            EXPECT_EQ(lines.last(), c.last);
        }
    }
}

// Undoing the delete of a chained line takes the contour back to current:
// its row reads as before the delete and it posts; a redo flags it again.
TEST_F(PanelTest, UndoOfAChainedLineDeleteMakesTheContourCurrentAgain)
{
    generated();
    // Lets the panel take over the operations whenever the canvas announces them, so its rows can
    // follow undo and redo.
    QObject::connect(&canvas, &CanvasWidget::camOperationsLoaded, &panel, &cam::ToolpathManagerWidget::setOperations);
    const QString before = rows()[0];
    ASSERT_EQ(before, "[1] 📐 [2D Contour] C1");
    // The move count is compared after each undo, to show that the toolpath is back without a new
    // run.
    const std::size_t moves = c1->toolpath.size();

    canvas.removeEntity(0);
    EXPECT_EQ(rows()[0], "[1] 📐 [2D Contour] C1 ⚠️ [Geometry Modified - Re-chain Required]");
    // Two rounds show that undo and redo can be repeated. Each round ends with a redo, so one more
    // undo is needed before the contour can be posted.
    for (int round = 0; round < 2; ++round) {
        canvas.undo();
        EXPECT_EQ(rows()[0], before) << "round " << round;
        EXPECT_FALSE(c1->isDirty);
        EXPECT_EQ(c1->toolpath.size(), moves);
        canvas.redo();
        EXPECT_TRUE(c1->isDirty) << "round " << round;
        EXPECT_TRUE(rows()[0].endsWith("[Geometry Modified - Re-chain Required]")) << rows()[0].toStdString();
    }
    canvas.undo();

    std::vector<std::shared_ptr<cam::Operation>> posted;
    panel.setPostDialogOpener([&](const std::vector<std::shared_ptr<cam::Operation>>& ops, QWidget*) { posted = ops; });
    select({0});
    panel.postProcessOperation();
    EXPECT_TRUE(asked.isEmpty()) << asked.join("|").toStdString();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]->name, "C1");

    // An operation edited after the delete stays to be regenerated.
    canvas.removeEntity(0);
    // The edit falls between the delete and its undo. The undo may lift the re-chain warning but
    // must not clear the dirty flag, because the old toolpath no longer fits the new depth. The
    // row therefore changes to Needs Regen.
    c1->depth = -2.0;
    canvas.undo();
    EXPECT_TRUE(c1->isDirty);
    EXPECT_EQ(rows()[0], "[1] 📐 [2D Contour] C1 ❌ [Needs Regen]");
}

// An operation that machines a deleted body is refused in its turn with the
// body's name and the others are generated; two of the same name are told
// apart by their rows.
TEST_F(PanelTest, AnOperationOnADeletedBodyIsRefusedByNameInItsTurn)
{
    // Shares the name C1 with the good contour, so only the row number in the summary tells them
    // apart. The two moves stand for an old toolpath, which the refusal has to empty.
    auto lost = std::make_shared<cam::CavityMillOperation>();
    lost->name = "C1";
    lost->toolId = kEndMillId;
    lost->deletedBodies = {"linkrods"};
    lost->toolpath.resize(2);
    canvas.getCamOperations() = {c1, lost};
    panel.setOperations(canvas.getCamOperations());
    generateAll();
    EXPECT_EQ(asked, QStringList{"Toolpath Generation / Generation finished: 1 succeeded, 1 failed.\n[2] C1: It "
                                 "machines the body \"linkrods\", which was deleted. Pick its geometry again (Edit "
                                 "Operation) or undo the delete."});
    EXPECT_EQ(c1->toolpath.size(), 9u);
    EXPECT_TRUE(lost->toolpath.empty());
    EXPECT_TRUE(lost->isDirty);
    // The record of the deleted body must survive the run; if it were used up, a second run would
    // no longer refuse the operation.
    EXPECT_EQ(lost->deletedBodies, std::vector<QString>{"linkrods"}) << "still refused next time";
}

// The first press starts a run and the second asks it to stop. The button stays disabled as
// "Cancelling..." until the worker is gone, and a cancelled run shows no summary.
TEST_F(PanelTest, PressingDuringAHeldRunCancels)
{
    std::mutex gate;
    // The test holds the mutex, so the worker stops in the hook before it can finish. That makes
    // the state between the two presses certain instead of a matter of timing.
    gate.lock();
    panel.setWorkerHook([&gate](int, const QString&) {
        // Unlocks at once, so the hook doesn't hold up any later operation after the gate is
        // opened.
        gate.lock();
        gate.unlock();
    });
    button->click();
    EXPECT_EQ(button->text(), "Stop Generation");
    button->click();
    EXPECT_EQ(button->text(), "Cancelling...");
    EXPECT_FALSE(button->isEnabled());
    // Must come before the wait, or the worker would stay blocked. The wait in turn must end
    // before gate leaves scope, since the hook refers to it.
    gate.unlock();
    waitFor([this] { return !panel.currentWorker(); });
    EXPECT_EQ(button->text(), "Generate All Toolpaths");
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(asked.isEmpty()) << asked.join("|").toStdString();
}

// Holds the worker at its first operation while the list is changed under it. A finished result
// may be taken over only where the operation wasn't edited meanwhile: A becomes current, B keeps
// its new depth and its flag, and the deleted C comes back as it was.
TEST_F(PanelTest, EditsDuringARunKeepTheGuiState)
{
    auto a = contour("A");
    auto b = contour("B");
    auto c = contour("C");
    // One move is enough to recognise C's own toolpath later; a generated contour has nine.
    c->toolpath.push_back({});
    c->isDirty = false;
    canvas.getCamOperations() = {a, b, c};
    panel.setOperations(canvas.getCamOperations());

    std::mutex gate;
    gate.lock();
    panel.setWorkerHook([&gate](int index, const QString&) {
        // Only the first operation is held; the later ones run through.
        if (index == 0) {
            gate.lock();
            gate.unlock();
        }
    });
    button->click();
    b->depth = -2.0;
    // Clearing the selection leaves the current row in place, so this delete works on the current
    // row with nothing selected.
    list->clearSelection();
    list->setCurrentRow(2);
    list->clearSelection();
    panel.deleteOperation();
    std::size_t moves = 0;
    for (const auto& op : panel.operations())
        moves += op->toolpath.size();
    // A and B are left in the list, and neither has moves yet: no result reaches the operations
    // while the worker is held.
    EXPECT_EQ(moves, 0u);
    gate.unlock();
    waitFor([this] { return !panel.currentWorker(); });

    EXPECT_EQ(rows(), (QStringList{"[1] 📐 [2D Contour] A", "[2] 📐 [2D Contour] B ❌ [Needs Regen]"}));
    EXPECT_DOUBLE_EQ(b->depth, -2.0);
    EXPECT_TRUE(b->toolpath.empty());
    panel.undeleteOperation();
    ASSERT_EQ(panel.operations().size(), 3u);
    EXPECT_EQ(panel.operations()[2], c);
    EXPECT_EQ(c->toolpath.size(), 1u);
    EXPECT_FALSE(c->isDirty);
}

// T1 must be current again once the run after the rename has ended. The blanks around the new name
// are trimmed, and asked holds the rename prompt alone, so that run ends without a summary box.
TEST_F(PanelTest, RenameRegeneratesTheTransformsOfTheOperation)
{
    generated();
    renameTo = "  C1 renamed ";
    list->setCurrentRow(0);
    panel.renameOperation();
    EXPECT_EQ(c1->name, "C1 renamed");
    waitFor([this] { return !panel.currentWorker(); });
    EXPECT_EQ(rows().value(2), "[3] 🔁 [Transform] T1");
    EXPECT_EQ(asked, QStringList{"Rename Operation / New Operation Name:"});

    // Accepted by the prompt handler but empty once trimmed, so the old name has to stay.
    renameTo = "   ";
    panel.renameOperation();
    EXPECT_EQ(c1->name, "C1 renamed");
}

// T1 starts in row 2 behind D1. The first move gives C1, T1, D1, X; a second would put T1 before
// its source C1, so it is refused with a prompt and the order stays.
TEST_F(PanelTest, MoveUpKeepsTransformsAfterTheirSources)
{
    generated();
    list->setCurrentRow(2);
    panel.moveOperationUp();
    EXPECT_EQ(panel.operations()[1], t1);
    EXPECT_EQ(list->currentRow(), 1);
    panel.moveOperationUp();
    EXPECT_EQ(asked, QStringList{"Operation order / Source operations must stay before their Toolpath Transform."});
    EXPECT_EQ(panel.operations(), (Ops{c1, t1, d1, x}));
}

// Both rows go in one delete with one signal, yet each comes back with its own undelete. D1
// returns first to row 1, then X to row 3; in that order each old row number is valid again when
// it is used.
TEST_F(PanelTest, DeleteTwoRowsThenUndoRestoresEachAtItsRow)
{
    generated();
    QSignalSpy updated(&panel, &cam::ToolpathManagerWidget::operationsUpdated);
    select({1, 3});
    panel.deleteOperation();
    EXPECT_EQ(panel.operations(), (Ops{c1, t1}));
    EXPECT_EQ(updated.count(), 1);
    panel.undeleteOperation();
    EXPECT_EQ(panel.operations(), (Ops{c1, d1, t1}));
    panel.undeleteOperation();
    EXPECT_EQ(panel.operations(), (Ops{c1, d1, t1, x}));

    // Paste below the current row, as a separate dirty copy.
    list->setCurrentRow(0);
    panel.copyOperation();
    panel.pasteOperation();
    // Pasting twice must give two operations with different ids, because transforms find their
    // sources by id.
    panel.pasteOperation();
    ASSERT_EQ(panel.operations().size(), 6u);
    EXPECT_EQ(panel.operations()[1]->name, "C1 (Copy)");
    EXPECT_EQ(panel.operations()[2]->name, "C1 (Copy)");
    EXPECT_NE(panel.operations()[1]->id, panel.operations()[2]->id);
    EXPECT_TRUE(panel.operations()[1]->id.startsWith('{'));
    EXPECT_TRUE(rows().value(1).endsWith(" ❌ [Needs Regen]"));
}

// Backplot, verify and post take the operations in program order, not click order, and replace a
// transform by the operations it generated. They differ with nothing selected: verify takes the
// whole list, while post refuses.
TEST_F(PanelTest, OutputCommandsKeepProgramOrderAndResolveTransforms)
{
    generated();
    QSignalSpy backplot(&panel, &cam::ToolpathManagerWidget::backplotOperationsRequested);
    QSignalSpy verify(&panel, &cam::ToolpathManagerWidget::simulateOperationsRequested);
    std::vector<Ops> posted;
    panel.setPostDialogOpener([&](const Ops& ops, cam::ToolpathManagerWidget*) { posted.push_back(ops); });

    // T1 clicked before C1: still C1 first, then T1's copy.
    select({2, 0});
    panel.backplotOperation();
    ASSERT_EQ(backplot.count(), 1);
    const auto plotted = backplot.at(0).at(0).value<Ops>();
    ASSERT_EQ(plotted.size(), 2u);
    EXPECT_EQ(plotted[0], c1);
    EXPECT_EQ(plotted[1], t1->generatedOperations.at(0));

    list->clearSelection();
    panel.simulateOperation();
    ASSERT_EQ(verify.count(), 1);
    EXPECT_EQ(verify.at(0).at(0).value<Ops>(), (Ops{c1, d1, t1->generatedOperations.at(0), x}));

    select({2, 0});
    panel.postProcessOperation();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0], (Ops{c1, t1->generatedOperations.at(0)}));

    // The toolpath is still there, so the flag alone must be enough to block posting.
    c1->isDirty = true;
    select({0});
    panel.postProcessOperation();
    EXPECT_EQ(asked.value(0), "Un-generated Toolpath / Operation 'C1' is dirty or has no toolpath. Please generate "
                              "toolpaths before posting.");
    EXPECT_EQ(posted.size(), 1u);

    // Row 0 is still current here; post looks at the selection and doesn't fall back to the
    // current row.
    list->clearSelection();
    panel.postProcessOperation();
    EXPECT_EQ(asked.value(1), "No Operation Selected / Please select one or more operations to post-process.");

    // Without an opener of its own, Post opens the post dialog on the same list.
    c1->isDirty = false;
    panel.setPostDialogOpener({});
    QString opened;
    // The post call blocks in the dialog's own event loop, so the check is queued beforehand. It
    // runs inside that loop, notes the dialog's class and closes it, which lets the call return.
    QTimer::singleShot(0, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            opened = modal->metaObject()->className();
            modal->close();
        }
    });
    select({0});
    panel.postProcessOperation();
    EXPECT_EQ(opened, "cam::PostProcessorDialog");
}

// Runs one after another while a GUI timer refreshes rows, redraws and edits
// the list; every run ends and the list stays consistent.
// An operation whose tool was deleted: posting and generating both name
// the missing tool and the way out, not a dirty toolpath or a bare id.
TEST_F(PanelTest, ADeletedToolIsNamedAsTheCauseWhenPostingAndGenerating)
{
    generated();
    panel.setPostDialogOpener([](const Ops&, cam::ToolpathManagerWidget*) { FAIL() << "posted"; });
    const QString cause = "The operation's tool is missing: it is in neither the project nor the tool library (it "
                          "was deleted). Choose a tool on the operation's Tool page, then generate the operation "
                          "again.";
    // An id that no tool has, as after deleting the tool.
    c1->toolId = "4678902b-39c7-4a28-94c1-067959296c91";
    // The prompt is the same for a clean and a dirty operation, so the tool is checked before the
    // dirty flag. Otherwise the user would be told to generate, which can't succeed without a
    // tool.
    for (const bool dirty : {false, true}) {
        c1->isDirty = dirty;
        asked.clear();
        select({0});
        panel.postProcessOperation();
        EXPECT_EQ(asked, QStringList{"Missing Tool / Operation 'C1' cannot be posted. " + cause});
    }

    asked.clear();
    generateAll();
    ASSERT_EQ(asked.size(), 1);
    // The closing line break is there because X, further down the list, fails as well and gets a
    // line of its own.
    EXPECT_TRUE(asked[0].contains("\n[1] C1: " + cause + "\n")) << asked[0].toStdString();
    EXPECT_TRUE(c1->isDirty);
    EXPECT_TRUE(c1->toolpath.empty());

    // No tool chosen at all is a separate case from an id that leads nowhere, and has its own
    // wording.
    c1->toolId.clear();
    asked.clear();
    select({0});
    panel.postProcessOperation();
    EXPECT_EQ(asked, QStringList{"Missing Tool / Operation 'C1' cannot be posted. The operation has no tool. Choose "
                                 "a tool on the operation's Tool page, then generate the operation again."});
}

// Starts 100 runs while a zero-interval timer changes the same list. Tick 1 undeletes with nothing
// to restore, tick 2 switches the first contour's depth, tick 3 deletes the last of the eight rows
// and tick 4 brings it back; the pattern repeats every three ticks.
TEST_F(PanelTest, StressRunsWhileTheGuiRefreshesAndEdits)
{
    for (int i = 0; i < 4; ++i)
        panel.operations().push_back(contour(QString("S%1").arg(i)));
    panel.updateList();
    int ticks = 0;
    QTimer editor;
    QObject::connect(&editor, &QTimer::timeout, &panel, [&] {
        ++ticks;
        panel.updateList();
        panel.repaint();
        auto& ops = panel.operations();
        std::size_t moves = 0;
        // Reads every toolpath on the GUI side while a run may be going; the sum itself doesn't
        // matter.
        for (const auto& op : ops)
            moves += op ? op->toolpath.size() : 0;
        (void)moves;
        // The size limit keeps the delete from ever shrinking the list below five operations.
        if (ticks % 3 == 0 && ops.size() > 5) {
            list->clearSelection();
            list->setCurrentRow(static_cast<int>(ops.size()) - 1);
            panel.deleteOperation();
        } else if (ticks % 3 == 1) {
            panel.undeleteOperation();
        } else if (auto c = std::dynamic_pointer_cast<cam::ContourOperation>(ops.front())) {
            c->depth = c->depth == -1.0 ? -1.5 : -1.0;
        }
    });
    editor.start(0);
    for (int run = 0; run < 100; ++run) {
        // A new run while one may still be going: the old one is stopped.
        panel.startToolpathGeneration(panel.operations());
        // Nine of ten runs may be cut short by the next one; each tenth is left to finish, so both
        // endings occur.
        if (run % 10 == 9)
            waitFor([this] { return !panel.currentWorker(); });
        QCoreApplication::processEvents();
    }
    waitFor([this] { return !panel.currentWorker(); });
    editor.stop();
    EXPECT_FALSE(panel.currentWorker());
    EXPECT_EQ(button->text(), "Generate All Toolpaths");
    EXPECT_GT(ticks, 0);
    // Brings back what the last ticks deleted: four operations from the fixture and four added
    // here make eight.
    while (!panel.operations().empty() && panel.operations().size() < 8)
        panel.undeleteOperation();
    for (const auto& op : panel.operations()) {
        // Only clean contours are checked. A dirty one was edited or stopped, so its toolpath has
        // no fixed size.
        if (op && op->type == cam::OperationType::Contour && !op->isDirty) {
            EXPECT_EQ(op->toolpath.size(), 9u);
        }
    }
}

TEST_F(PanelTest, ActionStatesMenuAndDoubleClick)
{
    auto action = [this](const QString& text) {
        for (QAction* a : panel.findChildren<QAction*>()) {
            if (a->text() == text)
                return a;
        }
        return static_cast<QAction*>(nullptr);
    };
    {
        // A panel without canvas or operations. Only the two display switches are usable, and
        // Generate All hands the request on as a signal instead of starting a worker.
        cam::ToolpathManagerWidget fresh;
        const auto actions = fresh.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly);
        EXPECT_EQ(actions.size(), 16);
        for (QAction* a : actions) {
            const bool always = a->text() == "📦 Stock" || a->text() == "⚡ Rapids";
            EXPECT_EQ(a->isEnabled(), always) << a->text().toStdString();
        }
        QSignalSpy requested(&fresh, &cam::ToolpathManagerWidget::generateAllRequested);
        fresh.onGenerateAllClicked();
        EXPECT_EQ(requested.count(), 1);
        EXPECT_FALSE(fresh.currentWorker());
    }
    list->setCurrentRow(2);
    EXPECT_FALSE(action("🔗 Re-chain")->isEnabled());
    EXPECT_TRUE(action("🔁 Transform")->isEnabled());
    list->setCurrentRow(0);
    EXPECT_TRUE(action("🔗 Re-chain")->isEnabled());
    EXPECT_FALSE(action("⬆️ Up")->isEnabled());

    // The menu of a current row, read while it is open.
    QStringList entries;
    // The menu blocks in its own event loop, so the reader is queued first. It notes separators as
    // "-" and closes the menu so that the call below returns.
    QTimer::singleShot(0, &panel, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* a : menu->actions())
                entries.append(a->isSeparator() ? "-" : a->text());
            menu->close();
        }
    });
    panel.onContextMenuRequested(QPoint(5, 5));
    EXPECT_EQ(entries, (QStringList{"➕ Insert Operation", "-", "✏️ Edit Operation", "🏷️ Rename", "-", "📋 Copy",
                                    "❌ Delete", "-", "⬆️ Up", "⬇️ Down", "-", "👁️ Display", "🔄 Regen",
                                    "🔗 Re-chain", "〰️ Backplot", "🎮 Verify", "⚙️ Post G1", "-", "📦 Stock"}));

    // A double click edits a non-transform one turn later.
    QSignalSpy edit(&panel, &cam::ToolpathManagerWidget::editOperationRequested);
    // The request must not have been sent when the call returns; it arrives with the next pass of
    // the event loop.
    panel.onListDoubleClicked(list->item(1));
    EXPECT_EQ(edit.count(), 0);
    QCoreApplication::processEvents();
    ASSERT_EQ(edit.count(), 1);
    EXPECT_EQ(edit.at(0).at(0).value<std::shared_ptr<cam::Operation>>(), d1);

    // On a transform it opens the transform dialog at once.
    QString opened;
    // The transform dialog blocks the double click, so this queued step finds it among the visible
    // top-level windows and rejects it.
    QTimer::singleShot(0, &panel, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible()) {
                opened = dialog->windowTitle();
                dialog->reject();
            }
        }
    });
    panel.onListDoubleClicked(list->item(2));
    EXPECT_EQ(opened, "Toolpath Transform");
    // Still the one request from D1: a transform doesn't ask for the normal editor as well.
    EXPECT_EQ(edit.count(), 1);
}

// Goes through the stock label and then runs the commands on a list with a null entry and a
// transform that can't be resolved. They must prompt or skip, and the rows must still be drawn.
TEST_F(PanelTest, StockLineAndStaleRowsNeverCrash)
{
    cam::Stock cylinder;
    cylinder.method = 2;
    cylinder.diameter = 50;
    cylinder.zLength = 20;
    QSignalSpy toggled(&panel, &cam::ToolpathManagerWidget::stockVisibilityToggled);
    panel.updateStockStatus(cylinder);
    EXPECT_EQ(panel.findChild<QLabel*>()->text(), "Stock: Dia 50.0 x 20.0");
    // The eye mirrors the stock without echoing it back as a user toggle.
    EXPECT_EQ(toggled.count(), 0);
    cam::Stock solid;
    solid.method = 3;
    // The label shows the level as it stands, even when it is negative.
    solid.solidLevelId = -1;
    panel.updateStockStatus(solid);
    EXPECT_EQ(panel.findChild<QLabel*>()->text(), "Stock: Solid Level -1");

    // Null entries and a transform naming a missing source.
    auto orphan = std::make_shared<cam::TransformOperation>();
    orphan->name = "O";
    orphan->transformSources = {"missing"};
    // The null entry comes first, so the commands meet it before the transform.
    canvas.getCamOperations() = {nullptr, orphan};
    panel.setOperations(canvas.getCamOperations());
    list->selectAll();
    panel.backplotOperation();
    panel.simulateOperation();
    panel.toggleOperationDisplay();
    panel.moveOperationUp();
    generateAll();
    // Counted over the whole sequence, so the display switch, the move and the generation must not
    // add further prompts of this kind.
    EXPECT_EQ(asked.filter("Transform needs regeneration").size(), 2);
    // Move Up took O above the null entry.
    EXPECT_EQ(rows(), (QStringList{"[1] 🔁 [Transform] O ❌ [Needs Regen] (Hidden)", "[2] 📐 [2D]"}));
}

} // namespace
