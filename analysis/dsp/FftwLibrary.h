#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>
#include <mutex>

// The few functions of libfftw3f that the analyser's forward transforms need, loaded once at run
// time. Where the library is missing, the transforms fall back to JUCE's own FFT.
class FftwLibrary
{
public:
    using Plan = void*;

    // The process's one instance; it stays loaded for the life of the process.
    static FftwLibrary& get();
    bool loaded() const noexcept { return destroy != nullptr; }
    // True once FFTW serialises its planner itself: another plug-in in the same host may plan at
    // the same time as this one, which plannerLock cannot see.
    bool plannerThreadSafe() const noexcept { return threadSafePlanner; }

    // FFTW's planner keeps global state: hold this while a plan is made or destroyed.
    static std::mutex& plannerLock();
    static constexpr unsigned estimate = 1u << 6; // FFTW_ESTIMATE: a plan in microseconds, without trial runs
    static constexpr int forwardSign = -1;        // FFTW_FORWARD

    Plan (*planRealToComplex) (int, float*, float*, unsigned) = nullptr;
    Plan (*planComplex) (int, float*, float*, int, unsigned) = nullptr;
    Plan (*planManyComplex) (int, const int*, int, float*, const int*, int, int, float*, const int*, int, int, int,
                             unsigned) = nullptr;
    void (*executeRealToComplex) (Plan, float*, float*) = nullptr;
    void (*executeComplex) (Plan, float*, float*) = nullptr;
    int (*alignmentOf) (float*) = nullptr;
    void (*destroy) (Plan) = nullptr;

private:
    FftwLibrary();
    static void keepLoaded (const char* name);
    void makePlannerThreadSafe();
    template <typename Function> bool find (Function& f, const char* name);
    bool resolve();

    juce::DynamicLibrary library;
    bool threadSafePlanner = false;
};

// One forward transform planned by FFTW (FFTW_ESTIMATE), made and destroyed under the planner's
// lock, run out of place without allocating.
class FftwPlan
{
public:
    enum class Kind
    {
        realToComplex, // n real samples into n / 2 + 1 bins
        complex,       // n complex samples into n bins
        evenOddHalves  // the n / 2-point transforms of n complex samples' even and odd ones, side by side
    };

    // Planned for the buffers given; `out` is where it writes where no other buffer fits.
    FftwPlan (Kind, int n, float* in, float* out);
    ~FftwPlan();

    bool planned() const noexcept { return plan != nullptr; }
    // Transforms `in` into `dest` (`floats` long). FFTW's SIMD code writes only at the alignment
    // it was planned for: elsewhere it writes to the planned output, which is then copied.
    void run (float* in, float* dest, size_t floats) const noexcept;

private:
    FftwLibrary::Plan makePlan (int n, float* in) const;

    FftwLibrary& library;
    Kind kind;
    float* out;
    FftwLibrary::Plan plan = nullptr;
    int outAlignment = 0;

    JUCE_DECLARE_NON_COPYABLE (FftwPlan)
};

// Zeroed float storage aligned for SIMD, as FFTW's plans expect of their buffers.
struct AlignedFloats
{
    static constexpr size_t alignment = 64;

    struct Free
    {
        void operator() (float* p) const noexcept;
    };
    using Buffer = std::unique_ptr<float[], Free>;
    static Buffer allocate (size_t floats);
};
