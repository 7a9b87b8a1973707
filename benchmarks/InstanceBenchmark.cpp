// The whole instance as a host runs it: the built VST3 bundle loaded through JUCE's hosting, fed
// 512-frame blocks of programme at 48 kHz from an audio thread paced in real time, the transport
// rolling, while the main thread dispatches messages as a host's does. Stages of `seconds` of
// audio each: no reference, a reference loaded (a WAV written here) while A is heard, the same
// while B is heard, and, where a display exists (scripts/with-display.sh), B heard with the
// window open on it. For every stage, the CPU time of each thread the plug-in runs, read from the
// threads' own clocks, per second of audio.
//
// Beside it, in the same run, the same work done bare on one thread: libebur128's momentary,
// short-term, integrated and range on both sides, queried 20 times a second, the project's
// true-peak meter on the four channels, and one FFTW spectrum of the mix at the analyser's
// default size and hop (8192, 4096). Goal: the instance with its window closed, B heard,
// costs at most 1.1 times that.
//   InstanceBenchmark [seconds [bundle]]   (60 s and the bundle built beside it unless given)

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "BenchmarkAudio.h"
#include "CpuClock.h"
#include "common/FakePlayHead.h"
#include "common/Vst3Hosting.h"
#include "metering/TruePeakMeter.h"

#include <ebur128.h>
#include <fftw3.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <unistd.h>

namespace juce
{
// JUCE's own message loop on Linux, which a standalone program's dispatch runs: it sleeps until
// a message or an event arrives. (runDispatchLoopUntil looks every millisecond instead, which
// would count a busy host here.)
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int spectrumSize = 8192, spectrumHop = 4096; // the analyser's defaults
constexpr int meterInterval = 2400;                    // 50 ms: the meters' readings

//==============================================================================
// The threads of this process by kernel id: name and CPU seconds so far (Linux).
struct ThreadTime
{
    juce::String name;
    double seconds = 0.0;
};

std::map<int, ThreadTime> threadTimes()
{
    std::map<int, ThreadTime> threads;
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        const int id = task.getFileName().getIntValue();
        std::ifstream comm (task.getChildFile ("comm").getFullPathName().toStdString());
        std::string name;
        std::getline (comm, name);
        threads[id] = { name, cpuClock::ofKernelThread (id) };
    }
    return threads;
}

//==============================================================================
// The state a host stored with one reference in slot 0, given back as a host does.
bool restoreWithReference (juce::AudioPluginInstance& p, const juce::File& file)
{
    auto* component = vst3Hosting::componentOf (p);
    return component != nullptr && vst3Hosting::restoreWithReference (*component, file) == Steinberg::kResultOk;
}

juce::AudioProcessorParameter* parameter (juce::AudioPluginInstance& p, const juce::String& name)
{
    for (auto* param : p.getParameters())
        if (param->getName (100) == name)
            return param;
    return nullptr;
}

//==============================================================================
// A host's audio thread: the programme block by block, each at its time, the transport rolling
// from the song's start.
class AudioThread : public juce::Thread
{
public:
    AudioThread (juce::AudioPluginInstance& p, const juce::AudioBuffer<float>& programme)
        : juce::Thread ("Host audio"), plugin (p), mix (programme)
    {}

    // Plays `frames` of the programme in real time (0: as fast as it goes) and returns.
    void play (int64_t frames, bool realTime)
    {
        toPlay = frames;
        paced = realTime;
        startThread (Priority::high);
    }

    // The output of the last block differs from its input: B is heard.
    bool heardB() const { return bHeard.load(); }

    // CPU seconds the plug-in took on this thread in the last play(): its processing calls.
    double cpuSeconds() const { return spent.load(); }

