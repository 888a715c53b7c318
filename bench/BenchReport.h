/*
 * Turns benchmark samples into a median, reads the calling thread's CPU clock and prints a figure
 * beside its limit; one over the limit changes only the printed word.
 */
#pragma once

// Shared figures and the report line of the benchmarks.

#include <QList>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace BenchReport {

// Prints "target <name>: <measured> (limit <limit>) ok|over".
inline void target(const char *name, double measured, double limit, const char *unit = "")
{
    std::printf("target %s: %.2f%s (limit %.2f%s) %s\n", name, measured, unit, limit, unit,
                measured <= limit ? "ok" : "over");
}

inline double percentile(QList<double> values, double fraction)
{
    if (values.isEmpty())
        return 0.0;
    std::sort(values.begin(), values.end());
    // Rounds to the nearest rank: 40 values at 0.5 give index 20, the upper of the two middle
    // samples.
    const auto index = qsizetype(fraction * double(values.size() - 1) + 0.5);
    return values.at(std::clamp<qsizetype>(index, 0, values.size() - 1));
}

inline double median(QList<double> values) { return percentile(std::move(values), 0.5); }

inline qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

} // namespace BenchReport
