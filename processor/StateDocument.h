#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Turns host state bytes or a preset file into an XML element, refusing what the framework's
// reader cannot take safely: it recurses once per level of nesting (some ten thousand levels
// overflow the stack), never returns from text that follows a processing instruction, reads
// past the end of malformed UTF-8 and of one malformed escape, and expands entities and opens
// files that a DOCTYPE names; and the time it takes grows with what a document holds (200,000
// attributes held the message thread for seconds). This product's documents are three levels
// deep, hold some hundred elements of a few attributes each, are valid UTF-8, without processing
// instructions in their elements and without a DOCTYPE, so nothing it writes is refused.
class StateDocument
{
public:
    static constexpr int maxDepth = 64;
    static constexpr juce::int64 maxFileBytes = 16 * 1024 * 1024;
    static constexpr int maxElements = 10000;
    static constexpr int maxAttributesPerElement = 256;
    static constexpr int maxAttributes = 40000;

    // The root element, or null when the text is not XML or is refused.
    static std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

    // UTF-8 bytes, refused when they are not valid UTF-8.
    static std::unique_ptr<juce::XmlElement> parseUtf8 (const char* bytes, size_t size);

    // The framework's binary XML form (juce::AudioProcessor::copyXmlToBinary), of at most
    // maxFileBytes.
    static std::unique_ptr<juce::XmlElement> fromBinary (const void* data, int sizeInBytes);

    // A text file of at most maxFileBytes, UTF-8 with or without a byte order mark.
    static std::unique_ptr<juce::XmlElement> fromFile (const juce::File& file);

    // True when the framework's reader finishes, stays inside the text, nests at most maxDepth
    // deep and meets at most the element and attribute counts above.
    static bool isSafeToParse (const juce::String& text);
};
