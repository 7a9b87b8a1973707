// The open window as a user runs it: one 25 Hz tick of the editor (its timer work plus the
// repaint of the areas the tick invalidates, as a window's peer would paint them, into an
// image of the window's size)
// while audio flows, as a share of the 40 ms between ticks on one core, against painting the
// window's background (panel, brand and glass rim) alone at the same size. Every tick the
// untimed audio side processes the 40 ms of a playing session that the tick then shows.

#include "BenchmarkAudio.h"
#include "CpuClock.h"
#include "BenchmarkTiming.h"
#include "common/FakePlayHead.h"
#include "tests/editor/EditorProbe.h"
#include "tests/editor/RepaintRecorder.h"

#include <juce_events/juce_events.h>

#include <thread>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 480; // four blocks make the 40 ms of one tick
constexpr int ticks = 50;  // two seconds of the window per run
constexpr int runs = 9;
constexpr int backgrounds = 8; // background paints per run: each costs about a tick's worth
constexpr double tickSeconds = 0.04;

// A processor playing a mix against a loaded reference, 40 ms at a time.
struct Session
{
    Session (const juce::File& reference) : mix (bench::music (rate, 30.0, 0.5f, 3))
    {
        processor.setPlayHead (&head);
        processor.prepareToPlay (rate, block);
        processor.loadReference (0, reference, false);
        while (processor.model (0).loading)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        processor.selectSection (0, 2);
        for (int t = 0; t < 100; ++t) // four seconds: meters and spectrum have settled
            play();
    }
    ~Session() { processor.setPlayHead (nullptr); }

    void play()
    {
        juce::MidiBuffer midi;
        for (int b = 0; b < 4; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                io.copyFrom (ch, 0, mix, ch, next % (mix.getNumSamples() - block), block);
            next += block;
            head.seconds = next / rate;
            processor.processBlock (io, midi);
        }
        processor.meters.waitUntilCaughtUp (30000);
    }

    ReferenceProcessor processor;
    FakePlayHead head;
    juce::AudioBuffer<float> mix, io { 2, block };
    int next = 0;
};

struct Figures
{
    double timer = 1e30, repaint = 1e30, spectrum = 1e30, background = 1e30;
    double tick() const { return timer + repaint; }
};

// Per tick, fastest run in thread CPU time: the editor's timer work, then the repaint of the
// areas it invalidates; beside them, in runs of their own, the spectrum view's paint and the
// background painted from scratch into the same image.
Figures measure (Session& session, ReferenceEditor& editor, RepaintRecorder& invalid, bool cacheBackground)
{
    ReferenceEditorProbe probe (editor);
    auto& spectrum = probe["spectrum"];
    juce::Image image (juce::Image::RGB, editor.getWidth(), editor.getHeight(), true);
    auto repaint = [&] {
        if (! cacheBackground)
            probe.forgetBackground();
        juce::Graphics g (image);
        if (! invalid.whole)
            g.reduceClipRegion (invalid.areas);
        if (invalid.whole || ! invalid.areas.isEmpty())
            editor.paintEntireComponent (g, true);
        invalid.clear();
    };
    auto perTick = [] (double& best, const std::function<void()>& before, const std::function<void()>& work,
                       int count) {
        double spent = 0.0;
        for (int t = 0; t < count; ++t)
        {
            if (before)
                before();
            const double start = cpuClock::thisThread();
            work();
            spent += cpuClock::thisThread() - start;
        }
        best = std::min (best, spent / count);
    };

    Figures f;
    probe.tick();
    invalid.whole = true;
    repaint(); // the first paint makes what later ones reuse
    for (int run = 0; run < runs; ++run)
    {
        invalid.clear(); // what the runs apart left
        double timer = 0.0, painted = 0.0;
        for (int t = 0; t < ticks; ++t)
        {
            session.play();
            const double start = cpuClock::thisThread();
            probe.tick();
            const double ticked = cpuClock::thisThread();
            repaint();
            timer += ticked - start;
            painted += cpuClock::thisThread() - ticked;
        }
        f.timer = std::min (f.timer, timer / ticks);
        f.repaint = std::min (f.repaint, painted / ticks);

        perTick (
            f.spectrum,
            [&] {
                session.play();
                probe.tick();
            },
            [&] {
                juce::Graphics g (image);
                g.setOrigin (spectrum.getPosition());
                spectrum.paintEntireComponent (g, true);
            },
            ticks);
        perTick (
            f.background, {},
            [&] {
                juce::Graphics g (image);
                probe.paintBackground (g);
            },
            backgrounds);
    }
    return f;
}

double report (const char* name, const Figures& f)
{
    auto share = [] (double seconds) { return seconds / tickSeconds * 100.0; };
    char note[96];
    timing::row ("baseline: the background painted alone", f.background, f.background);
    std::snprintf (note, sizeof note, "%.1f %% of a 40 ms tick on one core", share (f.tick()));
    timing::row (name, f.tick(), f.background, note);
    std::snprintf (note, sizeof note, "%.1f %%", share (f.timer));
    timing::row ("    timer work (views' refresh, analysis)", f.timer, f.background, note);
    std::snprintf (note, sizeof note, "%.1f %%", share (f.repaint));
    timing::row ("    repaint of what the tick invalidated", f.repaint, f.background, note);
    std::snprintf (note, sizeof note, "%.1f %%", share (f.spectrum));
    timing::row ("    the spectrum view's paint, each tick apart", f.spectrum, f.background, note);
    return share (f.tick());
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::TemporaryFile reference (".wav");
    {
        juce::WavAudioFormat wav;
        bench::write (wav, reference.getFile(), bench::music (rate, 300.0, 0.9f, 5), rate);
    }
    Session session (reference.getFile());

    std::printf ("One editor tick with audio flowing (timer work + repaint of what it invalidated into an image of"
                 " the window's size), thread CPU time per tick, fastest of %d runs of %d ticks\n\n",
                 runs, ticks);

    ReferenceEditor editor (session.processor, juce::File());
    auto* invalid = new RepaintRecorder(); // the editor owns it
    editor.setCachedComponentImage (invalid);
    editor.setVisible (true);
    editor.setSize (1600, 820);
    const double atDefault = report ("tick at 1600 x 820 (the default)", measure (session, editor, *invalid, true));
    std::printf ("\n");
    report ("tick at 1600 x 820, background redrawn every tick", measure (session, editor, *invalid, false));
    std::printf ("\n");
    editor.openSettings (0);
    const double withSettings =
        report ("tick at 1600 x 820, settings open on Analyzer", measure (session, editor, *invalid, true));
    ReferenceEditorProbe (editor).overlay().setVisible (false);
    std::printf ("\n");
    editor.setSize (2560, 1440); // what "Fit" gives on a 2560 x 1476 user area
    const double atFitted = report ("tick fitted to 2560 x 1440", measure (session, editor, *invalid, true));

    std::printf ("\nwhole tick: %.1f %% of one core at 1600 x 820 (goal: at most 2 %%), %.1f %% at 2560 x 1440"
                 " (goal: at most 3 %%), %.1f %% with the settings open (goal: at most 4 %%)\n",
                 atDefault, atFitted, withSettings);
    return 0;
}
