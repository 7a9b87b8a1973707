#include "processor/FfmpegAudioFormat.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <array>

namespace
{
// The containers taken, each with the demuxer that reads it and the codecs it may hold.
struct Container
{
    const char* extension;
    const char* demuxer;
    std::array<AVCodecID, 5> codecs; // AV_CODEC_ID_NONE where the list ends
    bool fallback = false;           // the framework reads the rest of this kind, and says why not
};

const Container containers[] = {
    { ".m4a", "mov", { AV_CODEC_ID_AAC, AV_CODEC_ID_ALAC } },
    { ".opus", "ogg", { AV_CODEC_ID_OPUS } },
    { ".wav", "wav", { AV_CODEC_ID_PCM_F64LE }, true }, // what the framework's own WAV reader refuses
    { ".w64",
      "w64",
      { AV_CODEC_ID_PCM_S16LE, AV_CODEC_ID_PCM_S24LE, AV_CODEC_ID_PCM_S32LE, AV_CODEC_ID_PCM_F32LE,
        AV_CODEC_ID_PCM_F64LE } },
    { ".aifc", "aiff", { AV_CODEC_ID_PCM_S16BE, AV_CODEC_ID_PCM_S24BE, AV_CODEC_ID_PCM_F32BE } },
};

const Container* containerFor (const juce::String& extension)
{
    for (const auto& c : containers)
        if (extension.equalsIgnoreCase (c.extension))
            return &c;
    return nullptr;
}

bool holds (const Container& c, AVCodecID codec)
{
    return codec != AV_CODEC_ID_NONE && std::find (c.codecs.begin(), c.codecs.end(), codec) != c.codecs.end();
}

juce::String ffmpegError (int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror (code, text, sizeof (text));
    return "FFmpeg: " + juce::String (text);
}

// FFmpeg reads through the framework's stream.
int readStream (void* opaque, uint8_t* buffer, int size)
{
    const int n = static_cast<juce::InputStream*> (opaque)->read (buffer, size);
    return n > 0 ? n : AVERROR_EOF;
}

int64_t seekStream (void* opaque, int64_t offset, int whence)
{
    auto* in = static_cast<juce::InputStream*> (opaque);
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE)
        return in->getTotalLength();
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? in->getPosition() : in->getTotalLength();
    const int64_t position = base + offset;
    return whence <= SEEK_END && position >= 0 && in->setPosition (position) ? position : -1;
}

// One pass of demuxing and decoding from the start of the stream.
class Decoder
{
public:
    Decoder (juce::InputStream& in, const Container& c, juce::String& why) : stream (in)
    {
        if (! open (c, why))
            close();
    }
    ~Decoder() { close(); }
    Decoder (const Decoder&) = delete;
    Decoder& operator= (const Decoder&) = delete;

    bool isOpen() const { return codec != nullptr; }
    int channels() const { return codec->ch_layout.nb_channels; }
    double sampleRate() const { return codec->sample_rate; }

    // Frames as the container states them: its duration, without the encoder's priming.
    int64_t length() const
    {
        const auto* st = format->streams[streamIndex];
        const AVRational perSample { 1, codec->sample_rate };
        int64_t frames = 0;
        if (st->duration != AV_NOPTS_VALUE)
            frames = av_rescale_q (st->duration, st->time_base, perSample);
        else if (format->duration != AV_NOPTS_VALUE)
            frames = av_rescale (format->duration, codec->sample_rate, AV_TIME_BASE);
        return frames - st->codecpar->initial_padding;
    }

    // The next decoded frames, as floats in out (resized to hold them); 0 at the end, -1 on an error.
    int next (juce::AudioBuffer<float>& out)
    {
        for (;;)
        {
            const int received = avcodec_receive_frame (codec, frame);
            if (received == 0)
                return convert (out);
            if (received == AVERROR_EOF)
                return 0;
            if (received != AVERROR (EAGAIN) || ! feed())
                return -1;
        }
    }

private:
    bool open (const Container& c, juce::String& why)
    {
        stream.setPosition (0);
        constexpr int bufferSize = 1 << 16;
        auto* buffer = static_cast<unsigned char*> (av_malloc (bufferSize));
        io = buffer != nullptr ? avio_alloc_context (buffer, bufferSize, 0, &stream, readStream, nullptr, seekStream)
                               : nullptr;
        format = avformat_alloc_context();
        if (io == nullptr || format == nullptr)
        {
            av_free (io == nullptr ? buffer : nullptr);
            why = "FFmpeg: out of memory";
            return false;
        }
        format->pb = io;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        if (const int r = avformat_open_input (&format, nullptr, av_find_input_format (c.demuxer), nullptr); r < 0)
        {
            why = ffmpegError (r);
            return false; // avformat_open_input freed the context
        }
        if (const int r = avformat_find_stream_info (format, nullptr); r < 0)
        {
            why = ffmpegError (r);
            return false;
        }
        return openCodec (c, why);
    }

