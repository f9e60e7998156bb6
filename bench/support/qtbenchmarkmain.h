#pragma once

// Benchmark mains that first make the application object Qt's classes need.

#include <QByteArray>
#include <QCoreApplication>
#include <QtGlobal>

#include <benchmark/benchmark.h>

namespace bench {

// Runs the benchmarks named on the command line with an application of the
// given class; widget runs go offscreen unless a platform is named.
template <class Application>
int runWithApplication(int argc, char** argv, bool offscreenByDefault)
{
    if (offscreenByDefault && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench

// For headless benchmarks (files, JSON, threads).
#define LUMORA_CORE_BENCHMARK_MAIN()                                                                              \
    int main(int argc, char** argv) { return bench::runWithApplication<QCoreApplication>(argc, argv, false); }

// For benchmarks that build widgets or fonts.
#define LUMORA_GUI_BENCHMARK_MAIN(Application)                                                                    \
    int main(int argc, char** argv) { return bench::runWithApplication<Application>(argc, argv, true); }
