/*
 * Checks how presets are saved and loaded and how reference audio is copied into the user's
 * library, using real files in a temporary home. Each test gets a new home and host from the
 * fixture, acts on the processor, then judges it by the returned flag, the error text, the
 * folder's contents and the state left behind. Full disks are imitated by a file size limit that
 * holds for the whole process, so it spans just the call under test. Audio loads finish in the
 * background, so tests wait for them before reading restored state or streams.
 */
#include "StateTesting.h"
#include "processor/StateDocument.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
using namespace stateTesting;

// Lets files of this process grow to at most the given size: a write beyond it comes up short
// without an error, as on a full disk.
class FileSizeLimit
{
public:
    // Just the soft limit is lowered. The hard limit stays as it was read, which lets an
    // unprivileged process raise the soft one again in the destructor.
    explicit FileSizeLimit (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &previous);
        // By default SIGXFSZ ends the process at a write past the limit. Once it is ignored, the
        // write reports the failure to its caller instead.
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit limited = previous;
        limited.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &limited);
    }

    // The limit goes back first, so the signal's former action cannot return while the low limit
    // still holds.
    ~FileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

private:
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};

// Hidden files are listed too, so a temporary file left behind shows up in the result. The sort is
// by character code, which puts "Song (2).wav" before "Song.wav", as a space comes before a dot.
juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}

// Uses EXPECT_TRUE because the fatal ASSERT macros need a function that returns void. A failed
// write is reported and the caller goes on.
juce::File writeSong (const juce::File& file, double seconds = 2.0)
{
    file.getParentDirectory().createDirectory();
    EXPECT_TRUE (fixtures::writeAudio (file, fixtures::sine (48000.0, seconds, 330.0, 0.5f), 48000.0));
    return file;
}

// The home is declared before the host, so it exists when the processor is built and outlasts it.
class PresetLibrary : public ::testing::Test
{
protected:
    TemporaryHome home;
    Host host;
    ReferenceProcessor& p = host.processor;
};

TEST_F (PresetLibrary, FoldersLieInTheUsersConfigurationAndMusicFolders)
{
    EXPECT_EQ (ReferenceProcessor::presetFolder().getFullPathName(),
               home.path().getChildFile (".config/Pelinquart/Reference/Presets").getFullPathName());
    EXPECT_EQ (ReferenceProcessor::referenceFolder().getFullPathName(),
               home.path().getChildFile ("Music/Pelinquart References").getFullPathName());

    // A music folder named by the desktop's user-dirs file is used when it exists.
    ASSERT_TRUE (home.path().getChildFile ("Musik").createDirectory());
    ASSERT_TRUE (home.path().getChildFile (".config").createDirectory());
    ASSERT_TRUE (
        home.path().getChildFile (".config/user-dirs.dirs").replaceWithText ("XDG_MUSIC_DIR=\"$HOME/Musik\"\n"));
    // The same static call now gives another answer, so the folder must be looked up anew and not
    // remembered from the first call.
    EXPECT_EQ (ReferenceProcessor::referenceFolder().getFullPathName(),
               home.path().getChildFile ("Musik/Pelinquart References").getFullPathName());
}

TEST_F (PresetLibrary, SavingCreatesTheFolderAndLoadingRestoresEverything)
{
    ASSERT_TRUE (host.load (1, writeSong (home.path().getChildFile ("songs/Song.wav"))));
    setEverything (p);
    const auto preset = ReferenceProcessor::presetFolder().getChildFile ("Loud masters.xml");
    // Proves that the save below has to create the folder itself.
    ASSERT_FALSE (preset.getParentDirectory().exists());

    juce::String error;
    ASSERT_TRUE (p.savePreset (preset, error)) << error;
    EXPECT_TRUE (preset.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));

    Host other;
    ASSERT_TRUE (other.processor.loadPreset (preset, error)) << error;
    // loadPreset returns before the audio is there. Capturing or asking for the stream earlier
    // would race with the load.
    ASSERT_TRUE (waitForLoads (other.processor));
    EXPECT_EQ (differences (capture (p), capture (other.processor), 1.0e-5f, false), "");
    EXPECT_NE (other.processor.stream (1), nullptr);
}

