// Background generation of one operation behind a modal progress dialog:
// what is committed by which rule, Cancel, and the refusal during a panel run.
#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "cam/model/toolusage.h"
#include "cam/tools/backgroundgeneration.h"
#include "tests/cam/panels/panelstesting.h"
#include "tests/cam/tools/heldruns.h"
#include "ui/prompter.h"

namespace {

using cam::BackgroundGeneration;
using cam::BackgroundGenerationResult;

// Each prompt is recorded in requests and answered OK, so a message box cannot block a test and
// the tests can check what was shown. Runs pass through held, which keeps them waiting until
// release.
class BackgroundGenerationTest : public panels_test::LibraryFixture {
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        ui::Prompter::setHandler([this](const ui::Prompter::Request& request) {
            requests.push_back(request);
            return ui::Prompter::Answer{QMessageBox::Ok, {}, true};
        });
    }

    void TearDown() override
    {
        // A test that ended early may still hold a run, so runs are let go first. The handler
        // captures this fixture and has to be removed before the fixture is destroyed.
        held.release();
        ui::Prompter::setHandler({});
        LibraryFixture::TearDown();
    }

    void holdRuns() { held.hold(); }
    void release() { held.release(); }

    // Returns null while no modal widget is up or when it is of another kind. The timer callbacks
    // rely on that null to know that they must wait and try again.
    static QProgressDialog* progressDialog()
    {
        return qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
    }

    // Fills in only the operation and the texts. The commit rule, stock, prepare and labelText
    // keep their defaults unless a test sets them afterwards.
    static BackgroundGeneration request(const std::shared_ptr<cam::Operation>& op)
    {
        BackgroundGeneration generation;
        generation.operation = op;
        generation.title = "Contour - Generating Toolpath";
        generation.label = "Cutting the contour...";
        return generation;
    }

    cam3dtest::HeldRuns held;
    std::vector<ui::Prompter::Request> requests;
};

// runBackgroundGeneration returns only when the run has ended, so the dialog can be looked at only
// from a timer queued before the call. That callback copies what it sees into locals, because the
// dialog no longer exists when the checks run.
TEST_F(BackgroundGenerationTest, SuccessIsCommittedIntoTheSameObjectBehindAModalDialog)
{
    auto op = panels_test::contour("C");
    holdRuns();
    BackgroundGeneration generation = request(op);
    std::atomic<int> labelCalls{0};
    QStringList statusTexts;
    std::vector<int> values;
    generation.labelText = [&](int value, const QString& text, long long elapsed) {
        ++labelCalls;
        values.push_back(value);
        statusTexts.append(text);
        EXPECT_GE(elapsed, 0);
        // The status text and value are joined so that the final label shows both: "Preparing
        // geometry..." with value -1 becomes "Preparing geometry... (-1)".
        return QString("%1 (%2)").arg(text).arg(value);
    };

    QString title, label, cancelText;
    Qt::WindowModality modality = Qt::NonModal;
    int runsDuringDialog = -1;
    std::function<void()> inspect = [&] {
        QProgressDialog* dialog = progressDialog();
        // Tries again every 10 ms until the dialog is up and labelText has been called at least
        // once. Read earlier, the label could still be the request's own "Cutting the contour...".
        if (!dialog || labelCalls.load() == 0) {
            QTimer::singleShot(10, inspect);
            return;
        }
        title = dialog->windowTitle();
        label = dialog->labelText();
        modality = dialog->windowModality();
        if (auto* cancel = dialog->findChild<QPushButton*>())
            cancelText = cancel->text();
        runsDuringDialog = cam::ToolpathWorker::activeRunCount();
        // The run is let go only after everything has been copied. Without this call the held run
        // would not end and the test would hang.
        release();
    };
    QTimer::singleShot(0, inspect);
    const BackgroundGenerationResult result = cam::runBackgroundGeneration(generation);

    EXPECT_TRUE(result.succeeded()) << result.message.toStdString();
    EXPECT_TRUE(result.committed);
    EXPECT_EQ(op->toolpath.size(), 9u);
    EXPECT_FALSE(op->isDirty);
    EXPECT_EQ(op->name, "C");
    EXPECT_EQ(title, "Contour - Generating Toolpath");
    EXPECT_EQ(label, "Preparing geometry... (-1)") << "the label follows the runner's status";
    EXPECT_EQ(cancelText, "Cancel");
    EXPECT_EQ(modality, Qt::ApplicationModal);
    EXPECT_EQ(runsDuringDialog, 1);
    EXPECT_EQ(cam::ToolpathWorker::activeRunCount(), 0);
    EXPECT_EQ(progressDialog(), nullptr) << "the dialog is gone afterwards";
    EXPECT_TRUE(requests.empty());
}

