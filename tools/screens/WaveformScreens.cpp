/*
 * Paints the waveform view at a wide and a small size, each time in a new view over the shared
 * session's processor, refreshed before its snapshot.
 */
#include "Screens.h"

#include "analysis/ReferenceWaveform.h"

namespace
{
juce::Image waveform (LiveSession& session, int width, int height)
{
    ReferenceWaveform view (session.processor);
    view.setSize (width, height);
    view.refresh();
    return snapshot (view);
}
} // namespace

std::vector<Shot> waveformScreens()
{
    return {
        { "waveform-wide", [] (LiveSession& s) { return waveform (s, 1000, 104); } },
        { "waveform-small", [] (LiveSession& s) { return waveform (s, 600, 56); } },
    };
}
