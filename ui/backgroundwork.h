#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QString>

class QWidget;

namespace ui {

// Long work started from a GUI slot: it runs on a pool thread while the
// calling GUI thread keeps turning its event loop, and an application-modal
// busy dialog with a Cancel button comes up when the work lasts longer than
// `showAfterMs`.
struct BackgroundWork {
    QWidget* parent = nullptr; // of the progress dialog
    QString title;
    QString label;
    int showAfterMs = 300;
};

struct BackgroundWorkResult {
    enum class Outcome { Finished, Cancelled, Failed };
    Outcome outcome = Outcome::Failed;
    QString message; // the failure text

    bool finished() const { return outcome == Outcome::Finished; }
    bool cancelled() const { return outcome == Outcome::Cancelled; }
};

// Runs `work` and returns when it has ended or Cancel was pressed. The
// geometry kernel cannot be stopped, so a cancelled work runs to its end on
// its own thread and its result is dropped: the work must own everything it
// reads and writes (copies made on the GUI thread before the call) and
// report through what it owns. A throwing work is a failed run.
BackgroundWorkResult runInBackground(const BackgroundWork& spec, std::function<void()> work);

// The same for work that makes a value, which reaches the caller only when
// the work finished.
template <class T>
std::optional<T> runInBackground(const BackgroundWork& spec, std::function<T()> work,
                                 BackgroundWorkResult* result = nullptr)
{
    auto made = std::make_shared<std::optional<T>>();
    const BackgroundWorkResult outcome =
        runInBackground(spec, [made, work = std::move(work)] { made->emplace(work()); });
    if (result)
        *result = outcome;
    if (!outcome.finished())
        return std::nullopt;
    return std::move(*made);
}

// Runs on the work's thread before every later work (tests hold a run
// with it); an empty hook removes it.
void setBackgroundWorkHook(std::function<void()> hook);

} // namespace ui
