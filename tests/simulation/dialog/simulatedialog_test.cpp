/*
 * Runs the simulation dialog against a real worker and checks what the user would see: status
 * texts, progress bar, legends, collision hold and the start and stop signals. The fixture builds
 * two operations over a 100 x 100 x 20 block, a test changes them as it needs, and then the dialog
 * takes them and starts by itself a moment later. The tests wait through QTest, because the
 * deferred start and the worker's reports need a turning event loop. The tool library and the
 * stock checkpoints are shared by the whole process, so the fixture clears them around each test.
 */
#include "simulation/dialog/simulatedialog.h"

#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeBox.hxx>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>

#include <memory>

#include "cam/model/chainoperations.h"
#include "cam/model/tool.h"
#include "cam/model/toollibrary.h"
#include "simulation/simulationworker.h"
#include "ui/calculatorspinbox.h"

namespace {

using cam::SimulateDialog;

TopoDS_Shape box(double x0, double y0, double z0, double x1, double y1, double z1)
{
    return BRepPrimAPI_MakeBox(gp_Pnt(x0, y0, z0), gp_Pnt(x1, y1, z1)).Shape();
}

// A move holds one position and no start point, so the order of the moves in a toolpath matters.
cam::ToolpathMove move(double x, double y, double z, bool rapid)
{
    cam::ToolpathMove m;
    m.position = {x, y, z};
    m.rapid = rapid;
    return m;
}

class SimulateDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Cleared here as well as in TearDown, so a test does not depend on what ran earlier in
        // the process.
        cam::clearStockCheckpoints();
        auto mill = std::make_shared<cam::EndMill>();
        mill->id = "end-mill-10";
        mill->diameter = 10.0;
        mill->fluteLength = 25.0;
        mill->overallLength = 60.0;
        // The operations refer to the cutter by id alone, so it has to be registered before a run
        // looks it up.
        cam::ToolLibrary::instance().registerActiveTool(mill);

        facing = std::make_shared<cam::FacingOperation>();
        facing->name = "Facing 1";
        facing->toolId = mill->id;
        // Both values are Z levels: the path feeds at Z 18 under a top of 20, so it removes 2 mm.
        // X runs from -10 to 110, which keeps the 5 mm radius clear of the block at both ends.
        facing->topOfStock = 20.0;
        facing->depth = 18.0;
        facing->toolpath = {move(-10, 50, 25, true), move(-10, 50, 18, false), move(110, 50, 18, false),
                            move(110, 50, 25, true)};
        // Follows the facing slot along Y 50 but feeds at Z 15, 3 mm below the slot's floor, and
        // plunges inside the block at X 20.
        contour = std::make_shared<cam::ContourOperation>();
        contour->name = "Contour 2";
        contour->toolId = mill->id;
        contour->topOfStock = 20.0;
        contour->depth = 15.0;
        contour->toolpath = {move(20, 50, 25, true), move(20, 50, 15, false), move(80, 50, 15, false),
                             move(80, 50, 25, true)};
    }
    void TearDown() override
    {
        cam::ToolLibrary::instance().clearActiveTools();
        cam::clearStockCheckpoints();
    }

    // Change the operations before calling this: the dialog gets them in its constructor and soon
    // starts on its own. The speed is set before the event loop turns, so the run begins with it.
    std::unique_ptr<SimulateDialog> dialog()
    {
        auto d = std::make_unique<SimulateDialog>(SimulateDialog::OperationList{facing, contour},
                                                  box(0, 0, 0, 100, 100, 20), std::vector<TopoDS_Shape>{});
        speed(*d)->setCurrentIndex(speed(*d)->count() - 1); // "Max (no delay)"
        return d;
    }
    // These helpers find widgets by object name, so renaming a widget in the dialog breaks the
    // tests that read it.
    static QComboBox* speed(SimulateDialog& d) { return d.findChild<QComboBox*>("speedCombo"); }
    static QString text(SimulateDialog& d, const char* name) { return d.findChild<QLabel*>(name)->text(); }
    // Keeps the event loop running while it polls, so queued worker reports can reach the label.
    // Returns false if the exact text has not appeared within ms.
    static bool waitForText(SimulateDialog& d, const char* name, const QString& wanted, int ms = 15000)
    {
        return QTest::qWaitFor([&] { return text(d, name) == wanted; }, ms);
    }

    std::shared_ptr<cam::FacingOperation> facing;
    std::shared_ptr<cam::ContourOperation> contour;
};

