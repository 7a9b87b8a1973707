#include "editor/ReferenceEditor.h"

#include <cmath>
#include <cstdlib>

// What the controls do, attached once in the constructor. Parameters change through the
// processor's set, inside a host gesture; toggle keys show their state through the tick, not
// through the click.

namespace
{
// The index of "FULL" in bandButtons. It must stay in step with the order of the band names.
constexpr int bandFull = 6;

// Reads the number at the start of the text and takes a "k" anywhere in it as thousands: "2.5 kHz"
// gives 2500, "800 Hz" gives 800. Text without a number gives 0, which editBounds then raises to
// its lower limit.
float boundaryValue (const juce::String& text)
{
    const float value = text.getFloatValue();
    return text.containsIgnoreCase ("k") ? value * 1000.0f : value;
}

// A combo box item id is the choice index plus one.
template <typename Action> void onChoice (juce::ComboBox& box, Action action)
{
    // Id 0 means that nothing is selected, so clearing a box does not reach the action as index
    // -1.
    box.onChange = [&box, action] {
        if (box.getSelectedId() > 0)
            action (box.getSelectedId() - 1);
    };
}
} // namespace

void ReferenceEditor::attachActions()
{
    aButton.onClick = [this] {
        processor.set (ParameterIds::ab, 0.0f);
        refreshAb();
    };
    bButton.onClick = [this] {
        processor.set (ParameterIds::ab, 1.0f);
        refreshAb();
    };
    // Mono and Sides pressed a second time return to Stereo.
    stereoButton.onClick = [this] { processor.set (ParameterIds::monitor, (float) MonitorMode::stereo); };
    for (auto [key, mode] :
         { std::pair { &monoButton, MonitorMode::mid }, std::pair { &sidesButton, MonitorMode::side } })
        key->onClick = [this, mode = (int) mode] {
            processor.set (ParameterIds::monitor, (int) raw (ParameterIds::monitor) == mode ? 0.0f : (float) mode);
        };
    onChoice (listenBox, [this] (int index) { processor.set (ParameterIds::monitor, (float) index); });

    for (auto* key : { &safeButton, &pageSafeButton })
        key->onClick = [this] { toggleSafeComparison(); };
    for (auto* key : { &matchButton, &pageMatchButton })
        key->onClick = [this] { requestMatch(); };
    clearMatchButton.onClick = [this] {
        processor.clearMatch();
        message ("Matching cleared. Original monitoring levels restored.");
    };
    trimSlider.onValueChange = [this] { processor.setTrim (currentSlot(), (float) trimSlider.getValue()); };

    for (int k = 0; k < (int) bandButtons.size(); ++k)
        bandButtons[(size_t) k].onClick = [this, k] { chooseBand (k); };
    for (auto* label : { &lowLabel, &highLabel })
        label->onTextChange = [this] { editBounds(); };
    onChoice (slopeBox, [this] (int index) { processor.set (ParameterIds::slope, (float) index); });

    stereoViewButton.onClick = [this] {
        processor.set (ParameterIds::view, 0.0f);
        resetSpectrum();
    };
    midSideViewButton.onClick = [this] {
        processor.set (ParameterIds::view, 1.0f);
        resetSpectrum();
    };
    freezeButton.onClick = [this] { toggleParameter (ParameterIds::freeze); };
    holdButton.onClick = [this] { toggleParameter (ParameterIds::hold); };
    resetSpectrumButton.onClick = [this] { resetSpectrum(); };
    plotFreezeKey.onClick = [this] { toggleParameter (ParameterIds::freeze); };
    plotHoldKey.onClick = [this] { toggleParameter (ParameterIds::hold); };
    plotResetKey.onClick = [this] { resetSpectrum(); };
    differenceKey.onClick = [this] { toggleDifference(); };
    differenceSmoothingKey.onClick = [this] { stepDifferenceSmoothing(); };
    differenceRangeKey.onClick = [this] { toggleDifferenceRange(); };

    for (int i = 0; i < (int) sectionButtons.size(); ++i)
        sectionButtons[(size_t) i].onClick = [this, i] { chooseSection (i); };
    editButton.onClick = [this] { editSection(); };
    setInButton.onClick = [this] { moveSectionEdge (true); };
    setOutButton.onClick = [this] { moveSectionEdge (false); };
    loopButton.onClick = [this] {
        const int c = currentSlot();
        processor.setLoop (c, ! processor.model (c).loop);
    };
    offsetButton.onClick = [this] { editOffset(); };
    alignButton.onClick = [this] { alignHere(); };
    alignButton.setTooltip ("Make the selected section (or the reference's start) play at the DAW's playhead. "
                            "Alt- or Ctrl-click the waveform to align any point.");
    waveform.onAligned = [this] (int slot) { aligned (slot); };
    waveform.onSectionSet = [this] (int slot, int section) { sectionDragged (slot, section); };
    waveform.onRefused = [this] (const juce::String& why) { message (why); };

    for (auto* key : { &resetMetersButton, &pageResetMetersButton })
        key->onClick = [this] { resetMeters(); };
    detailedButton.onClick = [this] {
        meters.detailed = ! meters.detailed;
        meters.resized();
        meters.refresh();
    };
    onChoice (meterSourceBox, [this] (int index) {
        if (index == 2)
            meters.followHeardSide();
        else
            meters.showSource (index > 0 ? 1 : 0);
    });
    resetOnSeekOption.onClick = [this] { processor.setResetOnSeek (resetOnSeekOption.getToggleState()); };

    simpleButton.onClick = [this] { toggleSimpleView(); };
    fitButton.onClick = [this] { fitWindow(); };
    cog.onClick = [this] { openSettings (0); };
    saveButton.onClick = [this] {
        openSettings (3);
        prefillPresetName();
    };

    for (int s = 0; s < ReferenceProcessor::numSlots; ++s)
    {
        auto& card = cards[(size_t) s];
        card.slot.onClick = [this, s] {
            if (processor.model (s).file == juce::File())
                chooseFile (s, false);
            else
                processor.set (ParameterIds::slot, (float) s);
        };
        card.load.onClick = [this, s] { chooseFile (s, processor.model (s).message.isNotEmpty()); };
        card.keep.onClick = [this, s] { keepCopy (s); };
        card.remove.onClick = [this, s] { removeSlot (s); };
    }
    loadButton.onClick = [this] {
        const int c = currentSlot();
        chooseFile (c, processor.model (c).message.isNotEmpty());
    };

    presetBox.onChange = [this] { loadSelectedPreset(); };
    presetBox.onPickedAgain = [this] { loadSelectedPreset(); };
    savedCollectionBox.onChange = [this] { choosePresetFromPage(); };
    previousPresetButton.onClick = [this] { stepPreset (-1); };
    nextPresetButton.onClick = [this] { stepPreset (1); };
    presetName.onTextChange = [this] { presetNameEdited(); };
    presetName.onReturnKey = [this] { savePresetClicked(); };
    savePresetButton.onClick = [this] { savePresetClicked(); };
}

