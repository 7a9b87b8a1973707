#include "processor/IdleMessageThread.h"

#if JUCE_LINUX
#include <sys/prctl.h>
#endif

namespace
{
// The name JUCE gives the message thread it runs inside a plug-in.
bool onJuceMessageThread()
{
    const auto* thread = juce::Thread::getCurrentThread();
    return thread != nullptr && thread->getThreadName() == "JUCE Plugin Message Thread"
        && juce::MessageManager::getInstance()->isThisTheMessageThread();
}

unsigned long slackNanoseconds (bool relaxed)
{
    return relaxed ? (unsigned long) IdleMessageThread::slackMs * 1000000ul : 0ul; // 0: the thread's default
}
} // namespace

std::atomic<int> IdleMessageThread::openWindows { 0 };

IdleMessageThread::IdleMessageThread()
{
    startTimer (tickMs);
}

IdleMessageThread::~IdleMessageThread()
{
    stopTimer();
}

// The window may be made on a host's thread while JUCE's own one still carries its timers.
IdleMessageThread::OpenWindow::OpenWindow()
{
    openWindows.fetch_add (1);
    juce::MessageManager::callAsync (apply);
}

IdleMessageThread::OpenWindow::~OpenWindow()
{
    openWindows.fetch_sub (1);
    juce::MessageManager::callAsync (apply);
}

void IdleMessageThread::timerCallback()
{
    apply();
}

void IdleMessageThread::apply()
{
#if JUCE_LINUX
    if (onJuceMessageThread())
        prctl (PR_SET_TIMERSLACK, slackNanoseconds (openWindows.load() == 0), 0ul, 0ul, 0ul);
#endif
}
