#include "processor/StateDocument.h"

#include <cstring>
#include <limits>

namespace
{
using Text = juce::String::CharPointerType;
using juce::CharacterFunctions;
using juce::CharPointer_ASCII;

// The framework reader's identifier characters.
bool isIdentifierChar (juce::juce_wchar c) noexcept
{
    static const juce::uint32 legal[] = { 0, 0x7ff6000, 0x87fffffe, 0x7fffffe, 0 };
    // One bit per character: c >> 5 picks the word and c & 31 the bit, so 'A' (65) is bit 1 of
    // word 2. Five words cover 160 characters, hence the bound.
    if ((int) c >= 0 && (int) c < 160)
        return (legal[c >> 5] & (juce::uint32) (1 << (c & 31))) != 0;
    return CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
}

Text endOfToken (Text p) noexcept
{
    // The terminator is not an identifier character, so the scan cannot run past the end.
    while (isIdentifierChar (*p))
        ++p;
    return p;
}

// Follows juce::XmlDocument (JUCE 7.0.5) step by step over the same characters without
// building anything, to learn how deep its recursion would go, whether it would step past the
// end and whether it would finish at all. Its own recursion stops at the depth limit. It must
// follow the framework's reader exactly, so it is to be checked again when the framework changes.
class Walk
{
public:
    explicit Walk (Text text) : input (text) {}

    bool safe()
    {
        if (input.isEmpty())
            return true; // the reader refuses empty text by itself
        // An unclosed XML declaration yields no element, so there is nothing to recurse into.
        if (! header())
            return true;
        if (CharacterFunctions::compareUpTo (input, CharPointer_ASCII ("<!DOCTYPE"), 9) == 0)
            return false;
        // The result does not matter: text without an element is no danger, the reader just
        // returns null for it.
        element();
        return ! unsafe;
    }

private:
    Text input;
    int depth = 0;
    int elements = 0;
    int attributeCount = 0;
    bool outOfData = false;
    // Never cleared once set; callers return as soon as they see it.
    bool unsafe = false;

    bool header()
    {
        skipWhiteSpace();
        if (CharacterFunctions::compareUpTo (input, CharPointer_ASCII ("<?xml"), 5) == 0)
        {
            auto end = CharacterFunctions::find (input, CharPointer_ASCII ("?>"));
            if (end.isEmpty())
                return false;
            input = end + 2;
            skipWhiteSpace();
        }
        return true;
    }

    juce::juce_wchar nextChar() noexcept
    {
        auto c = input.getAndAdvance();
        if (c == 0)
        {
            outOfData = true;
            // Steps back onto the terminator so that later reads find it again instead of passing
            // it.
            --input;
        }
        return c;
    }

    bool skipTo (const char* end, int skipFirst)
    {
        // Skipping the opening first keeps its dashes from counting as part of the end: "<!-->" is
        // still an open comment.
        input += skipFirst;
        const auto found = input.indexOf (CharPointer_ASCII (end));
        if (found < 0)
        {
            outOfData = true;
            return false;
        }
        input += found + (int) strlen (end);
        return true;
    }

    void skipWhiteSpace()
    {
        // Comments and processing instructions count as white space here, and several may follow
        // each other, so the scan starts again after each.
        for (;;)
        {
            input.incrementToEndOfWhitespace();
            if (input.isEmpty())
            {
                outOfData = true;
                return;
            }
            if (*input != '<')
                return;
            if (input[1] == '!' && input[2] == '-' && input[3] == '-')
            {
                if (! skipTo ("-->", 4))
                    return;
            }
            else if (input[1] == '?')
            {
                if (! skipTo ("?>", 2))
                    return;
            }
            else
            {
                return;
            }
        }
    }

    // Returns true when the reader makes an element here.
    bool element()
    {
        skipWhiteSpace();
        if (outOfData || *input != '<')
            return false;
        ++input;
        auto end = endOfToken (input);
        if (end == input)
        {
            skipWhiteSpace();
            end = endOfToken (input);
            if (end == input)
                return false;
        }
        if (++depth > StateDocument::maxDepth || ++elements > StateDocument::maxElements)
        {
            unsafe = true;
            return true;
        }
        input = end;
        attributes();
        --depth;
        return true;
    }

