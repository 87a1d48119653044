#pragma once

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <ctime>

// What every benchmark program of the tree shares: the clocks its counters
// read and a main() that gives Qt's timers and sockets an application object.
namespace bench {

// Seconds on one of the kernel's clocks (CLOCK_MONOTONIC for wall time,
// CLOCK_THREAD_CPUTIME_ID or CLOCK_PROCESS_CPUTIME_ID for CPU time).
inline double cpuSeconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Runs the registered benchmarks under a QCoreApplication.
inline int runBenchmarks(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
