// Reference files and presets from the window: the chooser, drops, the library copy, removing
// a slot, the preset lists, stepping, loading and the save flow.

#include "EditorUser.h"
#include "support/Painting.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using Files = EditorAtWork;

// The file is read from the slot's model, which holds the link as soon as a load is asked for.
// Tests can therefore check it before the audio has finished loading.
juce::File linked (ReferenceProcessor& p, int slot)
{
    return p.model (slot).file;
}

TEST_F (Files, AnEmptySlotsKeyOpensTheChooserAndTheAnswerLoadsIt)
{
    // Slot keys count from zero, so "slot1" is the second slot, and the chooser must carry that
    // same index.
    user->click ("slot1");
    ASSERT_TRUE (user->chooserOpen());
    EXPECT_EQ (user->chooser().title, "Choose reference");
    EXPECT_EQ (user->chooser().slot, 1);
    EXPECT_FALSE (user->chooser().relink);

    const auto file = song ("Song.wav");
    user->answerChooser (file);
    // Link, current slot and message are checked without waiting for the load, so the answer must
    // set them at once.
    EXPECT_EQ (linked (processor, 1), file);
    EXPECT_EQ (value ("slot"), 1.0f);
    EXPECT_EQ (user->postedText(), "Loading Song.wav...");

    // A slot with a file is chosen, not reloaded.
    ASSERT_TRUE (waitForLoads (processor));
    // Another slot is made current first, so that the click has something to change.
    processor.set ("slot", 0.0f);
    user->click ("slot1");
    EXPECT_EQ (value ("slot"), 1.0f);
    EXPECT_EQ (user->chooser().title, "Choose reference") << "no new chooser";
}

TEST_F (Files, CancellingOrChoosingAFolderDoesNothing)
{
    user->click ("load0");
    // The state is taken with the chooser already open, so just the answers are compared. An empty
    // file means the user cancelled. The other two are a folder and a path where no file exists,
    // and neither may change a slot or post a message.
    const auto before = stateTesting::capture (processor);
    user->answerChooser (juce::File());
    user->answerChooser (files.path());
    user->answerChooser (files.file ("Never written.wav"));
    EXPECT_EQ (stateTesting::differences (before, stateTesting::capture (processor)), "");
    EXPECT_EQ (user->postedText(), "");
}

TEST_F (Files, AMissingFileIsRelinkedFromItsOldPathKeepingItsSettings)
{
    const auto old = files.file ("Moved away.wav");
    loaded (2, song ("Moved away.wav"));
    processor.editSection (2, 0, 0.5, 1.5, "Verse");
    processor.selectSection (2, 0);
    processor.setOffset (2, 4.0);
    ASSERT_TRUE (old.deleteFile());
    processor.clearReference (2); // as a restored session finds it
    processor.loadReference (2, old, true);
    ASSERT_TRUE (waitForLoads (processor));
    processor.set ("slot", 2.0f);
    user->tick();
    ASSERT_EQ (user->key ("load2").getButtonText(), "Relink");

    for (const char* key : { "load2", "loadButton" })
    {
        user->click (key);
        EXPECT_EQ (user->chooser().title, "Relink reference") << key;
        EXPECT_EQ (user->chooser().start, old) << key;
        EXPECT_TRUE (user->chooser().relink) << key;
        EXPECT_EQ (user->chooser().slot, 2) << key;
    }
    const auto found = song ("Found again.wav");
    user->answerChooser (found);
    ASSERT_TRUE (waitForLoads (processor));
    const auto model = processor.model (2);
    EXPECT_EQ (model.file, found);
    EXPECT_EQ (model.message, "");
    EXPECT_EQ (model.section, 0);
    EXPECT_DOUBLE_EQ (model.offset, 4.0);
    EXPECT_EQ (model.sections[0].name, "Verse");
}

