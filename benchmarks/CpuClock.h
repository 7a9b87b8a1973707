#pragma once

#include <juce_core/juce_core.h>

// Processor time in seconds: what work costs a core, which a busy machine does not stretch as
// it stretches the wall time. Each platform reads it its own way (CpuClockPosix.cpp here).
namespace cpuClock
{
// Of the calling thread.
double thisThread();

// Of another thread of this process, read from any thread; 0 when it cannot be read.
double ofThread (juce::Thread::ThreadID);

// Of a thread of this process by the kernel's id for it (Linux: /proc/self/task lists them);
// 0 elsewhere or when it cannot be read.
double ofKernelThread (int id);

// Of every thread of this process together.
double process();
} // namespace cpuClock
