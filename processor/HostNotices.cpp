#include "processor/HostNotices.h"

HostNotices::HostNotices (juce::AudioProcessor& p) : processor (p)
{
    startTimer (tickMs);
}

HostNotices::~HostNotices()
{
    stopTimer();
}

void HostNotices::flush()
{
    if (pending.exchange (false, std::memory_order_acq_rel))
        processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
}

void HostNotices::timerCallback()
{
    flush();
}
