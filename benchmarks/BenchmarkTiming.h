#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <vector>

// Small helpers shared by the benchmark programs: every figure is the median of several runs,
// and every goal is a ratio against a baseline measured in the same run.
namespace timing
{
// `between` runs untimed after every run, e.g. to let a worker thread catch up.
inline double medianSeconds (const std::function<void()>& work, int runs = 7, const std::function<void()>& between = {})
{
    std::vector<double> times;
    work(); // warm-up: caches, page faults, lazily built tables
    if (between)
        between();
    for (int r = 0; r < runs; ++r)
    {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
        if (between)
            between();
    }
    std::sort (times.begin(), times.end());
    return times[times.size() / 2];
}

// Bytes the C heap has handed out and not taken back.
inline size_t heapInUse()
{
    return mallinfo2().uordblks + mallinfo2().hblkhd;
}

inline void row (const char* name, double seconds, double baseline, const char* note = "")
{
    std::printf ("  %-52s %10.3f ms  x%6.3f  %s\n", name, seconds * 1e3, seconds / baseline, note);
}
} // namespace timing
