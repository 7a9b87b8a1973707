#include "CpuClock.h"

#include <pthread.h>
#include <time.h>

namespace
{
double read (clockid_t clock)
{
    timespec t {};
    if (clock_gettime (clock, &t) != 0)
        return 0.0;
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}
} // namespace

double cpuClock::thisThread()
{
    return read (CLOCK_THREAD_CPUTIME_ID);
}

double cpuClock::ofThread (juce::Thread::ThreadID thread)
{
    // JUCE's thread id on POSIX systems is the thread's pthread_t.
    clockid_t clock {};
    if (thread == nullptr || pthread_getcpuclockid ((pthread_t) thread, &clock) != 0)
        return 0.0;
    return read (clock);
}

double cpuClock::ofKernelThread (int id)
{
#if defined(__linux__)
    // The clock of one thread, made from its id as the C library's pthread_getcpuclockid makes it.
    return read ((clockid_t) (((int) ~(unsigned int) id << 3) | 6));
#else
    juce::ignoreUnused (id);
    return 0.0;
#endif
}

double cpuClock::process()
{
    return read (CLOCK_PROCESS_CPUTIME_ID);
}
