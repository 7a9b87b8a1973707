#include "StateTesting.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace stateTesting;

// A parameter's plain value. The framework keeps it through its normalised value, whose round
// trip can differ in the last bit where the compiler fuses multiply-adds (ARM64): compare
// continuous values to within a few units in the last place.
float raw (ReferenceProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

// Counts only children with this tag, from 0, so other elements between them do not matter. The
// result refers into parent. Running out of children throws, which fails the test in place of
// handing on a null.
juce::XmlElement& nth (juce::XmlElement& parent, const char* tag, int n)
{
    int i = 0;
    for (auto* child : parent.getChildWithTagNameIterator (tag))
        if (i++ == n)
            return *child;
    throw std::runtime_error (std::string ("no ") + tag);
}

juce::XmlElement& reference (juce::XmlElement& doc, int slot)
{
    return nth (doc, "Reference", slot);
}
// Goes by position in the document, not by the index attribute. In a snapshot the two agree, as
// the first test below checks.
juce::XmlElement& band (juce::XmlElement& doc, int index)
{
    return nth (doc, "Band", index);
}
juce::XmlElement& section (juce::XmlElement& doc, int slot, int i)
{
    return nth (reference (doc, slot), "Section", i);
}

// Returns the first match, so with several entries for one id a test reaches only the earliest.
juce::XmlElement& param (juce::XmlElement& doc, const char* id)
{
    for (auto* child : doc.getChildByName ("Controls")->getChildIterator())
        if (child->getStringAttribute ("id") == id)
            return *child;
    throw std::runtime_error (std::string ("no parameter ") + id);
}

// Keeps the order of the document, so comparing the joined names checks presence, spelling and
// order at once.
juce::StringArray attributeNames (const juce::XmlElement& e)
{
    juce::StringArray names;
    for (int i = 0; i < e.getNumAttributes(); ++i)
        names.add (e.getAttributeName (i));
    return names;
}

juce::StringArray childTags (const juce::XmlElement& e)
{
    juce::StringArray tags;
    for (auto* child : e.getChildIterator())
        tags.add (child->getTagName());
    return tags;
}

// The document stands on its own, so it stays usable after the processor that wrote it is gone.
// Tests take a fresh one before changing it.
std::unique_ptr<juce::XmlElement> defaultDocument()
{
    ReferenceProcessor source;
    return source.snapshot();
}

TEST (State, TheDocumentListsEverythingInItsOrder)
{
    fixtures::TempFolder temp;
    Host host;
    const auto file = temp.file ("song.wav");
    ASSERT_TRUE (fixtures::writeAudio (file, fixtures::sine (48000.0, 10.0, 440.0, 0.5f), 48000.0));
    ASSERT_TRUE (host.load (1, file));
    auto& p = host.processor;
    setEverything (p);

    const auto doc = p.snapshot();
    EXPECT_EQ (doc->getTagName(), "PelinquartReference");
    EXPECT_EQ (attributeNames (*doc).joinIntoString (" "),
               "version resetOnSeek safeComparison simpleView width height difference differenceSmoothing "
               "differenceRange");
    EXPECT_EQ (doc->getStringAttribute ("version"), "1");
    EXPECT_EQ (doc->getStringAttribute ("resetOnSeek"), "0");
    EXPECT_EQ (doc->getStringAttribute ("safeComparison"), "1");
    EXPECT_EQ (doc->getStringAttribute ("width"), "1234");
    EXPECT_EQ (childTags (*doc).joinIntoString (" "),
               "Controls Band Band Band Band Band Band Reference Reference Reference");

    const auto framework = p.parameters.copyState().createXml();
    EXPECT_TRUE (doc->getChildByName ("Controls")->isEquivalentTo (framework.get(), false));
    EXPECT_EQ (framework->getNumChildElements(), 24);

    for (int b = 0; b < 6; ++b)
    {
        EXPECT_EQ (attributeNames (band (*doc, b)).joinIntoString (" "), "index low high");
        EXPECT_EQ (band (*doc, b).getIntAttribute ("index"), b);
    }
    EXPECT_EQ (band (*doc, 2).getDoubleAttribute ("high"), 7000.0);

    for (int s = 0; s < 3; ++s)
    {
        auto& r = reference (*doc, s);
        EXPECT_EQ (attributeNames (r).joinIntoString (" "), "index path gain mixGain offset section loop");
        EXPECT_EQ (childTags (r).joinIntoString (" "), "Section Section Section Section Section");
        EXPECT_EQ (attributeNames (section (*doc, s, 0)).joinIntoString (" "), "name start end");
        EXPECT_EQ (r.getIntAttribute ("section"), (s + 1) % 5);
    }
    auto& linked = reference (*doc, 1);
    EXPECT_EQ (linked.getStringAttribute ("path"), file.getFullPathName());
    EXPECT_EQ (linked.getDoubleAttribute ("gain"), -6.5);
    EXPECT_EQ (linked.getDoubleAttribute ("mixGain"), -2.5); // the stream's trims
    EXPECT_EQ (linked.getDoubleAttribute ("offset"), 1.25);
    EXPECT_EQ (linked.getStringAttribute ("loop"), "0");
    EXPECT_EQ (section (*doc, 1, 3).getStringAttribute ("name"), "Part 13");
    EXPECT_EQ (section (*doc, 1, 3).getDoubleAttribute ("end"), 3.75);
    EXPECT_EQ (reference (*doc, 0).getStringAttribute ("path"), "");

    juce::MemoryBlock block;
    p.getStateInformation (block);
    const auto unwrapped = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (unwrapped, nullptr);
    EXPECT_TRUE (unwrapped->isEquivalentTo (doc.get(), false));
}

// One row of the restore table: a label for failures, a change to a default document, and the
// checks on a processor that has restored it.
struct RestoreCase
{
    const char* what;
    std::function<void (juce::XmlElement&)> edit;
    std::function<void (ReferenceProcessor&)> check;
};

TEST (State, RestoreAppliesTheDocumentWithinItsLimits)
{
    const juce::String forty = "0123456789012345678901234567890123456789";
    const RestoreCase cases[] = {
        { "width 100, height 5000",
          [] (auto& d) {
              d.setAttribute ("width", 100);
              d.setAttribute ("height", 5000);
          },
          [] (auto& p) {
              EXPECT_EQ (p.width.load(), 800);
              EXPECT_EQ (p.height.load(), 2200);
          } },
        { "a gain of +3 dB from before the mix trim was saved",
          [] (auto& d) {
              d.removeAttribute ("safeComparison");
              reference (d, 0).removeAttribute ("mixGain");
              reference (d, 0).setAttribute ("gain", 3.0);
          },
          [] (auto& p) {
              EXPECT_EQ (p.trim (0), 0.0f);
              EXPECT_EQ (p.mixTrim (0), -3.0f);
              EXPECT_TRUE (p.safeComparison.load());
          } },
        { "the same with safe comparison saved off",
          [] (auto& d) {
              d.setAttribute ("safeComparison", 0);
              reference (d, 0).removeAttribute ("mixGain");
              reference (d, 0).setAttribute ("gain", 3.0);
          },
          [] (auto& p) {
              EXPECT_EQ (p.mixTrim (0), -3.0f);
              EXPECT_FALSE (p.safeComparison.load());
          } },
        { "an old gain of -4 dB",
          [] (auto& d) {
              d.removeAttribute ("safeComparison");
              reference (d, 2).removeAttribute ("mixGain");
              reference (d, 2).setAttribute ("gain", -4.0);
          },
          [] (auto& p) {
              EXPECT_EQ (p.trim (2), -4.0f);
              EXPECT_EQ (p.mixTrim (2), 0.0f);
              EXPECT_FALSE (p.safeComparison.load());
          } },
        { "gain -4 with mixGain 2",
          [] (auto& d) {
              reference (d, 1).setAttribute ("gain", -4.0);
              reference (d, 1).setAttribute ("mixGain", 2.0);
          },
          [] (auto& p) {
              EXPECT_EQ (p.trim (1), -4.0f);
              EXPECT_EQ (p.mixTrim (1), 0.0f);
          } },
        { "the deepest trims a safe match sets",
          [] (auto& d) {
              reference (d, 1).setAttribute ("gain", -90.0);
              reference (d, 1).setAttribute ("mixGain", -60.0);
          },
          [] (auto& p) {
              EXPECT_EQ (p.trim (1), -90.0f);
              EXPECT_EQ (p.mixTrim (1), -60.0f);
          } },
        { "trims beyond their ranges",
          [] (auto& d) {
              reference (d, 1).setAttribute ("gain", 50.0);
              reference (d, 1).setAttribute ("mixGain", -100.0);
              reference (d, 2).setAttribute ("gain", -100.0);
              reference (d, 2).setAttribute ("mixGain", -1.0);
          },
          [] (auto& p) {
              EXPECT_EQ (p.trim (1), 30.0f);
              EXPECT_EQ (p.mixTrim (1), -60.0f);
              EXPECT_EQ (p.trim (2), -90.0f);
          } },
        { "seven sections and another child",
          [] (auto& d) {
              auto& r = reference (d, 1);
              r.insertChildElement (new juce::XmlElement ("Note"), 0);
              section (d, 1, 4).setAttribute ("name", "Fifth");
              for (auto* name : { "Sixth", "Seventh" })
                  r.createNewChildElement ("Section")->setAttribute ("name", name);
          },
          [] (auto& p) {
              EXPECT_EQ (p.model (1).sections[0].name, "Intro");
              EXPECT_EQ (p.model (1).sections[4].name, "Fifth");
          } },
        { "a band of 5 and 8 Hz",
          [] (auto& d) {
              band (d, 2).setAttribute ("low", 5.0);
              band (d, 2).setAttribute ("high", 8.0);
          },
          [] (auto& p) { EXPECT_EQ (p.bandRange (2), std::make_pair (10.0f, 11.0f)); } },
        { "a band above the top",
          [] (auto& d) {
              band (d, 5).setAttribute ("low", 30000.0);
              band (d, 5).setAttribute ("high", 30000.0);
          },
          [] (auto& p) { EXPECT_EQ (p.bandRange (5), std::make_pair (22000.0f, 23900.0f)); } },
        { "bands and references of other indices",
          [] (auto& d) {
              for (int index : { 6, -1 })
              {
                  auto* b = d.createNewChildElement ("Band");
                  b->setAttribute ("index", index);
                  b->setAttribute ("low", 1000.0);
              }
              auto* r = d.createNewChildElement ("Reference");
              r->setAttribute ("index", 3);
              r->setAttribute ("gain", -9.0);
          },
          [] (auto& p) {
              EXPECT_EQ (p.bandRange (0), std::make_pair (20.0f, 60.0f));
              EXPECT_EQ (p.bandRange (5), std::make_pair (6000.0f, 20000.0f));
              for (int s = 0; s < 3; ++s)
                  EXPECT_EQ (p.trim (s), 0.0f);
          } },
        { "section choices 9 and -3",
          [] (auto& d) {
              reference (d, 0).setAttribute ("section", 9);
              reference (d, 1).setAttribute ("section", -3);
          },
          [] (auto& p) {
              EXPECT_EQ (p.model (0).section, 4);
              EXPECT_EQ (p.model (1).section, -1);
          } },
        { "section times and a 40-character name",
          [forty] (auto& d) {
              section (d, 0, 1).setAttribute ("start", -5.0);
              section (d, 0, 1).setAttribute ("end", 7.0);
              section (d, 0, 2).setAttribute ("start", 9.0);
              section (d, 0, 2).setAttribute ("end", 4.0);
              section (d, 0, 2).setAttribute ("name", forty);
          },
          [forty] (auto& p) {
              const auto m = p.model (0);
              EXPECT_EQ (m.sections[1].start, 0.0);
              EXPECT_EQ (m.sections[1].end, 7.0);
              EXPECT_EQ (m.sections[2].start, 9.0);
              EXPECT_EQ (m.sections[2].end, 9.0);
              EXPECT_EQ (m.sections[2].name, forty.substring (0, 32));
          } },
        // NaN passes every clamp; it takes the attribute's default. Infinities are clamped.
        { "non-finite times and trims",
          [] (auto& d) {
              reference (d, 0).setAttribute ("offset", "nan");
              reference (d, 1).setAttribute ("offset", "-inf");
              reference (d, 2).setAttribute ("offset", "1e300");
              section (d, 0, 0).setAttribute ("start", "nan");
              section (d, 0, 0).setAttribute ("end", "inf");
              reference (d, 1).setAttribute ("gain", "nan");
              reference (d, 1).setAttribute ("mixGain", "-inf");
              reference (d, 2).setAttribute ("gain", "inf");
              reference (d, 2).setAttribute ("mixGain", "nan");
          },
          [] (auto& p) {
              EXPECT_EQ (p.model (0).offset, 0.0);
              EXPECT_EQ (p.model (1).offset, -1.0e7);
              EXPECT_EQ (p.model (2).offset, 1.0e7);
              EXPECT_EQ (p.model (0).sections[0].start, 0.0);
              EXPECT_EQ (p.model (0).sections[0].end, 1.0e7);
              EXPECT_EQ (p.trim (1), 0.0f);
              EXPECT_EQ (p.mixTrim (1), -60.0f);
              EXPECT_EQ (p.trim (2), 30.0f);
              EXPECT_EQ (p.mixTrim (2), 0.0f);
          } },
        { "non-finite bands, sizes and parameters",
          [] (auto& d) {
              band (d, 1).setAttribute ("low", "nan");
              band (d, 1).setAttribute ("high", "inf");
              d.setAttribute ("width", "99999999999999999999");
              d.setAttribute ("height", "-99999999999999999999");
              param (d, ParameterIds::low).setAttribute ("value", "nan");
              param (d, ParameterIds::ceiling).setAttribute ("value", "1e300");
              param (d, ParameterIds::floor).setAttribute ("value", "-inf");
              param (d, ParameterIds::slot).setAttribute ("value", "7");
          },
          [] (auto& p) {
              EXPECT_EQ (p.bandRange (1), std::make_pair (20.0f, 23900.0f));
              EXPECT_EQ (p.width.load(), 4000);
              EXPECT_EQ (p.height.load(), 300);
              EXPECT_FLOAT_EQ (raw (p, ParameterIds::low), 20.0f);
              EXPECT_FLOAT_EQ (raw (p, ParameterIds::ceiling), 24.0f);
              EXPECT_FLOAT_EQ (raw (p, ParameterIds::floor), -120.0f);
              EXPECT_EQ (raw (p, ParameterIds::slot), 2.0f);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto doc = defaultDocument();
        c.edit (*doc);
        ReferenceProcessor p;
        ASSERT_TRUE (p.restore (*doc));
        c.check (p);
    }
}

TEST (State, MissingAttributesTakeTheirDefaults)
{
    ReferenceProcessor p;
    setEveryParameter (p);
    p.resetOnSeek = false;
    p.simpleView = true;
    p.safeComparison = true;
    p.width = 3000;
    p.height = 2000;
    p.differenceShown = true;
    p.differenceSmoothing = 2;
    p.differenceRange = 1;
    p.setOffset (0, 5.0);
    p.selectSection (0, 2);
    p.setLoop (0, true);
    p.setTrim (0, -9.0f);
    p.storeBandRange (3, 100.0f, 200.0f);

    auto doc = defaultDocument();
    for (auto* name : { "resetOnSeek", "simpleView", "safeComparison", "width", "height", "difference",
                        "differenceSmoothing", "differenceRange" })
        doc->removeAttribute (name);
    for (auto* name : { "offset", "section", "loop", "gain", "mixGain" })
        reference (*doc, 0).removeAttribute (name);
    param (*doc, ParameterIds::floor).removeAttribute ("value"); // a parameter without a value resets
    band (*doc, 3).removeAttribute ("low");
    band (*doc, 3).removeAttribute ("high");
    ASSERT_TRUE (p.restore (*doc));

    EXPECT_TRUE (p.resetOnSeek.load());
    EXPECT_FALSE (p.simpleView.load());
    EXPECT_FALSE (p.safeComparison.load());
    EXPECT_EQ (p.width.load(), 1600);
    EXPECT_EQ (p.height.load(), 820);
    EXPECT_FALSE (p.differenceShown.load());
    EXPECT_EQ (p.differenceSmoothing.load(), 0);
    EXPECT_EQ (p.differenceRange.load(), 0);
    EXPECT_EQ (p.model (0).offset, 0.0);
    EXPECT_EQ (p.model (0).section, -1);
    EXPECT_FALSE (p.model (0).loop);
    EXPECT_EQ (p.trim (0), 0.0f);
    EXPECT_FLOAT_EQ (raw (p, ParameterIds::floor), -84.0f);
    EXPECT_EQ (p.bandRange (3), std::make_pair (20.0f, 20000.0f));
}

// The difference trace's settings travel with the state and collections, limited to their
// choices; a document of an older version, without them, leaves the trace hidden.
TEST (State, DifferenceSettingsRoundTripWithinTheirChoices)
{
    struct Case
    {
        const char *shown, *smoothing, *range;
        bool expectShown;
        int expectSmoothing, expectRange;
    };
    const Case cases[] = {
        { "1", "1", "1", true, 1, 1 },
        { "0", "2", "0", false, 2, 0 },
        { "1", "7", "-3", true, 2, 0 },
        { "no", "x", "", false, 0, 0 },
    };
    for (const auto& c : cases)
    {
        auto doc = defaultDocument();
        doc->setAttribute ("difference", c.shown);
        doc->setAttribute ("differenceSmoothing", c.smoothing);
        doc->setAttribute ("differenceRange", c.range);
        ReferenceProcessor p;
        ASSERT_TRUE (p.restore (*doc));
        EXPECT_EQ (p.differenceShown.load(), c.expectShown) << c.shown;
        EXPECT_EQ (p.differenceSmoothing.load(), c.expectSmoothing) << c.smoothing;
        EXPECT_EQ (p.differenceRange.load(), c.expectRange) << c.range;

        ReferenceProcessor again;
        ASSERT_TRUE (again.restore (*p.snapshot()));
        EXPECT_EQ (again.differenceShown.load(), c.expectShown);
        EXPECT_EQ (again.differenceSmoothing.load(), c.expectSmoothing);
        EXPECT_EQ (again.differenceRange.load(), c.expectRange);
    }
}

// Documents saved before the spectrum's defaults changed keep the values they hold.
TEST (State, StoredSpectrumSettingsOutliveTheNewDefaults)
{
    auto doc = defaultDocument();
    param (*doc, ParameterIds::smoothing).setAttribute ("value", 0.0);
    param (*doc, ParameterIds::displaySlope).setAttribute ("value", 0.0);
    param (*doc, ParameterIds::floor).setAttribute ("value", -62.4);
    ReferenceProcessor p;
    ASSERT_TRUE (p.restore (*doc));
    EXPECT_EQ (raw (p, ParameterIds::smoothing), 0.0f);
    EXPECT_EQ (raw (p, ParameterIds::displaySlope), 0.0f);
    EXPECT_FLOAT_EQ (raw (p, ParameterIds::floor), -62.4f);
}

TEST (State, ParameterValuesAreCheckedAndForeignChildrenDropped)
{
    auto doc = defaultDocument();
    auto* controls = doc->getChildByName ("Controls");
    auto add = [controls] (const char* id, const char* value) {
        auto* e = controls->createNewChildElement ("PARAM");
        e->setAttribute ("id", id);
        e->setAttribute ("value", value);
    };
    add (ParameterIds::ceiling, "5");
    add (ParameterIds::ceiling, "7"); // the last value of a parameter wins, as in the framework
    add ("bogus", "1");
    controls->createNewChildElement ("Junk")->setAttribute ("x", 1);

    ReferenceProcessor p;
    ASSERT_TRUE (p.restore (*doc));
    EXPECT_FLOAT_EQ (raw (p, ParameterIds::ceiling), 7.0f);

    const auto saved = p.snapshot();
    juce::StringArray ids;
    for (auto* child : saved->getChildByName ("Controls")->getChildIterator())
        ids.add (child->getStringAttribute ("id"));
    EXPECT_FALSE (ids.contains ("bogus"));
    EXPECT_EQ (ids.size(), 24);
    ids.removeDuplicates (false);
    EXPECT_EQ (ids.size(), 24);
}

// The valid document with depth copies of opening just inside its root, between before and after.
std::string deeplyNested (const std::string& valid, const char* before, const char* opening, int depth,
                          const char* after)
{
    // Finds the root by name first, to get past the closing bracket of the XML declaration. The
    // copies of opening are not closed unless after does it.
    const auto at = valid.find ('>', valid.find ("<PelinquartReference")) + 1;
    std::string inner = before;
    for (int i = 0; i < depth; ++i)
        inner += opening;
    inner += after;
    return valid.substr (0, at) + inner + valid.substr (at);
}

TEST (State, ARefusedDocumentChangesNothing)
{
    fixtures::TempFolder temp;
    Host host;
    // Two slots hold files and the third stays empty, so a refusal is checked against both kinds
    // of slot.
    for (int s = 0; s < 2; ++s)
    {
        const auto file = temp.file ("ref" + juce::String (s) + ".wav");
        ASSERT_TRUE (fixtures::writeAudio (file, fixtures::sine (48000.0, 10.0, 300.0 + 100.0 * s, 0.4f), 48000.0));
        ASSERT_TRUE (host.load (s, file));
    }
    auto& p = host.processor;
    setEverything (p);
    const auto before = capture (p);
    const auto beforeText = snapshotText (p);

    const auto valid = defaultDocument()->toString().toStdString();
    std::vector<std::unique_ptr<juce::XmlElement>> foreign;
    // Each edit spoils a fresh default document in one way. The order matters, because the table
    // below picks the results by position.
    for (auto edit : std::initializer_list<std::function<void (juce::XmlElement&)>> {
             [] (auto& d) { d.setAttribute ("version", 2); }, [] (auto& d) { d.removeAttribute ("version"); },
             [] (auto& d) { d.setTagName ("OtherPluginState"); },
             [] (auto& d) { d.getChildByName ("Controls")->setTagName ("Knobs"); } })
    {
        foreign.push_back (defaultDocument());
        edit (*foreign.back());
    }

    std::string randomBytes (1000, '\0');
    // The fixed seed gives the same bytes on each run.
    juce::Random random (42);
    for (auto& c : randomBytes)
        c = (char) random.nextInt (256);
    std::string badUtf8 = valid;
    // Replaces the t of Intro. The byte 0xff cannot occur in UTF-8, so the text is well formed as
    // XML except for its encoding.
    badUtf8[badUtf8.find ("Intro") + 2] = (char) 0xff;

    const std::pair<const char*, std::string> refused[] = {
        { "version 2", foreign[0]->toString().toStdString() },
        { "no version", foreign[1]->toString().toStdString() },
        { "another plug-in's root", foreign[2]->toString().toStdString() },
        { "no Controls", foreign[3]->toString().toStdString() },
        { "not XML", "Reference presets are XML files." },
        { "empty", "" },
        { "random bytes", randomBytes },
        { "truncated", valid.substr (0, valid.size() / 2) },
        { "invalid UTF-8", badUtf8 },
        { "100000 levels deep", deeplyNested (valid, "", "<a>", 100000, "") },
        { "100000 levels inside an entity", deeplyNested (valid, "&", "<a>", 100000, ";") },
        { "a DOCTYPE", "<!DOCTYPE r [<!ENTITY e \"&e;&e;\">]>" + valid },
        { "an escape cut short", valid.substr (0, valid.find ("<Band")) + "&#x" },
        { "text after a processing instruction", deeplyNested (valid, "", "<?x?>", 1, "y") },
    };

    // Checks the live state, the text a save would give, and that no slot is loading. The last
    // would catch a restore that started to load files before it refused the document.
    auto unchanged = [&] {
        EXPECT_EQ (differences (before, capture (p)), "");
        EXPECT_EQ (snapshotText (p), beforeText);
        for (int s = 0; s < 3; ++s)
            EXPECT_FALSE (p.model (s).loading);
    };

    for (const auto& doc : foreign)
    {
        // The tree goes straight to restore, so these refusals rest on its contents and not on
        // parsing.
        EXPECT_FALSE (p.restore (*doc));
        unchanged();
    }

    const auto file = temp.file ("refused.xml");
    for (const auto& [what, text] : refused)
    {
        SCOPED_TRACE (what);
        const auto block = chunk (text);
        // This call returns nothing, so the unchanged state is the only sign that the chunk was
        // refused.
        p.setStateInformation (block.getData(), (int) block.getSize());
        p.setStateInformation (text.data(), (int) text.size()); // the bytes without the framework's header

        file.deleteFile();
        // create makes the file exist for the empty text too, so the refusal there is about the
        // contents and not about a missing file.
        ASSERT_TRUE (file.create().wasOk() && file.appendData (text.data(), text.size()));
        juce::String error;
        EXPECT_FALSE (p.loadPreset (file, error));
        // Every cause gives the same message, from a wrong version to bytes that are no XML.
        EXPECT_EQ (error, "This is not a Reference preset.");
        unchanged();
    }
}

juce::File writeReference (const fixtures::TempFolder& temp, const char* name, double frequency)
{
    const auto file = temp.file (name);
    EXPECT_TRUE (fixtures::writeAudio (file, fixtures::sine (48000.0, 12.0, frequency, 0.5f), 48000.0));
    return file;
}

TEST (State, ARoundTripRestoresEverythingAndReloadsTheFiles)
{
    fixtures::TempFolder temp;
    // Each slot gets another file type and another tone, so a mix-up between slots cannot pass
    // unnoticed.
    const juce::File files[] = { writeReference (temp, "one.wav", 220.0), writeReference (temp, "two.aiff", 330.0),
                                 writeReference (temp, "three.flac", 440.0) };
    Host source;
    for (int s = 0; s < 3; ++s)
        ASSERT_TRUE (source.load (s, files[s]));
    // The files are loaded by now, so the section times are kept and not reduced to 0.
    setEverything (source.processor);
    juce::MemoryBlock block;
    source.processor.getStateInformation (block);

    Host restored;
    restored.processor.setStateInformation (block.getData(), (int) block.getSize());
    // setStateInformation returns before the files are read; until they are, the slots may have no
    // stream to compare.
    ASSERT_TRUE (waitForLoads (restored.processor));

    const auto expected = capture (source.processor);
    EXPECT_EQ (differences (expected, capture (restored.processor), 1.0e-5f, false), "");
    EXPECT_EQ (snapshotText (restored.processor), snapshotText (source.processor));
    for (int s = 0; s < 3; ++s)
    {
        SCOPED_TRACE (s);
        const auto m = restored.processor.model (s);
        const auto stream = restored.processor.stream (s);
        ASSERT_NE (stream, nullptr);
        EXPECT_EQ (m.file.getFullPathName(), files[s].getFullPathName());
        EXPECT_EQ (m.message, "");
        // The slots have -7.5, -6.5 and -5.5, with -1.5, -2.5 and -3.5 for the mix. The stream
        // made by the load must have taken them over from the restored settings.
        EXPECT_EQ (stream->trim.load(), -7.5f + (float) s);
        EXPECT_EQ (stream->mixTrim.load(), -1.5f - (float) s);
        // The cast needs a choice other than -1, which holds as the slots choose sections 1, 2 and
        // 3.
        const auto& chosen = m.sections[(size_t) m.section];
        // The load itself must publish the chosen section's bounds, as nothing here selects the
        // section again.
        const auto playback = stream->playback.load();
        EXPECT_EQ (playback.loopStart, chosen.start);
        EXPECT_EQ (playback.loopEnd, chosen.end);
        EXPECT_EQ (playback.offset, m.offset);
        EXPECT_EQ (playback.loop, m.loop);
    }
}

TEST (State, AnEmptySlotRoundTripsAsAnEmptyPath)
{
    ReferenceProcessor source;
    // Without a file the times would be 0 whatever was passed, so the name is what shows that the
    // section was carried over.
    source.editSection (1, 0, 0.0, 0.0, "Verse");
    source.setTrim (1, -4.0f);
    const auto doc = source.snapshot();
    EXPECT_EQ (reference (*doc, 1).getStringAttribute ("path"), "");

    fixtures::TempFolder temp;
    Host host;
    // The target starts with a file in the same slot, so the empty path has to remove it and not
    // just leave the slot alone.
    ASSERT_TRUE (host.load (1, writeReference (temp, "old.wav", 500.0)));
    ASSERT_TRUE (host.processor.restore (*doc));
    ASSERT_TRUE (waitForLoads (host.processor));
    const auto m = host.processor.model (1);
    EXPECT_EQ (m.file.getFullPathName(), "");
    // An empty path means an empty slot, so it must not be reported as a missing file.
    EXPECT_EQ (m.message, "");
    EXPECT_EQ (host.processor.stream (1), nullptr);
    EXPECT_EQ (m.sections[0].name, "Verse");
    EXPECT_EQ (host.processor.trim (1), -4.0f);
}

TEST (State, AMissingFileRestoresAsMissingWithItsPathKept)
{
    fixtures::TempFolder temp;
    auto doc = defaultDocument();
    // Only names a path in the folder; nothing is written there.
    const auto gone = temp.file ("gone.wav");
    reference (*doc, 2).setAttribute ("path", gone.getFullPathName());
    reference (*doc, 2).setAttribute ("gain", -3.0);

    Host host;
    // A file that cannot be found does not make the restore fail, and the slot's other settings
    // still apply.
    ASSERT_TRUE (host.processor.restore (*doc));
    ASSERT_TRUE (waitForLoads (host.processor));
    const auto m = host.processor.model (2);
    // The path is kept, so saving again does not lose the link.
    EXPECT_EQ (m.file.getFullPathName(), gone.getFullPathName());
    EXPECT_EQ (m.message, "Missing file. Click Relink.");
    EXPECT_EQ (host.processor.trim (2), -3.0f);
}

TEST (State, RestoreStartsTheMeasurementsOver)
{
    Host host;
    host.run (1.0);
    // The meters work behind the audio, so a reading is only complete once they have caught up.
    ASSERT_TRUE (host.processor.meters.waitUntilCaughtUp (5000));
    // Makes sure there is an earlier measurement to discard; without it the last check would prove
    // nothing.
    ASSERT_GT (host.processor.meters.read().mix.seconds, 0.9);

    ASSERT_TRUE (host.processor.restore (*defaultDocument()));
    host.run (0.5);
    ASSERT_TRUE (host.processor.meters.waitUntilCaughtUp (5000));
    // Had the count gone on from the first run, it would read about 1.5 seconds.
    EXPECT_NEAR (host.processor.meters.read().mix.seconds, 0.5, 0.05);
}
} // namespace
