#include "analysis/PairTransform.h"

#include <cstring>

// FFTW's forward complex transform, out of place, on the transform's aligned buffers.
class PairTransform::Fftw
{
public:
    Fftw (int n, float* in, float* out) : library (FftwLibrary::get())
    {
        const std::lock_guard<std::mutex> hold (FftwLibrary::plannerLock());
        plan = library.planComplex (n, in, out, FftwLibrary::forwardSign, FftwLibrary::estimate);
        outAlignment = library.alignmentOf (out);
    }

    ~Fftw()
    {
        const std::lock_guard<std::mutex> hold (FftwLibrary::plannerLock());
        library.destroy (plan);
    }

    bool planned() const noexcept { return plan != nullptr; }
    // Whether FFTW's SIMD code may write at this address, as it was planned to.
    bool fits (float* z) const noexcept { return library.alignmentOf (z) == outAlignment; }
    void run (float* in, float* z) const noexcept { library.executeComplex (plan, in, z); }

private:
    FftwLibrary& library;
    FftwLibrary::Plan plan = nullptr;
    int outAlignment = 0;
};

PairTransform::PairTransform (int order, RealTransform::Engine preferred)
    : size (1 << order),
      samples (AlignedFloats::allocate (2 * (size_t) size)),
      spare (AlignedFloats::allocate (2 * (size_t) size))
{
    if (preferred == RealTransform::Engine::fftw && FftwLibrary::get().loaded())
    {
        fftw = std::make_unique<Fftw> (size, samples.get(), spare.get());
        if (! fftw->planned())
            fftw.reset();
    }
    if (fftw == nullptr)
        fallback = std::make_unique<juce::dsp::FFT> (order);
}

PairTransform::~PairTransform() = default;

RealTransform::Engine PairTransform::getEngine() const noexcept
{
    return fftw != nullptr ? RealTransform::Engine::fftw : RealTransform::Engine::juce;
}

void PairTransform::forward (float* z) noexcept
{
    if (fftw == nullptr)
    {
        using Complex = juce::dsp::Complex<float>;
        fallback->perform (reinterpret_cast<const Complex*> (samples.get()), reinterpret_cast<Complex*> (z), false);
        return;
    }
    if (fftw->fits (z))
    {
        fftw->run (samples.get(), z);
        return;
    }
    fftw->run (samples.get(), spare.get());
    std::memcpy (z, spare.get(), sizeof (float) * 2 * (size_t) size);
}
