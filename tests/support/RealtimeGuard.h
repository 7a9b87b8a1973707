#pragma once

#include <cstdint>

// Counts, on the calling thread only, what real-time code must not do: heap allocations and
// frees, mutex locks and sleeps. Locks of the C++ runtime's atomic shared-pointer pool are
// counted apart, since the design allows that one wait.
struct RealtimeCounts
{
    int64_t allocations = 0;
    int64_t frees = 0;
    int64_t locks = 0;        // mutexes of the program and JUCE
    int64_t runtimeLocks = 0; // libstdc++'s internal mutex pool
    int64_t sleeps = 0;

    bool clean() const noexcept { return allocations == 0 && frees == 0 && locks == 0 && sleeps == 0; }
};

class RealtimeGuard
{
public:
    RealtimeGuard() noexcept;
    ~RealtimeGuard() noexcept;

    RealtimeCounts counts() const noexcept;

    // False in sanitizer builds, where the sanitizer owns the allocator.
    static bool available() noexcept;

private:
    RealtimeGuard (const RealtimeGuard&) = delete;
    RealtimeGuard& operator= (const RealtimeGuard&) = delete;
};