void ReferenceEditor::releaseFocusFromControls()
{
    // Keys, boxes and sliders never keep the keyboard after a click, so that a key press (the
    // host's space for play) is not taken by the control clicked last. Only a text field being
    // edited takes keys.
    std::function<void (juce::Component&)> release = [&release] (juce::Component& c) {
        if (dynamic_cast<juce::Button*> (&c) != nullptr || dynamic_cast<juce::ComboBox*> (&c) != nullptr
            || dynamic_cast<juce::Slider*> (&c) != nullptr || dynamic_cast<juce::Viewport*> (&c) != nullptr)
        {
            c.setWantsKeyboardFocus (false);
            c.setMouseClickGrabsKeyboardFocus (false);
        }
        for (auto* child : c.getChildren())
            release (*child);
    };
    // The walk covers only the components that exist now, which is why the constructor calls this
    // after building the pages and the overlay. Matched controls are searched as well, so boxes
    // and sliders inside other controls are reached.
    release (*this);
}

void ReferenceEditor::letEscapeThrough()
{
    // Escape in a text field closes the settings, as anywhere else in them, and drops what was
    // being typed; Return still confirms the field.
    presetName.setEscapeAndReturnKeysConsumed (false);
    for (auto* label : { &lowLabel, &highLabel })
        label->onEditorShow = [label] {
            if (auto* field = label->getCurrentTextEditor())
                field->setEscapeAndReturnKeysConsumed (false);
        };
    overlay->onClose = [this] {
        for (auto* label : { &lowLabel, &highLabel })
            label->hideEditor (true);
    };
}

