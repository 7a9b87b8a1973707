#pragma once

#include <juce_core/juce_core.h>

// The two fixed palettes, as ARGB values. The editor and the spectrum display share the
// first; the meter view has its own, whose muted grey is a little lighter.
namespace EditorPalette
{
constexpr juce::uint32 panel = 0xff192226;
constexpr juce::uint32 line = 0xff344147;
constexpr juce::uint32 text = 0xffe7eeed;
constexpr juce::uint32 muted = 0xff95a6ac;
constexpr juce::uint32 aColour = 0xff57d7c2; // side A, the mix
constexpr juce::uint32 bColour = 0xffffad66; // side B, the reference
} // namespace EditorPalette

namespace MeterPalette
{
constexpr juce::uint32 ink = 0xffedf4f3;
constexpr juce::uint32 muted = 0xffa8b7bd;
constexpr juce::uint32 teal = 0xff58ddbd;
constexpr juce::uint32 red = 0xffff6e78;
} // namespace MeterPalette
