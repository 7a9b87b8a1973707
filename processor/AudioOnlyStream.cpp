#include "processor/AudioOnlyStream.h"

#include <algorithm>
#include <cstring>

namespace
{
// More chunks than any real file has; past them the file reads as it is.
constexpr size_t maxChunks = 65536;

uint32_t littleEndian32 (const uint8_t* b) noexcept
{
    return (uint32_t) b[0] | ((uint32_t) b[1] << 8) | ((uint32_t) b[2] << 16) | ((uint32_t) b[3] << 24);
}

uint64_t littleEndian64 (const uint8_t* b) noexcept
{
    return (uint64_t) littleEndian32 (b) | ((uint64_t) littleEndian32 (b + 4) << 32);
}

bool kept (const uint8_t* name) noexcept
{
    return std::memcmp (name, "fmt ", 4) == 0 || std::memcmp (name, "data", 4) == 0
        || std::memcmp (name, "ds64", 4) == 0;
}
} // namespace

AudioOnlyStream::AudioOnlyStream (const juce::File& source) : juce::FileInputStream (source)
{
    if (openedOk())
        findHiddenChunks();
    setPosition (0);
}

void AudioOnlyStream::findHiddenChunks()
{
    uint8_t header[12];
    if (FileInputStream::read (header, 12) != 12 || std::memcmp (header + 8, "WAVE", 4) != 0)
        return;
    const bool rf64 = std::memcmp (header, "RF64", 4) == 0;
    if (! rf64 && std::memcmp (header, "RIFF", 4) != 0)
        return;

    uint64_t rf64DataLength = 0;
    const int64_t total = getTotalLength();
    for (int64_t pos = 12; pos + 8 <= total && hidden.size() < maxChunks;)
    {
        uint8_t chunk[8 + 20];
        if (! setPosition (pos) || FileInputStream::read (chunk, sizeof (chunk)) < 8)
            return;
        uint64_t length = littleEndian32 (chunk + 4);
        if (std::memcmp (chunk, "ds64", 4) == 0 && length >= 20)
            rf64DataLength = littleEndian64 (chunk + 8 + 8);
        if (rf64 && std::memcmp (chunk, "data", 4) == 0 && length == 0xffffffffu)
            length = rf64DataLength;
        // A chunk of length 0 keeps its name: the reader stops at an unknown one that ends where it begins.
        if (! kept (chunk) && length > 0)
            hidden.push_back (pos);
        pos += 8 + (int64_t) (length + (length & 1));
    }
}

int AudioOnlyStream::read (void* destBuffer, int maxBytesToRead)
{
    const int64_t start = getPosition();
    const int n = FileInputStream::read (destBuffer, maxBytesToRead);
    if (n <= 0 || hidden.empty())
        return n;

    // Each hidden name that overlaps what was read reads as "JUNK".
    auto* bytes = static_cast<char*> (destBuffer);
    for (auto i = std::lower_bound (hidden.begin(), hidden.end(), start - 3); i != hidden.end() && *i < start + n; ++i)
        for (int64_t k = std::max (*i, start); k < std::min (*i + 4, start + (int64_t) n); ++k)
            bytes[k - start] = "JUNK"[k - *i];
    return n;
}