void ReferenceEditor::toggleDifference()
{
    processor.setDifferenceShown (! processor.differenceShown.load());
    refreshPlotKeys();
    spectrum.repaint();
}

void ReferenceEditor::stepDifferenceSmoothing()
{
    processor.setDifferenceSmoothing ((processor.differenceSmoothing.load() + 1) % 3);
    refreshPlotKeys();
    spectrum.repaint();
}

void ReferenceEditor::toggleDifferenceRange()
{
    processor.setDifferenceRange (processor.differenceRange.load() == 1 ? 0 : 1);
    refreshPlotKeys();
    spectrum.repaint();
}

void ReferenceEditor::toggleParameter (const char* id)
{
    processor.set (id, raw (id) > 0.5f ? 0.0f : 1.0f);
}

void ReferenceEditor::toggleSafeComparison()
{
    processor.setSafeComparison (! processor.safeComparison.load());
    message ("Match mode changed. Press Match to apply it.");
}

// This only raises a flag. A second press before the flag is taken adds no second match.
void ReferenceEditor::requestMatch()
{
    // The next processed block measures, matches and leaves the outcome for the tick.
    processor.matchRequested.exchange (true);
}

void ReferenceEditor::toggleSimpleView()
{
    processor.setSimpleView (! processor.simpleView.load());
    resized();
    repaint();
}

void ReferenceEditor::resetSpectrum()
{
    // The new view starts from empty traces.
    spectrum.reset();
    spectrum.repaint();
}

void ReferenceEditor::resetMeters()
{
    processor.meters.reset();
    meters.refresh();
}

void ReferenceEditor::chooseBand (int index)
{
    // FULL switches the solo off and keeps the band settings.
    if (index == bandFull)
    {
        processor.set (ParameterIds::filter, 0.0f);
        return;
    }
    const auto [low, high] = processor.bandRange (index);
    // Read before the band parameter is overwritten, since otherwise every press would look like a
    // repeat. With band 3 current and soloed, pressing 3 switches the solo off and pressing 4
    // moves it to band 4; with the solo off, pressing 3 switches it on.
    const int previous = (int) raw (ParameterIds::band);
    processor.set (ParameterIds::band, (float) index);
    processor.set (ParameterIds::low, low);
    processor.set (ParameterIds::high, high);
    // The band already soloed switches the solo off; another band switches it on.
    const bool solo = index == previous ? raw (ParameterIds::filter) <= 0.5f : true;
    processor.set (ParameterIds::filter, solo ? 1.0f : 0.0f);
}

// Both bounds are read again whichever label was edited. Low is held to 10..22000 first, then high
// to at least low + 1 and at most 23900, so the range is never empty or reversed. Typing "30k" and
// "5k" gives 22000 and 22001.
void ReferenceEditor::editBounds()
{
    float low = boundaryValue (lowLabel.getText());
    low = low < 10.0f ? 10.0f : juce::jmin (low, 22000.0f);
    float high = boundaryValue (highLabel.getText());
    high = high < low + 1.0f ? low + 1.0f : juce::jmin (high, 23900.0f);

    processor.set (ParameterIds::low, low);
    processor.set (ParameterIds::high, high);
    // Stores the corrected pair, not the typed one, under the current band. Editing a bound also
    // switches the solo on.
    processor.storeBandRange ((int) raw (ParameterIds::band), low, high);
    processor.set (ParameterIds::filter, 1.0f);
}