    void run() override
    {
        double inPlugin = 0.0;
        juce::AudioBuffer<float> io (2, blockSize);
        juce::MidiBuffer midi;
        head.moveToFrame (0, rate);
        plugin.setPlayHead (&head);
        const double start = juce::Time::getMillisecondCounterHiRes();
        for (int64_t done = 0; done < toPlay && ! threadShouldExit(); done += blockSize)
        {
            const int at = (int) (done % (mix.getNumSamples() - blockSize));
            for (int ch = 0; ch < 2; ++ch)
                io.copyFrom (ch, 0, mix, ch, at, blockSize);
            const double before = cpuClock::thisThread();
            plugin.processBlock (io, midi);
            inPlugin += cpuClock::thisThread() - before;
            bHeard = io.getSample (0, blockSize - 1) != mix.getSample (0, at + blockSize - 1);
            head.advance (blockSize, rate);
            if (paced)
            {
                const double due = start + 1000.0 * (double) (done + blockSize) / rate;
                const double now = juce::Time::getMillisecondCounterHiRes();
                if (due > now)
                    wait ((int) (due - now));
            }
        }
        plugin.setPlayHead (nullptr);
        spent = inPlugin;
        juce::MessageManager::callAsync ([] {}); // wakes the host's message loop
    }

private:
    juce::AudioPluginInstance& plugin;
    const juce::AudioBuffer<float>& mix;
    FakePlayHead head;
    int64_t toPlay = 0;
    bool paced = true;
    std::atomic<bool> bHeard { false };
    std::atomic<double> spent { 0.0 };
};

//==============================================================================
// The bare work: per second of audio, in CPU seconds of the calling thread.
double bareBaseline (const juce::AudioBuffer<float>& mix, const juce::AudioBuffer<float>& reference, int64_t frames)
{
    const int mode = EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_HISTOGRAM;
    ebur128_state* states[2] = { ebur128_init (2, (unsigned long) rate, mode),
                                 ebur128_init (2, (unsigned long) rate, mode) };
    TruePeakMeter peaks[4];
    for (auto& p : peaks)
        p.prepare (rate);

    std::vector<float> window ((size_t) spectrumSize), input ((size_t) spectrumSize),
        power ((size_t) spectrumSize / 2 + 1);
    for (int i = 0; i < spectrumSize; ++i)
        window[(size_t) i] = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) i / spectrumSize);
    auto* spectrum = fftwf_alloc_complex ((size_t) spectrumSize / 2 + 1);
    auto plan = fftwf_plan_dft_r2c_1d (spectrumSize, input.data(), spectrum, FFTW_MEASURE);

    std::vector<float> interleaved ((size_t) blockSize * 2);
    double sink = 0.0;
    const double start = cpuClock::thisThread();
    int untilReading = meterInterval, untilSpectrum = spectrumSize;
    const juce::AudioBuffer<float>* sides[] = { &mix, &reference };
    for (int64_t done = 0; done < frames; done += blockSize)
    {
        const int at = (int) (done % (mix.getNumSamples() - blockSize));
        for (int s = 0; s < 2; ++s)
        {
            for (int i = 0; i < blockSize; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    interleaved[(size_t) (2 * i + ch)] = sides[s]->getSample (ch, at + i);
            ebur128_add_frames_float (states[s], interleaved.data(), (size_t) blockSize);
            for (int ch = 0; ch < 2; ++ch)
                peaks[s * 2 + ch].process (sides[s]->getReadPointer (ch, at), blockSize);
        }
        if ((untilReading -= blockSize) <= 0)
        {
            untilReading += meterInterval;
            for (auto* state : states)
            {
                double value = 0.0;
                ebur128_loudness_momentary (state, &value);
                sink += value;
                ebur128_loudness_shortterm (state, &value);
                sink += value;
                ebur128_loudness_global (state, &value);
                sink += value;
                ebur128_loudness_range (state, &value);
                sink += value;
            }
        }
        if ((untilSpectrum -= blockSize) <= 0 && at + blockSize >= spectrumSize)
        {
            untilSpectrum += spectrumHop;
            const int from = at + blockSize - spectrumSize;
            for (int i = 0; i < spectrumSize; ++i)
                input[(size_t) i] =
                    window[(size_t) i] * 0.5f * (mix.getSample (0, from + i) + mix.getSample (1, from + i));
            fftwf_execute (plan);
            for (size_t k = 0; k < power.size(); ++k)
                power[k] = 0.8f * power[k] + 0.2f * (spectrum[k][0] * spectrum[k][0] + spectrum[k][1] * spectrum[k][1]);
            sink += power[100];
        }
    }
    const double spent = cpuClock::thisThread() - start;
    fftwf_destroy_plan (plan);
    fftwf_free (spectrum);
    for (auto*& state : states)
        ebur128_destroy (&state);
    if (std::isnan (sink)) // the readings are used, so that none is optimised away
        std::printf ("  (a reading was not a number)\n");
    return spent / ((double) frames / rate);
}

