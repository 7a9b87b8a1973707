#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include "RampFile.h"
#include "common/FakePlayHead.h"
#include "common/Vst3Hosting.h"
#include "support/HeadlessDisplay.h"
#include "support/JuceEnvironment.h"

#include <fstream>
#include <functional>
#include <map>
#include <thread>

namespace
{
// Members are destroyed in reverse order, so the instance goes before the format manager that made
// it.
struct HostedPlugin
{
    juce::AudioPluginFormatManager formats;
    juce::OwnedArray<juce::PluginDescription> found;
    std::unique_ptr<juce::AudioPluginInstance> instance;

    // Leaves the instance null when the bundle holds no plug-in or cannot be instantiated. Nothing
    // is thrown and the error text is dropped, so users must check both found and instance.
    HostedPlugin()
    {
        formats.addDefaultFormats();
        // The first format is only a starting value. The loop picks VST3 by name, so the order in
        // which formats were added does not matter.
        auto* vst3 = formats.getFormat (0);
        for (auto* f : formats.getFormats())
            if (f->getName() == "VST3")
                vst3 = f;
        vst3->findAllTypesForFile (found, PELINQUART_VST3_BUNDLE);
        if (found.isEmpty())
            return;
        juce::String error;
        instance = formats.createPluginInstance (*found[0], 48000.0, 512, error);
    }
};

// The instance is static and loaded once for the whole suite. Parameter values and restored state
// therefore carry over from one test to the next.
class PluginHost : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { plugin = std::make_unique<HostedPlugin>(); }
    // Released here and not at program exit, so the plug-in is gone before the global test
    // environment is torn down.
    static void TearDownTestSuite() { plugin.reset(); }
    // A fatal failure in SetUp keeps the test body from running, which is why instance() and
    // description() can dereference without a check.
    void SetUp() override
    {
        ASSERT_FALSE (plugin->found.isEmpty()) << "no plug-in in " << PELINQUART_VST3_BUNDLE;
        ASSERT_NE (plugin->instance, nullptr);
    }
    static juce::AudioPluginInstance& instance() { return *plugin->instance; }
    static const juce::PluginDescription& description() { return *plugin->found[0]; }
    static inline std::unique_ptr<HostedPlugin> plugin;
};

TEST_F (PluginHost, IdentityAsTheHostSeesIt)
{
    const auto& d = description();
    EXPECT_EQ (d.name, "Pelinquart Reference");
    EXPECT_EQ (d.manufacturerName, "Pelinquart");
    EXPECT_EQ (d.category, "Fx|Analyzer");
    EXPECT_EQ (d.version, "1.0.0");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);

    // The values above come from scanning the bundle; these come from the running instance.
    auto& p = instance();
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 60.0);
}

TEST_F (PluginHost, AcceptsOnlyStereoInAndOut)
{
    auto& p = instance();
    using CS = juce::AudioChannelSet;
    struct Case
    {
        CS in, out;
        bool ok;
    };
    // Every refused case leaves one side stereo and changes only the other, so a plug-in that
    // looked at just its input or just its output would fail here.
    for (const auto& c : { Case { CS::stereo(), CS::stereo(), true }, Case { CS::mono(), CS::stereo(), false },
                           Case { CS::stereo(), CS::mono(), false }, Case { CS::create5point1(), CS::stereo(), false },
                           Case { CS::stereo(), CS::create5point1(), false } })
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.ok)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
    // The first argument picks the direction: true for the input bus, false for the output bus.
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Mix");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Monitor");
}

// In a row with choices, end equals choices - 1, so the default's normalised value is its index
// divided by end.
struct ParameterRow
{
    const char* id;
    const char* name;
    float defaultValue;
    float start, end; // numeric range; for choices the first and last choice index
    int choices;      // 0 for floats and switches
};

