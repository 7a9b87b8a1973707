#include "editor/ReferenceEditor.h"

#include "look/FontOptions.h"
#include "look/Palette.h"

#include <cmath>
#include <utility>

// The 25 Hz tick: the editor pulls everything it shows from the processor and rebuilds every
// text and state each time, without notifications, so that no action fires and nothing
// reaches the host.

namespace
{
constexpr double messageSeconds = 6.0;

juce::String displayName (const ReferenceProcessor::Model& model)
{
    return model.file == juce::File() ? juce::String ("No reference loaded") : model.file.getFileNameWithoutExtension();
}

juce::String decibels (float dB)
{
    return juce::String (dB, 1);
}
} // namespace

void ReferenceEditor::timerCallback()
{
    // The view may have been switched from outside, for instance by a restored host state.
    if (simpleButton.getToggleState() != processor.simpleView.load())
        resized();
    referenceNativeWindowTick (*this, hostWindow, windowShown, needsRaise);
    if (pendingFit.active)
        ++pendingFit.ticks;
    checkFit();
    if (++limitsTicks % limitsCheckTicks == 0 && ! sizeLimitsDeclared (*this))
    {
        declaredBounds = {};
        declareLimits();
    }

    if (statusExpiry > 0.0 && now() > statusExpiry)
    {
        statusText.clear();
        statusExpiry = 0.0;
    }

    const int c = currentSlot();
    std::array<ReferenceProcessor::Model, ReferenceProcessor::numSlots> models;
    for (int s = 0; s < ReferenceProcessor::numSlots; ++s)
    {
        size_t overviewSize = 0; // the views read the overview themselves
        models[(size_t) s] = processor.modelWithoutOverview (s, overviewSize);
    }
    const auto& current = models[(size_t) c];

    refreshSlots (models, c);
    showNotices (models);
    refreshToggles (current);
    if (! trimSlider.isMouseButtonDown())
        trimSlider.setValue (processor.trim (c), juce::dontSendNotification);
    refreshBoundaries();
    refreshSections (current);
    reportMatch (c);
    reportPlayback (current, c);
    // A "Loading ..." message has served its purpose once the load is over.
    if (! current.loading && statusText.startsWith ("Loading "))
        statusText.clear();
    refreshStatusRow (current);

    // Each view repaints its own bounds when what it shows changed; keys, labels and boxes
    // repaint themselves when they change. The panel, brand and rim stay as they were.
    spectrum.refresh();
    meters.refresh();
    waveform.refresh();
    refreshReadouts();

    if (overlay->isVisible())
        overlay->toFront (false);
}

void ReferenceEditor::refreshReadouts()
{
    const auto now = readoutsHidden() ? juce::String() : readoutsText();
    if (now == shownReadouts)
        return;
    shownReadouts = now;
    repaint (readoutRow());
}

void ReferenceEditor::refreshAb()
{
    const bool b = raw (ParameterIds::ab) > 0.5f;
    aButton.setToggleState (! b, juce::dontSendNotification);
    bButton.setToggleState (b, juce::dontSendNotification);
}

void ReferenceEditor::message (const juce::String& text)
{
    statusExpiry = now() + messageSeconds;
    statusText = text;
    size_t overviewSize = 0;
    refreshStatusRow (processor.modelWithoutOverview (currentSlot(), overviewSize));
}

double ReferenceEditor::now() const
{
    return clock ? clock() : juce::Time::getMillisecondCounterHiRes() / 1000.0;
}

void ReferenceEditor::refreshSlots (const std::array<ReferenceProcessor::Model, ReferenceProcessor::numSlots>& models,
                                    int current)
{
    for (size_t s = 0; s < models.size(); ++s)
    {
        const auto& model = models[s];
        const auto number = juce::String ((int) s + 1);
        const bool hasFile = model.file != juce::File();
        const bool failed = model.message.isNotEmpty();
        auto& card = cards[s];

        slotLabels[s].setText ("Ref " + number + " / " + displayName (model), juce::dontSendNotification);
        const auto key = "REF " + number + (model.loading ? " ..." : "");
        if (card.slot.getButtonText() != key)
        {
            // The artwork draws only the plain slot names; the loading text is drawn by the skin.
            card.slot.setButtonText (key);
            ApprovedKeys::attach (card.slot);
        }
        card.slot.setToggleState ((int) s == current, juce::dontSendNotification);
        card.slot.setColour (juce::TextButton::textColourOnId, juce::Colour (KeyPalette::bKey));
        card.slot.setTooltip (failed ? model.message : model.file.getFullPathName());

        card.load.setButtonText (failed ? "Relink" : "Load");
        card.keep.setButtonText ("Keep copy");
        card.remove.setButtonText ("Remove");
        // One library copy at a time: every "Keep copy" waits while one runs.
        card.keep.setEnabled (hasFile && ! model.loading && ! failed && ! processor.copying());
        card.remove.setEnabled (hasFile);
    }
}