TEST_F(SimulateDialogTest, StartsByItselfAndEndsShowingTheRemainingStock)
{
    auto d = dialog();
    EXPECT_EQ(d->windowTitle(), "3D Solid Simulation - Multiple Operations (2)");
    EXPECT_EQ(text(*d, "statusLabel"), "Ready to simulate.");
    EXPECT_EQ(speed(*d)->itemText(2), QString::fromUtf8("1×"));
    EXPECT_EQ(speed(*d)->itemData(0).toInt(), 1);
    // The spies can be attached after construction because the start is deferred; the check after
    // 100 ms confirms that it has not happened yet.
    QSignalSpy started(d.get(), &SimulateDialog::simulateStarted);
    QSignalSpy stopped(d.get(), &SimulateDialog::simulateStopped);
    QSignalSpy frames(d.get(), &SimulateDialog::contourStockUpdated);

    QTest::qWait(100);
    EXPECT_EQ(started.count(), 0);
    ASSERT_TRUE(started.wait(1000));
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(started[0][0].value<SimulateDialog::OperationList>().size(), 2u);
    EXPECT_EQ(text(*d, "statusLabel"), "Simulating...");
    EXPECT_TRUE(d->playing());

    ASSERT_TRUE(waitForText(*d, "statusLabel", "Simulation complete. Actual remaining stock displayed."));
    auto* bar = d->findChild<QProgressBar*>("progressBar");
    EXPECT_EQ(bar->value(), bar->maximum());
    // Without this, a bar that was never set up would pass the check above as 0 == 0.
    EXPECT_GT(bar->maximum(), 0);
    // Reaching the end of the program is not a stop: simulateStopped stays silent although
    // started() is false again.
    EXPECT_EQ(stopped.count(), 0);
    EXPECT_FALSE(d->started());
    ASSERT_GT(frames.count(), 0);
    // No target shape was set, so the legend has to say that the comparison is unavailable.
    EXPECT_EQ(text(*d, "legendLabel"),
              "Grey = raw stock | Blue = cut surfaces | No target model: finish / overcut comparison unavailable");
    EXPECT_TRUE(text(*d, "wallComparisonLabel").startsWith("Stock removal only (no target model)"));
}