TEST_F (Files, DropsOnTheHeaderThirdsFillSlotsFromThatThird)
{
    // These are just paths; no audio is written for them. The test looks at which slot gets which
    // link, and that does not need a file that can be read.
    juce::StringArray four;
    for (auto name : { "One.wav", "Two.wav", "Three.wav", "Four.wav" })
        four.add (files.file (name).getFullPathName());
    EXPECT_TRUE (editor->isInterestedInFileDrag (four));

    // A drop takes the first few of the four files, a point in the window and the current slot.
    // The list gives the expected slot for each accepted file, in the order of the files.
    struct Drop
    {
        int count, x, y, currentSlot;
        std::vector<int> slots; // where files 1, 2, 3 land
    };
    // Inside the row, from y 42 to 90, the horizontal third picks the first slot. Two files at x
    // 1500 go to slot 2 and then wrap around to slot 0. Outside the row x does not matter and
    // filling begins at the current slot. In each row the current slot differs from the third
    // under the pointer, so mixing up the two rules would fail.
    const Drop drops[] = {
        { 4, 100, 60, 1, { 0, 1, 2 } }, // the left third; the fourth file is ignored
        { 2, 1500, 60, 0, { 2, 0 } },   // the right third wraps around
        { 1, 800, 42, 2, { 1 } },       // the middle third, at the row's top
        { 1, 1599, 90, 0, { 2 } },      // and its bottom
        { 2, 100, 300, 1, { 1, 2 } },   // below the header: the current slot first
        { 1, 100, 41, 2, { 2 } },       // just above the row
        { 1, 1500, 91, 0, { 0 } },      // just below it
    };
    for (const auto& drop : drops)
    {
        SCOPED_TRACE ("drop at " + std::to_string (drop.x) + ", " + std::to_string (drop.y));
        // The slots are emptied for each drop, or links left from the row before would be counted
        // below.
        for (int s = 0; s < 3; ++s)
            processor.clearReference (s);
        processor.set ("slot", (float) drop.currentSlot);
        juce::StringArray dropped;
        for (int i = 0; i < drop.count; ++i)
            dropped.add (four[i]);

        editor->filesDropped (dropped, drop.x, drop.y);
        for (size_t i = 0; i < drop.slots.size(); ++i)
            EXPECT_EQ (linked (processor, drop.slots[i]).getFullPathName(), four[(int) i]) << "file " << i;
        // Counting the filled slots catches a file that also landed in a slot where none was
        // expected.
        int filled = 0;
        for (int s = 0; s < 3; ++s)
            filled += linked (processor, s) != juce::File() ? 1 : 0;
        EXPECT_EQ (filled, (int) drop.slots.size());
        EXPECT_EQ (value ("slot"), (float) drop.currentSlot) << "a drop chooses no slot";
        EXPECT_EQ (user->postedText(), "");
    }
    // The drops have started loads, and these must be over before the test ends.
    ASSERT_TRUE (waitForLoads (processor));
}

// A slot with everything a user sets on it.
void dressUp (ReferenceProcessor& p, int slot)
{
    p.editSection (slot, 1, 0.25, 1.5, "Chorus");
    p.selectSection (slot, 1);
    p.setOffset (slot, 3.5);
    p.setLoop (slot, true);
    p.setTrim (slot, -7.5f);
}

TEST_F (Files, ADropThatIsNoAudioLeavesTheSlotExactlyAsItWas)
{
    loaded (0, song ("Song.wav"));
    dressUp (processor, 0);
    const auto notes = files.file ("session notes.txt");
    ASSERT_TRUE (notes.replaceWithText ("bar 17: less reverb"));
    const auto disguised = files.file ("Not audio.wav"); // the readers know the name, not the content
    ASSERT_TRUE (disguised.replaceWithText ("RIFF? no, just text that is long enough to look like a header"));
    const auto before = stateTesting::capture (processor);

    EXPECT_FALSE (editor->isInterestedInFileDrag (juce::StringArray (notes.getFullPathName())));
    editor->filesDropped (juce::StringArray (notes.getFullPathName()), 100, 300);
    EXPECT_EQ (stateTesting::differences (before, stateTesting::capture (processor)), "");
    EXPECT_EQ (user->postedText(), "Not an audio file: session notes.txt");

    EXPECT_TRUE (editor->isInterestedInFileDrag (juce::StringArray (disguised.getFullPathName())));
    editor->filesDropped (juce::StringArray (disguised.getFullPathName()), 100, 300);
    ASSERT_TRUE (waitForLoads (processor));
    user->tick();
    EXPECT_EQ (stateTesting::differences (before, stateTesting::capture (processor)), "");
    EXPECT_EQ (processor.model (0).message, "");
    EXPECT_TRUE (user->postedText().startsWith ("Could not load Not audio.wav: ")) << user->postedText();
}

TEST_F (Files, TheSameFileLoadedAfterRemoveFindsItsSettingsAndAnotherStartsAfresh)
{
    const auto file = song ("Song.wav");
    struct Case
    {
        const char* name;
        bool sameFile;
    };
    for (const auto& c : { Case { "the same file", true }, Case { "another file", false } })
    {
        SCOPED_TRACE (c.name);
        user->wait (7.0); // the last case's message is over
        user->tick();
        loaded (0, file);
        dressUp (processor, 0);
        user->tick();
        user->click ("remove0");
        ASSERT_EQ (linked (processor, 0), juce::File());

        const auto next = c.sameFile ? file : song ("Other.wav");
        editor->filesDropped (juce::StringArray (next.getFullPathName()), 100, 300);
        ASSERT_TRUE (waitForLoads (processor));
        user->tick();
        const auto model = processor.model (0);
        EXPECT_EQ (model.section, c.sameFile ? 1 : -1);
        EXPECT_DOUBLE_EQ (model.offset, c.sameFile ? 3.5 : 0.0);
        EXPECT_EQ (model.loop, c.sameFile);
        EXPECT_DOUBLE_EQ (model.sections[1].end, c.sameFile ? 1.5 : 0.0);
        EXPECT_FLOAT_EQ (processor.trim (0), c.sameFile ? -7.5f : 0.0f);
        EXPECT_EQ (user->postedText(),
                   c.sameFile ? "Loaded Song.wav again with the sections, offset and trims it had." : "");
    }
}

