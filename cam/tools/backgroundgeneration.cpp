/*
 * Runs one operation's toolpath generation behind a modal progress dialog and commits the result
 * to the operation. runBackgroundGeneration wraps runGeneration and turns exceptions into a
 * message on the returned result. The worker runs inside runGenerationJob; its progress reaches
 * the dialog through an atomic value and a text callback, and its result arrives in local
 * variables through a signal. Cancellation is tested first, then failure, and the commit comes
 * last. A caller can use refuseDuringPanelRun beforehand to avoid competing with a run of the
 * panel.
 */
#include "cam/tools/backgroundgeneration.h"

#include <atomic>
#include <exception>
#include <utility>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPointer>
#include <QProgressDialog>

#include <Standard_Failure.hxx>

#include "cam/panels/generationjob.h"
#include "canvas/canvaswidget.h"
#include "document/document.h"
#include "ui/prompter.h"

namespace cam {

namespace {

ToolpathWorker::OperationHook& hook()
{
    // Built on first use and returned by reference, so the setter writes the same object
    // runGeneration reads.
    static ToolpathWorker::OperationHook installed;
    return installed;
}

// Only its Cancel button ends it: Escape and the close button would leave
// the run going behind a dialog that is gone.
class BackgroundProgressDialog : public QProgressDialog {
public:
    using QProgressDialog::QProgressDialog;

    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

// Free functions have no tr() of their own, so the translation context is spelled out here.
QString tr(const char* text)
{
    return QCoreApplication::translate("cam::BackgroundGeneration", text);
}

} // namespace

// An empty function removes the hook, since runGeneration tests it before use.
void setBackgroundGenerationHook(ToolpathWorker::OperationHook installed)
{
    hook() = std::move(installed);
}

// True means the user has been warned and the caller must not start its own run.
bool refuseDuringPanelRun(QWidget* parent, const QString& title)
{
    if (ToolpathWorker::activeRunCount() <= 0)
        return false;
    ui::Prompter::warning(parent, title,
                          tr("Toolpaths are being generated in the Toolpaths panel. Wait for that run to end or "
                             "stop it, then generate again."));
    return true;
}

namespace {

BackgroundGenerationResult runGeneration(const BackgroundGeneration& generation)
{
    BackgroundGenerationResult outcome;
    if (!generation.operation) {
        outcome.message = tr("There is no operation to generate.");
        return outcome;
    }

    ToolpathWorker worker({generation.operation}, generation.stock, generation.checkShapes);
    if (generation.prepare)
        generation.prepare(worker);
    // Comes after prepare, so an installed hook is set last; an empty one leaves alone whatever
    // prepare set.
    if (hook())
        worker.setBeforeOperationHook(hook());

    std::shared_ptr<Operation> result;
    bool finished = false;
    bool ok = false;
    QString message;
    // A direct connection runs the lambda in the emitting thread, inside runHere(), so the locals
    // are filled before the job returns. A queued one would wait for an event loop to deliver it.
    QObject::connect(
        &worker, &ToolpathWorker::operationFinished, &worker,
        [&](std::shared_ptr<cam::Operation> op, bool success, const QString& text) {
            result = std::move(op);
            ok = success;
            message = text;
            finished = true;
        },
        Qt::DirectConnection);

    // The parent owns the dialog and may delete it while events are processed, hence the QPointer
    // and the tests before each later use. A maximum of 0 or less gives the range 0 to 0, which Qt
    // shows as a busy bar.
    QPointer<QProgressDialog> dialog = new BackgroundProgressDialog(
        generation.label, tr("Cancel"), 0, std::max(0, generation.maximum), generation.parent);
    dialog->setWindowTitle(generation.title);
    dialog->setWindowModality(Qt::ApplicationModal);
    // Otherwise reaching the maximum would reset and hide the dialog while the worker may still be
    // busy.
    dialog->setAutoReset(false);
    dialog->setAutoClose(false);
    dialog->setMinimumDuration(0);
    if (generation.minimumWidth > 0)
        dialog->setMinimumWidth(generation.minimumWidth);
    if (!generation.styleSheet.isEmpty())
        dialog->setStyleSheet(generation.styleSheet);
    if (generation.maximum > 0)
        dialog->setValue(generation.initialValue);
    QObject::connect(dialog, &QProgressDialog::canceled, &worker, [&worker] { worker.cancel(); });
    dialog->show();

    std::atomic<int> value{-1};
    const QString failure = runGenerationJob(
        [&](const std::function<void(const QString&)>& report) {
            worker.setStatusReporter([&](int reported, const QString& text) {
                value.store(reported, std::memory_order_relaxed);
                if (!text.isEmpty())
                    report(text);
            });
            worker.runHere();
        },
        [&](const QString& text, long long elapsed) {
            if (!dialog)
                return;
            // -1 means no value has been reported yet: the bar stays put, but labelText still
            // receives the -1. With a maximum of 100, a report of 120 shows as 100.
            const int latest = value.load(std::memory_order_relaxed);
            if (generation.maximum > 0 && latest >= 0)
                dialog->setValue(std::min(latest, generation.maximum));
            if (generation.labelText) {
                const QString label = generation.labelText(latest, text, elapsed);
                if (!label.isEmpty())
                    dialog->setLabelText(label);
            }
        });
    if (dialog) {
        dialog->hide();
        delete dialog;
    }

    // Tested before the failure text, so a run that was cancelled and also failed counts as
    // cancelled.
    if (worker.isCancelled()) {
        // Whatever the run made, the user asked for none of it.
        outcome.outcome = BackgroundGenerationResult::Outcome::Cancelled;
        return outcome;
    }
    // A job that ended without emitting operationFinished has no result to commit, so it fails
    // even with no error text.
    if (!failure.isEmpty() || !finished) {
        outcome.message = failure.isEmpty() ? tr("Calculation failed; no generated path was kept.") : failure;
        return outcome;
    }
    outcome.outcome =
        ok ? BackgroundGenerationResult::Outcome::Succeeded : BackgroundGenerationResult::Outcome::Failed;
    outcome.message = message;
    // A successful result is committed in either mode, a failed one only under UnlessCancelled.
    if (ok || generation.commit == BackgroundGeneration::Commit::UnlessCancelled) {
        const ToolpathWorker::CommitOutcome committed =
            worker.commit({generation.operation}, result, ok, message);
        outcome.committed = committed == ToolpathWorker::CommitOutcome::Committed;
        // Every tool's generation commits here: a player or view showing the
        // operation hears of its new toolpath whichever tool made it.
        if (outcome.committed) {
            if (auto* canvas = qobject_cast<CanvasWidget*>(generation.parent))
                if (const std::shared_ptr<core::CadCamDocument> document = canvas->getDocument())
                    document->operationEdited(generation.operation);
        }
        // A success that could not be committed is reported as a failure with its own message. A
        // failed run keeps the worker's message.
        if (ok && !outcome.committed) {
            outcome.outcome = BackgroundGenerationResult::Outcome::Failed;
            outcome.message = tr("The operation changed while it was generated; generate it again.");
        }
    }
    return outcome;
}

} // namespace

BackgroundGenerationResult runBackgroundGeneration(const BackgroundGeneration& generation)
{
    // Copying shapes for the worker and committing the result call the
    // geometry kernel on this thread: a failure there is a failed run.
    BackgroundGenerationResult outcome;
    try {
        return runGeneration(generation);
    } catch (const std::exception& e) {
        outcome.message = QString::fromUtf8(e.what());
    } catch (const Standard_Failure& e) {
        const char* text = e.GetMessageString();
        // The kernel's text may be null or empty, so the pointer is tested before it is read.
        outcome.message = text && *text ? QString::fromUtf8(text) : tr("The geometry kernel failed.");
    }
    if (outcome.message.isEmpty())
        outcome.message = tr("Calculation failed; no generated path was kept.");
    return outcome;
}

} // namespace cam
