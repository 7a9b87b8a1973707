#pragma once

#include <cstdlib>

// Without DISPLAY, JUCE falls back to ":0", which may be a virtual display that another test
// starts and stops; headless tests must never depend on it. A display named on purpose stays.
inline void keepHeadlessUnlessADisplayIsNamed()
{
    if (const char* display = std::getenv ("DISPLAY"); display == nullptr || *display == '\0')
        setenv ("DISPLAY", ":65535", 1);
}