const ParameterRow parameterTable[] = {
    { "ab", "Reference B", 0, 0, 1, 2 },
    { "slot", "Reference", 0, 0, 2, 3 },
    { "mode", "Playback", 2, 0, 2, 3 },
    { "play", "Reference playback", 0, 0, 1, 2 },
    { "band", "Solo band", 6, 0, 6, 7 },
    { "filter", "Frequency solo", 0, 0, 1, 2 },
    { "low", "Solo low", 20, 10, 22000, 0 },
    { "high", "Solo high", 20000, 20, 23900, 0 },
    { "slope", "Filter slope", 1, 0, 1, 2 },
    { "monitor", "Listen", 0, 0, 4, 5 },
    { "view", "Spectrum", 0, 0, 2, 3 },
    { "msSource", "Mid side source", 0, 0, 1, 2 },
    { "average", "Spectrum 20 dB fall time", 0.05f, 0.005f, 3, 0 },
    { "freeze", "Freeze spectrum", 0, 0, 1, 2 },
    { "hold", "Peak hold", 0, 0, 1, 2 },
    { "floor", "Spectrum floor", -84, -120, -12, 0 },
    { "fftOrder", "FFT resolution", 2, 0, 4, 5 },
    { "overlap", "FFT overlap percent", 50, 0, 87.5f, 0 },
    { "smoothing", "Spectrum smoothing octaves", 1.0f / 6.0f, 0, 1, 0 },
    { "ceiling", "Spectrum ceiling", 2, -24, 24, 0 },
    { "freqLo", "Spectrum start Hz", 20, 10, 10000, 0 },
    { "freqHi", "Spectrum end Hz", 20000, 100, 24000, 0 },
    { "displaySlope", "Spectrum tilt dB per octave", 3, -6, 6, 0 },
    { "fillOpacity", "Spectrum fill opacity", 0.4f, 0, 1, 0 },
};

TEST_F (PluginHost, PublishesTheTwentyFourParametersInOrder)
{
    auto params = instance().getParameters();
    // JUCE's VST3 wrapper appends its own "Bypass" after the plug-in's parameters.
    ASSERT_GE (params.size(), 24);
    // Stops at 24, so a parameter added by the wrapper is not compared with the table.
    for (int i = 0; i < 24; ++i)
    {
        const auto& row = parameterTable[i];
        auto* p = dynamic_cast<juce::HostedAudioProcessorParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        SCOPED_TRACE (row.id);
        // VST3 identifies parameters by number: JUCE's wrapper hashes the string ID.
        const auto hash = (uint32_t) juce::String (row.id).hashCode() & 0x7fffffffu;
        // The mask clears the top bit, and the host reports the number as decimal text. A changed
        // string ID shows up here as a different number.
        EXPECT_EQ (p->getParameterID(), juce::String (hash));
        EXPECT_EQ (p->getName (100), row.name);

        // The host sees normalised values: choices by their index, floats through their text.
        if (row.choices > 0)
        {
            // For example, "fftOrder" defaults to index 2 of 0...4, which is 0.5, and "band" to
            // index 6 of 0...6, which is 1.
            EXPECT_NEAR (p->getDefaultValue(), (row.defaultValue - row.start) / (row.end - row.start), 1e-4f);
            // Steps count the positions, not the gaps between them: a switch has 2.
            EXPECT_EQ (p->getNumSteps(), row.choices);
        }
        if (row.choices == 0)
        {
            // The tolerance is a thousandth of the value plus 0.001. The second part keeps it
            // above zero for limits that are 0; at 22000 it comes to about 22.
            EXPECT_NEAR (p->getText (0.0f, 100).getFloatValue(), row.start, std::abs (row.start) * 1e-3f + 1e-3f);
            EXPECT_NEAR (p->getText (1.0f, 100).getFloatValue(), row.end, std::abs (row.end) * 1e-3f + 1e-3f);
            // The default is compared through its text because a skewed range has no linear
            // proportion: "low" at 20 in 10...22000 sits near 0.099, not 0.0005.
            EXPECT_NEAR (p->getText (p->getDefaultValue(), 100).getFloatValue(), row.defaultValue,
                         std::abs (row.defaultValue) * 1e-3f + 1e-3f);
        }
    }
}

