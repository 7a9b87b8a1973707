#include "editor/ReferenceEditor.h"

#include "look/Palette.h"

#include <algorithm>
#include <utility>

// Reference files and presets from the window: the chooser, drops, the library copy, removing
// a slot, and listing, stepping through, loading and saving presets. The processor does the
// work and returns the texts the user reads.

namespace
{
constexpr int noPresetsId = 90000;
constexpr int maxPresetNameBytes = 200;
constexpr int headerTop = 42, headerBottom = 90; // the header row, where a drop picks its slot by the third
} // namespace

//==============================================================================
// Reference files

void ReferenceEditor::chooseFile (int slot, bool relink)
{
    // The chooser opens at the last known path, also when that file is missing.
    chooserRequest = { slot, relink, relink ? "Relink reference" : "Choose reference", processor.model (slot).file,
                       processor.referencePatterns() };
    chooser = std::make_unique<juce::FileChooser> (chooserRequest.title, chooserRequest.start, chooserRequest.patterns,
                                                   true, false, nullptr);
    if (! chooserOnScreen)
        return;

    juce::Component::SafePointer<ReferenceEditor> editor (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [editor, slot, relink] (const juce::FileChooser& fc) {
                              if (editor != nullptr)
                                  editor->fileChosen (slot, relink, fc.getResult());
                          });
}

void ReferenceEditor::fileChosen (int slot, bool relink, const juce::File& file)
{
    // A cancelled chooser gives no file; a folder or a vanished file is no answer either.
    if (! file.existsAsFile())
        return;
    loadSlot (slot, file, relink);
    processor.set (ParameterIds::slot, (float) slot);
    message ("Loading " + file.getFileName() + "...");
}

juce::Array<juce::File> ReferenceEditor::openableFiles (const juce::StringArray& paths) const
{
    juce::Array<juce::File> openable;
    for (const auto& path : paths)
        if (juce::File::isAbsolutePath (path) && processor.canOpen (juce::File (path)))
            openable.add (juce::File (path));
    return openable;
}

bool ReferenceEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    // Only a drag with audio the readers know: a text file dropped by mistake changes nothing.
    return ! openableFiles (files).isEmpty();
}

// A slot's key in the main view, or its row on the References page while that shows, takes the
// drop; elsewhere the third of the header row under the drop picks the slot, and anywhere else
// the current slot does.
int ReferenceEditor::dropSlotAt (juce::Point<int> p) const
{
    for (int s = 0; s < ReferenceProcessor::numSlots; ++s)
        if (dropAreas (s).containsPoint (p))
            return s;
    if (p.y >= headerTop && p.y <= headerBottom)
        return juce::jlimit (0, ReferenceProcessor::numSlots - 1, (p.x * 3) / juce::jmax (getWidth(), 1));
    return currentSlot();
}

juce::RectangleList<int> ReferenceEditor::dropAreas (int slot) const
{
    juce::RectangleList<int> areas;
    const auto& card = cards[(size_t) slot];
    auto area = [this] (const juce::Component& c) { return getLocalArea (&c, c.getLocalBounds()); };
    // Shown within this window, whether or not the window is on screen yet.
    auto shown = [this] (const juce::Component& c) {
        for (auto* p = &c; p != nullptr && p != this; p = p->getParentComponent())
            if (! p->isVisible())
                return false;
        return true;
    };
    if (overlay != nullptr && overlay->isVisible())
    {
        // The page's row: the name and its three keys, as far as the page shows it.
        if (shown (slotLabels[(size_t) slot]))
        {
            auto row = area (slotLabels[(size_t) slot]).getUnion (area (card.remove));
            areas.add (row.getIntersection (getLocalArea (&referenceViewport, referenceViewport.getLocalBounds())));
        }
        return areas;
    }
    if (shown (card.slot))
        areas.add (area (card.slot));
    return areas;
}

void ReferenceEditor::lightDropTarget (int slot)
{
    if (slot == litDropSlot)
        return;
    litDropSlot = slot;
    repaint();
}

void ReferenceEditor::fileDragEnter (const juce::StringArray&, int x, int y)
{
    lightDropTarget (dropSlotAt ({ x, y }));
}

void ReferenceEditor::fileDragMove (const juce::StringArray&, int x, int y)
{
    lightDropTarget (dropSlotAt ({ x, y }));
}

