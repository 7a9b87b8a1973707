#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The preset well: a combo box whose preset items also answer when the preset it shows is picked
// again. A plain combo box ignores that pick, as its selection does not change, so a single
// saved preset could never be loaded again.
class PresetWell : public juce::ComboBox
{
public:
    // Called when the item shown as the menu opened is picked again.
    std::function<void()> onPickedAgain;

    void addPreset (const juce::String& name, int id);

    void showPopup() override;
    // What showPopup notes before the menu opens; picks are compared with it.
    void noteOpening() { openedWith = getSelectedId(); }

private:
    int openedWith = 0;
};
