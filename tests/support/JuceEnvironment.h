#pragma once

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <unistd.h>

// JUCE's message manager and singletons live for the whole test run. The private copies of
// references go to a cache folder of the run's own (XDG_CACHE_HOME), never the user's; a death
// test's child process inherits its parent's.
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (const char* inherited = std::getenv (ownedCacheVariable))
        {
            cache = juce::File (inherited);
        }
        else
        {
            cache = juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getChildFile ("pelinquart-cache-" + juce::String ((int) getpid()));
            ownsCache = cache.createDirectory().wasOk();
            setenv (ownedCacheVariable, cache.getFullPathName().toRawUTF8(), 1);
        }
        setenv ("XDG_CACHE_HOME", cache.getFullPathName().toRawUTF8(), 1);
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    void TearDown() override
    {
        juce.reset();
        if (ownsCache)
            cache.deleteRecursively();
    }

private:
    static constexpr const char* ownedCacheVariable = "PELINQUART_TEST_CACHE";
    juce::File cache;
    bool ownsCache = false;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};
