#include "LiveSession.h"
#include "common/FakePlayHead.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace
{
constexpr double twoPi = 6.283185307179586;

// Level in dB along a few (seconds, dB) points, straight lines between them.
struct Envelope
{
    // Must hold at least one point, with times strictly ascending: the lookup reads the last point
    // first and divides by the distance between neighbours.
    std::vector<std::pair<double, double>> points;

    // Finds the first point later than t and interpolates from the one before it. With (0, -18)
    // and (12, -9), t = 6 gives -13.5 dB, a gain of about 0.21. Past the last point its level
    // holds.
    float gainAt (double t) const
    {
        double dB = points.back().second;
        for (size_t i = 1; i < points.size(); ++i)
            if (t < points[i].first)
            {
                const auto& [t0, d0] = points[i - 1];
                const auto& [t1, d1] = points[i];
                dB = d0 + (d1 - d0) * juce::jlimit (0.0, 1.0, (t - t0) / (t1 - t0));
                break;
            }
        return (float) std::pow (10.0, dB / 20.0);
    }
};

// A music-like programme at 120 beats a minute: a kick and bass on every beat, a four-note
// chord changing every bar and spread across the stereo field, hi-hat bursts and a noise bed
// that differ between the channels (so correlation sits below 1), all under a level envelope.
class Music
{
public:
    Music (uint32_t seed, double rootHz, float gain, Envelope levels, bool clip)
        : random ((juce::int64) seed), root (rootHz), level (gain), envelope (std::move (levels)), clipped (clip)
    {}

    // Continues from the frame, phases and noise state left by the previous call, so the signal
    // does not depend on how it is cut into blocks.
    void render (float* left, float* right, int n)
    {
        static constexpr double progression[] = { 1.0, 4.0 / 3.0, 1.5, 9.0 / 8.0 };
        static constexpr double chord[] = { 1.0, 1.25, 1.5, 2.0 };
        static constexpr float pans[] = { 0.05f, 0.95f, 0.2f, 0.8f };

        for (int i = 0; i < n; ++i, ++frame)
        {
            const double t = (double) frame / LiveSession::sampleRate;
            const double beat = std::fmod (t, 0.5);
            // A bar of four beats lasts two seconds and the progression repeats every eight: t = 5
            // is in the third bar and gives 1.5.
            const double step = progression[(int) (t / 2.0) % 4];

            // The phase term makes the pitch fall from 105 Hz at the beat towards 45 Hz. It starts
            // at zero on every beat, so the kick begins without a jump.
            const auto kick = (float) (std::sin (twoPi * (45.0 * beat + 2.4 * (1.0 - std::exp (-25.0 * beat))))
                                       * std::exp (-7.0 * beat));
            // The phase is accumulated, not computed from t, so that a chord change alters the
            // pitch without a step in the waveform. The voices below do the same.
            bassPhase += twoPi * root * 0.5 * step / LiveSession::sampleRate;
            const auto bass = (float) (0.35 * std::sin (bassPhase) * (0.6 + 0.4 * std::exp (-3.0 * beat)));

            float l = 0.55f * kick + bass, r = 0.55f * kick + bass;
            for (int v = 0; v < 4; ++v)
            {
                phases[v] += twoPi * root * 2.0 * step * chord[v] / LiveSession::sampleRate;
                // Each voice reaches the right channel a little later than the left: a wide chord.
                const auto swell = (float) (0.3 * (0.8 + 0.2 * std::sin (twoPi * 0.3 * t + v)));
                l += swell * (float) std::sin (phases[v]) * (1.0f - pans[v]);
                r += swell * (float) std::sin (phases[v] + 1.3 * (v + 1)) * pans[v];
            }

            const auto hat = (float) std::exp (-60.0 * std::fmod (t, 0.25));
            // A one-pole low-pass over separate noise for each channel; the small input weight is
            // why the bed is scaled up when mixed in.
            for (int ch = 0; ch < 2; ++ch)
                bed[ch] = 0.97f * bed[ch] + 0.03f * (random.nextFloat() * 2.0f - 1.0f);
            l += 0.3f * hat * (random.nextFloat() * 2.0f - 1.0f) + 1.6f * bed[0];
            r += 0.3f * hat * (random.nextFloat() * 2.0f - 1.0f) + 1.6f * bed[1];

            const float g = level * envelope.gainAt (t);
            left[i] = shape (g * l);
            right[i] = shape (g * r);
        }
    }

private:
    // Applied after the envelope, so only loud passages flatten. The reference's last chorus, at
    // +1 dB, has a total gain of about 1.07 before this limit.
    float shape (float x) const { return clipped ? juce::jlimit (-0.98f, 0.98f, x) : x; }

    juce::Random random;
    double root;
    float level;
    Envelope envelope;
    bool clipped;
    juce::int64 frame = 0;
    double bassPhase = 0.0, phases[4] = {};
    float bed[2] = {};
};

// A mastered song: intro, verse, chorus, break, a louder last chorus that clips, fade-out.
Music referenceMusic()
{
    return { 7,
             98.0,
             0.95f,
             { { { 0.0, -18.0 },
                 { 12.0, -9.0 },
                 { 40.0, -6.0 },
                 { 60.0, -1.0 },
                 { 88.0, -1.0 },
                 { 92.0, -14.0 },
                 { 104.0, -10.0 },
                 { 108.0, 1.0 },
                 { 150.0, 1.0 },
                 { 165.0, -6.0 },
                 { 180.0, -40.0 } } },
             true };
}

// The mix in progress: quieter, with its level breathing over twenty seconds and two dips.
Music mixMusic()
{
    return { 3,
             110.0,
             0.52f,
             { { { 0.0, -9.0 },
                 { 10.0, -2.0 },
                 { 20.0, -7.0 },
                 { 30.0, 0.0 },
                 { 34.0, -16.0 },
                 { 38.0, -3.0 },
                 { 50.0, -8.0 },
                 { 60.0, 0.0 },
                 { 64.0, -18.0 },
                 { 66.0, -1.0 },
                 { 80.0, -6.0 },
                 { 1.0e9, -6.0 } } },
             false };
}

// Returns false if the file cannot be opened or a write fails. The writer is destroyed on return,
// which completes the WAV header before the caller loads the file.
bool writeReference (const juce::File& file)
{
    auto out = std::make_unique<juce::FileOutputStream> (file);
    if (! out->openedOk())
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (out.get(), LiveSession::sampleRate, 2, 24, {}, 0));
    if (writer == nullptr)
        return false;
    // Released only after the null check: a failed createWriterFor leaves the stream with the
    // caller, and keeping it after success would delete it twice.
    out.release(); // the writer owns the stream now

    auto music = referenceMusic();
    juce::AudioBuffer<float> chunk (2, 4096);
    const auto total = (int) (LiveSession::referenceSeconds * LiveSession::sampleRate);
    for (int done = 0; done < total; done += chunk.getNumSamples())
    {
        // The last chunk is cut to the samples that remain.
        const int n = juce::jmin (chunk.getNumSamples(), total - done);
        music.render (chunk.getWritePointer (0), chunk.getWritePointer (1), n);
        if (! writer->writeFromAudioSampleBuffer (chunk, 0, n))
            return false;
    }
    return true;
}
} // namespace

