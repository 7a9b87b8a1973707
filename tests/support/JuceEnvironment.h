#pragma once

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// JUCE's message manager and singletons live for the whole test run.
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};
