#pragma once

#include <juce_core/juce_core.h>

// Every colour of the window in one table, as ARGB values: the palettes the views draw with,
// the key colours that the editor and the key artwork share, and the colours of the skins.

// The editor and the spectrum display.
namespace EditorPalette
{
constexpr juce::uint32 panel = 0xff192226;
constexpr juce::uint32 line = 0xff344147;
constexpr juce::uint32 text = 0xffe7eeed;
constexpr juce::uint32 muted = 0xff95a6ac;
constexpr juce::uint32 aColour = 0xff57d7c2;    // side A, the mix
constexpr juce::uint32 bColour = 0xffffad66;    // side B, the reference
constexpr juce::uint32 difference = 0xfff4e37c; // the reference minus the mix: apart from both sides' colours

constexpr juce::uint32 ground = 0xff0b1012; // behind the panel artwork
constexpr juce::uint32 referenceReadout = 0xff9bcad7;
constexpr juce::uint32 mixReadout = 0xffb9c3bd;
constexpr juce::uint32 syncReadout = 0xff7b9093;
constexpr juce::uint32 simpleTitle = 0xff8fa3a6;
constexpr juce::uint32 toast = 0xeb0f1618; // a timed message over the spectrum
} // namespace EditorPalette

// The meter view; its muted grey is a little lighter than the editor's.
namespace MeterPalette
{
constexpr juce::uint32 ink = 0xffedf4f3;
constexpr juce::uint32 muted = 0xffa8b7bd;
constexpr juce::uint32 teal = 0xff58ddbd;
constexpr juce::uint32 red = 0xffff6e78;
} // namespace MeterPalette

// The keys: label colours, and the colours in which a key's lamp lights in the artwork.
namespace KeyPalette
{
constexpr juce::uint32 label = 0xffbac5c1; // an unlit key's label
constexpr juce::uint32 lit = 0xffa4d5e5;   // the lamp and label of a lit key without a colour of its own
constexpr juce::uint32 on = 0xff27584f;    // the framework's "on" fill, under the artwork
constexpr juce::uint32 aKey = 0xff51baff;
constexpr juce::uint32 bKey = 0xffffa34f; // B and the reference slots
constexpr juce::uint32 monoKey = 0xff74e0af;
constexpr juce::uint32 sidesKey = 0xffc29aff;
} // namespace KeyPalette

// PremiumSkin: the main window's controls and the framework's own drawing.
namespace PremiumPalette
{
constexpr juce::uint32 field = 0xff20282b; // combo boxes and other widgets
constexpr juce::uint32 controlText = 0xffc5cfcb;
constexpr juce::uint32 outline = 0xff647174;
constexpr juce::uint32 menu = 0xff151f23;
constexpr juce::uint32 fill = 0xff5f8790; // the framework's default fill: ticks, slider tracks
constexpr juce::uint32 highlight = 0xff34464b;
constexpr juce::uint32 editorField = 0xff10191c;
constexpr juce::uint32 editorText = 0xffd2dcd6;
constexpr juce::uint32 segmentOn = 0xff3a4a50;
constexpr juce::uint32 segmentOff = 0xff253338;
constexpr juce::uint32 headerLink = 0xffb8c8c7;
constexpr juce::uint32 stepChevron = 0xffa5b6b7;
constexpr juce::uint32 comboChevron = 0xffa6b8ba;
} // namespace PremiumPalette

// PresetSkin: the preset selector and its popup menu.
namespace PresetPalette
{
constexpr juce::uint32 menuTop = 0xff202a2d;
constexpr juce::uint32 menuBottom = 0xff131d20;
constexpr juce::uint32 outerRim = 0xff77878a;
constexpr juce::uint32 innerRim = 0xff0a1114;
constexpr juce::uint32 separator = 0xff3b4c50;
constexpr juce::uint32 highlight = 0xff34464b;
constexpr juce::uint32 tickDot = 0xffa4d5e5;
constexpr juce::uint32 tickedText = 0xffb1deeb;
constexpr juce::uint32 itemText = 0xffc5cfcb;
constexpr juce::uint32 header = 0xff91a6a9;
constexpr juce::uint32 wellChevron = 0xff9aafb1;
} // namespace PresetPalette

// SettingsSkin: the settings overlay.
namespace SettingsPalette
{
constexpr juce::uint32 ground = 0xff121b1f; // the overlay's panel
constexpr juce::uint32 field = 0xff10191c;  // boxes, text editors, combo boxes
constexpr juce::uint32 quietOutline = 0xff344248;
constexpr juce::uint32 activeOutline = 0xff688b96; // a combo box under the mouse or focused
constexpr juce::uint32 focusOutline = 0xff7299a5;  // a focused text editor
constexpr juce::uint32 valueText = 0xffd6e0dd;
constexpr juce::uint32 editorText = 0xffd9e2df;
constexpr juce::uint32 editorOutline = 0xff354348;
constexpr juce::uint32 editorFocusedOutline = 0xff769ca7;

constexpr juce::uint32 button = 0xff263238;
constexpr juce::uint32 buttonHighlight = 0xff34454b;
constexpr juce::uint32 buttonOn = 0xff304850;
constexpr juce::uint32 buttonDown = 0xff26343a;
constexpr juce::uint32 buttonText = 0xffdce5e2;
constexpr juce::uint32 buttonTextOn = 0xffaed8e3;
constexpr juce::uint32 primary = 0xffa4cbd5;
constexpr juce::uint32 primaryHighlight = 0xffbedce3;
constexpr juce::uint32 primaryDown = 0xff86adb7;
constexpr juce::uint32 primaryText = 0xff142126;
constexpr juce::uint32 navOn = 0xff29373c;
constexpr juce::uint32 navHighlight = 0xff1d282d;
constexpr juce::uint32 navText = 0xff9aadb1;
constexpr juce::uint32 closeHighlight = 0xff29363b;
constexpr juce::uint32 cross = 0xff8e9fa3;
constexpr juce::uint32 crossHighlight = 0xffe0e8e5;

constexpr juce::uint32 toggleOn = 0xff759ca7;
constexpr juce::uint32 toggleRim = 0xff4b626a;
constexpr juce::uint32 toggleRimHighlight = 0xff85a8b1;
constexpr juce::uint32 tick = 0xff132126;
constexpr juce::uint32 toggleText = 0xffc2cfce;

constexpr juce::uint32 menu = 0xff172126;
constexpr juce::uint32 menuRim = 0xff34454b;
constexpr juce::uint32 chevron = 0xff8b9fa5;
constexpr juce::uint32 scrollThumb = 0xff6d858e;
constexpr juce::uint32 track = 0xff2b3a40;
constexpr juce::uint32 trackValue = 0xff72949e;
constexpr juce::uint32 trackDisabled = 0xff46575e;
constexpr juce::uint32 thumb = 0xffb0ced6;
} // namespace SettingsPalette
