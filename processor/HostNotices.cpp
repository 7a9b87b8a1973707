#include "processor/HostNotices.h"
#include "processor/IdleMessageThread.h"

HostNotices::HostNotices (juce::AudioProcessor& p) : processor (p)
{
    startTimer (closedTickMs);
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
    const int interval = IdleMessageThread::anyWindowOpen() ? tickMs : closedTickMs;
    if (getTimerInterval() != interval)
        startTimer (interval);
}
