#include "editor/ReferenceEditor.h"

#include <algorithm>
#include <utility>

// Reference files and presets from the window: the chooser, drops, the library copy, removing
// a slot, and listing, stepping through, loading and saving presets. The processor does the
// work and returns the texts the user reads.

namespace
{
const char* const referencePatterns = "*.wav;*.aif;*.aiff;*.aifc;*.w64;*.flac;*.ogg;*.mp3;*.m4a;*.opus";
constexpr int noPresetsId = 90000;
constexpr int headerTop = 42, headerBottom = 90; // the header row, where a drop picks its slot by the third
} // namespace

//==============================================================================
// Reference files

void ReferenceEditor::chooseFile (int slot, bool relink)
{
    // The chooser opens at the last known path, also when that file is missing.
    chooserRequest = { slot, relink, relink ? "Relink reference" : "Choose reference", processor.model (slot).file };
    chooser = std::make_unique<juce::FileChooser> (chooserRequest.title, chooserRequest.start, referencePatterns, true,
                                                   false, nullptr);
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

bool ReferenceEditor::isInterestedInFileDrag (const juce::StringArray&)
{
    // Every drag: the processor tells what it cannot read.
    return true;
}

void ReferenceEditor::filesDropped (const juce::StringArray& files, int x, int y)
{
    // On the header row the third under the drop picks the first slot; anywhere else the
    // current slot does. Up to three files fill the slots from there, wrapping around.
    int target = currentSlot();
    if (y >= headerTop && y <= headerBottom)
        target = juce::jlimit (0, ReferenceProcessor::numSlots - 1, (x * 3) / juce::jmax (getWidth(), 1));

    for (int i = 0; i < juce::jmin (files.size(), ReferenceProcessor::numSlots); ++i)
        if (juce::File::isAbsolutePath (files[i]))
            loadSlot ((target + i) % ReferenceProcessor::numSlots, juce::File (files[i]), false);
}

void ReferenceEditor::loadSlot (int slot, const juce::File& file, bool keepSettings)
{
    processor.loadReference (slot, file, keepSettings);
    afterCopyOf (slot, [this, slot, file, keepSettings] { processor.loadReference (slot, file, keepSettings); });
}

void ReferenceEditor::removeSlot (int slot)
{
    processor.clearReference (slot);
    afterCopyOf (slot, [this, slot] { processor.clearReference (slot); });
}

void ReferenceEditor::afterCopyOf (int slot, std::function<void()> replay)
{
    // The library copy of this slot links its copy when it ends; the user's newer choice wins.
    if (libraryCopy != nullptr && copySlot == slot)
        afterCopy = std::move (replay);
}

void ReferenceEditor::keepCopy (int slot)
{
    if (libraryCopy != nullptr)
        return;
    // Shown until the copy ends, however long it takes.
    message ("Copying " + processor.model (slot).file.getFileName() + " to Pelinquart References...");
    statusExpiry = 0.0;

    copySlot = slot;
    juce::Component::SafePointer<ReferenceEditor> editor (this);
    libraryCopy = std::make_unique<FileWork> (
        [&p = processor, slot] (juce::String& error) { return p.copyReference (slot, error); },
        [editor] (bool copied, const juce::String& error) {
            if (editor != nullptr)
                editor->copyFinished (copied, error);
        });
}

void ReferenceEditor::copyFinished (bool copied, const juce::String& error)
{
    libraryCopy.reset();
    copySlot = -1;
    if (auto replay = std::exchange (afterCopy, nullptr); replay && copied)
        replay();
    message (copied ? juce::String ("Copied to Pelinquart References.") : error);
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

    // A library copy under way would link its slot over the preset's file when it ends.
    if (libraryCopy != nullptr)
    {
        const auto file = processor.model (copySlot).file;
        afterCopyOf (copySlot, [this, slot = copySlot, file] {
            if (file == juce::File())
                processor.clearReference (slot);
            else
                processor.loadReference (slot, file, true);
        });
    }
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
    if (presetSave != nullptr)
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
    presetSave =
        std::make_unique<FileWork> ([&p = processor, file] (juce::String& error) { return p.savePreset (file, error); },
                                    [editor, name] (bool saved, const juce::String& error) {
                                        if (editor != nullptr)
                                            editor->presetSaved (name, saved, error);
                                    });
}

void ReferenceEditor::presetSaved (const juce::String& name, bool saved, const juce::String& error)
{
    presetSave.reset();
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
