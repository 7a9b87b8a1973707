#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Sits where a window's native peer would and records every area a component is asked to
// repaint, in its own coordinates: its own repaints and those its children pass up. Set it
// with setCachedComponentImage (the component then owns it) on a visible component: a hidden
// one repaints nothing.
struct RepaintRecorder : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        whole = true;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.add (area);
        return true;
    }
    void releaseResources() override {}

    void clear()
    {
        whole = false;
        areas.clear();
    }

    bool whole = false;
    juce::RectangleList<int> areas;
};