void ReferenceEditor::showNotices (const std::array<ReferenceProcessor::Model, ReferenceProcessor::numSlots>& models)
{
    // Each new word about a slot once, as a timed message; it replaces "Loading ...".
    for (size_t s = 0; s < models.size(); ++s)
        if (std::exchange (noticesSeen[s], models[s].notices) != models[s].notices)
            message (models[s].notice);
}

void ReferenceEditor::refreshToggles (const ReferenceProcessor::Model& model)
{
    const auto off = juce::dontSendNotification;
    const bool safe = processor.safeComparison.load();
    // The Match lamp lights only while a match is in force: trims set on a playable reference.
    const int c = currentSlot();
    const bool playable = model.file != juce::File() && model.message.isEmpty();
    matchButton.setToggleState (playable && (processor.trim (c) != 0.0f || processor.mixTrim (c) != 0.0f), off);
    safeButton.setToggleState (safe, off);
    pageSafeButton.setToggleState (safe, off);
    refreshAb();

    const int monitor = (int) raw (ParameterIds::monitor);
    listenBox.setSelectedId (monitor + 1, off);
    stereoButton.setToggleState (monitor == (int) MonitorMode::stereo, off);
    monoButton.setToggleState (monitor == (int) MonitorMode::mid, off);
    sidesButton.setToggleState (monitor == (int) MonitorMode::side, off);
    slopeBox.setSelectedId ((int) raw (ParameterIds::slope) + 1, off);

    loopButton.setToggleState (model.loop, off);
    freezeButton.setToggleState (raw (ParameterIds::freeze) > 0.5f, off);
    holdButton.setToggleState (raw (ParameterIds::hold) > 0.5f, off);
    refreshPlotKeys();

    const bool solo = raw (ParameterIds::filter) > 0.5f;
    const int band = (int) raw (ParameterIds::band);
    bandButtons[6].setToggleState (! solo, off);
    for (int k = 0; k < 6; ++k)
        bandButtons[(size_t) k].setToggleState (solo && band == k, off);

    const int view = (int) raw (ParameterIds::view);
    stereoViewButton.setToggleState (view == 0, off);
    midSideViewButton.setToggleState (view == 1, off);

    meterSourceBox.setSelectedId (meters.followsHeardSide() ? 3 : meters.source + 1, off);
    resetOnSeekOption.setToggleState (processor.resetOnSeek.load(), off);
    detailedButton.setToggleState (meters.detailed, off);
}

void ReferenceEditor::refreshPlotKeys()
{
    const auto off = juce::dontSendNotification;
    const bool difference = processor.differenceShown.load();
    static const char* const smoothings[] = { "1/3 OCT", "1/6 OCT", "1 OCT" };
    differenceKey.setToggleState (difference, off);
    differenceSmoothingKey.setButtonText (smoothings[juce::jlimit (0, 2, processor.differenceSmoothing.load())]);
    differenceRangeKey.setButtonText (juce::String::fromUTF8 (processor.differenceRange.load() == 1 ? "\xc2\xb1"
                                                                                                      "24 dB"
                                                                                                    : "\xc2\xb1"
                                                                                                      "12 dB"));
    plotFreezeKey.setToggleState (raw (ParameterIds::freeze) > 0.5f, off);
    plotHoldKey.setToggleState (raw (ParameterIds::hold) > 0.5f, off);

    // Where the keys do not fit, the difference key alone stays, in the spectrum's header.
    for (auto* key : plotKeys())
        key->setVisible (
            key == &differenceKey
            || (plotKeysFit && (difference || (key != &differenceSmoothingKey && key != &differenceRangeKey))));
}

juce::String ReferenceEditor::boundaryText (float hz)
{
    // Rounded to the hundredth first, so that a value the host hands back as 999.99994 still
    // reads 1k.
    const double value = std::round ((double) hz * 100.0) / 100.0;
    if (value < 1000.0)
        return juce::String ((float) value);
    const double k = value / 1000.0;
    if (std::abs (k - std::round (k)) <= 0.001)
        return juce::String ((int) std::round (k)) + "k";
    return juce::String (k, 2) + "k";
}

void ReferenceEditor::refreshBoundaries()
{
    // A label being edited keeps what the user is typing.
    if (! lowLabel.isBeingEdited())
        lowLabel.setText (boundaryText (raw (ParameterIds::low)), juce::dontSendNotification);
    if (! highLabel.isBeingEdited())
        highLabel.setText (boundaryText (raw (ParameterIds::high)), juce::dontSendNotification);
}

void ReferenceEditor::refreshSections (const ReferenceProcessor::Model& model)
{
    const auto off = juce::dontSendNotification;
    sectionButtons[0].setButtonText ("Full track");
    sectionButtons[0].setToggleState (model.section == -1, off);
    sectionButtons[0].setTooltip ("Use the full reference");
    for (int i = 1; i < (int) sectionButtons.size(); ++i)
    {
        const auto& section = model.sections[(size_t) i - 1];
        auto& key = sectionButtons[(size_t) i];
        key.setButtonText (section.name);
        key.setToggleState (model.section == i - 1, off);
        key.setTooltip (juce::String (section.start, 2) + " - " + juce::String (section.end, 2) + " seconds");
    }
}