//==============================================================================
struct Stage
{
    const char* name;
    std::map<juce::String, double> threads; // share of a core per thread
    double total = 0.0;
};

// What one stage costs each thread of the plug-in, and the host's audio and message threads.
class Accounting
{
public:
    Accounting (std::set<int> hostThreads, int mainThread) : before (std::move (hostThreads)), main (mainThread) {}

    void start() { at = threadTimes(); }

    // The host's message thread counts only with the window open: the window paints there.
    Stage finish (const char* name, double audioSeconds, double audioThreadSeconds, bool windowOpen)
    {
        Stage stage { name,
                      { { "audio: its processing calls", 100.0 * audioThreadSeconds / audioSeconds } },
                      100.0 * audioThreadSeconds / audioSeconds };
        const auto now = threadTimes();
        const auto mainName = now.count (main) > 0 ? now.at (main).name : juce::String();
        for (const auto& [id, t] : now)
        {
            const double spent = t.seconds - (at.count (id) > 0 ? at.at (id).seconds : 0.0);
            juce::String role;
            if (id == main)
            {
                role = windowOpen ? "host's message thread (the window)" : "(host's message thread, not counted)";
                if (! windowOpen)
                {
                    stage.threads[role] += 100.0 * spent / audioSeconds;
                    continue;
                }
            }
            else if (before.count (id) > 0)
                continue; // the host's own
            else if (t.name == mainName)
                role = "plug-in's own message thread"; // JUCE's name for it is too long to be set
            else
                role = "plug-in's " + t.name;
            stage.threads[role] += 100.0 * spent / audioSeconds;
            stage.total += 100.0 * spent / audioSeconds;
        }
        return stage;
    }

private:
    std::set<int> before;
    int main;
    std::map<int, ThreadTime> at;
};

void print (const Stage& s)
{
    std::printf ("\n%s: %.3f %% of a core (%.2f ms of CPU per second of audio)\n", s.name, s.total, 10.0 * s.total);
    for (const auto& [role, share] : s.threads)
        if (share > 0.0005)
            std::printf ("  %-44s %7.3f %%\n", role.toRawUTF8(), share);
}
} // namespace