// The operation starts clean with three moves, so a commit of any kind would show as another move
// count or a set dirty flag. The same held run also serves to check the refusal, which needs a run
// in progress.
TEST_F(BackgroundGenerationTest, CancelCommitsNothingAndAPanelRunRefusesFaceTools)
{
    auto op = panels_test::contour("C");
    op->toolpath.resize(3);
    op->isDirty = false;
    holdRuns();
    bool refused = false;
    std::function<void()> cancel = [&] {
        QProgressDialog* dialog = progressDialog();
        // Both conditions are needed: a dialog to press Cancel on, and a counted run, without
        // which refuseDuringPanelRun would return false.
        if (!dialog || cam::ToolpathWorker::activeRunCount() == 0) {
            QTimer::singleShot(10, cancel);
            return;
        }
        // The held run counts as a panel run for the face tools' refusal.
        refused = cam::refuseDuringPanelRun(nullptr, "Rest Milling");
        if (auto* button = dialog->findChild<QPushButton*>())
            button->click();
        // Released after the click, so the cancellation is already requested when the held run
        // goes on.
        release();
    };
    QTimer::singleShot(0, cancel);
    const BackgroundGenerationResult result = cam::runBackgroundGeneration(request(op));

    EXPECT_TRUE(result.cancelled());
    EXPECT_FALSE(result.committed);
    EXPECT_EQ(op->toolpath.size(), 3u);
    EXPECT_FALSE(op->isDirty);
    EXPECT_TRUE(refused);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, ui::Prompter::Kind::Warning);
    EXPECT_EQ(requests[0].title, "Rest Milling");
    EXPECT_EQ(requests[0].text, "Toolpaths are being generated in the Toolpaths panel. Wait for that run to end or "
                                "stop it, then generate again.");
    // The run count is back to zero here, so the same call returns false and adds no second prompt
    // to the one recorded above.
    EXPECT_FALSE(cam::refuseDuringPanelRun(nullptr, "Rest Milling")) << "no run, no refusal";
    EXPECT_EQ(requests.size(), 1u);
}

// The unknown tool id makes each run fail. OnSuccess leaves the four old moves and the clean flag
// alone, while UnlessCancelled commits the failure: zero moves and a dirty operation.
TEST_F(BackgroundGenerationTest, AFailureIsCommittedOnlyUnderTheUnlessCancelledRule)
{
    for (const auto rule : {BackgroundGeneration::Commit::OnSuccess, BackgroundGeneration::Commit::UnlessCancelled}) {
        auto op = panels_test::contour("C");
        op->toolId = "missing";
        op->toolpath.resize(4);
        op->isDirty = false;
        BackgroundGeneration generation = request(op);
        generation.commit = rule;
        const BackgroundGenerationResult result = cam::runBackgroundGeneration(generation);
        const bool committing = rule == BackgroundGeneration::Commit::UnlessCancelled;
        EXPECT_EQ(result.outcome, BackgroundGenerationResult::Outcome::Failed);
        EXPECT_EQ(result.message, cam::missingToolMessage("missing"));
        EXPECT_EQ(result.committed, committing);
        EXPECT_EQ(op->toolpath.size(), committing ? 0u : 4u);
        EXPECT_EQ(op->isDirty, committing);
    }
    EXPECT_TRUE(requests.empty()) << "the caller shows the failure";
}

// Checks that the request's stock and prepare callback both reach the worker, judging the stock by
// how far the facing moves extend in X.
TEST_F(BackgroundGenerationTest, WorkerInputsComeFromTheRequest)
{
    // The stock reaches the facing generator through the worker.
    auto facing = std::make_shared<cam::FacingOperation>();
    facing->toolId = panels_test::kEndMillId;
    cam::Stock stock;
    stock.xLength = 40;
    stock.yLength = 20;
    stock.zLength = 10;
    BackgroundGeneration generation = request(facing);
    generation.stock = stock;
    bool prepared = false;
    // prepare gets the worker before it is started, so its inputs can still be set there.
    generation.prepare = [&](cam::ToolpathWorker& worker) {
        prepared = true;
        EXPECT_FALSE(worker.isRunning());
    };
    const BackgroundGenerationResult result = cam::runBackgroundGeneration(generation);
    EXPECT_TRUE(prepared);
    ASSERT_TRUE(result.succeeded()) << result.message.toStdString();
    // Starts far below any real position, so an empty toolpath fails the lower bound instead of
    // passing by chance.
    double xMax = -1e9;
    for (const cam::ToolpathMove& move : facing->toolpath)
        xMax = std::max(xMax, move.position.x);
    // The bounds 30 and 60 leave room for the cutter to stop short of the 40 mm edge or run past
    // it, yet they exclude a path across 100 mm.
    EXPECT_GT(xMax, 30.0) << "faced across the 40 mm stock";
    EXPECT_LT(xMax, 60.0) << "not across the default 100 mm one";
}

} // namespace
