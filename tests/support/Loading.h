#pragma once

#include "processor/ReferenceProcessor.h"

#include <chrono>
#include <thread>

namespace fixtures
{
// Waits until the slot's load has ended (published or failed); false if it is still loading
// after limitMs, which only guards against a hang.
inline bool waitUntilLoaded (const ReferenceProcessor& p, int slot, int limitMs = 30000)
{
    for (int waited = 0; waited < limitMs && p.model (slot).loading; waited += 2)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    return ! p.model (slot).loading;
}
} // namespace fixtures
