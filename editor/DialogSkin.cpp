/*
 * Recolours JUCE alert windows on top of the settings skin and supplies their fonts, while
 * fieldFont stays static because a text field's font is applied to the field itself by whoever
 * opens the dialog.
 */
#include "editor/DialogSkin.h"

#include "look/FontOptions.h"
#include "look/Palette.h"

DialogSkin::DialogSkin()
{
    setColour (juce::AlertWindow::backgroundColourId, juce::Colour (SettingsPalette::ground));
    setColour (juce::AlertWindow::textColourId, juce::Colour (EditorPalette::text));
    setColour (juce::AlertWindow::outlineColourId, juce::Colour (SettingsPalette::quietOutline));
}

DialogSkin::~DialogSkin() = default;

juce::Font DialogSkin::getAlertWindowTitleFont()
{
    return controlFont (16.0f);
}

juce::Font DialogSkin::getAlertWindowMessageFont()
{
    return uiFont (12.0f);
}

juce::Font DialogSkin::getAlertWindowFont()
{
    return uiFont (10.0f);
}

juce::Font DialogSkin::fieldFont()
{
    return controlFont (14.0f);
}