TEST_F (PluginHost, ChoiceTextsAndSkewedRangesAsTheHostSeesThem)
{
    // What a host's automation lane shows: the text of a normalised value and back again.
    struct Row
    {
        // Position in the host's parameter list, which is the order of parameterTable.
        int index;
        float normalised;
        const char* text;
        // Compared only where text is null.
        float value;
    };
    // The inverse of a skewed range: the proportion is raised to 1 / 0.3 before it is scaled. At
    // 0.5 that gives 0.0992, and 10 + 21990 * 0.0992 is about 2192.
    const auto skewed = [] (float start, float end, float proportion) // skew 0.3
    { return start + (end - start) * std::pow (proportion, 1.0f / 0.3f); };
    // A choice's normalised value is its index over the last index, so "Presence" is 4 of 6. The
    // linear "floor" gives -120 + 0.5 * 108 = -66.
    const Row rows[] = {
        { 2, 0.5f, "Follow DAW", 0 },
        { 4, 4.0f / 6.0f, "Presence", 0 },
        { 8, 0.0f, "12 dB/oct", 0 },
        { 9, 0.25f, "Mono / Mid", 0 },
        { 10, 1.0f, "All four", 0 },
        { 16, 1.0f, "32768", 0 },
        { 6, 0.5f, nullptr, skewed (10.0f, 22000.0f, 0.5f) },     // "low": about 2192 Hz mid-way
        { 7, 0.25f, nullptr, skewed (20.0f, 23900.0f, 0.25f) },   // "high"
        { 21, 0.75f, nullptr, skewed (100.0f, 24000.0f, 0.75f) }, // "freqHi"
        { 15, 0.5f, nullptr, -66.0f },                            // "floor" is linear
    };
    auto params = instance().getParameters();
    for (const auto& row : rows)
    {
        auto* p = params[row.index];
        SCOPED_TRACE (p->getName (100));
        const auto text = p->getText (row.normalised, 100);
        if (row.text != nullptr)
            EXPECT_EQ (text, row.text);
        else
            EXPECT_NEAR (text.getFloatValue(), row.value, std::abs (row.value) * 1e-4f + 1e-3f);
        // The way back starts from the displayed text, so that text must carry enough digits to
        // land within 0.0001 of the value it came from.
        EXPECT_NEAR (p->getValueForText (text), row.normalised, 1e-4f);
    }
}

TEST_F (PluginHost, StateRoundTripAndAProcessedBlock)
{
    auto& p = instance();
    p.setPlayConfigDetails (2, 2, 48000.0, 512);
    p.prepareToPlay (48000.0, 512);

    auto* monitor = p.getParameters()[9];
    monitor->setValueNotifyingHost (0.5f);
    juce::MemoryBlock state;
    p.getStateInformation (state);
    EXPECT_GT (state.getSize(), 0u);

    monitor->setValueNotifyingHost (0.0f);
    p.setStateInformation (state.getData(), (int) state.getSize());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_NEAR (monitor->getValue(), 0.5f, 1e-4f);
    monitor->setValueNotifyingHost (0.0f);

    juce::AudioBuffer<float> buffer (2, 512);
    for (int i = 0; i < 512; ++i)
    {
        buffer.setSample (0, i, 0.25f * std::sin (0.05f * (float) i));
        buffer.setSample (1, i, -0.125f);
    }
    juce::AudioBuffer<float> original (buffer);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), original.getSample (ch, i));
    p.releaseResources();
}
using vst3Hosting::componentOf;
using vst3Hosting::restoreWithReference;

