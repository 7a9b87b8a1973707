#include "processor/Mp3Frames.h"

#include <algorithm>

namespace
{
// kbit/s by bit-rate index: MPEG 1 layers 1, 2, 3, then MPEG 2 and 2.5 layer 1, then layers 2 and 3.
const int bitRates[5][16] = {
    { 0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0 },
    { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0 },
    { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0 },
    { 0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0 },
    { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0 },
};
const int sampleRates[3] = { 44100, 48000, 32000 }; // MPEG 1; halved for 2, quartered for 2.5

// Bytes of the ID3v2 tag at the start, 0 without one.
int64_t tagBytes (const uint8_t* d, size_t size) noexcept
{
    if (size < 10 || d[0] != 'I' || d[1] != 'D' || d[2] != '3')
        return 0;
    const int64_t body = ((int64_t) (d[6] & 0x7f) << 21) | ((d[7] & 0x7f) << 14) | ((d[8] & 0x7f) << 7) | (d[9] & 0x7f);
    return 10 + body + ((d[5] & 0x10) != 0 ? 10 : 0);
}

bool sameStream (const Mp3Frames::Header& a, const Mp3Frames::Header& b) noexcept
{
    return a.version == b.version && a.layer == b.layer && a.sampleRate == b.sampleRate;
}
} // namespace

bool Mp3Frames::parse (const uint8_t* d, Header& h) noexcept
{
    if (d[0] != 0xff || (d[1] & 0xe0) != 0xe0)
        return false;
    const int versionBits = (d[1] >> 3) & 3, layerBits = (d[1] >> 1) & 3;
    const int rateIndex = d[2] >> 4, srIndex = (d[2] >> 2) & 3, padding = (d[2] >> 1) & 1;
    if (versionBits == 1 || layerBits == 0 || rateIndex == 0 || rateIndex == 15 || srIndex == 3)
        return false; // reserved values, or a free bit rate that gives no frame length

    h.version = versionBits == 3 ? 1 : (versionBits == 2 ? 2 : 25);
    h.layer = 4 - layerBits;
    h.sampleRate = sampleRates[srIndex] / (h.version == 1 ? 1 : (h.version == 2 ? 2 : 4));
    const int table = h.version == 1 ? h.layer - 1 : (h.layer == 1 ? 3 : 4);
    const int bitRate = bitRates[table][rateIndex] * 1000;
    if (h.layer == 1)
        h.bytes = (12 * bitRate / h.sampleRate + padding) * 4;
    else
        h.bytes = (h.layer == 3 && h.version != 1 ? 72 : 144) * bitRate / h.sampleRate + padding;
    return h.bytes > 4;
}

Mp3Frames::Scan Mp3Frames::scan (const juce::File& file)
{
    // 64 MB hold more than 12 minutes at the highest bit rate, longer than any MP3 that may load.
    constexpr int64_t maxBytes = (int64_t) 64 << 20;
    juce::FileInputStream in (file);
    juce::MemoryBlock bytes;
    if (! in.openedOk()
        || in.readIntoMemoryBlock (bytes, (ssize_t) std::min ((int64_t) in.getTotalLength(), maxBytes)) == 0)
        return {};
    const auto* d = static_cast<const uint8_t*> (bytes.getData());
    const auto size = (int64_t) bytes.getSize();

    const auto start = tagBytes (d, (size_t) size);
    const auto audioBytes = size - start;
    Scan result;
    int64_t chained = 0, junk = 0;
    for (int64_t pos = start; pos + 4 <= size && 2 * junk <= audioBytes;)
    {
        Header h, next;
        const bool framed = parse (d + pos, h) && pos + h.bytes <= size;
        const bool linked =
            framed && (pos + h.bytes + 4 > size || (parse (d + pos + h.bytes, next) && sameStream (h, next)));
        if (linked)
        {
            chained += h.bytes;
            pos += h.bytes;
            ++result.frames;
            result.samplesPerFrame = h.layer == 1 ? 384 : (h.layer == 3 && h.version != 1 ? 576 : 1152);
        }
        else
        {
            ++junk;
            ++pos;
        }
    }
    result.stream = chained > 0 && 2 * chained >= audioBytes;
    return result;
}
