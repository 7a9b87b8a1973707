#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The VST3 interfaces themselves, to call the plug-in as some hosts do and JUCE's hosting never
// does; their definitions come with JUCE's hosting.
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

// What the programs that host the built VST3 bundle through JUCE's hosting (the host tests and
// the instance benchmark) reach past JUCE for: the plug-in's own component, and a stored state
// given back to it as a host does.
namespace vst3Hosting
{
inline Steinberg::Vst::IComponent* componentOf (juce::AudioPluginInstance& p)
{
    struct : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    p.getExtensions (visitor);
    return visitor.component;
}

// The state a host stored with one reference in slot 0.
inline Steinberg::tresult restoreWithReference (Steinberg::Vst::IComponent& component, const juce::File& file)
{
    juce::XmlElement document ("PelinquartReference");
    document.setAttribute ("version", 1);
    document.createNewChildElement ("Controls");
    auto* reference = document.createNewChildElement ("Reference");
    reference->setAttribute ("index", 0);
    reference->setAttribute ("path", file.getFullPathName());
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (document, chunk);
    Steinberg::MemoryStream state (chunk.getData(), (Steinberg::TSize) chunk.getSize());
    return component.setState (&state);
}
} // namespace vst3Hosting
