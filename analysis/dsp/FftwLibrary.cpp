#include "analysis/dsp/FftwLibrary.h"

#include <cstdlib>
#include <cstring>

#if JUCE_LINUX
#include <dlfcn.h>
#endif

// The versioned name is what the run-time package installs; the plain one comes with the
// development files.
FftwLibrary::FftwLibrary()
{
    for (const char* name : { "libfftw3f.so.3", "libfftw3f.so" })
    {
        if (library.open (name) && resolve())
        {
            keepLoaded (name);
            makePlannerThreadSafe();
            return;
        }
        library.close();
    }
}

FftwLibrary& FftwLibrary::get()
{
    static FftwLibrary library;
    return library;
}

std::mutex& FftwLibrary::plannerLock()
{
    static std::mutex lock;
    return lock;
}

// Transforms come and go with the window. FFTW's planner keeps memory that only the library
// points to, so an unload (JUCE's, or this plug-in's own at exit) would lose it: the library
// stays loaded for the life of the process.
void FftwLibrary::keepLoaded (const char* name)
{
#if JUCE_LINUX
    dlopen (name, RTLD_NOW | RTLD_NODELETE);
#else
    juce::ignoreUnused (name);
#endif
}

// Once, before the first plan: the call lives in FFTW's threads library (FFTW 3.3.5 and later).
void FftwLibrary::makePlannerThreadSafe()
{
    for (const char* name : { "libfftw3f_threads.so.3", "libfftw3f_threads.so" })
    {
        juce::DynamicLibrary threads;
        if (! threads.open (name))
            continue;
        auto* call = reinterpret_cast<void (*)()> (threads.getFunction ("fftwf_make_planner_thread_safe"));
        if (call == nullptr)
            return;
        keepLoaded (name);
        call();
        threadSafePlanner = true;
        return;
    }
}

template <typename Function> bool FftwLibrary::find (Function& f, const char* name)
{
    f = reinterpret_cast<Function> (library.getFunction (name));
    return f != nullptr;
}

bool FftwLibrary::resolve()
{
    if (find (planRealToComplex, "fftwf_plan_dft_r2c_1d") && find (planComplex, "fftwf_plan_dft_1d")
        && find (planManyComplex, "fftwf_plan_many_dft") && find (executeRealToComplex, "fftwf_execute_dft_r2c")
        && find (executeComplex, "fftwf_execute_dft") && find (alignmentOf, "fftwf_alignment_of")
        && find (destroy, "fftwf_destroy_plan"))
        return true;
    destroy = nullptr;
    return false;
}

FftwPlan::FftwPlan (Kind k, int n, float* in, float* planned) : library (FftwLibrary::get()), kind (k), out (planned)
{
    const std::lock_guard<std::mutex> hold (FftwLibrary::plannerLock());
    plan = makePlan (n, in);
    outAlignment = library.alignmentOf (out);
}

FftwLibrary::Plan FftwPlan::makePlan (int n, float* in) const
{
    const auto sign = FftwLibrary::forwardSign;
    const auto flags = FftwLibrary::estimate;
    switch (kind)
    {
        case Kind::realToComplex: return library.planRealToComplex (n, in, out, flags);
        case Kind::complex: return library.planComplex (n, in, out, sign, flags);
        case Kind::evenOddHalves:
        {
            // Two transforms of every second sample (complex stride 2), written one after the other.
            const int half = n / 2;
            return library.planManyComplex (1, &half, 2, in, nullptr, 2, 1, out, nullptr, 1, half, sign, flags);
        }
    }
    return nullptr;
}

FftwPlan::~FftwPlan()
{
    const std::lock_guard<std::mutex> hold (FftwLibrary::plannerLock());
    if (plan != nullptr)
        library.destroy (plan);
}

void FftwPlan::run (float* in, float* dest, size_t floats) const noexcept
{
    const auto execute = kind == Kind::realToComplex ? library.executeRealToComplex : library.executeComplex;
    if (library.alignmentOf (dest) == outAlignment)
    {
        execute (plan, in, dest);
        return;
    }
    execute (plan, in, out);
    std::memcpy (dest, out, sizeof (float) * floats);
}

void AlignedFloats::Free::operator() (float* p) const noexcept
{
    std::free (p);
}

AlignedFloats::Buffer AlignedFloats::allocate (size_t floats)
{
    const size_t bytes = (floats * sizeof (float) + alignment - 1) / alignment * alignment;
    auto* p = static_cast<float*> (std::aligned_alloc (alignment, bytes));
    if (p == nullptr)
        throw std::bad_alloc();
    std::memset (p, 0, bytes);
    return Buffer (p);
}
