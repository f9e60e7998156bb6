#pragma once

// Holds every background generation before its operation until released
// (or 10 s have passed), so a test can act while the progress dialog is up.

#include <QElapsedTimer>
#include <QThread>

#include <atomic>

#include "cam/tools/backgroundgeneration.h"

namespace cam3dtest {

class HeldRuns {
public:
    ~HeldRuns()
    {
        release();
        cam::setBackgroundGenerationHook({});
    }

    void hold()
    {
        m_released = false;
        cam::setBackgroundGenerationHook([this](int, const QString&) {
            QElapsedTimer clock;
            clock.start();
            while (!m_released.load() && clock.elapsed() < 10000)
                QThread::msleep(1);
        });
    }
    void release() { m_released = true; }
    bool released() const { return m_released.load(); }

private:
    std::atomic<bool> m_released{true};
};

} // namespace cam3dtest
