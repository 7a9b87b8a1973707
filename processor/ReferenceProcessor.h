#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include "metering/MeterEngine.h"
#include "processor/FileWork.h"
#include "processor/HostNotices.h"
#include "processor/IdleMessageThread.h"
#include "processor/ListeningChain.h"
#include "processor/LoudnessMatch.h"
#include "processor/ParameterIds.h"
#include "processor/ReadAhead.h"
#include "processor/ReferenceStream.h"

#include <array>
#include <functional>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

// The plug-in's processor: side A is the host's audio, side B one of three reference files
// that the processor plays itself, locked to the host timeline.
class ReferenceProcessor : public juce::AudioProcessor
{
public:
    using Section = ReferenceSection;
    using Stream = ReferenceStream;

    static constexpr int numSlots = 3;
    static constexpr int numBands = 6;
    static constexpr int numSections = 5;

    // The message-side record of one slot.
    struct Model
    {
        Model();

        juce::File file;
        juce::String message;
        juce::String flaw; // what to know of a loaded reference (cut short, silent ...); "" when nothing
        double duration = 0.0;
        double offset = 0.0;
        int section = -1;
        bool loop = false;
        bool loading = false;
        std::array<Section, numSections> sections;
        std::vector<float> overview;
        // The last one-off word about the slot (a failed load, settings found again) and how
        // many were given so far: the window shows each new one once.
        juce::String notice;
        int notices = 0;
        // Changes with every publication or clearing of the slot, unique across the slots: a
        // reload from the same path is new too.
        int64_t publication = 0;
    };