int main (int argc, char** argv)
{
    // Without a display named, no window: JUCE would try ":0", which may be anybody's.
    const bool display = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
    if (! display)
        setenv ("DISPLAY", ":65535", 1);
    const double seconds = argc > 1 ? juce::jmax (5.0, juce::String (argv[1]).getDoubleValue()) : 60.0;
    const auto frames = (int64_t) (seconds * rate);
    juce::ScopedJuceInitialiser_GUI gui;

    const auto mix = bench::music (rate, juce::jmin (seconds, 60.0), 0.5f, 11);
    const auto referenceAudio = bench::music (rate, seconds + 10.0, 0.35f, 12);
    juce::TemporaryFile referenceFile (".wav");
    juce::WavAudioFormat wav;
    bench::write (wav, referenceFile.getFile(), referenceAudio, rate);

    std::printf ("InstanceBenchmark: %.0f s of audio a stage, 48 kHz, %d-frame blocks\n", seconds, blockSize);
    std::printf (
        "\nbare work (libebur128 M/S/I/LRA both sides, true peak of 4 channels, one 8192/4096 FFTW spectrum):\n");
    const double baseline = 100.0 * bareBaseline (mix, referenceAudio, frames);
    std::printf ("  %.3f %% of a core\n", baseline);

    // The host's own threads, its timer thread among them, exist before the plug-in loads.
    struct : juce::Timer
    {
        void timerCallback() override {}
    } hostTimer;
    hostTimer.startTimer (1000);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    std::set<int> hostThreads;
    for (const auto& [id, t] : threadTimes())
        hostThreads.insert (id);
    const int mainThread = (int) getpid();

    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    const juce::String bundle = argc > 2 ? argv[2] : PELINQUART_VST3_BUNDLE;
    juce::OwnedArray<juce::PluginDescription> found;
    for (auto* f : formats.getFormats())
        if (f->getName() == "VST3")
            f->findAllTypesForFile (found, bundle);
    if (found.isEmpty())
    {
        std::printf ("no plug-in in %s\n", bundle.toRawUTF8());
        return 1;
    }
    juce::String error;
    auto plugin = formats.createPluginInstance (*found[0], rate, blockSize, error);
    if (plugin == nullptr)
    {
        std::printf ("the plug-in did not load: %s\n", error.toRawUTF8());
        return 1;
    }
    plugin->setPlayConfigDetails (2, 2, rate, blockSize);
    plugin->prepareToPlay (rate, blockSize);
    auto* listenToB = parameter (*plugin, "Reference B");

    Accounting accounting (hostThreads, mainThread);
    std::vector<Stage> stages;
    AudioThread audio (*plugin, mix);
    auto stage = [&] (const char* name, bool windowOpen) {
        accounting.start();
        audio.play (frames, true);
        while (audio.isThreadRunning())
            juce::dispatchNextMessageOnSystemQueue (false);
        audio.waitForThreadToExit (-1);
        stages.push_back (accounting.finish (name, seconds, audio.cpuSeconds(), windowOpen));
        print (stages.back());
    };

    stage ("no reference, window closed", false);

    if (! restoreWithReference (*plugin, referenceFile.getFile()) || listenToB == nullptr)
    {
        std::printf ("the state with a reference was refused\n");
        return 1;
    }
    listenToB->setValueNotifyingHost (1.0f);
    for (int tries = 0; tries < 100 && ! audio.heardB(); ++tries) // until the reference has loaded
    {
        audio.play (blockSize * 20, false);
        audio.waitForThreadToExit (-1);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }
    if (! audio.heardB())
    {
        std::printf ("the reference never played\n");
        return 1;
    }

    listenToB->setValueNotifyingHost (0.0f);
    stage ("reference loaded, A heard, window closed", false);
    listenToB->setValueNotifyingHost (1.0f);
    stage ("reference loaded, B heard, window closed", false);
    const double closed = stages.back().total;

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    if (display && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
    {
        editor.reset (plugin->createEditorIfNeeded());
        if (editor != nullptr)
        {
            editor->setTopLeftPosition (20, 20);
            editor->addToDesktop (0);
            editor->setVisible (true);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);
            stage ("reference loaded, B heard, window open", true);
            plugin->editorBeingDeleted (editor.get());
            editor.reset();
        }
    }
    else
    {
        std::printf ("\nwindow open: skipped, no display (run it under scripts/with-display.sh)\n");
    }

    std::printf ("\ninstance, B heard, window closed: %.3f %% of a core = %.2f x the bare work (goal <= 1.1)\n", closed,
                 closed / baseline);
    plugin->releaseResources();
    plugin.reset();
    return 0;
}
