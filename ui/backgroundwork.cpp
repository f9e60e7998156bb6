#include "ui/backgroundwork.h"

#include <atomic>
#include <exception>
#include <mutex>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>
#include <QThreadPool>
#include <QTimer>

namespace ui {

namespace {

std::mutex& hookMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<void()>& hook()
{
    static std::function<void()> installed;
    return installed;
}

QString tr(const char* text)
{
    return QCoreApplication::translate("ui::BackgroundWork", text);
}

// Only its Cancel button ends it: Escape and the close button would leave
// the caller waiting behind a dialog that is gone.
class WorkProgressDialog : public QProgressDialog {
public:
    using QProgressDialog::QProgressDialog;

    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

// What the work's thread and the caller share; the thread keeps it alive
// when the caller has gone after a Cancel.
struct SharedState {
    std::atomic<bool> done{false};
    std::mutex mutex;
    QString failure;
};

} // namespace

void setBackgroundWorkHook(std::function<void()> installed)
{
    std::lock_guard<std::mutex> lock(hookMutex());
    hook() = std::move(installed);
}

BackgroundWorkResult runInBackground(const BackgroundWork& spec, std::function<void()> work)
{
    auto state = std::make_shared<SharedState>();
    std::function<void()> before;
    {
        std::lock_guard<std::mutex> lock(hookMutex());
        before = hook();
    }
    // The application's own pool is waited for when the application ends,
    // so an abandoned work never outlives the program's objects.
    QThreadPool::globalInstance()->start([state, before = std::move(before), work = std::move(work)] {
        QString failure;
        try {
            if (before)
                before();
            if (work)
                work();
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
            if (failure.isEmpty())
                failure = tr("The calculation failed.");
        } catch (...) {
            failure = tr("The calculation failed.");
        }
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->failure = failure;
        }
        state->done.store(true, std::memory_order_release);
    });

    // Until the dialog is up, clicks and keys wait for the run's end: the
    // slot that started it must not be entered again or its tool replaced.
    bool cancelled = false;
    {
        QEventLoop loop;
        QElapsedTimer clock;
        clock.start();
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (state->done.load(std::memory_order_acquire) || clock.elapsed() >= spec.showAfterMs)
                loop.quit();
        });
        poll.start(10);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!state->done.load(std::memory_order_acquire)) {
        QEventLoop loop;
        QPointer<QProgressDialog> dialog = new WorkProgressDialog(spec.label, tr("Cancel"), 0, 0, spec.parent);
        dialog->setWindowTitle(spec.title);
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->setAutoReset(false);
        dialog->setAutoClose(false);
        dialog->setMinimumDuration(0);
        QObject::connect(dialog, &QProgressDialog::canceled, &loop, [&] {
            cancelled = true;
            loop.quit();
        });
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (state->done.load(std::memory_order_acquire))
                loop.quit();
        });
        poll.start(10);
        dialog->show();
        loop.exec();
        poll.stop();
        if (dialog) {
            dialog->hide();
            delete dialog;
        }
    }

    BackgroundWorkResult result;
    // Cancel drops the result even when the work ended in the same turn.
    if (cancelled) {
        result.outcome = BackgroundWorkResult::Outcome::Cancelled;
        return result;
    }
    std::lock_guard<std::mutex> lock(state->mutex);
    result.message = state->failure;
    result.outcome =
        result.message.isEmpty() ? BackgroundWorkResult::Outcome::Finished : BackgroundWorkResult::Outcome::Failed;
    return result;
}

} // namespace ui