// Key 0 is the full track and selects section -1; key 1 selects section 0. The selection has to
// come before the dialog, because editSection works on the section the model reports as selected.
void ReferenceEditor::chooseSection (int key)
{
    const int c = currentSlot();
    processor.selectSection (c, key - 1);
    if (key == 0)
        return;
    // A section not set yet opens its dialog at once.
    const auto section = processor.model (c).sections[(size_t) key - 1];
    if (! (section.start < section.end))
        editSection();
}

// Moves one edge to the playback position and pushes the other along if they would cross. For a
// section from 10 to 20 s, setting the start at 25 gives 25 to 26, and setting the end at 5 gives
// 10 to 10.01.
void ReferenceEditor::moveSectionEdge (bool start)
{
    const int c = currentSlot();
    const auto model = processor.model (c);
    if (model.section < 0)
    {
        message ("Select a named section first.");
        return;
    }
    const auto& section = model.sections[(size_t) model.section];
    const double position = processor.referencePosition.load();
    if (start)
        processor.editSection (c, model.section, position, juce::jmax (section.end, position + 1.0), section.name);
    else
        processor.editSection (c, model.section, section.start, juce::jmax (position, section.start + 0.01),
                               section.name);
}

void ReferenceEditor::editOffset()
{
    const int slot = currentSlot();
    auto window = std::make_unique<juce::AlertWindow> (
        "Reference offset", "DAW time where this reference starts in Sync DAW mode, in seconds or as m:ss.",
        juce::MessageBoxIconType::NoIcon, this);
    window->addTextEditor ("offset", juce::String (processor.model (slot).offset, 3), "DAW start (seconds or m:ss)");
    window->addButton ("Save", 1);
    window->addButton ("Cancel", 0);
    openDialog (std::move (window), [slot] (ReferenceEditor& editor, juce::AlertWindow& w) {
        double seconds = 0.0;
        if (! parseTime (w.getTextEditorContents ("offset"), seconds))
        {
            editor.message ("Offset unchanged: enter seconds, such as 12.5, or m:ss, such as 1:30.");
            return;
        }
        editor.processor.setOffset (slot, seconds);
    });
}

bool ReferenceEditor::parseTime (const juce::String& text, double& seconds)
{
    // Whole fields: a plain number, or minutes (and hours) before seconds under 60.
    auto number = [] (const juce::String& field, double& value) {
        const auto t = field.trim();
        if (t.isEmpty() || ! t.containsOnly ("0123456789.+-"))
            return false;
        char* end = nullptr;
        const auto bytes = t.toStdString();
        value = std::strtod (bytes.c_str(), &end);
        return end == bytes.c_str() + bytes.size() && std::isfinite (value);
    };
    const auto trimmed = text.trim();
    const bool negative = trimmed.startsWithChar ('-');
    juce::StringArray fields;
    fields.addTokens (negative ? trimmed.substring (1) : trimmed, ":", {});
    if (fields.size() <= 1)
        return number (trimmed, seconds);
    if (fields.size() > 3)
        return false;
    double total = 0.0;
    for (int i = 0; i < fields.size(); ++i)
    {
        double value = 0.0;
        const bool last = i == fields.size() - 1;
        if (fields[i].containsAnyOf ("+-") || ! number (fields[i], value) || value < 0.0
            || (! last && value != std::floor (value)) || (i > 0 && value >= 60.0))
            return false;
        total = total * 60.0 + value;
    }
    seconds = negative ? -total : total;
    return true;
}

// The selected section's start, or the reference's own start, plays at the host's playhead.
void ReferenceEditor::alignHere()
{
    const int slot = currentSlot();
    const auto model = processor.model (slot);
    double point = 0.0;
    if (model.section >= 0 && model.sections[(size_t) model.section].end > model.sections[(size_t) model.section].start)
        point = model.sections[(size_t) model.section].start;
    processor.setOffset (slot, processor.hostPosition.load() - point);
    aligned (slot);
}