// Before its first move a run prepares the layered stock, for a ball mill
// at High quality some thousands of layers: the bar shows how far it is,
// then the moves' progress from nought.
TEST_F(SimulateDialogTest, TheBarShowsThePreparationOfTheStock)
{
    auto ball = std::make_shared<cam::BallMill>();
    ball->id = "ball-6";
    ball->diameter = 6.0;
    ball->fluteLength = 25.0;
    ball->overallLength = 60.0;
    cam::ToolLibrary::instance().registerActiveTool(ball);
    contour->toolId = ball->id;
    // The cut goes down to Z 0.5, 19.5 mm below the top of the block, which makes the preparation
    // long enough to watch.
    contour->toolpath = {move(20, 50, 25, true), move(20, 50, 0.5, false), move(80, 50, 0.5, false),
                         move(80, 50, 25, true)};
    auto d = std::make_unique<SimulateDialog>(SimulateDialog::OperationList{contour}, box(0, 0, 0, 100, 100, 20),
                                              std::vector<TopoDS_Shape>{});
    d->setTargetShape(box(10, 10, 0, 90, 90, 19));
    auto* worker = d->findChild<cam::SimulationWorker*>();
    ASSERT_NE(worker, nullptr);
    auto* bar = d->findChild<QProgressBar*>("progressBar");
    // The bar after each report of the preparation and when the legend ends
    // it (status texts and progress arrive in order, the dialog's first).
    QStringList shown;
    int preparingMaximum = -1;
    // With the dialog as context object the lambda runs in the dialog's thread, where widgets may
    // be read.
    QObject::connect(worker, &cam::SimulationWorker::preparationProgressed, d.get(), [&](int done, int total) {
        shown << bar->text();
        // The last report, done == total, is left out because the bar has already gone back to the
        // moves by then.
        if (done < total)
            preparingMaximum = bar->maximum();
    });
    QString preparedText;
    int preparedValue = -1;
    QObject::connect(worker, &cam::SimulationWorker::engineStatus, d.get(), [&](const QString& status) {
        // Takes the first matching status and ignores later ones; -1 marks "not seen yet", since 0
        // is the value expected.
        if (preparedValue < 0 && status.startsWith("Contour engine |")) {
            preparedText = bar->text();
            preparedValue = bar->value();
        }
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return preparedValue >= 0; }, 60000));
    ASSERT_GE(shown.size(), 2);
    EXPECT_TRUE(shown.front().startsWith("Preparing stock ")) << shown.front().toStdString();
    EXPECT_GT(preparingMaximum, 3000);
    // Prepared, the bar is the moves' again and empty: a full bar is a
    // finished run.
    EXPECT_EQ(shown.back(), "0%");
    EXPECT_EQ(preparedText, "0%");
    EXPECT_EQ(preparedValue, 0);
    d->findChild<QPushButton*>("stopButton")->click();
    EXPECT_EQ(bar->text(), "0%");
}

// What the worker sent just before a Stop arrives after it: the stopped
// run's status stays and its bar stays at nought.
TEST_F(SimulateDialogTest, AStoppedRunKeepsItsBarAtNought)
{
    auto d = dialog();
    QSignalSpy started(d.get(), &SimulateDialog::simulateStarted);
    ASSERT_TRUE(started.wait(1000));
    auto* worker = d->findChild<cam::SimulationWorker*>();
    ASSERT_NE(worker, nullptr);
    auto* bar = d->findChild<QProgressBar*>("progressBar");
    d->findChild<QPushButton*>("stopButton")->click();
    // The pixels are kept as a reference because value and text can be right while the drawn bar
    // still shows older progress.
    const QImage stoppedBar = bar->grab().toImage();
    // Emitting the worker's signals from the test imitates reports that were still under way when
    // Stop was pressed.
    emit worker->engineStatus("Preparing contour stock / target comparison (0.010 mm tolerance)...");
    emit worker->progressUpdated(3, 4);
    // Progress reaches the bar when the event loop turns, so a check straight after the emit would
    // pass without proving anything.
    QTest::qWait(50);
    EXPECT_EQ(text(*d, "statusLabel"), "Stopped.");
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(bar->text(), "0%");
    EXPECT_EQ(bar->grab().toImage(), stoppedBar) << "the bar drawn is not the stopped one";
}

TEST_F(SimulateDialogTest, SettingChangesStopAndRestartTheRun)
{
    auto d = dialog();
    QSignalSpy started(d.get(), &SimulateDialog::simulateStarted);
    QSignalSpy stopped(d.get(), &SimulateDialog::simulateStopped);
    ASSERT_TRUE(started.wait(1000));

    // The stop follows at once within setValue, while the restart is deferred: still one start
    // after 50 ms, the second one later.
    d->findChild<ui::CalculatorDoubleSpinBox*>("toleranceSpin")->setValue(0.05);
    EXPECT_EQ(text(*d, "legendLabel"),
              "Grey = raw stock | Blue = cut surfaces with stock remaining | White = within 0.050 mm of target | Red "
              "= possible gouge beyond tolerance | Slate = no target");
    EXPECT_EQ(stopped.count(), 1);
    EXPECT_EQ(text(*d, "statusLabel"), "Stopped.");
    QTest::qWait(50);
    EXPECT_EQ(started.count(), 1);
    ASSERT_TRUE(started.wait(1000));
    EXPECT_EQ(started.count(), 2);

    // The spy has to exist before the engine changes. The switch stops the second run, and the
    // height field's first signal belongs to the third.
    QSignalSpy heightField(d.get(), &SimulateDialog::zmapInitialized);
    d->findChild<QComboBox*>("engineCombo")->setCurrentIndex(1);
    EXPECT_EQ(stopped.count(), 2);
    ASSERT_TRUE(heightField.wait(5000));
    EXPECT_EQ(started.count(), 3);
    ASSERT_TRUE(waitForText(*d, "wallComparisonLabel", "Wall comparison unavailable in heightfield mode."));
}

