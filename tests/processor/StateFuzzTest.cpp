/*
 * Damages one valid document in many ways, feeds the results to state restore and preset loading,
 * and checks after each input that the processor holds no value out of range. The base document is
 * built once, and Mutator derives each input from it by one of nine kinds of damage. Every input
 * goes through the host's entry point, and all but the damaged chunk headers also go through a
 * preset file. Both processors live for the whole run, so an input meets whatever state earlier
 * ones left. A refused preset must leave its processor as it was.
 */
#include "StateInvariants.h"
#include "StateTesting.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>

// A bounded, deterministic fuzz run of the two entry points that take documents from outside:
// the host's state chunk and preset files. Longer runs: tools/fuzz.
namespace
{
using namespace stateTesting;

const char* const extremes[] = {
    "nan",
    "NaN",
    "-nan",
    "inf",
    "-inf",
    "Infinity",
    "1e300",
    "-1e300",
    "1e-320",
    "1.7976931348623157e308",
    "-1.7976931348623157e308",
    "3.5e38",
    "2147483648",
    "-2147483649",
    "99999999999999999999999",
    "-99999999999999999999",
    "-0",
    "",
    "abc",
    "1e",
    "--5",
    "0x7fffffff",
    " 12 ",
    "4",
    "-1",
    "0.5",
};

// The values index kindNames and the table of accepted counts, so they must run from 0 without
// gaps, and kinds must stay last because it serves as their number.
enum Kind
{
    truncated,
    bitFlipped,
    extremeValues,
    manyChildren,
    deepNesting,
    markup,
    randomBytes,
    spliced,
    chunkHeader,
    kinds
};
// Same order as Kind; a new kind needs its name at the same position.
const char* const kindNames[] = { "truncated",    "bit-flipped", "extreme values", "thousands of children",
                                  "deep nesting", "markup",      "random bytes",   "spliced",
                                  "chunk header" };

// Keeps a reference to the valid document, which must outlive it, and its text. All choices come
// from one seeded generator, so the same seed and the same sequence of calls give the same inputs.
// One more pick anywhere shifts what comes after it.
class Mutator
{
public:
    Mutator (const juce::XmlElement& valid, juce::int64 seed)
        : base (valid), baseText (valid.toString().toStdString()), random (seed)
    {}

    // A document for the entry points; chunkHeader mutates the framework's binary form instead.
    std::string make (Kind kind)
    {
        switch (kind)
        {
            // The length is at most one less than the full size, so at least the last character is
            // missing.
            case truncated: return baseText.substr (0, (size_t) random.nextInt ((int) baseText.size()));
            case bitFlipped: return flipBits (baseText, 1 + random.nextInt (16));
            case extremeValues: return withExtremes();
            case manyChildren: return withManyChildren();
            case deepNesting: return nested();
            case markup: return withMarkup();
            case randomBytes: return noise();
            case spliced: return splice (baseText);
            case chunkHeader: return corruptChunk();
            // Not a kind but their number; it is named so that the switch covers the whole enum
            // without a default, and it ends in the empty text below.
            case kinds: break;
        }
        return {};
    }

private:
    const juce::XmlElement& base;
    const std::string baseText;
    juce::Random random;

    // Gives 0 to n - 1, so n must be above 0; callers must not pass the size of something empty.
    int pick (int n) { return random.nextInt (n); }

    juce::String extreme() { return extremes[pick ((int) std::size (extremes))]; }

    // One time in eight the value is a run of 1000 to 4999 nines or letters, to try very long
    // numbers and names; otherwise it comes from the table.
    juce::String value()
    {
        if (pick (8) == 0)
            return juce::String::repeatedString (pick (2) == 0 ? "9" : "x", 1000 + pick (4000));
        return extreme();
    }

    // The same bit can be hit twice and so be restored, which makes flips an upper limit. Flipping
    // bit 5 turns 'A' into 'a'. Empty text has no position to pick, so the loop ends at once.
    std::string flipBits (std::string text, int flips)
    {
        for (int i = 0; i < flips && ! text.empty(); ++i)
            text[(size_t) pick ((int) text.size())] ^= (char) (1 << pick (8));
        return text;
    }

    std::string splice (std::string text)
    {
        // The extra 1 lets the range reach the end of the text: with 100 characters and a at 90,
        // its length is 0 to 10. The range is then either cut out or copied to another place.
        const auto a = (size_t) pick ((int) text.size()), b = a + (size_t) pick ((int) (text.size() - a) + 1);
        if (pick (2) == 0)
            return text.erase (a, b - a);
        return text.insert ((size_t) pick ((int) text.size()), text.substr (a, b - a));
    }

    // Lists each attribute in the tree as its element and name. The pointers lead into the given
    // document, so the list is only good while that document and its elements live.
    static void collect (juce::XmlElement& e, std::vector<std::pair<juce::XmlElement*, juce::String>>& out)
    {
        for (int i = 0; i < e.getNumAttributes(); ++i)
            out.emplace_back (&e, e.getAttributeName (i));
        for (auto* child : e.getChildIterator())
            collect (*child, out);
    }

