#include "processor/ReferenceProcessor.h"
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
        return true;
    error = "This is not a Reference preset.";
    return false;
}

bool ReferenceProcessor::copyReference (int slot, juce::String& error)
{
    slot = juce::jlimit (0, numSlots - 1, slot);
    const auto source = model (slot).file;
    if (! source.existsAsFile())
    {
        error = "Relink the missing file first.";
        return false;
    }

    const auto library = referenceFolder();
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
    loadReference (slot, target, true);
    return true;
}