// The transport with the mix it plays.
struct LiveSession::Head : FakePlayHead
{
    Music mix = mixMusic();
};

LiveSession::LiveSession() : head (std::make_unique<Head>())
{
    // A name not yet in use, so that deleting the folder at the end removes nothing of another
    // run.
    folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("pelinquart-screens", "");
    folder.createDirectory();
    processor.setPlayHead (head.get());
    processor.prepareToPlay (sampleRate, blockSize);
}

LiveSession::~LiveSession()
{
    // The play head is detached before its owner goes, and the reference is cleared before the
    // folder holding its file is deleted.
    processor.releaseResources();
    processor.setPlayHead (nullptr);
    processor.clearReference (0);
    folder.deleteRecursively();
}

bool LiveSession::loadReference (juce::String& error)
{
    const auto file = folder.getChildFile ("Northern Lights (Master).wav");
    if (! writeReference (file))
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }

    processor.loadReference (0, file, false);
    // Loading finishes elsewhere, so this polls every 2 ms and gives up after about a minute of
    // sleeping.
    for (int waited = 0; processor.model (0).loading; waited += 2)
    {
        if (waited > 60000)
        {
            error = "the reference did not load";
            return false;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    // The end of loading does not mean success; a missing stream is the sign of failure, and the
    // model's message gives the reason.
    if (processor.stream (0) == nullptr)
    {
        error = "the reference did not load: " + processor.model (0).message;
        return false;
    }

    // These times are the ends of the +1 dB stretch in referenceMusic(); if its envelope moves,
    // they must move with it.
    processor.editSection (0, 3, 108.0, 150.0, "Climax");
    processor.selectSection (0, 3);
    return true;
}

bool LiveSession::play (double seconds, juce::String& error)
{
    // Faster than real time, as in a bounce: the meters then wait for room instead of
    // dropping blocks, and measure every one.
    processor.setNonRealtime (true);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    for (int done = 0; done < (int) (seconds * sampleRate); done += blockSize)
    {
        head->mix.render (block.getWritePointer (0), block.getWritePointer (1), blockSize);
        processor.processBlock (block, midi);
        head->advance (blockSize, sampleRate);
    }
    processor.setNonRealtime (false);

    if (! processor.meters.waitUntilCaughtUp (60000))
    {
        error = "the meters did not catch up";
        return false;
    }
    return true;
}