    std::string withExtremes()
    {
        // A copy, so that base stays valid for the inputs that follow.
        juce::XmlElement doc (base);
        std::vector<std::pair<juce::XmlElement*, juce::String>> attributes;
        collect (doc, attributes);
        // One time in four every attribute gets a new value; otherwise 1 to 8 picks are made,
        // which may hit the same attribute again.
        const bool all = pick (4) == 0;
        const int count = all ? (int) attributes.size() : 1 + pick (8);
        for (int i = 0; i < count; ++i)
        {
            auto& [element, name] = attributes[(size_t) (all ? i : pick ((int) attributes.size()))];
            // When everything is changed, version and id are spared. A wrong version gets the
            // whole document refused and an unknown id gets its parameter dropped, so the extreme
            // values beside them would never be tried. Single picks may still change either.
            if (! (all && name == "version") && ! (all && name == "id"))
                element->setAttribute (name, value());
        }
        return doc.toString().toStdString();
    }

    std::string withManyChildren()
    {
        juce::XmlElement doc (base);
        // getChildByName gives null for a missing tag, so the base document must contain both
        // Controls and Reference.
        juce::XmlElement* targets[] = { &doc, doc.getChildByName ("Controls"), doc.getChildByName ("Reference") };
        auto* target = targets[pick (3)];
        const char* const tags[] = { "Band", "Reference", "Section", "PARAM", "Junk" };
        const char* const ids[] = { ParameterIds::ab,       ParameterIds::slot,  ParameterIds::low, ParameterIds::high,
                                    ParameterIds::fftOrder, ParameterIds::floor, "nothing" };
        const char* const tag = tags[pick (5)];
        for (int n = 1000 + pick (1000); --n >= 0;)
        {
            auto* child = new juce::XmlElement (tag);
            // The parent owns the child from here on. Going in at the front takes no walk along
            // the growing list, and puts the new children ahead of the genuine ones.
            target->prependChildElement (child);
            // Gives -2 to 6, which covers the slots 0 to 2 and the bands 0 to 5 and goes past both
            // ends.
            child->setAttribute ("index", pick (9) - 2);
            child->setAttribute ("id", ids[pick ((int) std::size (ids))]);
            // Each attribute is present about one time in three, so missing ones are tried too.
            // Half of the values are extreme and half are ordinary numbers from -100 to 100.
            for (auto* name : { "value", "low", "high", "gain", "offset", "start", "end", "name" })
                if (pick (3) == 0)
                    child->setAttribute (
                        name, pick (2) == 0 ? extreme() : juce::String (random.nextDouble() * 200.0 - 100.0));
        }
        return doc.toString().toStdString();
    }

    std::string nested()
    {
        static const int depths[] = { 62, 63, 64, 65, 500, 5000, 60000 };
        const int depth = depths[pick ((int) std::size (depths))];
        const char* const openings[] = { "<n>", "<n a=\"1\">", "<Reference index=\"0\">", "<Section>" };
        const std::string opening = openings[pick (4)];
        // With entity, the chain sits between an ampersand and a semicolon, where a reader expects
        // a short name and not elements.
        const bool entity = pick (4) == 0, closed = pick (2) == 0;
        std::string chain = entity ? "&" : "";
        for (int i = 0; i < depth; ++i)
            chain += opening;
        // The closing tag is always n, so chains of Reference or Section elements end in tags that
        // do not match.
        if (closed)
            for (int i = 0; i < depth; ++i)
                chain += "</n>";
        chain += entity ? ";" : "";
        // The root's name is looked up first, since the XML declaration ahead of it has a closing
        // bracket of its own. The chain goes just behind the root's start tag, or one time in
        // three to a random place.
        const auto rootEnd = baseText.find ('>', baseText.find ("<PelinquartReference")) + 1;
        const auto at = pick (3) == 0 ? (size_t) pick ((int) baseText.size()) : rootEnd;
        return baseText.substr (0, at) + chain + baseText.substr (at);
    }

    // Comments, instructions, CDATA, escapes and entities at random places.
    std::string withMarkup()
    {
        const char* const pieces[] = { "<?x?>",     "<?x",       "<!--c-->",    "<!--",  "<![CDATA[x]]>",
                                       "<![CDATA[", "&#x41;",    "&#x",         "&#65;", "&#",
                                       "&amp;",     "&unknown;", "&<a>;",       "&",     "<",
                                       ">",         "</",        "/>",          "\r\n",  "\"",
                                       "'",         "=",         "<!DOCTYPE r>" };
        std::string text = baseText;
        // Each position is picked in the text as it has grown so far, so a piece can land inside
        // an earlier one and break it.
        for (int n = 1 + pick (4); --n >= 0;)
            text.insert ((size_t) pick ((int) text.size()), pieces[pick ((int) std::size (pieces))]);
        return text;
    }

