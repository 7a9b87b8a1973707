#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <vector>

// Small helpers shared by the benchmark programs: every figure is the median of several runs,
// and every goal is a ratio against a baseline measured in the same run.
namespace timing
{
// The run whose key is the middle one: the median of an odd number of runs.
template <typename Run, typename Key> Run medianBy (std::vector<Run> runs, Key key)
{
    const auto middle = runs.begin() + (std::ptrdiff_t) (runs.size() / 2);
    std::nth_element (runs.begin(), middle, runs.end(), [&] (const Run& a, const Run& b) { return key (a) < key (b); });
    return *middle;
}

inline double median (std::vector<double> values)
{
    return medianBy (std::move (values), [] (double v) { return v; });
}

inline double wallSeconds()
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The median time of `work` on the given clock, after one untimed warm-up run (caches, page
// faults, lazily built tables). `between` runs untimed after every run, e.g. to let a worker
// thread catch up.
inline double medianTime (double (*clock)(), const std::function<void()>& work, int runs,
                          const std::function<void()>& between = {})
{
    std::vector<double> times;
    work();
    if (between)
        between();
    for (int r = 0; r < runs; ++r)
    {
        const double start = clock();
        work();
        times.push_back (clock() - start);
        if (between)
            between();
    }
    return median (std::move (times));
}

inline double medianSeconds (const std::function<void()>& work, int runs = 7, const std::function<void()>& between = {})
{
    return medianTime (wallSeconds, work, runs, between);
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