TEST_F(SimulateDialogTest, CollisionHoldWaitsForContinueAndShowsNamesLiterally)
{
    // A label that detects rich text would show a bold A and lose the tags.
    contour->name = "<b>A</b>";
    contour->toolpath.erase(contour->toolpath.begin()); // the linking rapid now runs through material
    auto d = dialog();
    auto* label = d->findChild<QLabel*>("collisionLabel");
    // The dialog is not shown here, so isVisible() would stay false; isHidden() reports the
    // label's own state.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !label->isHidden(); }, 15000));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_TRUE(label->text().contains("<b>A</b>")) << label->text().toStdString();
    EXPECT_EQ(text(*d, "statusLabel"), "Simulation paused due to collision.");
    EXPECT_FALSE(d->playing());

    // Play does not release a collision hold. It changes the status to a hint, and the warning
    // stays until Continue or Stop.
    d->onPlayPause();
    EXPECT_EQ(text(*d, "statusLabel"),
              "Collision paused. Check the warning, then press Continue to accept this move, or Stop.");
    EXPECT_FALSE(d->playing());
    EXPECT_FALSE(label->isHidden());

    d->findChild<QPushButton*>("continueButton")->click();
    EXPECT_TRUE(label->isHidden());
    ASSERT_TRUE(waitForText(*d, "statusLabel", "Simulation complete. Actual remaining stock displayed."));
}

TEST_F(SimulateDialogTest, ProgressTakesTheLastValueOfEachTurn)
{
    auto d = dialog();
    auto* bar = d->findChild<QProgressBar*>("progressBar");
    // The three calls come without an event loop turn between them, so the bar is still at 0
    // afterwards; one turn then applies 15 of 50 and skips 5 and 10.
    d->onWorkerProgress(5, 50);
    d->onWorkerProgress(10, 50);
    d->onWorkerProgress(15, 50);
    EXPECT_EQ(bar->value(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->maximum(), 50);
    EXPECT_EQ(bar->value(), 15);
    d->onStop();
}

TEST_F(SimulateDialogTest, ClosingWhilePlayingStopsOnceAndDestructionJoinsTheWorker)
{
    // A long program so the run is still going when the window closes.
    for (int i = 0; i < 400; ++i)
        facing->toolpath.push_back(move(i % 2 ? 110 : -10, (i % 100), 18, false));
    auto d = dialog();
    // Overrides the maximum speed that dialog() selected.
    speed(*d)->setCurrentIndex(0); // 0.1x keeps it playing
    QSignalSpy started(d.get(), &SimulateDialog::simulateStarted);
    QSignalSpy stopped(d.get(), &SimulateDialog::simulateStopped);
    ASSERT_TRUE(started.wait(1000));
    ASSERT_TRUE(d->playing());
    // Shows that there is a worker to join; the pointer must not be used after the reset below.
    auto* worker = d->findChild<cam::SimulationWorker*>();
    ASSERT_NE(worker, nullptr);
    d->show();
    d->close();
    // Counted before the dialog is destroyed, so the one stop comes from closing the window.
    EXPECT_EQ(stopped.count(), 1);
    d.reset();
    // The worker went with the dialog; reaching here means its thread was joined.
    SUCCEED();
}

} // namespace