    std::string noise()
    {
        // Half of the inputs begin like a real document, so that the noise is met by a reader
        // already inside the root element.
        std::string text = pick (2) == 0 ? "<PelinquartReference version=\"1\"><Controls/>" : "";
        for (int n = pick (3000); --n >= 0;)
            text += (char) pick (256);
        return text;
    }

    std::string corruptChunk()
    {
        const auto block = chunk (baseText);
        std::string bytes (static_cast<const char*> (block.getData()), block.getSize());
        switch (pick (3))
        {
            // Only the first 8 bytes are damaged, so the document behind the header stays intact.
            case 0: return flipBits (bytes.substr (0, 8), 1 + pick (4)) + bytes.substr (8);
            case 1: return bytes.substr (0, (size_t) pick ((int) bytes.size()));
            default: break;
        }
        // These lengths disagree with the text that follows: zero, negative, too short, or far
        // beyond the block. They replace the four bytes at offset 4.
        const int lengths[] = { 0, -1, 1, 7, std::numeric_limits<int>::max(), std::numeric_limits<int>::min() };
        const int length = lengths[pick ((int) std::size (lengths))];
        std::memcpy (bytes.data() + 4, &length, 4);
        return bytes;
    }
};

// A valid document with a setting away from its default everywhere and links to missing files.
std::unique_ptr<juce::XmlElement> baseDocument (const fixtures::TempFolder& temp)
{
    ReferenceProcessor p;
    setEveryParameter (p);
    p.width = 1700;
    for (int s = 0; s < 3; ++s)
    {
        p.setOffset (s, 1.5 * s);
        p.selectSection (s, s);
        p.setLoop (s, true);
        p.setTrim (s, -3.0f);
    }
    auto doc = p.snapshot();
    int s = 0;
    for (auto* r : doc->getChildWithTagNameIterator ("Reference"))
    {
        // Only the names are made up and no file is written, so a restore finds nothing to load.
        r->setAttribute ("path", temp.file ("missing" + juce::String (s++) + ".wav").getFullPathName());
        int i = 0;
        for (auto* section : r->getChildWithTagNameIterator ("Section"))
        {
            // Set in the document and not through editSection, which stores 0 for both times while
            // a slot has no file.
            section->setAttribute ("start", 10.0 * i);
            // The increment sits in the last use of i, so the sections become 0 .. 5, 10 .. 15, 20
            // .. 25 and so on.
            section->setAttribute ("end", 10.0 * i++ + 5.0);
        }
    }
    return doc;
}

TEST (StateFuzz, NoDocumentLeavesAValueOutOfRange)
{
    fixtures::TempFolder temp;
    const auto valid = baseDocument (temp);
    // The fixed seed makes each run produce the same inputs, so a failing input number can be
    // reached again.
    Mutator mutator (*valid, 20240611);
    ReferenceProcessor viaHost, viaPreset;
    const auto presetFile = temp.file ("fuzz.xml");

    constexpr int perKind = 250;
    int accepted[kinds] = {};
    // The kinds take turns: 250 of each make 2250 inputs, and input 10 is of kind 1.
    for (int i = 0; i < perKind * kinds; ++i)
    {
        const auto kind = (Kind) (i % kinds);
        const auto text = mutator.make (kind);
        SCOPED_TRACE (std::string ("input ") + std::to_string (i) + " (" + kindNames[kind] + ")");

        // A chunkHeader input is already in binary form; wrapping it again would put an intact
        // header in front of the damaged one.
        const auto block = kind == chunkHeader ? juce::MemoryBlock (text.data(), text.size()) : chunk (text);
        viaHost.setStateInformation (block.getData(), (int) block.getSize());
        ASSERT_EQ (stateInvariants::problem (viaHost), "");

        if (kind == chunkHeader)
            continue;
        // appendData adds to what is there, so the previous input has to go first.
        presetFile.deleteFile();
        // Empty input passes whatever appendData reports, while any other input must reach the
        // file.
        ASSERT_TRUE (presetFile.appendData (text.data(), text.size()) || text.empty());
        const auto before = capture (viaPreset);
        const auto beforeText = snapshotText (viaPreset);
        juce::String error;
        if (viaPreset.loadPreset (presetFile, error))
        {
            ++accepted[kind];
        }
        else
        {
            ASSERT_EQ (differences (before, capture (viaPreset)), "");
            ASSERT_EQ (snapshotText (viaPreset), beforeText);
        }
        // Checked after refusals too, as the limits hold whichever way the load went.
        ASSERT_EQ (stateInvariants::problem (viaPreset), "");
    }

    // The counts are printed, not checked. They show how many inputs of a kind got past the parser
    // and tried the restore itself.
    for (int k = 0; k < kinds; ++k)
        std::printf ("%-22s %d inputs, %d accepted as presets\n", kindNames[k], perKind, accepted[k]);
}
} // namespace
