/*
 * Runs the processor's copyReference for one slot on a worker thread and posts the outcome with
 * its own copy of the callback, so delivery needs no live LibraryCopy.
 */
#include "editor/LibraryCopy.h"

#include "processor/ReferenceProcessor.h"

LibraryCopy::LibraryCopy (ReferenceProcessor& p, int slot, Done whenDone)
    : juce::Thread ("Reference library copy"), processor (p), copySlot (slot), done (std::move (whenDone))
{
    startThread();
}

LibraryCopy::~LibraryCopy()
{
    stopThread (-1);
}

void LibraryCopy::run()
{
    juce::String error;
    const bool copied = processor.copyReference (copySlot, error);
    juce::MessageManager::callAsync ([whenDone = done, copied, error] { whenDone (copied, error); });
}