TEST_F (PresetLibrary, APresetWithAByteOrderMarkLoads)
{
    const auto preset = home.path().getChildFile ("bom.xml");
    // An unusual width shows that the document was applied and not just accepted.
    p.width = 2345;
    juce::MemoryOutputStream out;
    out.write ("\xef\xbb\xbf", 3);
    p.snapshot()->writeTo (out);
    ASSERT_TRUE (preset.replaceWithData (out.getData(), out.getDataSize()));

    ReferenceProcessor fresh;
    juce::String error;
    EXPECT_TRUE (fresh.loadPreset (preset, error));
    EXPECT_EQ (fresh.width.load(), 2345);
}

TEST_F (PresetLibrary, SavingOverAPresetReplacesItWholeOrNotAtAll)
{
    const auto preset = ReferenceProcessor::presetFolder().getChildFile ("Mine.xml");
    juce::String error;
    ASSERT_TRUE (p.savePreset (preset, error));
    p.width = 2000;
    ASSERT_TRUE (p.savePreset (preset, error));
    const auto saved = preset.loadFileAsString();
    EXPECT_TRUE (saved.contains ("width=\"2000\""));
    EXPECT_EQ (namesIn (preset.getParentDirectory()).joinIntoString ("|"), "Mine.xml");

    p.width = 3000;
    {
        // The limit must end before the checks below, since it affects every file this process
        // writes. Half the saved length is too little for the new preset, which is about as long
        // as the old one.
        const FileSizeLimit limit ((rlim_t) saved.length() / 2); // the disk fills halfway through
        EXPECT_FALSE (p.savePreset (preset, error));
    }
    EXPECT_EQ (error, "Could not save preset.");
    // The failed save leaves the older preset with width 2000, and no partial file beside it.
    EXPECT_EQ (preset.loadFileAsString(), saved);
    EXPECT_EQ (namesIn (preset.getParentDirectory()).joinIntoString ("|"), "Mine.xml");
}

TEST_F (PresetLibrary, APresetBeingSavedNeverShowsInThePresetList)
{
    // Every name that appears in the folder while a preset is saved over an older one.
    const auto preset = ReferenceProcessor::presetFolder().getChildFile ("Mine.xml");
    juce::String error;
    ASSERT_TRUE (p.savePreset (preset, error));
    // Non-blocking, so the read loop below ends with an error result once the queued events are
    // used up instead of waiting for more.
    const int watch = inotify_init1 (IN_NONBLOCK);
    ASSERT_GE (watch, 0);
    // The watch starts after the first save, because the folder must exist and that save's own
    // events do not matter. IN_MOVED_TO catches names that arrive by renaming.
    ASSERT_GE (
        inotify_add_watch (watch, preset.getParentDirectory().getFullPathName().toRawUTF8(), IN_CREATE | IN_MOVED_TO),
        0);
    ASSERT_TRUE (p.savePreset (preset, error));

    juce::StringArray appeared;
    alignas (inotify_event) char events[4096];
    // Events vary in size: a fixed header is followed by len bytes of padded name. Each step must
    // add both, or the next header would be read from the wrong place.
    for (auto got = read (watch, events, sizeof (events)); got > 0; got = read (watch, events, sizeof (events)))
        for (char* e = events; e < events + got; e += sizeof (inotify_event) + ((inotify_event*) e)->len)
            appeared.add (((inotify_event*) e)->name);
    close (watch);

    // Without this, a watch that reported nothing would let the loop below pass unchecked.
    ASSERT_FALSE (appeared.isEmpty());
    for (const auto& name : appeared)
        EXPECT_TRUE (name == "Mine.xml" || (name.startsWithChar ('.') && ! name.endsWith (".xml"))) << name;
    EXPECT_EQ (namesIn (preset.getParentDirectory()).joinIntoString ("|"), "Mine.xml");
}

TEST_F (PresetLibrary, SavingFailsWhereTheFolderCannotBeMade)
{
    // A plain file stands where a parent folder is needed, so creating "sub" inside it must fail.
    const auto blocker = home.path().getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("a file where a folder would go"));
    juce::String error;
    EXPECT_FALSE (p.savePreset (blocker.getChildFile ("sub/Preset.xml"), error));
    EXPECT_EQ (error, "Could not save preset.");
}

