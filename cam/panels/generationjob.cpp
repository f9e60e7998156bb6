/*
 * Runs a calculation on a worker thread while a nested event loop keeps the calling thread
 * handling events. The status text is the one value both threads touch while the job runs, so a
 * mutex covers it; the result text is written by the worker and read only after wait() has
 * returned.
 */
#include "cam/panels/generationjob.h"

#include <exception>
#include <mutex>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace cam {

GenerationThread::GenerationThread() : QThread(nullptr) {}

GenerationThread::~GenerationThread() = default;

void GenerationThread::run()
{
    if (job)
        job();
}

QString runGenerationJob(const std::function<void(const std::function<void(const QString&)>&)>& job,
                         const std::function<void(const QString&, long long)>& progress)
{
    GenerationThread thread;
    QString result;
    QString status = QStringLiteral("Preparing geometry...");
    std::mutex statusMutex;
    QElapsedTimer clock;
    clock.start();

    thread.job = [&] {
        const std::function<void(const QString&)> report = [&](const QString& text) {
            std::lock_guard<std::mutex> lock(statusMutex);
            status = text;
        };
        try {
            if (job)
                job(report);
        } catch (const std::exception& e) {
            result = QString::fromUtf8(e.what());
            // An empty message would read as success.
            if (result.isEmpty())
                result = QStringLiteral("Calculation failed; no generated path was kept.");
        } catch (...) {
            result = QStringLiteral("Calculation failed; no generated path was kept.");
        }
    };

    QEventLoop loop;
    QTimer timer;
    // The loop belongs to the calling thread, so a finish that comes before exec() waits in its
    // event queue and still ends the loop.
    QObject::connect(&thread, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        QString latest;
        {
            // Copied under the lock and passed on outside it, so a slow progress display never
            // blocks the job's next report.
            std::lock_guard<std::mutex> lock(statusMutex);
            latest = status;
        }
        if (progress)
            progress(latest, clock.elapsed());
    });
    timer.start(50);
    thread.start(QThread::InheritPriority);
    loop.exec();
    timer.stop();
    thread.wait();
    return result;
}

} // namespace cam
