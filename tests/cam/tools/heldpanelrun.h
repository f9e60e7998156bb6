#pragma once

// A Toolpaths panel run held before its operation, so that the face tools
// see a run under way; the destructor lets it go and waits for it.

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <memory>

#include "cam/panels/toolpathworker.h"

namespace cam3dtest {

class HeldPanelRun {
public:
    HeldPanelRun(const std::shared_ptr<cam::Operation>& operation, const cam::Stock& stock)
        : m_worker({operation}, stock, {})
    {
        m_worker.setBeforeOperationHook([this](int, const QString&) {
            QElapsedTimer clock;
            clock.start();
            while (!m_released.load() && clock.elapsed() < 10000)
                QThread::msleep(1);
        });
        m_worker.start();
        QElapsedTimer clock;
        clock.start();
        while (cam::ToolpathWorker::activeRunCount() == 0 && clock.elapsed() < 5000)
            QThread::msleep(1);
    }
    ~HeldPanelRun()
    {
        m_released = true;
        m_worker.wait();
    }

private:
    std::atomic<bool> m_released{false};
    cam::ToolpathWorker m_worker;
};

} // namespace cam3dtest