TEST_F (Files, TheChooserOffersEveryReadableFormatInBothCases)
{
    user->click ("load0");
    ASSERT_TRUE (user->chooserOpen());
    const auto patterns = juce::StringArray::fromTokens (user->chooser().patterns, ";", "");
    auto offered = [&] (const juce::String& name) {
        for (const auto& pattern : patterns)
            if (name.matchesWildcard (pattern, false)) // as a case-sensitive chooser matches
                return true;
        return false;
    };
    for (const char* name : { "song.wav", "SONG.WAV", "take.ogg", "TAKE.OGG", "a.flac", "b.aiff", "c.aif", "d.mp3" })
        EXPECT_TRUE (offered (name)) << name;
    for (const auto& pattern : patterns)
        EXPECT_TRUE (processor.canOpen (juce::File ("/x/file" + pattern.substring (1))))
            << pattern << " cannot be read";
}

// Where a drop lands: the slot keys in the main view and the slot rows on the References page,
// whatever the current slot; and the slot it would fill lights up while the drag is over it.
TEST_F (Files, ASlotsKeyOrRowTakesTheDropAndLightsUpDuringTheDrag)
{
    const auto dropped = song ("Dropped.wav");
    const juce::StringArray paths (dropped.getFullPathName());
    auto centreOf = [this] (juce::Component& c) { return editor->getLocalArea (&c, c.getLocalBounds()).getCentre(); };
    struct Case
    {
        const char* part;
        int page; // -1: the main view
        int slot;
    };
    for (const auto& c : { Case { "slot2", -1, 2 }, Case { "slot1", -1, 1 }, Case { "slotLabel2", 1, 2 },
                           Case { "remove1", 1, 1 }, Case { "slotLabel0", 1, 0 } })
    {
        SCOPED_TRACE (c.part);
        for (int s = 0; s < 3; ++s)
            processor.clearReference (s);
        processor.set ("slot", c.slot == 0 ? 1.0f : 0.0f);
        if (c.page >= 0)
            editor->openSettings (c.page);
        else
            user->closeSettings();
        user->tick();
        const auto at = centreOf (user->get (c.part));

        const Painting before (*editor);
        editor->fileDragEnter (paths, at.x, at.y);
        const Painting lit (*editor);
        const auto edge = editor->getLocalArea (&user->get (c.part), user->get (c.part).getLocalBounds()).getTopLeft();
        EXPECT_NE (lit.pixel (edge.x + 8, edge.y - 1), before.pixel (edge.x + 8, edge.y - 1)) << "the target is lit";
        editor->fileDragExit (paths);
        EXPECT_EQ (Painting (*editor).pixel (edge.x + 8, edge.y - 1), before.pixel (edge.x + 8, edge.y - 1));

        editor->fileDragMove (paths, at.x, at.y);
        editor->filesDropped (paths, at.x, at.y);
        ASSERT_TRUE (waitForLoads (processor));
        for (int s = 0; s < 3; ++s)
            EXPECT_EQ (linked (processor, s), s == c.slot ? dropped : juce::File()) << "slot " << s;
    }
    user->closeSettings();
}

TEST_F (Files, RemoveEmptiesTheSlotOnly)
{
    loaded (0, song ("Song.wav"));
    user->tick();
    user->click ("remove0");
    // Both the link and the audio stream must be gone right after the click, without a further
    // tick or wait.
    EXPECT_EQ (linked (processor, 0), juce::File());
    EXPECT_EQ (processor.stream (0), nullptr);
    EXPECT_TRUE (song ("Song.wav").existsAsFile());
}