void ReferenceEditor::fileDragExit (const juce::StringArray&)
{
    lightDropTarget (-1);
}

void ReferenceEditor::paintOverChildren (juce::Graphics& g)
{
    if (litDropSlot < 0)
        return;
    // The slot a drop would fill, lit in the reference colour over whatever shows it.
    const auto lit = juce::Colour (KeyPalette::bKey);
    for (const auto& r : dropAreas (litDropSlot))
    {
        const auto box = r.toFloat().expanded (2.0f);
        g.setColour (lit.withAlpha (0.16f));
        g.fillRoundedRectangle (box, 6.0f);
        g.setColour (lit);
        g.drawRoundedRectangle (box.reduced (0.75f), 6.0f, 1.5f);
    }
}

void ReferenceEditor::filesDropped (const juce::StringArray& files, int x, int y)
{
    // Up to three files fill the slots from the one under the drop, wrapping around.
    lightDropTarget (-1);
    const int target = dropSlotAt ({ x, y });

    const auto openable = openableFiles (files);
    if (openable.size() < files.size())
        message (openable.isEmpty() ? "Not an audio file: " + juce::File (files[0]).getFileName()
                                    : juce::String ("Only the audio files were loaded."));
    for (int i = 0; i < juce::jmin (openable.size(), ReferenceProcessor::numSlots); ++i)
        loadSlot ((target + i) % ReferenceProcessor::numSlots, openable[i], false);
}

void ReferenceEditor::loadSlot (int slot, const juce::File& file, bool keepSettings)
{
    // A library copy of this slot under way sees the change and leaves the slot to it.
    processor.loadReference (slot, file, keepSettings);
}

void ReferenceEditor::removeSlot (int slot)
{
    processor.clearReference (slot);
}

void ReferenceEditor::keepCopy (int slot)
{
    juce::Component::SafePointer<ReferenceEditor> editor (this);
    const auto name = processor.model (slot).file.getFileName();
    const bool started = processor.keepCopy (slot, [editor] (bool copied, const juce::String& text) {
        if (editor != nullptr)
            editor->copyFinished (copied, text);
    });
    if (! started)
        return;
    // Shown until the copy ends, however long it takes.
    message ("Copying " + name + " to Pelinquart References...");
    statusExpiry = 0.0;
}

void ReferenceEditor::copyFinished (bool copied, const juce::String& text)
{
    message (copied && text.isEmpty() ? juce::String ("Copied to Pelinquart References.") : text);
}

//==============================================================================
// Presets

void ReferenceEditor::refreshPresets()
{
    const auto shown = presetBox.getText();
    presetBox.clear (juce::dontSendNotification);
    savedCollectionBox.clear (juce::dontSendNotification);
    presetNames.clear();

    auto files = presetFolder.findChildFiles (juce::File::findFiles, false, "*.xml", juce::File::FollowSymlinks::yes);
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) {
        return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0;
    });
    if (files.isEmpty())
    {
        presetBox.addItem ("No saved collections", noPresetsId);
        presetBox.setItemEnabled (noPresetsId, false);
    }
    else
    {
        presetBox.addSectionHeading ("REFERENCE COLLECTIONS");
        for (const auto& file : files)
        {
            presetNames.add (file.getFileNameWithoutExtension());
            presetBox.addPreset (presetNames[presetNames.size() - 1], presetNames.size());
            savedCollectionBox.addItem (presetNames[presetNames.size() - 1], presetNames.size());
        }
    }

    const int id = presetNames.indexOf (shown) + 1;
    presetBox.setSelectedId (id, juce::dontSendNotification);
    savedCollectionBox.setSelectedId (id, juce::dontSendNotification);
    const bool steps = presetNames.size() >= 2;
    previousPresetButton.setEnabled (steps);
    nextPresetButton.setEnabled (steps);
}

void ReferenceEditor::stepPreset (int delta)
{
    const int count = presetNames.size();
    if (count == 0)
        return;
    // A text that names no preset steps to the first one forward and to the last one back.
    const int index = presetNames.indexOf (presetBox.getText());
    const int id = index < 0 ? (delta > 0 ? 1 : count) : (index + delta + count) % count + 1;
    presetBox.setSelectedId (id, juce::sendNotificationSync);
}

