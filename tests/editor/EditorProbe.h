#pragma once

#include "editor/ReferenceEditor.h"

#include <map>
#include <stdexcept>
#include <string>

// The editor's parts by their member names, for the tests and the benchmark.
struct ReferenceEditorProbe
{
    // The map is filled from the parameter e and not from the member, so it doesn't depend on the
    // order in which the members are initialised.
    explicit ReferenceEditorProbe (ReferenceEditor& e) : editor (e), parts (partsOf (e)) {}

    // Every part by its member name; band, section and slot-card keys by their index.
    static std::map<std::string, juce::Component*> partsOf (ReferenceEditor& d)
    {
        std::map<std::string, juce::Component*> parts {
            { "spectrum", &d.spectrum },
            { "meters", &d.meters },
            { "waveform", &d.waveform },
            { "analyzer", &d.analyzer },
            { "cog", &d.cog },
            { "statusLabel", &d.statusLabel },
            { "presetBox", &d.presetBox },
            { "previousPresetButton", &d.previousPresetButton },
            { "nextPresetButton", &d.nextPresetButton },
            { "simpleButton", &d.simpleButton },
            { "loadButton", &d.loadButton },
            { "aButton", &d.aButton },
            { "bButton", &d.bButton },
            { "stereoButton", &d.stereoButton },
            { "monoButton", &d.monoButton },
            { "sidesButton", &d.sidesButton },
            { "safeButton", &d.safeButton },
            { "saveButton", &d.saveButton },
            { "fitButton", &d.fitButton },
            { "matchButton", &d.matchButton },
            { "resetMetersButton", &d.resetMetersButton },
            { "stereoViewButton", &d.stereoViewButton },
            { "midSideViewButton", &d.midSideViewButton },
            { "artLayer", &d.artLayer },
            { "referencePage", &d.referencePage },
            { "referenceViewport", &d.referenceViewport },
            { "referenceContent", &d.referenceContent },
            { "meteringPage", &d.meteringPage },
            { "presetsPage", &d.presetsPage },
            { "meteringContent", &d.meteringPage.content },
            { "presetsContent", &d.presetsPage.content },
            { "libraryTitle", &d.libraryTitle },
            { "listenBox", &d.listenBox },
            { "trimSlider", &d.trimSlider },
            { "clearMatchButton", &d.clearMatchButton },
            { "editButton", &d.editButton },
            { "setOutButton", &d.setOutButton },
            { "loopButton", &d.loopButton },
            { "offsetButton", &d.offsetButton },
            { "alignButton", &d.alignButton },
            { "differenceKey", &d.differenceKey },
            { "differenceSmoothingKey", &d.differenceSmoothingKey },
            { "differenceRangeKey", &d.differenceRangeKey },
            { "plotFreezeKey", &d.plotFreezeKey },
            { "meterSourceBox", &d.meterSourceBox },
            { "detailedButton", &d.detailedButton },
            { "savedCollectionBox", &d.savedCollectionBox },
            { "savePresetButton", &d.savePresetButton },
            { "presetStatus", &d.presetStatus },
            { "freezeButton", &d.freezeButton },
            { "pageSafeButton", &d.pageSafeButton },
            { "pageMatchButton", &d.pageMatchButton },
            { "holdButton", &d.holdButton },
            { "resetSpectrumButton", &d.resetSpectrumButton },
            { "setInButton", &d.setInButton },
            { "pageResetMetersButton", &d.pageResetMetersButton },
            { "resetOnSeekOption", &d.resetOnSeekOption },
            { "slopeBox", &d.slopeBox },
            { "lowLabel", &d.lowLabel },
            { "highLabel", &d.highLabel },
            { "presetName", &d.presetName },
        };
        for (size_t k = 0; k < d.bandButtons.size(); ++k)
            parts["band" + std::to_string (k)] = &d.bandButtons[k];
        for (size_t k = 0; k < d.sectionButtons.size(); ++k)
            parts["section" + std::to_string (k)] = &d.sectionButtons[k];
        for (size_t k = 0; k < d.cards.size(); ++k)
        {
            parts["card" + std::to_string (k)] = &d.cards[k].slot;
            parts["cardLoad" + std::to_string (k)] = &d.cards[k].load;
            parts["cardRemove" + std::to_string (k)] = &d.cards[k].remove;
        }
        return parts;
    }

    juce::Component& operator[] (const std::string& name)
    {
        // Uses find because the map's own operator[] would insert a null pointer for an unknown
        // name, and the return below would then dereference it. Throwing names the wrong key in
        // the test's output.
        auto found = parts.find (name);
        if (found == parts.end())
            throw std::runtime_error ("no part " + name);
        return *found->second;
    }
    // A cast to a reference throws std::bad_cast when the part is not a TextButton, so asking for
    // "spectrum" here fails at once.
    juce::TextButton& button (const std::string& name) { return dynamic_cast<juce::TextButton&> ((*this)[name]); }

    SettingsOverlay& overlay() { return *editor.overlay; }
    juce::Rectangle<int> contentArea() const { return editor.contentArea; }
    bool fitted() const { return editor.fitted; }
    EditorSize unfittedSize() const { return editor.unfittedSize; }
    void fitToDisplay (const juce::Displays::Display* display) { editor.fitToDisplay (display); }
    bool fitPending() const { return editor.pendingFit.active; }
    void tick() { editor.timerCallback(); }
    void paintBackground (juce::Graphics& g) { editor.paintBackground (g); }
    void forgetBackground() { editor.background = {}; }
    void setStatus (const juce::String& text)
    {
        editor.statusText = text;
        editor.resized();
    }

    // A reference member: the probe can't be assigned to another editor, so a new editor needs a
    // new probe.
    ReferenceEditor& editor;
    std::map<std::string, juce::Component*> parts;
};

// A mouse event at a position of a component, as its own mouse callbacks receive it.
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position, int clicks = 1)
{
    // One time stamp and one position serve both as the current and as the mouse-down values. The
    // event therefore looks like a press that has neither moved nor lasted.
    const auto now = juce::Time::getCurrentTime();
    // c is both the event's component and its original one, so the position is in c's own
    // coordinates. No modifiers are set, and the last argument marks the event as not dragged.
    // Pass 2 as clicks for a double click.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys(),
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, position, now, clicks, false);
}
