#include "processor/StateDocument.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
// Tags carry their depth and close in reverse order, so nested (2) opens e0 and e1 and then closes
// e1 and e0.
juce::String nested (int depth, const char* inner = "")
{
    juce::String text;
    for (int i = 0; i < depth; ++i)
        text << "<e" << i << ">";
    text << inner;
    for (int i = depth; --i >= 0;)
        text << "</e" << i << ">";
    return text;
}

TEST (StateDocument, NestingUpToTheLimitIsRead)
{
    const auto deepest = StateDocument::parse (nested (StateDocument::maxDepth));
    ASSERT_NE (deepest, nullptr);
    EXPECT_EQ (deepest->getTagName(), "e0");
    EXPECT_EQ (StateDocument::parse (nested (StateDocument::maxDepth + 1)), nullptr);
}

TEST (StateDocument, WhatTheFrameworkReadsSafelyIsReadAlike)
{
    const char* const accepted[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r a=\"1\"/>",
        "<?pi before the root?><r/>",
        "<r><!-- a comment --><c/></r>",
        "<r><![CDATA[<not><an><element>]]></r>",
        "<r n=\"&amp;&lt;&#65;&#x42;\">text &amp; more</r>",
        "<r><c/><?pi?></r>",
    };
    for (const auto* text : accepted)
    {
        SCOPED_TRACE (text);
        const auto ours = StateDocument::parse (text);
        const auto framework = juce::parseXML (text);
        ASSERT_NE (ours, nullptr);
        // The false makes the order of attributes count as well.
        EXPECT_TRUE (ours->isEquivalentTo (framework.get(), false));
    }
}

TEST (StateDocument, RefusesWhatTheFrameworkCannotTakeSafely)
{
    const std::pair<const char*, juce::String> refused[] = {
        { "the reader never returns", "<r><?pi?>text</r>" },
        { "the reader steps over the end", "<r a=\"&#x" },
        { "entities and files from a DOCTYPE", "<!DOCTYPE r [<!ENTITY e \"&e;\">]><r>&e;</r>" },
        { "an unknown entity read as elements", "<r>&" + nested (StateDocument::maxDepth) + ";</r>" },
    };
    for (const auto& [why, text] : refused)
        EXPECT_EQ (StateDocument::parse (text), nullptr) << why;

    const char cutShort[] = "<r a=\"\xe2\x82";
    EXPECT_EQ (StateDocument::parseUtf8 (cutShort, sizeof (cutShort) - 1), nullptr);
    const char valid[] = "<r a=\"\xe2\x82\xac\"/>";
    ASSERT_NE (StateDocument::parseUtf8 (valid, sizeof (valid) - 1), nullptr);
}
// An element with `count` attributes, or `count` empty children of the root.
std::string wide (int count, bool children)
{
    std::string text ("<r");
    for (int i = 0; i < count && ! children; ++i)
        text += " a" + std::to_string (i) + "=\"1\"";
    text += ">";
    for (int i = 0; i < count && children; ++i)
        text += "<c/>";
    return text + "</r>";
}

TEST (StateDocument, HoldsAtMostTheElementsAndAttributesOfAnyRealDocument)
{
    struct Case
    {
        const char* what;
        std::string text;
        bool read;
    };
    std::string spread ("<r>"); // many attributes, none of the elements over its own limit
    for (int i = 0; i * StateDocument::maxAttributesPerElement <= StateDocument::maxAttributes; ++i)
        spread += wide (StateDocument::maxAttributesPerElement, false);
    const Case cases[] = {
        { "attributes up to the limit", wide (StateDocument::maxAttributesPerElement, false), true },
        { "one attribute more", wide (StateDocument::maxAttributesPerElement + 1, false), false },
        { "200,000 attributes", wide (200000, false), false },
        { "elements up to the limit", wide (StateDocument::maxElements - 1, true), true },
        { "one element more", wide (StateDocument::maxElements, true), false },
        { "more attributes in all than the limit", spread + "</r>", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (StateDocument::parse (juce::String (c.text)) != nullptr, c.read) << c.what;

    // Host state bytes larger than any document this product writes are not read at all.
    juce::MemoryBlock framework;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("r"), framework);
    auto blob = [&] (juce::int64 textBytes) {
        juce::MemoryOutputStream out;
        out.write (framework.getData(), 4); // the framework's magic number
        out.writeInt ((int) textBytes);
        out << "<r/>";
        for (auto i = textBytes - 4; i > 0; --i)
            out.writeByte (' ');
        out.writeByte (0);
        return out.getMemoryBlock();
    };
    const auto largest = blob (StateDocument::maxFileBytes);
    const auto larger = blob (StateDocument::maxFileBytes + 1);
    EXPECT_NE (StateDocument::fromBinary (largest.getData(), (int) largest.getSize()), nullptr);
    EXPECT_EQ (StateDocument::fromBinary (larger.getData(), (int) larger.getSize()), nullptr);
}
} // namespace
