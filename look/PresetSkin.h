/*
 * Declares the layer between PremiumSkin and SettingsSkin. The combo box overrides look at a
 * property of the box and fall back to PremiumSkin without it, while the popup menu overrides
 * apply to every menu drawn with this skin. SettingsSkin inherits the item, header, size and
 * border methods, so a change to them shows in its menus too.
 */
#pragma once

#include "look/PremiumSkin.h"

// The preset selector in its artwork well, and the tall, quiet popup menu of saved
// collections that it opens.
class PresetSkin : public PremiumSkin
{
public:
    ~PresetSkin() override;

    void drawPopupMenuBackgroundWithOptions (juce::Graphics&, int width, int height,
                                             const juce::PopupMenu::Options&) override;
    void drawPopupMenuItemWithOptions (juce::Graphics&, const juce::Rectangle<int>& area, bool highlighted,
                                       const juce::PopupMenu::Item&, const juce::PopupMenu::Options&) override;
    void drawPopupMenuSectionHeaderWithOptions (juce::Graphics&, const juce::Rectangle<int>& area,
                                                const juce::String& text, const juce::PopupMenu::Options&) override;
    // A negative standardHeight marks a section header, whose results JUCE scales up afterwards.
    void getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool separator, int standardHeight,
                                               int& idealWidth, int& idealHeight,
                                               const juce::PopupMenu::Options&) override;
    // The border lies outside the items on every side, so it counts twice in the menu's width.
    int getPopupMenuBorderSizeWithOptions (const juce::PopupMenu::Options&) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool down, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;
};
