#pragma once

// Holds every background run of the sketch tools on its thread until the
// GUI thread, ticking a timer, has seen the progress dialog; then answers
// it (its Cancel button, or lets the run end). A run made on the GUI thread instead
// holds it for the hold's timeout and the timer never ticks.

#include <atomic>
#include <chrono>
#include <thread>

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>

#include "ui/backgroundwork.h"

namespace sketchtest {

class HeldRun {
public:
    explicit HeldRun(bool cancel) : m_cancel(cancel)
    {
        m_released->store(false);
        ui::setBackgroundWorkHook([released = m_released] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (!released->load() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start(10);
    }
    ~HeldRun()
    {
        m_released->store(true);
        m_timer.stop();
        ui::setBackgroundWorkHook({});
        // A cancelled run still ends on its thread; the next test starts clean.
        QThreadPool::globalInstance()->waitForDone();
    }

    int ticks = 0;             // timer ticks while the run was held
    bool dialogSeen = false;   // the progress dialog came up, modal, with Cancel

private:
    void tick()
    {
        if (m_released->load())
            return;
        ++ticks;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QProgressDialog*>(widget);
            if (!dialog || !dialog->isVisible())
                continue;
            dialogSeen = dialog->isModal();
            if (m_cancel) {
                if (QPushButton* button = dialog->findChild<QPushButton*>())
                    button->click();
            } else
                m_released->store(true);
            return;
        }
    }

    bool m_cancel;
    std::shared_ptr<std::atomic<bool>> m_released = std::make_shared<std::atomic<bool>>(false);
    QTimer m_timer;
};

} // namespace sketchtest
