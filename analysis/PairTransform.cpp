#include "analysis/PairTransform.h"

PairTransform::PairTransform (int order, RealTransform::Engine preferred)
    : size (1 << order),
      samples (AlignedFloats::allocate (2 * (size_t) size)),
      spare (AlignedFloats::allocate (2 * (size_t) size))
{
    if (preferred == RealTransform::Engine::fftw && FftwLibrary::get().loaded())
    {
        fftw = std::make_unique<FftwPlan> (FftwPlan::Kind::complex, size, samples.get(), spare.get());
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
    if (fftw != nullptr)
    {
        fftw->run (samples.get(), z, 2 * (size_t) size);
        return;
    }
    using Complex = juce::dsp::Complex<float>;
    fallback->perform (reinterpret_cast<const Complex*> (samples.get()), reinterpret_cast<Complex*> (z), false);
}