    bool openCodec (const Container& c, juce::String& why)
    {
        streamIndex = av_find_best_stream (format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (streamIndex < 0)
        {
            why = "FFmpeg: no audio stream";
            return false;
        }
        const auto* parameters = format->streams[streamIndex]->codecpar;
        if (! holds (c, parameters->codec_id))
        {
            why = "FFmpeg: " + juce::String (avcodec_get_name (parameters->codec_id)) + " audio in a "
                + juce::String (c.extension).substring (1) + " file is not read";
            return false;
        }
        const AVCodec* decoder = avcodec_find_decoder (parameters->codec_id);
        auto* context = decoder != nullptr ? avcodec_alloc_context3 (decoder) : nullptr;
        frame = av_frame_alloc();
        packet = av_packet_alloc();
        if (context == nullptr || frame == nullptr || packet == nullptr
            || avcodec_parameters_to_context (context, parameters) < 0 || avcodec_open2 (context, decoder, nullptr) < 0
            || context->sample_rate <= 0 || context->ch_layout.nb_channels <= 0)
        {
            avcodec_free_context (&context);
            why = "FFmpeg: no decoder for " + juce::String (avcodec_get_name (parameters->codec_id));
            return false;
        }
        codec = context;
        return true;
    }

    // Sends the next packet of the stream, or the end; false on a read or decoding error.
    bool feed()
    {
        if (flushed)
            return false;
        for (;;)
        {
            const int r = av_read_frame (format, packet);
            if (r == AVERROR_EOF)
            {
                flushed = true;
                return avcodec_send_packet (codec, nullptr) == 0;
            }
            if (r < 0)
                return false;
            const bool ours = packet->stream_index == streamIndex;
            const int sent = ours ? avcodec_send_packet (codec, packet) : 0;
            av_packet_unref (packet);
            if (ours)
                return sent == 0 || sent == AVERROR_INVALIDDATA; // a damaged packet is skipped
        }
    }

    int convert (juce::AudioBuffer<float>& out)
    {
        const int n = frame->nb_samples, count = channels();
        out.setSize (count, n, false, false, true);
        const auto sampleFormat = static_cast<AVSampleFormat> (frame->format);
        const bool planar = av_sample_fmt_is_planar (sampleFormat) != 0;
        for (int ch = 0; ch < count; ++ch)
        {
            const uint8_t* data = frame->extended_data[planar ? ch : 0];
            const int first = planar ? 0 : ch, step = planar ? 1 : count;
            if (! toFloat (av_get_packed_sample_fmt (sampleFormat), data, first, step, out.getWritePointer (ch), n))
                return -1;
        }
        av_frame_unref (frame);
        return n;
    }

    template <typename T>
    static void scale (const uint8_t* data, int first, int step, float* out, int n, double offset, double factor)
    {
        const auto* samples = reinterpret_cast<const T*> (data);
        for (int i = 0; i < n; ++i)
            out[i] = (float) (((double) samples[first + i * step] - offset) * factor);
    }

    static bool toFloat (AVSampleFormat packed, const uint8_t* data, int first, int step, float* out, int n)
    {
        switch (packed)
        {
            case AV_SAMPLE_FMT_FLT: scale<float> (data, first, step, out, n, 0.0, 1.0); return true;
            case AV_SAMPLE_FMT_DBL: scale<double> (data, first, step, out, n, 0.0, 1.0); return true;
            case AV_SAMPLE_FMT_S16: scale<int16_t> (data, first, step, out, n, 0.0, 1.0 / 32768.0); return true;
            case AV_SAMPLE_FMT_S32: scale<int32_t> (data, first, step, out, n, 0.0, 1.0 / 2147483648.0); return true;
            case AV_SAMPLE_FMT_U8: scale<uint8_t> (data, first, step, out, n, 128.0, 1.0 / 128.0); return true;
            default: return false;
        }
    }

    void close()
    {
        avcodec_free_context (&codec);
        av_frame_free (&frame);
        av_packet_free (&packet);
        avformat_close_input (&format);
        if (io != nullptr)
            av_freep (&io->buffer);
        avio_context_free (&io);
    }

    juce::InputStream& stream;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int streamIndex = -1;
    bool flushed = false;
};

class FfmpegReader : public juce::AudioFormatReader
{
public:
    FfmpegReader (juce::InputStream* in, const Container& c, std::unique_ptr<Decoder> d)
        : juce::AudioFormatReader (in, "FFmpeg audio"), container (c), decoder (std::move (d))
    {
        sampleRate = decoder->sampleRate();
        numChannels = (unsigned int) decoder->channels();
        lengthInSamples = juce::jmax ((int64_t) 0, decoder->length());
        bitsPerSample = 32;
        usesFloatingPointData = true;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        const auto available =
            (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples, lengthInSamples - startSampleInFile);
        if (startSampleInFile < pendingStart && ! restart())
            return false;
        int done = 0;
        while (done < available)
        {
            const auto position = startSampleInFile + done;
            if (position >= pendingStart + pending.getNumSamples())
            {
                if (! decodeNext())
                    break; // the stream ended before the length it states: silence follows
                continue;
            }
            const int offset = (int) (position - pendingStart);
            const int n = juce::jmin (available - done, pending.getNumSamples() - offset);
            for (int ch = 0; ch < numDestChannels; ++ch)
                if (destChannels[ch] != nullptr)
                    juce::FloatVectorOperations::copy (
                        reinterpret_cast<float*> (destChannels[ch]) + startOffsetInDestBuffer + done,
                        pending.getReadPointer (juce::jmin (ch, pending.getNumChannels() - 1), offset), n);
            done += n;
        }
        for (int ch = 0; ch < numDestChannels; ++ch)
            if (destChannels[ch] != nullptr)
                juce::FloatVectorOperations::clear (
                    reinterpret_cast<float*> (destChannels[ch]) + startOffsetInDestBuffer + done, numSamples - done);
        return true;
    }

private:
    bool decodeNext()
    {
        pendingStart += pending.getNumSamples();
        pending.setSize (pending.getNumChannels(), 0, false, false, true);
        if (decoder == nullptr || ended)
            return false;
        const int n = decoder->next (pending);
        ended = n <= 0;
        if (ended)
            pending.setSize (pending.getNumChannels(), 0, false, false, true);
        return ! ended;
    }

