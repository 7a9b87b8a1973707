#include "editor/ReferenceEditor.h"

#include <algorithm>
#include <utility>

// Reference files and presets from the window: the chooser, drops, the library copy, removing
// a slot, and listing, stepping through, loading and saving presets. The processor does the
// work and returns the texts the user reads.

namespace
{
constexpr int noPresetsId = 90000;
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

void ReferenceEditor::filesDropped (const juce::StringArray& files, int x, int y)
{
    // On the header row the third under the drop picks the first slot; anywhere else the
    // current slot does. Up to three files fill the slots from there, wrapping around.
    int target = currentSlot();
    if (y >= headerTop && y <= headerBottom)
        target = juce::jlimit (0, ReferenceProcessor::numSlots - 1, (x * 3) / juce::jmax (getWidth(), 1));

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
            presetBox.addItem (presetNames[presetNames.size() - 1], presetNames.size());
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

    juce::String error;
    if (! processor.loadPreset (presetFolder.getChildFile (presetNames[id - 1] + ".xml"), error))
    {
        message (error);
        return;
    }
    savedCollectionBox.setSelectedId (id, juce::dontSendNotification);
    message ("Preset loaded.");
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
    const auto name = juce::File::createLegalFileName (presetName.getText().trim());
    if (name.isEmpty() || name == "." || name == "..")
    {
        presetStatus.setText ("Enter a preset name.", juce::dontSendNotification);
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
    processor.savePresetInBackground (file, [editor, name] (bool saved, const juce::String& error) {
        if (editor != nullptr)
            editor->presetSaved (name, saved, error);
    });
}

void ReferenceEditor::presetSaved (const juce::String& name, bool saved, const juce::String& error)
{
    savePresetButton.setEnabled (true);
    if (! saved)
    {
        presetStatus.setText (error, juce::dontSendNotification);
        return;
    }
    refreshPresets();
    const int id = presetNames.indexOf (name) + 1;
    presetBox.setSelectedId (id, juce::dontSendNotification);
    savedCollectionBox.setSelectedId (id, juce::dontSendNotification);
    pendingReplace.clear();
    savePresetButton.setButtonText ("Save preset");
    presetStatus.setText ("Saved. Audio files remain linked in their original locations.", juce::dontSendNotification);
}