void ReferenceEditor::loadSelectedPreset()
{
    // The heading and "No saved collections" are no presets.
    const int id = presetBox.getSelectedId();
    if (id < 1 || id > presetNames.size())
        return;

    const auto name = presetNames[id - 1];
    const auto file = presetFolder.getChildFile (name + ".xml");
    if (! file.existsAsFile())
    {
        // Deleted or renamed outside: the list is read again.
        showPreset (loadedPreset);
        refreshPresets();
        message ("The preset " + name.quoted() + " is no longer in the preset folder.");
        return;
    }

    juce::String error;
    if (! processor.loadPreset (file, error))
    {
        // The well goes back to what it showed, so that the next Save does not offer to replace
        // the failed preset with a state that came from another one.
        showPreset (loadedPreset);
        message (error);
        return;
    }
    showPreset (name);
    message ("Preset loaded.");
}

void ReferenceEditor::showPreset (const juce::String& name)
{
    loadedPreset = presetNames.contains (name) ? name : juce::String();
    const int id = presetNames.indexOf (loadedPreset) + 1;
    presetBox.setSelectedId (id, juce::dontSendNotification);
    savedCollectionBox.setSelectedId (id, juce::dontSendNotification);
}

void ReferenceEditor::choosePresetFromPage()
{
    const int id = savedCollectionBox.getSelectedId();
    if (id >= 1 && id <= presetNames.size())
        presetBox.setSelectedId (id, juce::sendNotificationSync);
}

void ReferenceEditor::prefillPresetName()
{
    // Without a change notification: a replacement waiting for its second click still waits.
    const auto shown = presetBox.getText();
    presetName.setText (presetNames.contains (shown) ? shown : juce::String(), juce::dontSendNotification);
}

void ReferenceEditor::presetNameEdited()
{
    // A new name cancels a replacement waiting for confirmation.
    pendingReplace.clear();
    savePresetButton.setButtonText ("Save preset");
    presetStatus.setText ({}, juce::dontSendNotification);
}

void ReferenceEditor::savePresetClicked()
{
    if (processor.savingPreset())
        return; // Return pressed again while the key waits
    const auto typed = presetName.getText().trim();
    const auto name = juce::File::createLegalFileName (typed);
    if (name.isEmpty() || name == "." || name == "..")
    {
        presetStatus.setText ("Enter a preset name.", juce::dontSendNotification);
        return;
    }
    // File names end at 255 bytes, and the file is written beside its target under a longer name.
    const auto bytes = (int) name.getNumBytesAsUTF8();
    if (bytes > maxPresetNameBytes)
    {
        presetStatus.setText ("Preset names can be up to " + juce::String (maxPresetNameBytes) + " bytes; this one has "
                                  + juce::String (bytes) + ". Letters outside Latin take 2 to 4 bytes each.",
                              juce::dontSendNotification);
        return;
    }

    const auto file = presetFolder.getChildFile (name + ".xml");
    if (file.exists() && pendingReplace != name)
    {
        // Saving over a preset takes a second click on the same name.
        pendingReplace = name;
        presetStatus.setText ("A preset with this name exists. Click Replace preset to confirm.",
                              juce::dontSendNotification);
        savePresetButton.setButtonText ("Replace preset");
        return;
    }

    // Written off the message thread: a disk busy with the host's recording can hold a small
    // write for a long time.
    savePresetButton.setEnabled (false);
    juce::Component::SafePointer<ReferenceEditor> editor (this);
    processor.savePresetInBackground (file, [editor, name, typed] (bool saved, const juce::String& error) {
        if (editor != nullptr)
            editor->presetSaved (name, name != typed, saved, error);
    });
}

void ReferenceEditor::presetSaved (const juce::String& name, bool renamed, bool saved, const juce::String& error)
{
    savePresetButton.setEnabled (true);
    if (! saved)
    {
        presetStatus.setText (error, juce::dontSendNotification);
        return;
    }
    refreshPresets();
    showPreset (name);
    pendingReplace.clear();
    savePresetButton.setButtonText ("Save preset");
    // A name that could not be a file name as typed is said back as saved.
    presetStatus.setText ((renamed ? "Saved as " + name.quoted() + "." : juce::String ("Saved."))
                              + " Audio files remain linked in their original locations.",
                          juce::dontSendNotification);
}
