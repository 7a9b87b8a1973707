#pragma once

#include "look/ApprovedKeys.h"
#include "look/SettingsSkin.h"

// One picture of the product's look: the main window's furniture at its reference size,
// every key lit and unlit at the reference size and at another, the narrow keys, the
// controls of each skin, and a double-resolution detail.
class Gallery
{
public:
    static constexpr int width = 1600;

    juce::Image render();

private:
    int paintTitle (juce::Graphics&, int top, const juce::String& title, const juce::String& note);
    int paintKeys (juce::Graphics&, int top, juce::Rectangle<int> window, float widthScale, bool on);
    int paintNarrowKeys (juce::Graphics&, int top);
    int paintSkins (juce::Graphics&, int top);
    int paintDoubleResolution (juce::Graphics&, int top);

    ApprovedKeys art;
    PremiumSkin skin;
    PresetSkin presetSkin;
    SettingsSkin settingsSkin;
};