// Prepares the plug-in at 48 kHz, gives it a state with the file in slot 0, listens to B and
// processes silence until B is heard: the reference has loaded in the background.
::testing::AssertionResult playOnB (juce::AudioPluginInstance& p, const juce::File& file, FakePlayHead& head,
                                    juce::AudioBuffer<float>& block)
{
    p.setPlayConfigDetails (2, 2, 48000.0, 512);
    p.prepareToPlay (48000.0, 512);
    auto* component = componentOf (p);
    if (component == nullptr || restoreWithReference (*component, file) != Steinberg::kResultOk)
        return ::testing::AssertionFailure() << "the state was refused";
    p.getParameters()[0]->setValueNotifyingHost (1.0f); // "ab": listen to B
    head.moveToFrame (48000, 48000.0);                  // one second into the song
    p.setPlayHead (&head);

    juce::MidiBuffer midi;
    block.clear();
    for (int waited = 0; waited < 30000 && block.getMagnitude (0, 0, block.getNumSamples()) == 0.0f; waited += 2)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
        block.clear();
        p.processBlock (block, midi);
    }
    if (block.getMagnitude (0, 0, block.getNumSamples()) == 0.0f)
        return ::testing::AssertionFailure() << "the reference never loaded";
    return ::testing::AssertionSuccess();
}

TEST_F (PluginHost, AReferenceAtAnotherRatePlaysConvertedInStep)
{
    // A 10 kHz tone written at 44.1 kHz, heard on B in a 48 kHz session: each host frame t must
    // carry the tone's value at t / 48000 s, which only a converter without loss or delay gives.
    auto& p = instance();
    constexpr double fileRate = 44100.0, frequency = 10000.0, amplitude = 0.5;
    const auto file =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vst3-tone", ".wav");
    {
        juce::AudioBuffer<float> tone (2, (int) (10 * fileRate));
        for (int k = 0; k < tone.getNumSamples(); ++k)
            for (int ch = 0; ch < 2; ++ch)
                tone.setSample (
                    ch, k,
                    (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * frequency * k / fileRate)));
        auto stream = file.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (stream.get(), fileRate, 2, 32, {}, 0));
        stream.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples()));
    }
    FakePlayHead head;
    juce::AudioBuffer<float> block (2, 512);
    ASSERT_TRUE (playOnB (p, file, head, block));

    juce::MidiBuffer midi;
    int64_t frame = 240000;
    for (int b = 0; b < 40; ++b, frame += 512) // B finishes its fade-in on the way
    {
        head.moveToFrame (frame, 48000.0);
        p.processBlock (block, midi);
    }
    const auto last = frame - 512;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_NEAR (
                block.getSample (ch, i),
                amplitude * std::sin (juce::MathConstants<double>::twoPi * frequency * (double) (last + i) / 48000.0),
                1e-4)
                << "channel " << ch << ", sample " << i;

    p.setPlayHead (nullptr);
    p.getParameters()[0]->setValueNotifyingHost (0.0f);
    p.releaseResources();
    file.deleteFile();
}

