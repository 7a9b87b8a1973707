// libFuzzer entry for the documents the plug-in reads from outside. The first byte chooses the
// path: the host's state chunk as given, the same bytes wrapped in the framework's binary XML
// header (so that the text itself is fuzzed), or a preset file. After each input every value
// a restore can set must be in range, and a refused preset must have changed nothing.
// Each input is read on a thread with a small stack, as a host's state call may be, so that
// nesting which slipped past the reader's depth check overflows it at once.

#include "StateInvariants.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <pthread.h>

namespace
{
struct Fixture
{
    juce::ScopedJuceInitialiser_GUI juce;
    ReferenceProcessor processor;
    juce::TemporaryFile preset { ".xml" };
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

[[noreturn]] void fail (const juce::String& what)
{
    std::fprintf (stderr, "state fuzzer: %s\n", what.toRawUTF8());
    std::abort();
}

juce::MemoryBlock wrapped (const uint8_t* data, size_t size)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) size);
    out.write (data, size);
    out.writeByte (0);
    return block;
}

void readInput (const uint8_t* data, size_t size)
{
    auto& f = fixture();
    auto& p = f.processor;
    const int path = data[0] % 3;
    ++data;
    --size;

    const auto before = p.snapshot()->toString();
    bool refused = false;
    if (path == 0)
    {
        p.setStateInformation (data, (int) size);
    }
    else if (path == 1)
    {
        const auto block = wrapped (data, size);
        p.setStateInformation (block.getData(), (int) block.getSize());
    }
    else
    {
        const auto file = f.preset.getFile();
        file.deleteFile();
        if (size > 0 && ! file.appendData (data, size))
            fail ("could not write the preset file");
        juce::String error;
        refused = ! p.loadPreset (file, error);
        if (refused && error != "This is not a Reference preset.")
            fail ("refused with " + error.quoted());
    }

    if (refused && p.snapshot()->toString() != before)
        fail ("a refused preset changed the state");
    if (const auto problem = stateInvariants::problem (p); problem.isNotEmpty())
        fail (problem);
}

struct Input
{
    const uint8_t* data;
    size_t size;
};

void* readOnSmallStack (void* input)
{
    const auto* in = static_cast<const Input*> (input);
    readInput (in->data, in->size);
    return nullptr;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fixture();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0 || size > (size_t) std::numeric_limits<int>::max() / 2)
        return 0;
    Input input { data, size };
    pthread_attr_t attributes;
    pthread_attr_init (&attributes);
    pthread_attr_setstacksize (&attributes, 512 * 1024);
    pthread_t thread;
    if (pthread_create (&thread, &attributes, readOnSmallStack, &input) != 0)
        fail ("could not start the reading thread");
    pthread_join (thread, nullptr);
    pthread_attr_destroy (&attributes);
    return 0;
}
