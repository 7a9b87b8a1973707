#include "processor/FileWork.h"

FileWork::FileWork (Job work, Done whenDone)
    : juce::Thread ("Ref file work"), job (std::move (work)), done (std::move (whenDone))
{
    startThread();
}

FileWork::~FileWork()
{
    stopThread (-1);
}

void FileWork::run()
{
    juce::String error;
    const bool succeeded = job (error);
    juce::MessageManager::callAsync ([whenDone = done, succeeded, error] { whenDone (succeeded, error); });
}
