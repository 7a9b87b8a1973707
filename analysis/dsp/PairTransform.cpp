#include "analysis/dsp/PairTransform.h"

#include "analysis/dsp/SpectrumKernels.h"

#include <cmath>

PairTransform::PairTransform (int order, RealTransform::Engine preferred)
    : size (1 << order),
      samples (AlignedFloats::allocate (2 * (size_t) size)),
      spare (AlignedFloats::allocate (2 * (size_t) size))
{
    if (preferred == RealTransform::Engine::fftw && FftwLibrary::get().loaded())
    {
        const bool halves = inHalves (size);
        fftw = std::make_unique<FftwPlan> (halves ? FftwPlan::Kind::evenOddHalves : FftwPlan::Kind::complex, size,
                                           samples.get(), spare.get());
        if (! fftw->planned())
            fftw.reset();
        else if (halves)
            makeTwiddles();
    }
    if (fftw == nullptr)
        fallback = std::make_unique<juce::dsp::FFT> (order);
}

PairTransform::~PairTransform() = default;

void PairTransform::makeTwiddles()
{
    twiddles = AlignedFloats::allocate ((size_t) size);
    for (int k = 0; k < size / 2; ++k)
    {
        const double angle = -juce::MathConstants<double>::twoPi * k / size;
        twiddles[(size_t) (2 * k)] = (float) std::cos (angle);
        twiddles[(size_t) (2 * k + 1)] = (float) std::sin (angle);
    }
}

RealTransform::Engine PairTransform::getEngine() const noexcept
{
    return fftw != nullptr ? RealTransform::Engine::fftw : RealTransform::Engine::juce;
}

void PairTransform::forward (float* z) noexcept
{
    if (fftw != nullptr && twiddles != nullptr)
    {
        fftw->run (samples.get(), spare.get(), 2 * (size_t) size);
        SpectrumKernels::joinHalves (spare.get(), twiddles.get(), z, size);
        return;
    }
    if (fftw != nullptr)
    {
        fftw->run (samples.get(), z, 2 * (size_t) size);
        return;
    }
    using Complex = juce::dsp::Complex<float>;
    fallback->perform (reinterpret_cast<const Complex*> (samples.get()), reinterpret_cast<Complex*> (z), false);
}
