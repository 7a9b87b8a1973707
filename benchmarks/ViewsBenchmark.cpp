// The editor's 25 Hz views against a plain fill of the same area in the same image: one tick is
// the view's refresh plus a full paint of it and its children, as the editor's timer causes.
// The meter view is detailed at 260 x 600 with a full hour of history (thinned to 1,200
// points); the waveform is 1000 x 104 with a loaded five-minute reference.

#include "BenchmarkAudio.h"
#include "CpuClock.h"
#include "BenchmarkTiming.h"
#include "analysis/ReferenceWaveform.h"
#include "look/PremiumSkin.h"
#include "metering/MeterView.h"
#include "tests/metering/MeterTesting.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <thread>

namespace
{
constexpr int ticks = 250; // ten seconds of editor ticks per run
constexpr int runs = 15;
constexpr double tickSeconds = 0.04;

// An hour of short-term history, one point per 100 ms as the engine takes them, moving like a
// song's loudness, with the first 3 s of each source still without a value. Measuring a real
// hour would take minutes; the view's cost does not depend on where the points came from.
void fillAnHour (MeterEngine& meters)
{
    for (int i = 0; i < MeterEngine::historyCapacity; ++i)
    {
        const double t = i * 0.1;
        const double mix = -14.0 + 5.0 * std::sin (t / 40.0) + 2.0 * std::sin (t / 3.1) + 0.5 * std::sin (t * 1.7);
        const double reference = mix + 3.0 * std::sin (t / 90.0);
        MeterEngineProbe::addHistoryPoint (meters, { t, t < 3.0 ? metertest::minusInf : mix, reference });
    }
}

bool writeReference (const juce::File& file)
{
    juce::WavAudioFormat wav;
    bench::write (wav, file, bench::music (48000.0, 300.0, 1.0f, 5), 48000.0);
    return file.existsAsFile();
}

struct Share
{
    double view = 0.0, fill = 0.0;
};

// Per tick: the view's refresh and paint, and a plain fill of an image of the same size, in
// alternating runs. Each figure is the fastest run in thread CPU time, the one least
// disturbed by other work on the machine.
Share timeView (juce::Component& view, const std::function<void()>& refresh)
{
    juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
    auto fill = [&] {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff10191c));
    };
    auto paint = [&] {
        refresh();
        juce::Graphics g (image);
        view.paintEntireComponent (g, true);
    };
    auto fastest = [] (double best, const std::function<void()>& tick) {
        const double start = cpuClock::thisThread();
        for (int t = 0; t < ticks; ++t)
            tick();
        return std::min (best, (cpuClock::thisThread() - start) / ticks);
    };

    Share s { 1e30, 1e30 };
    paint(); // the first paint makes what later ones reuse
    for (int run = 0; run < runs; ++run)
    {
        s.fill = fastest (s.fill, fill);
        s.view = fastest (s.view, paint);
    }
    return s;
}

void report (const char* name, const Share& s)
{
    char note[96];
    std::snprintf (note, sizeof note, "%.3f %% of a 40 ms tick on one core", s.view / tickSeconds * 100.0);
    timing::row ("baseline: plain fill of the same area", s.fill, s.fill);
    timing::row (name, s.view, s.fill, note);
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    PremiumSkin skin; // as in the editor, which sets it on every view
    ReferenceProcessor processor;

    fillAnHour (processor.meters);

    juce::TemporaryFile reference (".wav");
    if (! writeReference (reference.getFile()))
        return 1;
    processor.loadReference (0, reference.getFile(), false);
    while (processor.model (0).loading)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    processor.referencePosition = 100.0;
    processor.selectSection (0, 2);

    MeterView meters (processor);
    meters.setLookAndFeel (&skin);
    meters.detailed = true;
    meters.setSize (260, 600);
    meters.refresh();
    ReferenceWaveform waveform (processor);
    waveform.setSize (1000, 104);

    std::printf ("\nOne editor tick (refresh + paint), thread CPU time per tick, fastest of %d runs of %d ticks;"
                 " history %d points\n",
                 runs, ticks, (int) processor.meters.history (1200).size());
    const auto meterShare = timeView (meters, [&] { meters.refresh(); });
    report ("MeterView 260 x 600 detailed, full hour of history", meterShare);
    std::printf ("\n");
    const auto waveShare = timeView (waveform, [&] { waveform.refresh(); });
    report ("ReferenceWaveform 1000 x 104, loaded reference", waveShare);

    const double both = (meterShare.view + waveShare.view) / tickSeconds * 100.0;
    std::printf ("\nboth views: %.3f %% of the tick on one core (goal: under 2 %%)\n", both);

    meters.setLookAndFeel (nullptr);
    return 0;
}
