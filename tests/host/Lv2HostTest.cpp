#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include "RampFile.h"
#include "common/FakePlayHead.h"

#include <thread>

// The LV2 build in JUCE's own LV2 host. Like the LV2 hosts on Linux, the fake transport below
// reports its position only when it changes.
namespace
{
constexpr double rate = 48000.0;
using rampFile::rampScale;

std::unique_ptr<juce::AudioPluginInstance> loadLv2 (juce::AudioPluginFormatManager& formats)
{
    // The format reads ~/.lv2 as it is made, and lilv keeps the first bundle of a URI it sees:
    // a copy installed there must not stand in for the build's own bundle.
    const juce::String home = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    const juce::TemporaryFile emptyHome;
    emptyHome.getFile().createDirectory();
    setenv ("HOME", emptyHome.getFile().getFullPathName().toRawUTF8(), 1);
    formats.addFormat (new juce::LV2PluginFormat());
    setenv ("HOME", home.toRawUTF8(), 1);

    auto* lv2 = formats.getFormat (formats.getNumFormats() - 1);
    lv2->searchPathsForPlugins (juce::FileSearchPath (PELINQUART_LV2_FOLDER), false, false);
    juce::OwnedArray<juce::PluginDescription> found;
    lv2->findAllTypesForFile (found, PELINQUART_LV2_URI);
    if (found.isEmpty())
        return {};
    juce::String error;
    return formats.createPluginInstance (*found[0], rate, 512, error);
}

// The plug-in's state chunk, wrapped in the LV2 state that JUCE's LV2 wrapper reads.
void restoreChunk (juce::AudioPluginInstance& plugin, const juce::XmlElement& document)
{
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (document, chunk);

    juce::MemoryBlock lv2State;
    plugin.getStateInformation (lv2State);
    auto text = lv2State.toString();
    const auto key = text.indexOf ("StateString");
    const auto open = text.indexOfChar (key, '"');
    const auto close = text.indexOfChar (open + 1, '"');
    ASSERT_TRUE (key > 0 && open > key && close > open) << text;
    text = text.substring (0, open + 1) + chunk.toBase64Encoding() + text.substring (close);
    plugin.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
}

TEST (Lv2Host, LoadsWithItsParameters)
{
    juce::AudioPluginFormatManager formats;
    auto plugin = loadLv2 (formats);
    ASSERT_NE (plugin, nullptr) << "no plug-in " << PELINQUART_LV2_URI << " in " << PELINQUART_LV2_FOLDER;
    EXPECT_EQ (plugin->getName(), "Pelinquart Reference");
    // JUCE's LV2 wrapper puts its own "Bypass" in front of the plug-in's 24 parameters.
    juce::StringArray names;
    for (auto* p : plugin->getParameters())
        names.add (p->getName (100));
    EXPECT_EQ (names.size(), 25);
    for (const char* name : { "Reference B",
                              "Reference",
                              "Playback",
                              "Reference playback",
                              "Solo band",
                              "Frequency solo",
                              "Solo low",
                              "Solo high",
                              "Filter slope",
                              "Listen",
                              "Spectrum",
                              "Mid side source",
                              "Spectrum 20 dB fall time",
                              "Freeze spectrum",
                              "Peak hold",
                              "Spectrum floor",
                              "FFT resolution",
                              "FFT overlap percent",
                              "Spectrum smoothing octaves",
                              "Spectrum ceiling",
                              "Spectrum start Hz",
                              "Spectrum end Hz",
                              "Spectrum tilt dB per octave",
                              "Spectrum fill opacity" })
        EXPECT_TRUE (names.contains (name)) << name;
}

TEST (Lv2Host, ReferenceFollowsAHostThatReportsOnlyChanges)
{
    const auto file = rampFile::write ("lv2-ramp", rate, 20.0);

    juce::AudioPluginFormatManager formats;
    auto plugin = loadLv2 (formats);
    ASSERT_NE (plugin, nullptr);
    FakePlayHead head;
    plugin->setPlayHead (&head);
    plugin->prepareToPlay (rate, 512);

    juce::XmlElement document ("PelinquartReference");
    document.setAttribute ("version", 1);
    auto* controls = document.createNewChildElement ("Controls");
    auto* ab = controls->createNewChildElement ("PARAM");
    ab->setAttribute ("id", "ab");
    ab->setAttribute ("value", 1.0);
    auto* reference = document.createNewChildElement ("Reference");
    reference->setAttribute ("index", 0);
    reference->setAttribute ("path", file.getFullPathName());
    reference->setAttribute ("gain", 0.0);
    reference->setAttribute ("mixGain", 0.0);
    restoreChunk (*plugin, document);

    // The reference loads in the background: B is heard once it has arrived.
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    head.moveToSeconds (1.0, rate);
    for (int waited = 0; waited < 30000; waited += 2)
    {
        block.clear();
        plugin->processBlock (block, midi);
        if (block.getMagnitude (0, 0, 512) > 0.0f)
            break;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    ASSERT_GT (block.getMagnitude (0, 0, 512), 0.0f) << "the reference never loaded";

    // Half a second for B to finish fading in, then every block must continue where the last ended.
    head.moveToSeconds (5.0, rate);
    int64_t frame = 240000;
    for (int b = 0; b < 200; ++b)
    {
        block.clear();
        plugin->processBlock (block, midi);
        head.hasPosition = false;
        for (int i = 0; b >= 60 && i < 512; i += 128)
            ASSERT_NEAR (block.getSample (0, i), (float) (frame + i) * rampScale, 1e-6f)
                << "block " << b << " sample " << i;
        frame += 512;
    }

    plugin->releaseResources();
    plugin->setPlayHead (nullptr);
    plugin.reset();
    file.deleteFile();
}
} // namespace