    void attributes()
    {
        for (int count = 1;; ++count)
        {
            skipWhiteSpace();
            const auto c = *input;
            if (c == '/' && input[1] == '>')
            {
                input += 2;
                return;
            }
            if (c == '>')
            {
                ++input;
                children();
                return;
            }
            if (! isIdentifierChar (c))
                return;
            if (count > StateDocument::maxAttributesPerElement || ++attributeCount > StateDocument::maxAttributes)
            {
                unsafe = true;
                return;
            }
            input = endOfToken (input);
            skipWhiteSpace();
            if (nextChar() != '=')
                return;
            skipWhiteSpace();
            if (*input != '"' && *input != '\'')
                return;
            quoted();
            if (unsafe)
                return;
        }
    }

    void quoted()
    {
        const auto quote = nextChar();
        while (! outOfData)
        {
            const auto c = nextChar();
            if (c == quote)
                return;
            // Puts the character back, because `entity` expects the cursor on the '&'.
            --input;
            if (c == '&')
            {
                // No name is asked for: inside an attribute an unknown entity is passed over and
                // never walked as elements.
                entity (nullptr);
                if (unsafe)
                    return;
                continue;
            }
            for (;;)
            {
                const auto ch = *input;
                if (ch == quote)
                {
                    ++input;
                    return;
                }
                if (ch == '&')
                    break;
                if (ch == 0)
                {
                    outOfData = true;
                    break;
                }
                ++input;
            }
        }
    }

    // An escape; name receives the text of an unknown entity, which the reader parses as
    // elements when it starts with '<'.
    void entity (juce::String* name)
    {
        ++input;
        for (auto* known : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            const int n = (int) strlen (known);
            if (input.compareIgnoreCaseUpTo (CharPointer_ASCII (known), n) == 0)
            {
                input += n;
                return;
            }
        }
        if (*input == '#')
        {
            ++input;
            numericEntity();
            return;
        }
        const auto semicolon = input.indexOf ((juce::juce_wchar) ';');
        if (semicolon < 0)
        {
            // No semicolon follows anywhere. The flag ends the loop in `quoted`, and the one in
            // `children` at its next white space.
            outOfData = true;
            return;
        }
        if (name != nullptr)
            *name = juce::String (input, (size_t) semicolon);
        input += semicolon + 1;
    }

    void numericEntity()
    {
        if (*input == 'x' || *input == 'X')
        {
            ++input;
            // Stops on ';', on a character that is no hex digit or on the ninth digit. The step
            // after the loop passes whichever it was, so the terminator must be ruled out first.
            for (int digits = 0; input[0] != ';'; ++input)
                if (CharacterFunctions::getHexDigitValue (input[0]) < 0 || ++digits > 8)
                    break;
            if (input.isEmpty())
            {
                unsafe = true; // "&#x" at the very end: the reader steps over the terminator
                return;
            }
            ++input;
        }
        else if (input[0] >= '0' && input[0] <= '9')
        {
            for (int digits = 0;; ++input)
            {
                const auto c = input[0];
                if (c == 0)
                    return;
                // Counts characters of any kind, not just digits, and gives up on the 13th.
                if (c == ';' || ++digits > 12)
                    break;
            }
            ++input;
        }
    }

    void children()
    {
        for (;;)
        {
            // Text is read from here, not from after the white space, so the cursor must be able
            // to go back.
            const auto beforeWhiteSpace = input;
            skipWhiteSpace();
            if (outOfData)
                return;
            if (*input != '<')
            {
                input = beforeWhiteSpace;
                if (! text() || unsafe)
                    return;
                // For example, in "<a><?p?>x</a>" the skip reaches x, the cursor returns to "<?"
                // and `text` stops there at once.
                if (input == beforeWhiteSpace)
                {
                    // Text after a processing instruction: the reader skips the instruction,
                    // steps back to read the text, stops at the instruction and starts again.
                    unsafe = true;
                    return;
                }
                continue;
            }
            if (input[1] == '/')
            {
                // The name in the closing tag is not compared, so it closes whichever element is
                // open. Without a '>' the cursor stays put and each enclosing level returns at the
                // same spot.
                const auto close = input.indexOf ((juce::juce_wchar) '>');
                if (close >= 0)
                    input += close + 1;
                return;
            }
            if (input[1] == '!' && CharacterFunctions::compareUpTo (input + 2, CharPointer_ASCII ("[CDATA["), 7) == 0)
            {
                cdata();
                continue;
            }
            if (! element() || unsafe)
                return;
        }
    }

