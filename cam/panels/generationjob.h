#pragma once

#include <functional>

#include <QString>
#include <QThread>

namespace cam {

// The thread of one runGenerationJob call: runs its job once.
class GenerationThread : public QThread {
public:
    GenerationThread();
    ~GenerationThread() override;

    std::function<void()> job;

protected:
    void run() override;
};

// Runs `job` on its own thread while the calling GUI thread keeps processing
// every event, and returns when the job has ended: an empty text on success,
// otherwise the message to show. The job receives a report function that
// replaces the status text; every 50 ms `progress` (when not empty) gets the
// latest status and the milliseconds since the call began. There is no
// cancelling; callers guard against re-entry through the nested loop.
QString runGenerationJob(const std::function<void(const std::function<void(const QString&)>&)>& job,
                         const std::function<void(const QString&, long long)>& progress);

} // namespace cam
