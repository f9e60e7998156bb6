/*
 * Runs small jobs through cam::runGenerationJob, which works on another thread while the caller's
 * event loop goes on. A null string means success and any other text is the failure to show. The
 * tests cover the progress calls, the turning of exceptions into text, and a call without a
 * progress function.
 */
#include <chrono>
#include <stdexcept>
#include <thread>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include "cam/panels/generationjob.h"

namespace {

using Report = std::function<void(const QString&)>;

TEST(GenerationJob, RunsOffTheGuiThreadWhileTheCallerKeepsTicking)
{
    QThread* jobThread = nullptr;
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(5);

    QStringList seen;
    std::vector<long long> elapsed;
    const QString result = cam::runGenerationJob(
        [&](const Report& report) {
            jobThread = QThread::currentThread();
            report("Background test");
            // The job must last long enough for several 5 ms timer ticks and for progress calls,
            // the first of which comes at 40 ms or later.
            std::this_thread::sleep_for(std::chrono::milliseconds(120));
        },
        [&](const QString& status, long long ms) {
            seen.append(status);
            elapsed.push_back(ms);
        });
    timer.stop();

    EXPECT_TRUE(result.isNull());
    EXPECT_NE(jobThread, QCoreApplication::instance()->thread());
    EXPECT_GE(ticks, 2);
    ASSERT_FALSE(seen.isEmpty());
    // Until the job's first report arrives, the status is the built-in "Preparing geometry..."
    // text, so either may be seen.
    for (const QString& status : seen)
        EXPECT_TRUE(status == "Background test" || status == "Preparing geometry...") << status.toStdString();
    for (std::size_t i = 1; i < elapsed.size(); ++i)
        EXPECT_GT(elapsed[i], elapsed[i - 1]);
    EXPECT_GE(elapsed.front(), 40);
}

TEST(GenerationJob, FailuresBecomeTheReturnedText)
{
    struct Case {
        std::function<void(const Report&)> job;
        QString expected;
    };
    const std::vector<Case> cases{
        {[](const Report&) { throw std::runtime_error("Expected background failure"); },
         "Expected background failure"},
        {[](const Report&) { throw 42; }, "Calculation failed; no generated path was kept."},
        // An empty message must not read as success.
        {[](const Report&) { throw std::runtime_error(""); }, "Calculation failed; no generated path was kept."},
        {[](const Report&) { throw std::runtime_error("Fr\xc3\xa4sweg"); }, QString::fromUtf8("Fr\xc3\xa4sweg")},
        {[](const Report&) {}, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cam::runGenerationJob(c.job, {}), c.expected);
}

TEST(GenerationJob, AnEmptyProgressFunctionIsNeverCalled)
{
    const QString result = cam::runGenerationJob(
        [](const Report& report) {
            // Four steps of 30 ms last 120 ms, well past the time of the first progress call.
            // Calling an empty std::function throws std::bad_function_call, so an unchecked call
            // would show up here.
            for (int i = 0; i < 4; ++i) {
                report(QString::number(i));
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            }
        },
        std::function<void(const QString&, long long)>());
    EXPECT_TRUE(result.isEmpty());
}

} // namespace