    void cdata()
    {
        // The length of "<![CDATA[". Up to "]]>" a '<' opens nothing and adds no depth.
        input += 9;
        for (;; ++input)
        {
            const auto c = *input;
            if (c == 0)
            {
                outOfData = true;
                return;
            }
            if (c == ']' && input[1] == ']' && input[2] == '>')
            {
                input += 3;
                return;
            }
        }
    }

    // A run of text; false where the reader leaves the element's children altogether.
    bool text()
    {
        for (;;)
        {
            const auto c = *input;
            if (c == '<')
            {
                if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                {
                    // A comment does not end the run of text.
                    if (! skipTo ("-->", 4))
                        return false;
                    continue;
                }
                // The cursor stays on the '<' for `children` to judge.
                return true;
            }
            if (c == 0)
            {
                outOfData = true;
                return false;
            }
            if (c == '&')
            {
                if (! textEntity())
                    return false;
                continue;
            }
            for (;; ++input)
            {
                const auto next = *input;
                if (next == '\r' && input[1] == '\n')
                    continue;
                if (next == '<' || next == '&')
                    break;
                if (next == 0)
                {
                    outOfData = true;
                    return false;
                }
            }
        }
    }

    bool textEntity()
    {
        juce::String name;
        entity (&name);
        if (unsafe)
            return false;
        // "&<b/>;" gives the name "<b/>", which is walked as an element of its own at the current
        // depth.
        if (name.startsWithChar ('<') && name[1] != 0)
        {
            const auto resume = input;
            // Reaching the end of the name sets `outOfData`, which says nothing about the
            // document, so the earlier value is put back afterwards.
            const bool wasOutOfData = outOfData;
            // The cursor now points into the local `name`. On the unsafe return it is not
            // restored, so callers must leave without reading it.
            input = name.getCharPointer();
            outOfData = false;
            while (element())
                if (unsafe)
                    return false;
            input = resume;
            outOfData = wasOutOfData;
        }
        return true;
    }
};

// What the framework writes in front of the text in its binary XML form.
constexpr juce::uint32 binaryXmlMagic = 0x21324356;
} // namespace

bool StateDocument::isSafeToParse (const juce::String& text)
{
    return Walk (text.getCharPointer()).safe();
}

std::unique_ptr<juce::XmlElement> StateDocument::parse (const juce::String& text)
{
    try
    {
        if (! isSafeToParse (text))
            return {};
        return juce::XmlDocument::parse (text);
    }
    catch (...)
    {
        return {}; // out of memory on a huge document: refused like any other
    }
}

std::unique_ptr<juce::XmlElement> StateDocument::parseUtf8 (const char* bytes, size_t size)
{
    // The size is checked before the casts to int, and the encoding before a string is built from
    // the bytes.
    if (bytes == nullptr || size == 0 || size > (size_t) std::numeric_limits<int>::max()
        || ! juce::CharPointer_UTF8::isValidString (bytes, (int) size))
        return {};
    // Building the string can run out of memory before the try block in `parse` is entered.
    try
    {
        return parse (juce::String::fromUTF8 (bytes, (int) size));
    }
    catch (...)
    {
        return {};
    }
}

std::unique_ptr<juce::XmlElement> StateDocument::fromBinary (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != binaryXmlMagic)
        return {};
    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0 || length > maxFileBytes)
        return {};
    return parseUtf8 (static_cast<const char*> (data) + 8, (size_t) juce::jmin (sizeInBytes - 8, length));
}

std::unique_ptr<juce::XmlElement> StateDocument::fromFile (const juce::File& file)
{
    // The size is tested before loading, so an oversized file is not read into memory.
    if (! file.existsAsFile() || file.getSize() > maxFileBytes)
        return {};
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return {};
    auto* text = static_cast<const char*> (bytes.getData());
    auto size = bytes.getSize();
    // The mark is three bytes long, so the size test must come first. A file holding only the mark
    // is left with size 0, which `parseUtf8` refuses.
    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (text))
    {
        text += 3;
        size -= 3;
    }
    return parseUtf8 (text, size);
}