void ReferenceEditor::reportMatch (int c)
{
    // Taken once: each outcome of the audio thread is reported exactly once, the last one if
    // two arrived between ticks.
    switch (static_cast<MatchStatus> (processor.matchStatus.exchange (0)))
    {
        case MatchStatus::matched:
            message ("Matched for listening: Mix " + decibels (processor.mixTrim (c)) + " dB / Ref "
                     + decibels (processor.trim (c)) + " dB");
            break;
        case MatchStatus::refused:
            if (size_t overviewSize = 0; referenceEnded (processor.modelWithoutOverview (c, overviewSize)))
                message (endedText (c, processor.model (c).duration) + ". Match where both sides play.");
            else
                message ("Play both sources for 3 seconds, then Match. Silent audio cannot be matched.");
            processor.matchStatus.exchange (0);
            break;
        case MatchStatus::headroomLimited:
            message ("Reference headroom limit: Ref " + decibels (processor.trim (c))
                     + " dB. Enable Safe comparison and Match for equal loudness.");
            break;
        case MatchStatus::none:
        default: break;
    }
}

bool ReferenceEditor::referenceEnded (const ReferenceProcessor::Model& model) const
{
    // Past its end a reference is silent under the mix, unless its section loops.
    const bool playable = model.file != juce::File() && model.message.isEmpty() && ! model.loading;
    return playable && ! model.loop && model.duration > 0.0
        && processor.referencePosition.load() >= model.duration - 0.001;
}

void ReferenceEditor::reportPlayback (const ReferenceProcessor::Model& model, int c)
{
    // B plays locked to the host's transport: what B does when that stops, or when the
    // reference runs out under a longer mix, is said once as it happens.
    const bool playing = processor.transportPlaying.load();
    const bool ended = playing && referenceEnded (model);
    const bool hearingB = raw (ParameterIds::ab) > 0.5f && model.file != juce::File() && model.message.isEmpty();
    if (hearingB && sawPlaying && ! playing)
        message ("B is paused: the reference plays while the host's transport runs.");
    else if (hearingB && ended && ! sawEnded)
        message (endedText (c, model.duration) + ". B is silent from here.");
    sawPlaying = playing;
    sawEnded = ended;
}

juce::String ReferenceEditor::endedText (int slot, double seconds)
{
    const auto whole = (int) std::floor (juce::jmax (0.0, seconds));
    return "Ref " + juce::String (slot + 1) + " ended at " + juce::String (whole / 60) + ":"
        + juce::String (whole % 60).paddedLeft ('0', 2);
}

void ReferenceEditor::refreshStatusRow (const ReferenceProcessor::Model& model)
{
    // The slot's own trouble and the hint for an empty B last as long as their cause, above any
    // timed message.
    juce::String text = statusText;
    if (model.message.isNotEmpty())
        text = model.message;
    else if (raw (ParameterIds::ab) > 0.5f && model.file == juce::File())
        text = "Load a reference to hear B.";
    else if (text.isEmpty())
        text = model.flaw; // a flaw of the loaded reference (cut short, silent ...), under timed messages

    overlay->showStatus (text);
    placeStatus (text);
}

void ReferenceEditor::placeStatus (const juce::String& text)
{
    statusLabel.setInterceptsMouseClicks (false, false);
    statusLabel.setFont (uiFont (12.0f));
    if (! processor.simpleView.load() && getHeight() >= 480)
    {
        // The row under the waveform.
        statusLabel.setText (text, juce::dontSendNotification);
        statusLabel.setJustificationType (juce::Justification::centredLeft);
        statusLabel.setColour (juce::Label::textColourId, juce::Colour (EditorPalette::muted));
        statusLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
        statusLabel.setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
        statusLabel.setBounds (contentArea.getX() + 12, waveform.getBottom() + 4, contentArea.getWidth() - 24, 24);
        statusLabel.setVisible (text.isNotEmpty());
        return;
    }

    // Simple and compact views have no row: the timed messages show over the foot of the
    // spectrum while they last.
    statusLabel.setText (statusText, juce::dontSendNotification);
    statusLabel.setJustificationType (juce::Justification::centred);
    statusLabel.setColour (juce::Label::textColourId, juce::Colour (EditorPalette::text));
    statusLabel.setColour (juce::Label::backgroundColourId, juce::Colour (EditorPalette::toast));
    statusLabel.setColour (juce::Label::outlineColourId, juce::Colour (EditorPalette::line));
    const auto area = spectrum.getBounds();
    const int width = juce::jmin (area.getWidth() - 32, (int) uiFont (12.0f).getStringWidthFloat (statusText) + 36);
    statusLabel.setBounds (area.getCentreX() - width / 2, area.getBottom() - 40, juce::jmax (width, 0), 26);
    statusLabel.setVisible (statusText.isNotEmpty());
    statusLabel.toFront (false);
}
