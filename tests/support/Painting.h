#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// A component painted into an image, with every text it drew kept beside the pixels: what
// each text says, where it stands and in which colour and size it was drawn. Tests read
// texts as painted instead of trusting the code that chose them.
class Painting
{
public:
    struct Text
    {
        juce::String text;
        juce::Rectangle<float> bounds; // from the first glyph's origin to the last glyph's end
        juce::Colour colour;
        float height = 0.0f; // the font's height
    };

    // Paints the component (and its children) at its current size.
    explicit Painting (juce::Component&);

    const juce::Image& image() const { return picture; }
    juce::Colour pixel (int x, int y) const { return picture.getPixelAt (x, y); }

    const std::vector<Text>& texts() const { return drawn; }
    // The texts whose centre lies inside the area, in the order they were drawn.
    std::vector<Text> textsIn (juce::Rectangle<float> area) const;
    // The first text that reads exactly so; null when none does.
    const Text* find (const juce::String& text) const;

    // Whether any pixel of the area has exactly this colour.
    bool contains (juce::Rectangle<int> area, juce::Colour colour) const;

private:
    juce::Image picture;
    std::vector<Text> drawn;
};
