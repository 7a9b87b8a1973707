#pragma once

// The component properties (juce::Component::getProperties()) that choose a control's look.
// The editor and the settings overlay set them; the skins and the key artwork read them.
// All are booleans except presetStep and shortLabel.
namespace ControlProperty
{
constexpr const char* approvedSprite = "approvedSprite";   // the artwork layer paints the button
constexpr const char* presetStep = "presetStep";           // -1 or +1: a chevron pointing left or right
constexpr const char* textOnly = "textOnly";               // plain text, no background
constexpr const char* graphSegment = "graphSegment";       // a segment of a segmented selector
constexpr const char* headerLink = "headerLink";           // small link-style header text
constexpr const char* mainKey = "mainKey";                 // a prominent key, text in capitals
constexpr const char* approvedWell = "approvedWell";       // a combo box sitting in an artwork well
constexpr const char* presetWell = "presetWell";           // the preset selector, room for the steppers
constexpr const char* settingsNav = "settingsNav";         // a settings page navigation button
constexpr const char* settingsClose = "settingsClose";     // the settings overlay's close button
constexpr const char* settingsPrimary = "settingsPrimary"; // a primary settings button
constexpr const char* settingsValue = "settingsValue";     // a boxed value label in the settings
constexpr const char* shortLabel = "shortLabel";           // a string: the label of the key's narrow form
} // namespace ControlProperty