void ReferenceEditor::aligned (int slot)
{
    message ("Offset " + juce::String (processor.model (slot).offset, 2)
             + " s: the reference is aligned to the playhead.");
}

void ReferenceEditor::sectionDragged (int slot, int section)
{
    const auto s = processor.model (slot).sections[(size_t) section];
    message (s.name + ": " + ReferenceWaveform::preciseTime (s.start) + juce::String::fromUTF8 ("\xe2\x80\x93")
             + ReferenceWaveform::preciseTime (s.end));
}

// Needs a named section, as the full track has no edges to edit. For an unset section starting at
// 0, a 180 s reference is offered 0 to 10 and a 6 s one 0 to 6.
void ReferenceEditor::editSection()
{
    const int slot = currentSlot();
    const auto model = processor.model (slot);
    if (model.section < 0)
    {
        message ("Select Intro, Tension, Build, Climax or Ending to edit it.");
        return;
    }
    const int index = model.section;
    const auto& section = model.sections[(size_t) index];
    // A section not set yet is offered a ten-second span, shorter when the reference ends sooner.
    const double end = section.start < section.end ? section.end : juce::jmin (section.start + 10.0, model.duration);

    auto window = std::make_unique<juce::AlertWindow> (
        "Reference section", "Enter times in seconds. This only changes your reference markers.",
        juce::MessageBoxIconType::NoIcon, this);
    window->addTextEditor ("name", section.name, "Name");
    window->addTextEditor ("start", juce::String (section.start, 3), "Start (seconds)");
    window->addTextEditor ("end", juce::String (end, 3), "End (seconds)");
    window->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // The processor checks the values.
    openDialog (std::move (window), [slot, index] (ReferenceEditor& editor, juce::AlertWindow& w) {
        editor.processor.editSection (slot, index, w.getTextEditorContents ("start").getDoubleValue(),
                                      w.getTextEditorContents ("end").getDoubleValue(),
                                      w.getTextEditorContents ("name"));
        // Selects the edited section again after the save, so that it is the slot's current one
        // whatever was chosen meanwhile.
        editor.processor.selectSection (slot, index);
    });
}

void ReferenceEditor::openDialog (std::unique_ptr<juce::AlertWindow> window,
                                  std::function<void (ReferenceEditor&, juce::AlertWindow&)> save)
{
    // One dialog at a time; it is modal and asynchronous, and deletes itself when dismissed.
    delete dialog.window.getComponent();
    window->setLookAndFeel (&dialogSkin);
    for (int i = 0; i < window->getNumChildComponents(); ++i)
        if (auto* field = dynamic_cast<juce::TextEditor*> (window->getChildComponent (i)))
        {
            // The fields were filled before they came here, and setting a font alone affects only
            // text entered later, so the font is applied to the existing text too.
            field->applyFontToAllText (DialogSkin::fieldFont());
            field->setIndents (8, 5);
        }
    dialog.window = window.get();

    // Both are weak pointers that turn null when their component is deleted, since the answer
    // arrives long after this function has returned.
    juce::Component::SafePointer<ReferenceEditor> editor (this);
    juce::Component::SafePointer<juce::AlertWindow> shown (window.get());
    // Ownership passes to JUCE's modal handling, which deletes the window on dismissal because of
    // the last argument. The pointer in dialog then clears itself, so neither the next openDialog
    // nor the editor's destruction deletes it twice. Only result 1, the Save button, runs save.
    window.release()->enterModalState (true, juce::ModalCallbackFunction::create ([editor, shown, save] (int result) {
                                           // A dialog answered after the window closed changes nothing.
                                           if (result == 1 && editor != nullptr && shown != nullptr)
                                               save (*editor, *shown);
                                       }),
                                       true);
}
