#pragma once

#include "look/ApprovedKeyLayer.h"
#include "look/ApprovedKeys.h"
#include "look/PresetSkin.h"

#include <memory>
#include <vector>

// The main window's furniture in the detailed view at a given size (at least 1000 x 480),
// without the views: the panel, brand, glass rim, wells and every key where the editor's
// layout puts it, painted by the real skins and artwork.
class MockEditor : public juce::Component
{
public:
    MockEditor (ApprovedKeys& art, PremiumSkin& skin, PresetSkin& presetSkin, int width = 1600, int height = 860);
    ~MockEditor() override;

    void paint (juce::Graphics&) override;

    // The editor's key colours: neutral text, lit in the palette's colour, except the keys
    // with a colour of their own.
    static void colourKey (juce::TextButton&);

private:
    juce::TextButton& key (const juce::String& text, juce::Rectangle<int> bounds, bool on = false);
    void layOutHeader();
    void layOutBottom();
    void paintDisplays (juce::Graphics&);

    ApprovedKeys& art;
    PremiumSkin& skin;
    std::vector<std::unique_ptr<juce::TextButton>> buttons;
    juce::ComboBox presetBox;
    juce::Image panel, brand, rim, well;
    juce::Rectangle<int> content, spectrum, meters, waveform;
    ApprovedKeyLayer layer;
};