TEST_F (Files, KeepCopyCopiesOffTheMessageThreadAndLinksTheCopy)
{
    // Two slots are loaded so that the second one's key would be usable if no copy were running.
    // The check on "keep1" relies on this.
    loaded (0, song ("Song.wav"));
    loaded (1, song ("Other.wav"));
    user->tick();
    user->key ("keep0").onClick(); // as the click arrives
    EXPECT_TRUE (user->copying());
    // Until its end reaches the window the copy is under way, however long that takes.
    user->wait (10.0);
    // Ordinary messages vanish after a while, as the end of this test shows. The copying message
    // must outlast these ten seconds, because it stands for work still going on.
    user->tick();
    EXPECT_EQ (user->status(), "Copying Song.wav to Pelinquart References...");
    EXPECT_FALSE (user->key ("keep1").isEnabled()) << "one copy at a time";

    // The copy ends first and then the slot loads the copied file, so the two waits have to come
    // in this order.
    ASSERT_TRUE (waitUntil ([&] { return ! user->copying(); }));
    ASSERT_TRUE (waitForLoads (processor));
    user->tick();
    EXPECT_EQ (user->status(), "Copied to Pelinquart References.");
    const auto copy = ReferenceProcessor::referenceFolder().getChildFile ("Song.wav");
    EXPECT_TRUE (copy.existsAsFile());
    EXPECT_EQ (linked (processor, 0), copy);
    EXPECT_TRUE (user->key ("keep1").isEnabled());

    // The final message, unlike the copying one, is gone after 6.5 seconds.
    user->wait (6.5);
    user->tick();
    EXPECT_EQ (user->status(), "");
}