TEST (PluginHostTiming, AContextWithoutItsRateStillPlaysBInStep)
{
    // A host that fills the process context but leaves its sample rate at 0 gives JUCE's
    // wrapper an infinite time in seconds; the time in samples is still good.
    HostedPlugin plugin;
    ASSERT_NE (plugin.instance, nullptr);
    auto& p = *plugin.instance;
    const auto file = rampFile::write ("vst3-ramp", 48000.0, 20.0);

    // Through JUCE's hosting, with a good context, until B is heard.
    FakePlayHead head;
    juce::AudioBuffer<float> block (2, 512);
    ASSERT_TRUE (playOnB (p, file, head, block));
    p.setPlayHead (nullptr);

    // Then straight through the VST3 interface, with the rate missing from the context.
    auto* component = componentOf (p);
    Steinberg::FUnknownPtr<Steinberg::Vst::IAudioProcessor> processor (component);
    ASSERT_TRUE (processor != nullptr);
    Steinberg::Vst::ProcessContext context {};
    context.state = Steinberg::Vst::ProcessContext::kPlaying;
    context.sampleRate = 0.0;
    Steinberg::Vst::AudioBusBuffers in {}, out {};
    juce::AudioBuffer<float> input (2, 512), output (2, 512);
    input.clear();
    float* inputs[] = { input.getWritePointer (0), input.getWritePointer (1) };
    float* outputs[] = { output.getWritePointer (0), output.getWritePointer (1) };
    in.numChannels = out.numChannels = 2;
    in.channelBuffers32 = inputs;
    out.channelBuffers32 = outputs;
    Steinberg::Vst::ProcessData data;
    data.processMode = Steinberg::Vst::kRealtime;
    data.symbolicSampleSize = Steinberg::Vst::kSample32;
    data.numSamples = 512;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &in;
    data.outputs = &out;
    data.processContext = &context;

    for (int b = 0; b < 40; ++b) // B finishes its fade-in on the way
    {
        context.projectTimeSamples = 240000 + b * 512;
        ASSERT_EQ (processor->process (data), Steinberg::kResultOk);
    }
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (output.getSample (0, i), (float) (240000 + 39 * 512 + i) * rampFile::rampScale) << i;

    p.releaseResources();
    plugin.instance.reset();
    file.deleteFile();
}
// A thread's timer slack in nanoseconds (Linux), 0 when it cannot be read. The kernel's files
// report no size, so they are read as streams.
int64_t timerSlack (const juce::String& thread)
{
    std::ifstream file (("/proc/" + thread + "/timerslack_ns").toStdString());
    int64_t slack = 0;
    file >> slack;
    return slack;
}

// The timer slack of each thread of this process, by id.
std::map<juce::String, int64_t> threadSlacks()
{
    std::map<juce::String, int64_t> slacks;
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        if (const auto slack = timerSlack (task.getFileName()); slack > 0)
            slacks[task.getFileName()] = slack;
    return slacks;
}

constexpr int64_t idleSlack = 20000000; // ns

// Dispatches messages until `done` holds, for at most 20 s.
bool dispatchUntil (const std::function<bool()>& done)
{
    for (int waited = 0; waited < 20000; waited += 10)
    {
        if (done())
            return true;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return done();
}

TEST_F (PluginHost, ItsOwnMessageThreadSleepsLongerOnlyWhileNoWindowIsOpen)
{
    // One thread, JUCE's message thread inside the plug-in, gets the slack; this host's are left alone.
    const auto ownSlack = timerSlack ("self"); // the main thread, which runs the tests
    ASSERT_GT (ownSlack, 0);
    ASSERT_LT (ownSlack, idleSlack);
    juce::String relaxed;
    ASSERT_TRUE (dispatchUntil ([&] {
        for (const auto& [thread, slack] : threadSlacks())
            if (slack == idleSlack)
                relaxed = thread;
        return relaxed.isNotEmpty();
    }));
    for (const auto& [thread, slack] : threadSlacks())
        EXPECT_TRUE (thread == relaxed || slack != idleSlack) << "thread " << thread;

    auto& p = instance();
    auto* editor = p.createEditorIfNeeded();
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (dispatchUntil ([&] { return threadSlacks()[relaxed] == ownSlack; })) << "open window";

    p.editorBeingDeleted (editor);
    delete editor;
    EXPECT_TRUE (dispatchUntil ([&] { return threadSlacks()[relaxed] == idleSlack; })) << "window closed";
}
} // namespace

int main (int argc, char** argv)
{
    // Comes before the test environment is created and before any plug-in is loaded.
    keepHeadlessUnlessADisplayIsNamed();
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    // GoogleTest owns the environment and sets it up before the first suite, so before the fixture
    // loads its plug-in.
    return RUN_ALL_TESTS();
}
