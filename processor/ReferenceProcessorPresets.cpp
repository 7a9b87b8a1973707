#include "processor/ReferenceProcessor.h"
#include "processor/PrivateCopy.h"
#include "processor/StateDocument.h"

// Preset files ("reference collections") and the reference library.

namespace
{
// Writes beside the target and moves the copy over it only once every byte is on disk. The
// framework's own file writer misses a short write (a full disk) and would then replace a good
// preset with a truncated one. The copy is hidden and has no .xml extension, so that no preset
// list ever shows it while it is being written.
bool writeReplacing (const juce::File& target, const juce::XmlElement& document)
{
    juce::MemoryOutputStream text;
    document.writeTo (text, {});

    juce::TemporaryFile temp (
        target, target.getParentDirectory().getNonexistentChildFile ("." + target.getFileName(), ".saving", false));
    {
        juce::FileOutputStream out (temp.getFile());
        if (! out.openedOk() || ! out.write (text.getData(), text.getDataSize()))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temp.getFile().getSize() == (juce::int64) text.getDataSize() && temp.overwriteTargetFileWithTemporary();
}

// "Name.ext", or on a clash "Name (2).ext", "Name (3).ext" and so on. A name that already ends
// in a bracketed number counts on from it, so copying "Song (2).wav" again gives "Song (3).wav".
juce::File libraryCopy (const juce::File& folder, const juce::File& source)
{
    const auto extension = source.getFileExtension();
    auto name = source.getFileNameWithoutExtension();
    auto target = folder.getChildFile (name + extension);
    if (! target.exists())
        return target;

    int number = 1;
    const int open = name.lastIndexOfChar ('(');
    const auto digits = name.substring (open + 1, name.length() - 1);
    if (open > 0 && name.endsWithChar (')') && digits.isNotEmpty() && digits.length() <= 6
        && digits.containsOnly ("0123456789"))
    {
        number = digits.getIntValue();
        name = name.substring (0, open).trimEnd();
    }
    do
        target = folder.getChildFile (name + " (" + juce::String (++number) + ")" + extension);
    while (target.exists());
    return target;
}
} // namespace

juce::File ReferenceProcessor::presetFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Pelinquart/Reference/Presets");
}

juce::File ReferenceProcessor::referenceFolder()
{
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory).getChildFile ("Pelinquart References");
}

bool ReferenceProcessor::savePreset (const juce::File& file, juce::String& error)
{
    const auto document = snapshot();
    if (! file.getParentDirectory().createDirectory().wasOk() || ! writeReplacing (file, *document))
    {
        error = "Could not save preset.";
        return false;
    }
    return true;
}

bool ReferenceProcessor::loadPreset (const juce::File& file, juce::String& error)
{
    const auto document = StateDocument::fromFile (file);
    if (document != nullptr && restore (*document))
    {
        hostNotices.changed();
        return true;
    }
    error = "This is not a Reference preset.";
    return false;
}

bool ReferenceProcessor::copyReference (int slot, juce::String& error)
{
    return libraryCopyJob (slot) (error);
}

// Everything the copy needs from the message thread is taken here: the slot's file and load
// generation, and both folders, which come from the environment.
FileWork::Job ReferenceProcessor::libraryCopyJob (int slot)
{
    slot = juce::jlimit (0, numSlots - 1, slot);
    const auto source = model (slot).file;
    const auto generation = loadGeneration[(size_t) slot].load();
    const auto library = referenceFolder();
    const auto copies = PrivateCopy::defaultFolder();

    return [this, slot, source, generation, library, copies] (juce::String& error) {
        if (! source.existsAsFile())
        {
            error = "Relink the missing file first.";
            return false;
        }
        if (! library.createDirectory().wasOk())
        {
            error = "Could not create reference folder.";
            return false;
        }

        const auto target = libraryCopy (library, source);
        // As with presets, a full disk can cut the copy short without the framework noticing.
        if (! source.copyFileTo (target) || target.getSize() != source.getSize())
        {
            target.deleteFile();
            error = "Could not copy reference.";
            return false;
        }
        if (! linkLibraryCopy (slot, generation, source, target, copies))
            error = "Copied to Pelinquart References. The slot changed meanwhile, so it keeps its new file.";
        return true;
    };
}

bool ReferenceProcessor::linkLibraryCopy (int slot, int64_t generation, const juce::File& source,
                                          const juce::File& copy, const juce::File& copyFolder)
{
    // Under the model lock, so that no restore or load slips in between the check and the link.
    const juce::ScopedLock sl (modelLock);
    if (loadGeneration[(size_t) slot].load() != generation || models[(size_t) slot].file != source)
        return false;
    startLoad (slot, copy, true, true, copyFolder);
    return true;
}

bool ReferenceProcessor::keepCopy (int slot, FileDone done)
{
    if (libraryWork != nullptr)
        return false;
    startFileWork (libraryWork, libraryCopyJob (slot), std::move (done));
    return true;
}

bool ReferenceProcessor::savePresetInBackground (const juce::File& file, FileDone done)
{
    if (presetWork != nullptr)
        return false;
    startFileWork (
        presetWork, [this, file] (juce::String& error) { return savePreset (file, error); }, std::move (done));
    return true;
}

void ReferenceProcessor::startFileWork (std::unique_ptr<FileWork>& work, FileWork::Job job, FileDone done)
{
    std::weak_ptr<int> processorAlive = alive;
    work =
        std::make_unique<FileWork> (std::move (job), [processorAlive, &work, done] (bool ok, const juce::String& text) {
            if (processorAlive.expired())
                return;
            work.reset(); // its thread has ended: the outcome is posted last
            if (done)
                done (ok, text);
        });
}
