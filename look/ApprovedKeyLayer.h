#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A transparent layer in front of the editor's controls on which their artwork is painted;
// it never takes the mouse, so the controls below stay usable.
class ApprovedKeyLayer : public juce::Component
{
public:
    ApprovedKeyLayer();
    ~ApprovedKeyLayer() override;

    void paint (juce::Graphics&) override;

    std::function<void (juce::Graphics&)> painter;
};