    ReferenceProcessor();
    ~ReferenceProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override;
    void getStateInformation (juce::MemoryBlock&) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout&) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout layout();

    // Every change of the saved state below tells the host, through hostNotices; a host's own
    // restore does not.

    // Reference slots (message thread). Loading runs on the loader thread and returns at once.
    void loadReference (int slot, const juce::File& file, bool keepSettings);
    void clearReference (int slot);
    Model model (int slot) const;
    // Whether the readers know the file's extension, in any case; the loader then checks its
    // content. The chooser's patterns for those extensions, in lower and upper case.
    bool canOpen (const juce::File&) const;
    juce::String referencePatterns() const;
    // The same copy without the overview, cheap enough for a view's every tick; overviewSize
    // receives the overview's length, which changes whenever a new overview is published.
    Model modelWithoutOverview (int slot, size_t& overviewSize) const;
    // The slot's published stream, as the audio thread sees it.
    std::shared_ptr<Stream> stream (int slot) const;

    // Sections, loop and offset of a slot (message thread).
    void selectSection (int slot, int index);
    void editSection (int slot, int index, double start, double end, juce::String name);
    void setLoop (int slot, bool on);
    void setOffset (int slot, double seconds);

    // The saved state, also the content of a preset file. restore refuses a document that is not
    // a state of this plug-in and then changes nothing.
    std::unique_ptr<juce::XmlElement> snapshot();
    bool restore (const juce::XmlElement& document);

    // Presets ("reference collections") and the reference library (message thread). On failure
    // error holds the text for the user.
    static juce::File presetFolder();
    static juce::File referenceFolder();
    bool savePreset (const juce::File& file, juce::String& error);
    bool loadPreset (const juce::File& file, juce::String& error);
    // Copies the slot's file into the library and links the copy, unless the slot changed
    // meanwhile (a host restore, a drop): the newer choice stays and the message says so.
    bool copyReference (int slot, juce::String& error);

    // The same copy and a preset save on threads of their own, owned here so that closing the
    // window never waits for the disk. done runs on the message thread with the outcome's text,
    // unless the processor is gone by then. False, and nothing started, while one of its kind runs.
    using FileDone = std::function<void (bool succeeded, const juce::String& text)>;
    bool keepCopy (int slot, FileDone done);
    bool savePresetInBackground (const juce::File& file, FileDone done);
    bool copying() const noexcept { return libraryWork != nullptr; }
    bool savingPreset() const noexcept { return presetWork != nullptr; }

    // Trims in dB: the reference's gain and the mix's gain while that reference plays.
    void setTrim (int slot, float dB);
    float trim (int slot) const;
    float mixTrim (int slot) const;
    void clearMatch();

    // Band presets 0..5 ("Sub" .. "Air"), as (low, high) in Hz.
    std::pair<float, float> bandRange (int band) const;
    void storeBandRange (int band, float low, float high);

    // The analysis feed is filled only while a reader holds one of these (a spectrum view, the
    // comparison report), so that a closed window costs no copying. The first reader finds the
    // feed emptied of what was left from before.
    class AnalysisReader
    {
    public:
        explicit AnalysisReader (ReferenceProcessor& p);
        ~AnalysisReader();

    private:
        ReferenceProcessor& processor;
        JUCE_DECLARE_NON_COPYABLE (AnalysisReader)
    };

    // Message thread, the analyser: up to 8192 frames of mix L/R and reference L/R.
    bool readAnalysis (juce::AudioBuffer<float>& out);
    // The same straight into the caller's channels: up to maxFrames frames into dest[0..3],
    // skipping null channels; returns how many frames it took from the queue.
    int readAnalysis (float* const dest[4], int maxFrames);

    // Message thread: a programmatic change inside a host gesture, value in the parameter's range.
    void set (const juce::String& id, float value);

    // Message thread: sets the twelve analyser parameters to preset 0 "Mixing", 1 "Detailed
    // Bass" or 2 "Fast Transients", each inside a host gesture; other numbers do nothing.
    void applyAnalyzerPreset (int preset);

    juce::AudioProcessorValueTreeState parameters;
    MeterEngine meters;
    HostNotices hostNotices { *this };

    // Flags saved with the state, read anywhere; the setters (message thread) tell the host.
    void setResetOnSeek (bool);
    void setSafeComparison (bool);
    void setSimpleView (bool);
    std::atomic<bool> resetOnSeek { true };
    std::atomic<bool> safeComparison { false };
    std::atomic<bool> simpleView { false };
    std::atomic<int> width { 1600 };
    std::atomic<int> height { 820 };
    // The spectrum's difference trace (reference minus mix): shown, its smoothing (0 = 1/3,
    // 1 = 1/6, 2 = 1 octave) and its scale (0 = +-12 dB, 1 = +-24 dB); the setters keep each
    // within its choices.
    void setDifferenceShown (bool);
    void setDifferenceSmoothing (int);
    void setDifferenceRange (int);
    std::atomic<bool> differenceShown { false };
    std::atomic<int> differenceSmoothing { 0 };
    std::atomic<int> differenceRange { 0 };

    // match results for the editor
    std::atomic<float> mixPeakDb { -100.0f };
    std::atomic<float> refPeakDb { -100.0f };
    std::atomic<int> matchStatus { 0 }; // a MatchStatus; the editor takes it with exchange (0)
    std::atomic<bool> matchRequested { false };

    // published for the editor and the analyser
    std::atomic<double> sampleRate { 48000.0 }; // Hz, of the last prepareToPlay; the audio thread's rate
    std::atomic<double> referencePosition { 0.0 };
    std::atomic<bool> transportPlaying { false }; // in the last block
    std::atomic<double> hostPosition { 0.0 };     // s, the host's timeline at the last block's start
    std::atomic<int64_t> analysisDrops { 0 };

    // Read-ahead passes finished so far: a pass that begins after a change has seen it.
    uint64_t readAheadPasses() const noexcept { return readAhead.passes(); }

