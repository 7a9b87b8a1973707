#include "support/AudioFixtures.h"

#include <atomic>
#include <cmath>
#include <unistd.h>

namespace fixtures
{
juce::MemoryBlock randomBytes (size_t size, juce::int64 seed)
{
    juce::MemoryBlock bytes (size);
    juce::Random random (seed);
    for (size_t i = 0; i < size; ++i)
        static_cast<uint8_t*> (bytes.getData())[i] = (uint8_t) random.nextInt (256);
    return bytes;
}

juce::AudioBuffer<float> sine (double sampleRate, double seconds, double frequency, float amplitude, int channels)
{
    const int n = (int) std::llround (seconds * sampleRate);
    juce::AudioBuffer<float> out (channels, n);
    for (int i = 0; i < n; ++i)
    {
        const auto v = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate);
        for (int ch = 0; ch < channels; ++ch)
            out.setSample (ch, i, v);
    }
    return out;
}

juce::AudioBuffer<float> pinkNoise (double sampleRate, double seconds, float amplitude, uint32_t seed)
{
    const int n = (int) std::llround (seconds * sampleRate);
    juce::AudioBuffer<float> out (2, n);
    juce::Random random ((juce::int64) seed);
    for (int ch = 0; ch < 2; ++ch)
    {
        float rows[16] = {};
        float sum = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            // Voss-McCartney: row k changes every 2^k samples.
            const int k = i == 0 ? 0 : juce::jmin (15, juce::countNumberOfBits ((uint32_t) ((i ^ (i - 1)) >> 1)));
            // k is the number of trailing zero bits of i, capped at 15: for i = 12, 12 ^ 11 is 7,
            // shifted to 3, which has two bits set, so row 2 is redrawn. Swapping old value for
            // new keeps sum equal to the total of all rows without adding up 16 values per sample.
            sum -= rows[k];
            rows[k] = random.nextFloat() * 2.0f - 1.0f;
            sum += rows[k];
            out.setSample (ch, i, sum + random.nextFloat() * 2.0f - 1.0f);
        }
    }
    // The peak spans both channels, so one gain keeps their balance; an empty buffer has peak 0
    // and skips the division.
    const float peak = out.getMagnitude (0, n);
    if (peak > 0.0f)
        out.applyGain (amplitude / peak);
    return out;
}

bool writeAudio (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample)
{
    std::unique_ptr<juce::AudioFormat> format;
    const auto ext = file.getFileExtension().toLowerCase();
    if (ext == ".wav")
        format = std::make_unique<juce::WavAudioFormat>();
    else if (ext == ".aif" || ext == ".aiff")
        format = std::make_unique<juce::AiffAudioFormat>();
    else if (ext == ".flac")
        format = std::make_unique<juce::FlacAudioFormat>();
    else if (ext == ".ogg")
        format = std::make_unique<juce::OggVorbisAudioFormat>();
    if (format == nullptr)
        return false;

    // JUCE's file output stream appends to an existing file, so old content must go first. An
    // unknown extension has already returned, leaving the file untouched.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;

    const int quality = ext == ".ogg" ? 6 : 0;
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (
        stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), bitsPerSample, {}, quality));
    // Without a writer nobody has taken over the stream, so the unique_ptr still frees it.
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns the stream now
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

TempFolder::TempFolder()
{
    // Test programs run in parallel: the name must be unique across processes, not just free.
    static std::atomic<int> counter { 0 };
    // The process id separates parallel programs, the counter separates folders within one, and
    // the random part covers a reused id.
    const auto name = "pelinquart-test-" + juce::String ((int) getpid()) + "-" + juce::String (counter++) + "-"
        + juce::String::toHexString (juce::Random::getSystemRandom().nextInt());
    folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
    folder.createDirectory();
}

TempFolder::~TempFolder()
{
    folder.deleteRecursively();
}
} // namespace fixtures
