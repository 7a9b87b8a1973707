/*
 * Pins down which texts the state parser accepts and which it answers with null. Nesting is tested
 * at the limit and one level past it. Accepted texts must give the same tree as the framework's
 * own parser, and the refused ones are those that parser would handle badly.
 */
#include "processor/StateDocument.h"

#include <gtest/gtest.h>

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

    // The euro sign takes three bytes, e2 82 ac. This text stops after two, so a decoder that goes
    // by the lead byte alone would take one from beyond the given length. The minus 1 leaves out
    // the terminating zero.
    const char cutShort[] = "<r a=\"\xe2\x82";
    EXPECT_EQ (StateDocument::parseUtf8 (cutShort, sizeof (cutShort) - 1), nullptr);
    const char valid[] = "<r a=\"\xe2\x82\xac\"/>";
    ASSERT_NE (StateDocument::parseUtf8 (valid, sizeof (valid) - 1), nullptr);
}
} // namespace
