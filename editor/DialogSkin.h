#pragma once

#include "look/SettingsSkin.h"

// The look of the window's dialogs (offset, section): the settings panel's ground, fields and
// keys, and the product's own faces for the title, the message and the field captions, which
// the framework would otherwise draw in its default face.
class DialogSkin : public SettingsSkin
{
public:
    DialogSkin();
    ~DialogSkin() override;

    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    // The fields' own face, set on each text field of a dialog.
    static juce::Font fieldFont();
};
