#include "editor/PresetWell.h"

void PresetWell::addPreset (const juce::String& name, int id)
{
    juce::PopupMenu::Item item (name);
    item.itemID = id;
    // The menu runs the action after the box has taken the pick; a new pick changes the box
    // and reaches onChange instead.
    juce::Component::SafePointer<PresetWell> well (this);
    item.action = [well, id] {
        if (well != nullptr && id == well->openedWith && well->onPickedAgain)
            well->onPickedAgain();
    };
    getRootMenu()->addItem (std::move (item));
}

void PresetWell::showPopup()
{
    noteOpening();
    juce::ComboBox::showPopup();
}