    // Decoding starts again from the first frame, priming and all, exactly as it did at first.
    bool restart()
    {
        decoder.reset();
        juce::String why;
        decoder = std::make_unique<Decoder> (*input, container, why);
        if (! decoder->isOpen())
            decoder.reset();
        pendingStart = 0;
        pending.setSize (pending.getNumChannels(), 0, false, false, true);
        ended = false;
        return decoder != nullptr;
    }

    const Container& container;
    std::unique_ptr<Decoder> decoder;
    juce::AudioBuffer<float> pending;
    juce::int64 pendingStart = 0;
    bool ended = false;
};

// The container a stream claims: its file's extension, or the first that opens it.
std::unique_ptr<Decoder> openAny (juce::InputStream& in, const Container*& container, juce::String& why)
{
    if (auto* file = dynamic_cast<juce::FileInputStream*> (&in))
    {
        container = containerFor (file->getFile().getFileExtension());
        if (container == nullptr)
            return {};
        auto decoder = std::make_unique<Decoder> (in, *container, why);
        return decoder->isOpen() ? std::move (decoder) : nullptr;
    }
    for (const auto& c : containers)
    {
        container = &c;
        auto decoder = std::make_unique<Decoder> (in, c, why);
        if (decoder->isOpen())
            return decoder;
    }
    return {};
}
} // namespace

FfmpegAudioFormat::FfmpegAudioFormat()
    : juce::AudioFormat ("FFmpeg audio", juce::StringArray { ".m4a", ".opus", ".wav", ".w64", ".aifc" })
{}

juce::AudioFormatReader* FfmpegAudioFormat::createReaderFor (juce::InputStream* in, bool deleteStreamIfOpeningFails)
{
    const Container* container = nullptr;
    juce::String why;
    auto decoder = in != nullptr ? openAny (*in, container, why) : nullptr;
    if (decoder != nullptr && decoder->length() > 0)
        return new FfmpegReader (in, *container, std::move (decoder));
    decoder.reset();
    if (deleteStreamIfOpeningFails)
        delete in;
    return nullptr;
}

juce::String FfmpegAudioFormat::whyUnreadable (const juce::File& file)
{
    const auto* container = containerFor (file.getFileExtension());
    juce::FileInputStream in (file);
    if (container == nullptr || container->fallback || ! in.openedOk())
        return {};
    juce::String why;
    Decoder decoder (in, *container, why);
    if (decoder.isOpen() && decoder.length() <= 0)
        return "FFmpeg: the file states no length";
    return why;
}

void FfmpegAudioFormat::silenceLibraryLog()
{
    av_log_set_level (AV_LOG_QUIET);
}

void registerReferenceFormats (juce::AudioFormatManager& formats)
{
    formats.registerBasicFormats();
    formats.registerFormat (new FfmpegAudioFormat(), false);
}