TEST_F (Files, KeepCopyLeavesTheWindowAtWorkWhileTheDiskHoldsTheCopy)
{
    // The reference is loaded while it is still an ordinary file; it is swapped for the pipe
    // afterwards.
    const auto source = song ("Song.wav");
    loaded (0, source);
    user->tick();
    // The file becomes a pipe: reading it waits until the test writes to it, as a disk busy with
    // the host's recording holds a read.
    ASSERT_TRUE (source.deleteFile());
    // The pipe takes the same path, so the slot's link leads the copy to it. Opening a pipe for
    // reading blocks until some thread opens it for writing.
    ASSERT_EQ (::mkfifo (source.getFullPathName().toRawUTF8(), 0600), 0);

    // These are shared between the test's thread and the disk thread, hence atomic. The last one
    // records whether the click had already returned when the disk let go.
    std::atomic<bool> clickReturned { false }, released { false }, diskWaitedForTheClick { false };
    // This thread plays the disk. It holds the pipe until released, or for at most 3000 × 10 ms =
    // 30 s. Then it opens the pipe for writing and closes it at once, which frees the reader and
    // gives it an end of file.
    std::thread disk ([&] {
        // Only a hang guard: a click that waits for the disk never returns until this gives up.
        for (int i = 0; i < 3000 && ! released.load(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        // This is read before the pipe is opened. If the click itself were blocked on the read,
        // the thread would run into its time limit with the flag still false, and the test would
        // fail instead of hanging.
        diskWaitedForTheClick = clickReturned.load();
        ::close (::open (source.getFullPathName().toRawUTF8(), O_WRONLY));
    });

    user->key ("keep0").onClick();
    clickReturned = true;
    // Fifty rounds of 0.04 s make the two seconds. The window must keep answering ticks and
    // messages all through them.
    for (int i = 0; i < 50; ++i) // two seconds of the window's ticks while the copy is held
    {
        user->wait (0.04);
        user->tick();
        deliverMessages (1);
    }
    EXPECT_TRUE (user->copying());
    EXPECT_EQ (user->status(), "Copying Song.wav to Pelinquart References...");
    // The release must come before the join; otherwise the join would sit out the whole hang
    // guard.
    released = true;
    disk.join();
    EXPECT_TRUE (diskWaitedForTheClick) << "the click waited for the disk";
    // The pipe delivered no audio, so nothing is expected of the copied file, just that the copy
    // and the load after it come to an end.
    ASSERT_TRUE (waitUntil ([&] { return ! user->copying(); }));
    ASSERT_TRUE (waitForLoads (processor));
}

TEST_F (Files, KeepCopyShowsTheProcessorsError)
{
    loaded (0, song ("Song.wav"));
    const auto library = ReferenceProcessor::referenceFolder();
    // The parent folder must exist before a plain file can be put where the library folder
    // belongs.
    ASSERT_TRUE (library.getParentDirectory().createDirectory());
    ASSERT_TRUE (library.replaceWithText ("in the way")); // the folder cannot be made
    user->tick();
    user->click ("keep0");
    ASSERT_TRUE (waitUntil ([&] { return ! user->copying(); }));
    user->tick();
    EXPECT_EQ (user->status(), "Could not create reference folder.");
    // A failed copy must leave the slot linked to its original file.
    EXPECT_EQ (linked (processor, 0), files.file ("Song.wav"));
}

TEST_F (Files, ASlotChangedDuringTheCopyKeepsTheUsersChoice)
{
    loaded (0, song ("Song.wav"));
    const auto dropped = song ("Dropped.wav");
    user->tick();
    user->key ("keep0").onClick();
    // Before the copy's end reaches the window, the user drops another file onto the slot.
    editor->filesDropped (juce::StringArray (dropped.getFullPathName()), 100, 300);

    // The drop point lies below the header row, so the file goes to the current slot, the one
    // being copied. When the copy ends, its link must not replace the newer choice.
    ASSERT_TRUE (waitUntil ([&] { return ! user->copying(); }));
    ASSERT_TRUE (waitForLoads (processor));
    EXPECT_EQ (linked (processor, 0), dropped);
}

TEST_F (Files, ClosingTheWindowDuringACopyFinishesTheCopy)
{
    loaded (0, song ("Song.wav"));
    user->tick();
    user->key ("keep0").onClick();
    close();                                                         // at once: the processor finishes the copy
    ASSERT_TRUE (waitUntil ([&] { return ! processor.copying(); })); // its end arrives with no window
    ASSERT_TRUE (waitForLoads (processor));
    EXPECT_EQ (linked (processor, 0), ReferenceProcessor::referenceFolder().getChildFile ("Song.wav"));
}

// Turns a loaded file into a pipe, so that copying it waits until release() writes its end: a
// disk that holds the copy as long as the test likes.
class HeldSource
{
public:
    explicit HeldSource (const juce::File& f) : file (f)
    {
        EXPECT_TRUE (file.deleteFile());
        EXPECT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
    }
    ~HeldSource() { release(); }

    void release()
    {
        if (std::exchange (held, false))
            ::close (::open (file.getFullPathName().toRawUTF8(), O_WRONLY));
    }

private:
    juce::File file;
    bool held = true;
};

TEST_F (Files, AHostRestoreDuringACopyIsNotOverwrittenWhenTheCopyEnds)
{
    const auto restored = song ("Restored.wav");
    loaded (0, restored);
    juce::MemoryBlock session; // what the host's undo goes back to
    processor.getStateInformation (session);
    const auto source = song ("Song.wav");
    loaded (0, source);
    user->tick();

    HeldSource disk (source);
    user->key ("keep0").onClick();
    processor.setStateInformation (session.getData(), (int) session.getSize());
    disk.release();
    ASSERT_TRUE (waitUntil ([&] { return ! user->copying(); }));
    ASSERT_TRUE (waitForLoads (processor));
    user->tick();
    EXPECT_EQ (linked (processor, 0), restored);
    EXPECT_EQ (user->status(),
               "Copied to Pelinquart References. The slot changed meanwhile, so it keeps its new file.");
}

TEST_F (Files, ClosingTheWindowDuringACopyDoesNotWaitForTheDisk)
{
    const auto source = song ("Song.wav");
    loaded (0, source);
    user->tick();
    HeldSource disk (source);
    user->key ("keep0").onClick();
    ASSERT_TRUE (user->copying());

    // The copy is held until the window has closed: a close that waited would never return.
    std::atomic<bool> closed { false }, releasedAfterClosing { false };
    std::thread releaser ([&] {
        for (int i = 0; i < 3000 && ! closed; ++i) // only a hang guard
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        releasedAfterClosing = closed.load();
        disk.release();
    });
    close();
    closed = true;
    releaser.join();
    EXPECT_TRUE (releasedAfterClosing) << "closing waited for the copy";
    ASSERT_TRUE (waitUntil ([&] { return ! processor.copying(); }));
    EXPECT_TRUE (ReferenceProcessor::referenceFolder().getChildFile ("Song.wav").existsAsFile()) << "the copy went on";
}

//==============================================================================

class Presets : public EditorAtWork
{
protected:
    // Writes presets of the current state under these names, then opens the window again.
    void SetUp() override {}

    // Tests call this before they touch the window: the set-up above opens none, because the
    // preset list is read when the window opens and the files must exist by then. A failed ASSERT
    // in here leaves this helper, not the test that called it.
    void withPresets (std::initializer_list<const char*> names)
    {
        for (auto* name : names)
        {
            juce::String error;
            ASSERT_TRUE (processor.savePreset (presets.file (juce::String (name) + ".xml"), error));
        }
        open();
    }

    // This turns a box's menu into text so that a whole list can be compared at once. A heading
    // becomes "[REFERENCE COLLECTIONS]", a preset "a #1" with its id, and an entry that cannot be
    // chosen carries "(disabled)" before its id.
    juce::StringArray items (juce::ComboBox& box)
    {
        juce::StringArray texts;
        for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
        {
            const auto& item = it.getItem();
            texts.add (item.isSectionHeader
                           ? "[" + item.text + "]"
                           : item.text + (item.isEnabled ? "" : " (disabled)") + " #" + juce::String (item.itemID));
        }
        return texts;
    }

    // The synchronous notification makes the window load the preset before the call returns. An id
    // of 0 clears the box's choice.
    void select (const char* boxName, int id) { user->box (boxName).setSelectedId (id, juce::sendNotificationSync); }

    // The editor posts its change notice as a message, so it must be delivered before the window
    // reacts, for example by calling off a waiting replacement.
    void typeName (const juce::String& name)
    {
        user->get<juce::TextEditor> ("presetName").setText (name, true);
        deliverMessages();
    }

    // "Save preset" clicked, and the preset written on its thread.
    void save()
    {
        // A refused name starts no writing, so the wait ends at once and the helper serves
        // refusals as well as real saves.
        user->click ("savePresetButton");
        ASSERT_TRUE (waitUntil ([this] { return ! user->saving(); }));
    }

    juce::String shown() { return user->box ("presetBox").getText(); }
    juce::String presetStatus() { return user->label ("presetStatus").getText(); }
    juce::String saveKey() { return user->key ("savePresetButton").getButtonText(); }
};

TEST_F (Presets, WithoutPresetsTheWellSaysSoAndTheArrowsRest)
{
    withPresets ({});
    // The placeholder is disabled, and its id lies far above those of the presets, which count
    // from 1. The second box stays empty instead of showing a placeholder.
    EXPECT_EQ (items (user->box ("presetBox")), juce::StringArray ("No saved collections (disabled) #90000"));
    EXPECT_EQ (user->box ("savedCollectionBox").getNumItems(), 0);
    EXPECT_FALSE (user->key ("previousPresetButton").isEnabled());
    EXPECT_FALSE (user->key ("nextPresetButton").isEnabled());
    EXPECT_EQ (shown(), "");
}

TEST_F (Presets, BothBoxesListThePresetsByNameIgnoringCase)
{
    // The names are given unsorted and with one capital. A plain comparison would put "C" before
    // "a". The ids follow the sorted order, and both boxes use the same ones.
    withPresets ({ "b", "a", "C" });
    EXPECT_EQ (items (user->box ("presetBox")),
               juce::StringArray ({ "[REFERENCE COLLECTIONS]", "a #1", "b #2", "C #3" }));
    EXPECT_EQ (items (user->box ("savedCollectionBox")), juce::StringArray ({ "a #1", "b #2", "C #3" }));
    EXPECT_TRUE (user->key ("nextPresetButton").isEnabled());
}

TEST_F (Presets, OnePresetLeavesBothArrowsDisabled)
{
    withPresets ({ "only" });
    // With a single preset there is nowhere to step to, so the arrows need at least two.
    EXPECT_FALSE (user->key ("previousPresetButton").isEnabled());
    EXPECT_FALSE (user->key ("nextPresetButton").isEnabled());
}

TEST_F (Presets, ArrowsStepAroundTheListAndLoad)
{
    withPresets ({ "a", "b", "c" });
    // Showing no preset, forward starts at the first and back at the last.
    user->click ("nextPresetButton");
    EXPECT_EQ (shown(), "a");
    // The choice is cleared so that the back arrow is also tested from a box that shows nothing.
    select ("presetBox", 0);
    user->click ("previousPresetButton");
    EXPECT_EQ (shown(), "c");

    user->click ("nextPresetButton");
    EXPECT_EQ (shown(), "a") << "c, next: a";
    user->click ("previousPresetButton");
    EXPECT_EQ (shown(), "c");
    user->click ("previousPresetButton");
    EXPECT_EQ (shown(), "b");
    user->tick();
    EXPECT_EQ (user->status(), "Preset loaded.");
    // The second box must follow the arrows too: "b" is the second name, hence id 2.
    EXPECT_EQ (user->box ("savedCollectionBox").getSelectedId(), 2);
}

TEST_F (Presets, ChoosingAPresetRestoresItsStateFromEitherBox)
{
    // The two presets are saved with different monitor values, 2 in "Sides" and 0 in "Stereo", so
    // the value tells which one was loaded.
    processor.set ("monitor", 2.0f);
    withPresets ({ "Sides" });
    processor.set ("monitor", 0.0f);
    juce::String error;
    ASSERT_TRUE (processor.savePreset (presets.file ("Stereo.xml"), error));
    close();
    open(); // the list is read when the window opens

    // The monitor stands at 0 here, so reading 2 proves that the preset was applied. Choosing in
    // one box must also move the other.
    select ("presetBox", 1);
    EXPECT_EQ (value ("monitor"), 2.0f);
    EXPECT_EQ (user->box ("savedCollectionBox").getSelectedId(), 1);
    select ("savedCollectionBox", 2);
    EXPECT_EQ (shown(), "Stereo");
    EXPECT_EQ (value ("monitor"), 0.0f);
    user->tick();
    EXPECT_EQ (user->status(), "Preset loaded.");
}

TEST_F (Presets, AFileThatIsNoPresetSaysSo)
{
    withPresets ({});
    // The list goes by file name and does not look inside, so this file appears as entry 1 and its
    // content is refused when it is chosen.
    ASSERT_TRUE (presets.file ("Broken.xml").replaceWithText ("<notes>shopping</notes>"));
    close();
    open();
    const auto before = stateTesting::capture (processor);
    select ("presetBox", 1);
    user->tick();
    EXPECT_EQ (user->status(), "This is not a Reference preset.");
    EXPECT_EQ (stateTesting::differences (before, stateTesting::capture (processor)), "");
}

TEST_F (Presets, AFailedLoadPutsBackThePresetTheWellShowed)
{
    withPresets ({ "Broken", "Good" });
    ASSERT_TRUE (presets.file ("Broken.xml").replaceWithText ("<notes>shopping</notes>"));
    select ("presetBox", 2);
    ASSERT_EQ (shown(), "Good");

    select ("presetBox", 1);
    user->tick();
    EXPECT_EQ (user->status(), "This is not a Reference preset.");
    EXPECT_EQ (shown(), "Good");
    EXPECT_EQ (user->box ("savedCollectionBox").getSelectedId(), 2);
    user->click ("saveButton");
    EXPECT_EQ (user->get<juce::TextEditor> ("presetName").getText(), "Good") << "Save offers the preset it came from";
}

TEST_F (Presets, PickingTheShownPresetAgainReloadsIt)
{
    processor.setOffset (0, 2.0);
    withPresets ({ "Only" });
    select ("presetBox", 1);
    processor.setOffset (0, 9.0);

    // As the menu does it: noted when it opens, then the box keeps its selection and the item acts.
    auto& well = user->get<PresetWell> ("presetBox");
    well.noteOpening();
    for (juce::PopupMenu::MenuItemIterator it (*well.getRootMenu()); it.next();)
        if (it.getItem().itemID == 1)
            it.getItem().action();
    EXPECT_DOUBLE_EQ (processor.model (0).offset, 2.0);
    user->tick();
    EXPECT_EQ (user->status(), "Preset loaded.");
}

TEST_F (Presets, APresetDeletedOutsideSaysSoAndLeavesTheList)
{
    withPresets ({ "Kept", "Gone" });
    select ("presetBox", 2); // "Kept"
    ASSERT_TRUE (presets.file ("Gone.xml").deleteFile());
    const auto before = stateTesting::capture (processor);
    select ("presetBox", 1);
    user->tick();
    EXPECT_EQ (user->status(), "The preset \"Gone\" is no longer in the preset folder.");
    EXPECT_EQ (user->presetNames(), juce::StringArray ("Kept"));
    EXPECT_EQ (shown(), "Kept");
    EXPECT_EQ (stateTesting::differences (before, stateTesting::capture (processor)), "");
}

TEST_F (Presets, ANameThatCannotBeAFileNameIsSaidBackAndALongOneIsRefusedWithWhy)
{
    withPresets ({});
    typeName ("Mix #2, final");
    save();
    EXPECT_EQ (presetStatus(), "Saved as \"Mix 2 final\". Audio files remain linked in their original locations.");
    EXPECT_TRUE (presets.file ("Mix 2 final.xml").existsAsFile());

    juce::String cjk;
    for (int i = 0; i < 100; ++i)
        cjk += juce::String::charToString ((juce::juce_wchar) 0x97f3); // three bytes each
    typeName (cjk);
    user->click ("savePresetButton");
    EXPECT_FALSE (user->saving());
    EXPECT_EQ (presetStatus(),
               "Preset names can be up to 200 bytes; this one has 300. Letters outside Latin take 2 to 4 bytes each.");
    EXPECT_EQ (user->presetNames(), juce::StringArray ("Mix 2 final"));
}

TEST_F (Presets, APresetWhoseFilesAreMissingLoadsAndAsksForARelink)
{
    loaded (0, song ("Song.wav"));
    withPresets ({ "Session" });
    // The file is deleted and the slot emptied, so the link that shows up later can have come just
    // from the preset.
    ASSERT_TRUE (files.file ("Song.wav").deleteFile());
    processor.clearReference (0);

    select ("presetBox", 1);
    ASSERT_TRUE (waitForLoads (processor));
    user->tick();
    // The preset itself loads and posts its message, but the status line shows the current slot's
    // missing file instead, as that is what the user has to act on.
    EXPECT_EQ (user->postedText(), "Preset loaded.");
    EXPECT_EQ (user->status(), "Missing file. Click Relink.");
    EXPECT_EQ (user->key ("load0").getButtonText(), "Relink");
}

TEST_F (Presets, SaveOpensThePresetsPageWithTheShownPresetsName)
{
    withPresets ({ "Mastering" });
    user->click ("saveButton");
    EXPECT_EQ (user->overlayPage(), 3);
    // A preset exists but none has been chosen, so the name field stays empty. After the choice
    // below it is filled with the shown name.
    EXPECT_EQ (user->get<juce::TextEditor> ("presetName").getText(), "");

    select ("presetBox", 1);
    user->click ("saveButton");
    EXPECT_EQ (user->get<juce::TextEditor> ("presetName").getText(), "Mastering");
}

TEST_F (Presets, ANameOfSpacesOrDotsIsRefused)
{
    withPresets ({});
    // Nothing usable is left of these names once spaces, dots and characters unfit for file names
    // are taken away. The empty folder at the end shows that no odd file was written either.
    for (const char* name : { "", "   ", ".", " .. ", "/" })
    {
        typeName (name);
        save();
        EXPECT_EQ (presetStatus(), "Enter a preset name.") << "'" << name << "'";
    }
    EXPECT_TRUE (presets.path().findChildFiles (juce::File::findFiles, false).isEmpty());
}

TEST_F (Presets, ANewNameIsSavedListedAndShown)
{
    withPresets ({ "b" });
    // The spaces around the name are dropped before the file name is made. "a" sorts before "b",
    // so the new preset takes id 1, and having two presets enables the arrows.
    typeName ("  a  ");
    save();
    EXPECT_TRUE (presets.file ("a.xml").existsAsFile());
    EXPECT_EQ (presetStatus(), "Saved. Audio files remain linked in their original locations.");
    EXPECT_EQ (user->presetNames(), juce::StringArray ({ "a", "b" }));
    EXPECT_EQ (shown(), "a");
    EXPECT_EQ (user->box ("savedCollectionBox").getSelectedId(), 1);
    EXPECT_TRUE (user->key ("nextPresetButton").isEnabled());

    // Return in the name field saves as the key does.
    typeName ("c");
    user->get<juce::TextEditor> ("presetName").keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    deliverMessages();
    // save() would click the key, so the wait for the writing is spelled out here.
    ASSERT_TRUE (waitUntil ([this] { return ! user->saving(); }));
    EXPECT_TRUE (presets.file ("c.xml").existsAsFile());
}

TEST_F (Presets, ReplacingTakesTwoClicksAndTypingAsksAgain)
{
    withPresets ({ "Mix", "Other" });
    const auto file = presets.file ("Mix.xml"), other = presets.file ("Other.xml");
    ASSERT_TRUE (file.replaceWithText ("<old/>"));
    processor.set ("monitor", 1.0f);

    typeName ("Mix");
    save();
    EXPECT_EQ (presetStatus(), "A preset with this name exists. Click Replace preset to confirm.");
    EXPECT_EQ (saveKey(), "Replace preset");
    EXPECT_EQ (file.loadFileAsString(), "<old/>");

    // The header's Save keeps the waiting replacement, but a replacement is confirmed only for
    // the name it was asked for.
    user->click ("saveButton");
    EXPECT_EQ (saveKey(), "Replace preset");
    select ("presetBox", 2); // "Other", loaded
    ASSERT_TRUE (other.replaceWithText ("<other/>"));
    user->click ("saveButton");
    ASSERT_EQ (user->get<juce::TextEditor> ("presetName").getText(), "Other");
    save();
    EXPECT_EQ (presetStatus(), "A preset with this name exists. Click Replace preset to confirm.");
    EXPECT_EQ (other.loadFileAsString(), "<other/>");
    typeName ("Mix");
    save();

    typeName ("Mix "); // typing cancels
    EXPECT_EQ (saveKey(), "Save preset");
    EXPECT_EQ (presetStatus(), "");
    save();
    EXPECT_EQ (saveKey(), "Replace preset") << "asked again";
    EXPECT_EQ (file.loadFileAsString(), "<old/>");

    save();
    EXPECT_EQ (presetStatus(), "Saved. Audio files remain linked in their original locations.");
    EXPECT_EQ (saveKey(), "Save preset");
    EXPECT_NE (file.loadFileAsString(), "<old/>");
}

TEST_F (Presets, AFailedSaveSaysWhyAndKeepsTheReplacementWaiting)
{
    withPresets ({ "Mix" });
    typeName ("Mix");
    save();
    ASSERT_EQ (saveKey(), "Replace preset");
    // Between the clicks something takes the preset's place that cannot be written over.
    ASSERT_TRUE (presets.file ("Mix.xml").deleteFile());
    // A folder now stands where the preset should be written. The file inside keeps it from being
    // empty, so it cannot simply give way to the new preset.
    ASSERT_TRUE (presets.file ("Mix.xml").createDirectory());
    ASSERT_TRUE (presets.file ("Mix.xml").getChildFile ("inside").replaceWithText ("kept"));
    save();
    EXPECT_EQ (presetStatus(), "Could not save preset.");
    // After a failure the confirmation still stands, so the user can try again without being asked
    // a second time.
    EXPECT_EQ (saveKey(), "Replace preset");
}
} // namespace
