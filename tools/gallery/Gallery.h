#pragma once

#include "look/ApprovedKeys.h"
#include "look/SettingsSkin.h"

#include <vector>

// One picture of the product's look: the main window's furniture at its default size and
// at two narrower ones, every key lit and unlit at the reference size and at another, the
// narrow, disabled and pressed keys, the controls of each skin, and double-resolution details.
class Gallery
{
public:
    static constexpr int width = 1600;

    juce::Image render();

private:
    struct KeySample
    {
        const char* label;
        int width;
        bool on, enabled, down;
    };

    int paintTitle (juce::Graphics&, int top, const juce::String& title, const juce::String& note);
    int paintKeys (juce::Graphics&, int top, juce::Rectangle<int> window, float widthScale, bool on);
    int paintWindow (juce::Graphics&, int top, int windowWidth, int windowHeight);
    int paintNarrowKeys (juce::Graphics&, int top);
    int paintKeyStates (juce::Graphics&, int top);
    int paintSamples (juce::Graphics&, int top, const std::vector<KeySample>&);
    int paintSkins (juce::Graphics&, int top);
    int paintDoubleResolution (juce::Graphics&, int top);

    ApprovedKeys art;
    PremiumSkin skin;
    PresetSkin presetSkin;
    SettingsSkin settingsSkin;
};