private:
    class LoadJob;

    void startLoad (int slot, const juce::File& file, bool keepSettings, bool tellHost, const juce::File& copyFolder);
    FileWork::Job libraryCopyJob (int slot);
    bool linkLibraryCopy (int slot, int64_t generation, const juce::File& source, const juce::File& copy,
                          const juce::File& copyFolder);
    void startFileWork (std::unique_ptr<FileWork>& work, FileWork::Job job, FileDone done);
    void clearSlot (int slot);
    void runLoad (int slot, const juce::File& file, const juce::File& copyFolder, int64_t token, bool tellHost,
                  const std::function<bool()>& shouldExit);
    void failLoad (int slot, const juce::File& file, const juce::String& why);
    static void tell (Model& m, const juce::String& text);
    void retire (int slot, std::shared_ptr<Stream> replacement);
    void publishLoaded (int slot, std::shared_ptr<Stream> stream, std::vector<float> overview);
    void publishSection (int slot);

    // read-ahead thread: the windows of the mapped streams that playback reads next
    void planReadAhead (std::vector<ReadAhead::Window>& windows);

    // state
    std::unique_ptr<juce::XmlElement> referenceElement (int slot) const;
    juce::ValueTree cleanControls (const juce::XmlElement& controls);
    void restoreBands (const juce::XmlElement& document);
    bool restoreReference (const juce::XmlElement& element, int slot);

    // processing block steps (audio thread)
    struct Transport
    {
        bool isPlaying = false;
        double hostTime = 0.0;
    };
    Transport hostTransport (int numSamples);
    struct LastPosition
    {
        bool known = false;
        Transport transport;
        double blockSeconds = 0.0;
    } lastPosition;
    bool switchStream (int slot, float& fadeTarget);
    void renderReference (Stream& s, const Transport& t, int n);
    void meterBlock (const juce::AudioBuffer<float>& input, const Transport& t, int n, double dt, double tolerance,
                     bool streamChanged);
    void measureAndMatch (const juce::AudioBuffer<float>& input, Stream* playing, const Transport& t, int n,
                          bool restart, bool usable, LoudnessMatch::BlockLevels& levels);
    void queueAnalysis (const juce::AudioBuffer<float>& input, int n, float mixTarget, float refTarget);
    void mixOutput (juce::AudioBuffer<float>& buffer, int n);

    // slots, message side
    mutable juce::CriticalSection modelLock;
    std::array<Model, numSlots> models;
    struct Settled
    {
        Model model;
        float trim = 0.0f, mixTrim = 0.0f;
    };
    std::array<Settled, numSlots> settled;         // each slot before its loads under way
    std::array<juce::File, numSlots> removedFiles; // what Remove took out, settings kept
    int64_t publications = 0;
    std::array<std::pair<float, float>, numBands> bandRanges { { { 20.0f, 60.0f },
                                                                 { 60.0f, 250.0f },
                                                                 { 250.0f, 800.0f },
                                                                 { 800.0f, 2500.0f },
                                                                 { 2500.0f, 6000.0f },
                                                                 { 6000.0f, 20000.0f } } };

    // slots, shared
    std::array<std::shared_ptr<Stream>, numSlots> streams;
    std::array<std::atomic<int64_t>, numSlots> loadGeneration {};
    std::array<std::atomic<float>, numSlots> savedTrim {};
    std::array<std::atomic<float>, numSlots> savedMixTrim {};
    std::atomic<double> hostRate { 48000.0 };
    std::vector<std::shared_ptr<Stream>> retired;
    juce::ThreadPool loader { 1 };
    juce::AudioFormatManager formats;
    ReadAhead readAhead { [this] (std::vector<ReadAhead::Window>& w) { planReadAhead (w); } };
    IdleMessageThread idleMessageThread;

    // playback, audio thread
    std::shared_ptr<Stream> activeStream;
    int activeSlot = -1;
    juce::AudioBuffer<float> playBuffer { 2, 0 };
    double expectedHostTime = 0.0;
    bool wasPlaying = false;
    bool pendingJump = false;
    int lastMeteredSlot = -1;
    int maxBlock = 65536;

    // analysis feed
    juce::AbstractFifo analysisFifo { 32768 };
    std::atomic<int> analysisReaders { 0 };
    juce::AudioBuffer<float> analysisBuffer { 4, 32768 };
    // Taken once at construction: the buffer's own accessors write its "is clear" flag, which
    // the two threads would then share.
    std::array<float*, 4> analysisChannels {};

    ListeningChain listening;
    static constexpr int outputChunk = 1024;
    float outputScratch[5][outputChunk] = {}; // dry L/R, filtered L/R, solo amount per sample

    // smoothers
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> bAmount, refGain, mixGain, filterAmount;

    LoudnessMatch loudness;

    // Parameter values read on the audio thread, looked up once at construction.
    struct RawParameters
    {
        std::atomic<float>* slot = nullptr;
        std::atomic<float>* ab = nullptr;
        std::atomic<float>* filter = nullptr;
        std::atomic<float>* monitor = nullptr;
        std::atomic<float>* slope = nullptr;
        std::atomic<float>* low = nullptr;
        std::atomic<float>* high = nullptr;
    } rawParams;

    // file work, last: it ends before anything it uses
    std::unique_ptr<FileWork> libraryWork, presetWork;
    std::shared_ptr<int> alive = std::make_shared<int> (0); // the file work's outcome needs a processor

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReferenceProcessor)
};