TEST_F (PresetLibrary, MissingAndOversizedFilesAreNotPresets)
{
    const auto before = capture (p);
    const auto huge = home.path().getChildFile ("huge.xml");
    {
        // Seeking past the limit and writing one byte gives a file of maxFileBytes + 2 bytes
        // without writing them all. The block closes the stream before the file is loaded.
        juce::FileOutputStream out (huge);
        ASSERT_TRUE (out.setPosition (StateDocument::maxFileBytes + 1));
        out.writeByte (0);
    }
    for (const auto& file : { home.path().getChildFile ("absent.xml"), huge, home.path() })
    {
        juce::String error;
        EXPECT_FALSE (p.loadPreset (file, error)) << file.getFullPathName();
        EXPECT_EQ (error, "This is not a Reference preset.");
    }
    EXPECT_EQ (differences (before, capture (p)), "");
}

TEST_F (PresetLibrary, KeepCopyNumbersClashesAndLinksTheNewestCopy)
{
    const auto song = writeSong (home.path().getChildFile ("incoming/Song.wav"));
    ASSERT_TRUE (host.load (0, song));
    p.setTrim (0, -5.0f);
    p.editSection (0, 1, 0.5, 1.5, "Hook");
    p.selectSection (0, 1);

    const auto library = ReferenceProcessor::referenceFolder();
    juce::String error;
    // The first copy finds its name free. It becomes slot 0's file, so the second round copies the
    // library's own "Song.wav" and has to take number 2.
    for (const auto* expected : { "Song.wav", "Song (2).wav" })
    {
        SCOPED_TRACE (expected);
        ASSERT_TRUE (p.copyReference (0, error)) << error;
        const auto copy = library.getChildFile (expected);
        EXPECT_EQ (copy.getSize(), song.getSize());
        EXPECT_EQ (p.model (0).file.getFullPathName(), copy.getFullPathName());
        // The model names the copy at once, while its audio may still be loading.
        ASSERT_TRUE (waitForLoads (p));
    }
    EXPECT_EQ (namesIn (library).joinIntoString ("|"), "Song (2).wav|Song.wav");

    // A copy of the second copy counts on from its number.
    ASSERT_TRUE (p.copyReference (0, error));
    // The number is raised, not stacked: the result is not "Song (2) (2).wav".
    EXPECT_EQ (p.model (0).file.getFileName(), "Song (3).wav");
    ASSERT_TRUE (waitForLoads (p));
    // Section, loop points and trim were set before the first copy and must survive three changes
    // of file.
    const auto m = p.model (0);
    EXPECT_EQ (m.section, 1);
    EXPECT_EQ (m.sections[1].end, 1.5);
    ASSERT_NE (p.stream (0), nullptr);
    EXPECT_EQ (p.stream (0)->trim.load(), -5.0f);
    EXPECT_TRUE (song.existsAsFile());
}

TEST_F (PresetLibrary, KeepCopyFailuresSayWhyAndChangeNothing)
{
    juce::String error;
    // An empty slot gets the same message as a slot whose file is gone.
    EXPECT_FALSE (p.copyReference (0, error));
    EXPECT_EQ (error, "Relink the missing file first.");

    const auto gone = writeSong (home.path().getChildFile ("gone.wav"));
    ASSERT_TRUE (host.load (1, gone));
    // The file vanishes after a successful load, so having loaded it once is not enough to copy
    // it.
    gone.deleteFile();
    EXPECT_FALSE (p.copyReference (1, error));
    EXPECT_EQ (error, "Relink the missing file first.");

    const auto song = writeSong (home.path().getChildFile ("Song.wav"));
    ASSERT_TRUE (host.load (2, song));
    const auto music = home.path().getChildFile ("Music");
    // With a file named Music in the way, the reference folder below it cannot be created.
    ASSERT_TRUE (music.replaceWithText ("not a folder"));
    EXPECT_FALSE (p.copyReference (2, error));
    EXPECT_EQ (error, "Could not create reference folder.");

    ASSERT_TRUE (music.deleteFile());
    ASSERT_TRUE (ReferenceProcessor::referenceFolder().createDirectory());
    {
        const FileSizeLimit limit ((rlim_t) song.getSize() / 3); // the disk fills during the copy
        EXPECT_FALSE (p.copyReference (2, error));
    }
    EXPECT_EQ (error, "Could not copy reference.");
    // A copy that breaks off must remove its partial file and leave the slot linked to the
    // original, with no load started.
    EXPECT_TRUE (namesIn (ReferenceProcessor::referenceFolder()).isEmpty());
    EXPECT_EQ (p.model (2).file.getFullPathName(), song.getFullPathName());
    EXPECT_FALSE (p.model (2).loading);
}
} // namespace
