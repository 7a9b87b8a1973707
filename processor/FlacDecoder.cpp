#include "processor/FlacDecoder.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstring>

namespace
{
FLAC__StreamDecoder* asDecoder (void* d) noexcept
{
    return static_cast<FLAC__StreamDecoder*> (d);
}
} // namespace

struct FlacDecoder::Callbacks
{
    static FLAC__StreamDecoderWriteStatus write (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                 const FLAC__int32* const buffer[], void* client)
    {
        auto& self = *static_cast<FlacDecoder*> (client);
        const auto n = (size_t) frame->header.blocksize;
        const auto channels = (size_t) self.numChannels;
        if (n > self.reservoirFrames || frame->header.channels != channels)
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT; // the header promised otherwise
        const auto shift = 32u - frame->header.bits_per_sample;
        for (size_t ch = 0; ch < channels; ++ch)
        {
            auto* out = self.reservoir.get() + ch * self.reservoirFrames;
            for (size_t i = 0; i < n; ++i)
                out[i] = (int32_t) ((uint32_t) buffer[ch][i] << shift);
        }
        self.reservoirStart = (int64_t) frame->header.number.sample_number;
        self.reservoirEnd = self.reservoirStart + (int64_t) n;
        self.framesEnd = std::max (self.framesEnd, self.reservoirEnd);
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void metadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* m, void* client)
    {
        if (m->type != FLAC__METADATA_TYPE_STREAMINFO)
            return;
        auto& self = *static_cast<FlacDecoder*> (client);
        const auto& info = m->data.stream_info;
        self.sampleRate = info.sample_rate;
        self.bitsPerSample = info.bits_per_sample;
        self.numChannels = info.channels;
        self.lengthInSamples = (juce::int64) info.total_samples;
        self.reservoirFrames = info.max_blocksize;
        self.reservoir.calloc (self.reservoirFrames * info.channels);
    }

    static void error (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* client)
    {
        // Junk after the last frame (a tag, say) is no damage to the audio.
        auto& self = *static_cast<FlacDecoder*> (client);
        if (self.framesEnd < self.lengthInSamples)
            ++self.errorCount;
    }
};

FlacDecoder::FlacDecoder() : juce::AudioFormatReader (nullptr, "FLAC file") {}

FlacDecoder::~FlacDecoder()
{
    if (decoder != nullptr)
        FLAC__stream_decoder_delete (asDecoder (decoder));
}

std::unique_ptr<FlacDecoder> FlacDecoder::open (const juce::File& file)
{
    std::unique_ptr<FlacDecoder> reader (new FlacDecoder());
    auto* d = FLAC__stream_decoder_new();
    if (d == nullptr)
        return nullptr;
    reader->decoder = d;
    if (FLAC__stream_decoder_init_file (d, file.getFullPathName().toRawUTF8(), Callbacks::write, Callbacks::metadata,
                                        Callbacks::error, reader.get())
        != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return nullptr;
    if (! FLAC__stream_decoder_process_until_end_of_metadata (d) || reader->lengthInSamples <= 0
        || reader->numChannels == 0 || reader->reservoirFrames == 0)
        return nullptr;
    return reader;
}

bool FlacDecoder::decodeNextFrame()
{
    auto* d = asDecoder (decoder);
    const auto before = reservoirEnd;
    while (! finished && reservoirEnd == before)
    {
        // The decoder skips what it cannot read; it stops at the end of the data or a read error.
        if (! FLAC__stream_decoder_process_single (d)
            || FLAC__stream_decoder_get_state (d) == FLAC__STREAM_DECODER_END_OF_STREAM)
            finished = true;
    }
    return reservoirEnd != before;
}

void FlacDecoder::copyFromReservoir (int* const* dest, int numDestChannels, int destOffset, int64_t start, int n) const
{
    const auto from = (size_t) (start - reservoirStart);
    for (int ch = 0; ch < numDestChannels; ++ch)
        if (dest[ch] != nullptr)
            std::memcpy (dest[ch] + destOffset,
                         reservoir.get() + (size_t) std::min (ch, (int) numChannels - 1) * reservoirFrames + from,
                         (size_t) n * sizeof (int));
}

bool FlacDecoder::readSamples (int* const* dest, int numDestChannels, int destOffset, juce::int64 start, int n)
{
    auto zero = [&] (int count) {
        for (int ch = 0; ch < numDestChannels; ++ch)
            if (dest[ch] != nullptr)
                std::memset (dest[ch] + destOffset, 0, (size_t) count * sizeof (int));
    };
    // Reading runs forwards only: a seek into a damaged region would stop the decoder for good.
    while (n > 0)
    {
        int count;
        if (start >= reservoirStart && start < reservoirEnd)
        {
            count = (int) std::min ((int64_t) n, (int64_t) (reservoirEnd - start));
            copyFromReservoir (dest, numDestChannels, destOffset, start, count);
        }
        else if (start < reservoirStart)
        {
            count = (int) std::min ((int64_t) n, (int64_t) (reservoirStart - start)); // a lost frame, or behind us
            zero (count);
        }
        else if (start < lengthInSamples && decodeNextFrame())
        {
            continue;
        }
        else
        {
            count = n;
            zero (count);
        }
        start += count;
        destOffset += count;
        n -= count;
    }
    return true;
}
