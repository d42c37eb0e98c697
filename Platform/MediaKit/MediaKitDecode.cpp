// Demuxing and decoding with FFmpeg's libraries.
#include <cstring>

// Opens media from a file, over HTTP or through a resource loader, and turns one stream of it into
// BGRA images or planar float audio. Open comes first and fills the format context that Streams
// and Duration read; OpenDecoder then picks a stream, after which SeekTo and the two Next methods
// work. Both Next methods pull from ReadFrame, which feeds packets to the decoder until a frame
// comes out. When they return false, the failed flag tells an error, described in decodeError,
// from the plain end of the stream.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "Platform/MediaKit/MediaKitInternal.h"

namespace
{
    constexpr int kIoBufferSize = 32768;

    // FFmpeg calls this to fill its buffer. The end is reported as AVERROR_EOF and not as 0, since
    // a read callback must not return 0 for it.
    int ReadThroughLoader(void* opaque, uint8_t* buffer, int size)
    {
        MediaSource* s = static_cast<MediaSource*>(opaque);
        if (s->length >= 0 && s->position >= s->length)
            return AVERROR_EOF;
        // Requests stay inside the content length the loader reported.
        if (s->length >= 0 && int64_t(size) > s->length - s->position)
            size = int(s->length - s->position);
        const int64_t got = s->loader->Read(s->url, s->position, buffer, size);
        if (got <= 0)
            return got == 0 ? AVERROR_EOF : AVERROR(EIO);
        s->position += got;
        return int(got);
    }

    int64_t SeekThroughLoader(void* opaque, int64_t offset, int whence)
    {
        MediaSource* s = static_cast<MediaSource*>(opaque);
        // FFmpeg uses this value to ask for the total size, so the position must not move.
        if (whence == AVSEEK_SIZE)
            return s->length;
        // The force bit may be combined with the origin and has to go before the comparisons
        // below.
        whence &= ~AVSEEK_FORCE;
        int64_t target = offset;
        if (whence == SEEK_CUR)
            target = s->position + offset;
        else if (whence == SEEK_END)
            target = s->length + offset;
        // A target equal to the length is valid; the next read then reports the end.
        if (target < 0 || (s->length >= 0 && target > s->length))
            return AVERROR(EINVAL);
        s->position = target;
        return target;
    }

    std::string ErrorText(int code)
    {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(code, text, sizeof(text));
        return text;
    }

    // Bounds on what a probe reads of damaged input.
    void LimitProbe(AVFormatContext* format)
    {
        // Reads up to 1 MiB and two seconds of media to find the streams, and up to 64 KiB to
        // recognise the container.
        format->probesize = 1 << 20;
        format->max_analyze_duration = 2 * AV_TIME_BASE;
        format->format_probesize = 1 << 16;
    }
}

MediaSource::~MediaSource()
{
    sws_freeContext(m_Sws);
    swr_free(&m_Swr);
    avcodec_free_context(&m_Codec);
    av_frame_free(&m_Frame);
    av_packet_free(&m_Packet);
    // Closed before m_Io, because the format context may still refer to it. FFmpeg leaves a custom
    // I/O context to its owner, hence the separate release below.
    avformat_close_input(&m_Format);
    if (m_Io)
    {
        // Frees the buffer the context holds now and not the one given to avio_alloc_context,
        // since FFmpeg may have replaced it.
        av_freep(&m_Io->buffer);
        avio_context_free(&m_Io);
    }
}

bool MediaSource::Open(const std::shared_ptr<NSURL>& u, AVAssetResourceLoader* l, std::string& error)
{
    url = u;
    loader = l;
    av_log_set_level(AV_LOG_QUIET);
    m_Format = avformat_alloc_context();
    LimitProbe(m_Format);
    std::string target;
    if (url->isFileURL)
        target = url->path;
    else if (strcasecmp(url->scheme.c_str(), "http") == 0 || strcasecmp(url->scheme.c_str(), "https") == 0)
        target = url->absoluteString;
    else
    {
        // Other schemes go through the loader. No loader or a negative length counts as not found,
        // and the format context is freed at once.
        length = loader ? loader->ContentLength(url) : -1;
        if (length < 0)
        {
            error = "The requested URL was not found on this server.";
            avformat_free_context(m_Format);
            m_Format = nullptr;
            return false;
        }
        uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
        // The context keeps a pointer to this object for its callbacks, so the object must stay at
        // the same address while m_Io exists.
        m_Io = avio_alloc_context(buffer, kIoBufferSize, 0, this, &ReadThroughLoader, nullptr, &SeekThroughLoader);
        m_Format->pb = m_Io;
        m_Format->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    // Without a target, FFmpeg reads through pb. On failure this call frees the format context and
    // sets m_Format to null, so nothing is released here.
    int result = avformat_open_input(&m_Format, target.empty() ? nullptr : target.c_str(), nullptr, nullptr);
    if (result < 0)
    {
        error = "Cannot Open: " + ErrorText(result);
        return false;
    }
    result = avformat_find_stream_info(m_Format, nullptr);
    if (result < 0 || m_Format->nb_streams == 0)
    {
        error = "Cannot Decode: " + (result < 0 ? ErrorText(result) : std::string("no streams"));
        return false;
    }
    return true;
}

// Lists video and audio streams, so the position in the result can differ from info.index, which
// is the number OpenDecoder expects.
std::vector<media_kit::StreamInfo> MediaSource::Streams() const
{
    std::vector<media_kit::StreamInfo> out;
    for (unsigned i = 0; m_Format && i < m_Format->nb_streams; ++i)
    {
        const AVStream* st = m_Format->streams[i];
        const AVCodecParameters* par = st->codecpar;
        if (par->codec_type != AVMEDIA_TYPE_VIDEO && par->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        media_kit::StreamInfo info{};
        info.index = int32_t(i);
        info.video = par->codec_type == AVMEDIA_TYPE_VIDEO;
        // Needs a decoder as well as usable parameters; the channel limit is the same one
        // NextAudioFrames enforces.
        info.decodable = avcodec_find_decoder(par->codec_id) != nullptr &&
            (info.video ? par->width > 0 && par->height > 0
                        : par->sample_rate > 0 && par->ch_layout.nb_channels > 0 &&
                        par->ch_layout.nb_channels <= int(AudioBufferList::kMaxBuffers));
        info.width = par->width;
        info.height = par->height;
        // A time base of 1/90000 gives 90000. One such as 1001/30000 has no whole number of ticks
        // per second, so 600 is used.
        info.timeScale = st->time_base.num == 1 ? st->time_base.den : 600;
        // Falls back to the duration of the whole container, which is -1 when that is unknown too.
        info.duration = st->duration != AV_NOPTS_VALUE ? double(st->duration) * av_q2d(st->time_base) : Duration();
        const AVRational fr = st->avg_frame_rate.num ? st->avg_frame_rate : st->r_frame_rate;
        info.frameRate = fr.den ? av_q2d(fr) : 0;
        info.bitRate = double(par->bit_rate);
        info.channels = par->ch_layout.nb_channels;
        info.sampleRate = par->sample_rate;
        info.codecTag = par->codec_tag;
        if (const AVDictionaryEntry* lang = av_dict_get(st->metadata, "language", nullptr, 0))
            if (strcmp(lang->value, "und") != 0)
                info.language = lang->value;
        out.push_back(info);
    }
    return out;
}

double MediaSource::Duration() const
{
    if (!m_Format || m_Format->duration == AV_NOPTS_VALUE || m_Format->duration < 0)
        return -1;
    return double(m_Format->duration) / AV_TIME_BASE;
}

bool MediaSource::OpenDecoder(int32_t streamIndex, std::string& error)
{
    if (!m_Format || streamIndex < 0 || unsigned(streamIndex) >= m_Format->nb_streams)
    {
        error = "no such stream";
        return false;
    }
    const AVCodecParameters* par = m_Format->streams[streamIndex]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec)
    {
        error = "Cannot Decode: no decoder";
        return false;
    }
    m_Codec = avcodec_alloc_context3(codec);
    int result = avcodec_parameters_to_context(m_Codec, par);
    if (result >= 0)
    {
        // One thread keeps the decoder from starting threads of its own.
        m_Codec->thread_count = 1;
        result = avcodec_open2(m_Codec, codec, nullptr);
    }
    if (result < 0)
    {
        error = "Cannot Decode: " + ErrorText(result);
        return false;
    }
    m_Stream = streamIndex;
    m_Frame = av_frame_alloc();
    m_Packet = av_packet_alloc();
    return true;
}

// Lands on a seek point at or before the time where it can, so the first frames may be earlier
// than asked for and the caller has to check their pts.
bool MediaSource::SeekTo(double seconds)
{
    if (!m_Codec)
        return false;
    const AVStream* st = m_Format->streams[m_Stream];
    // Converts to stream ticks: 2.5 seconds in a time base of 1/90000 is 225000.
    const int64_t ts = int64_t(seconds / av_q2d(st->time_base));
    if (av_seek_frame(m_Format, m_Stream, ts, AVSEEK_FLAG_BACKWARD) < 0)
        av_seek_frame(m_Format, m_Stream, 0, AVSEEK_FLAG_BACKWARD);
    // Drops frames from the old position and takes the decoder out of draining, so that reading
    // can go on after the end was reached.
    avcodec_flush_buffers(m_Codec);
    m_Drained = false;
    failed = false;
    return true;
}

// Receives the next frame of the stream into m_Frame.
bool MediaSource::ReadFrame()
{
    // Asks for a frame before sending data, because one packet can yield several frames or none.
    // The bound ends the loop on input that keeps giving packets without a frame.
    for (int guard = 0; guard < 100000; ++guard)
    {
        const int received = avcodec_receive_frame(m_Codec, m_Frame);
        if (received == 0)
            return true;
        if (received == AVERROR_EOF)
            return false;
        if (received != AVERROR(EAGAIN))
        {
            failed = true;
            decodeError = "Cannot Decode: " + ErrorText(received);
            return false;
        }
        if (m_Drained)
            return false;
        const int read = av_read_frame(m_Format, m_Packet);
        if (read < 0)
        {
            if (read != AVERROR_EOF)
            {
                failed = true;
                decodeError = "Cannot Decode: " + ErrorText(read);
            }
            // A null packet tells the decoder that no more input comes, and the loop goes on to
            // collect the frames it still holds. After a read error those frames are returned as
            // well, with failed already set.
            m_Drained = true;
            avcodec_send_packet(m_Codec, nullptr);
            continue;
        }
        int sent = 0;
        if (m_Packet->stream_index == m_Stream)
            sent = avcodec_send_packet(m_Codec, m_Packet);
        // av_read_frame hands over a reference with each packet, so packets of other streams are
        // released here too.
        av_packet_unref(m_Packet);
        if (sent < 0 && sent != AVERROR(EAGAIN))
        {
            failed = true;
            decodeError = "Cannot Decode: " + ErrorText(sent);
            return false;
        }
    }
    failed = true;
    decodeError = "Cannot Decode: no frame";
    return false;
}

bool MediaSource::NextVideoFrame(std::vector<uint8_t>& bgra, int32_t& width, int32_t& height, double& pts)
{
    if (!m_Codec || !ReadFrame())
        return false;
    width = m_Frame->width;
    height = m_Frame->height;
    // At the limit of 16384 by 16384 the BGRA copy already takes 1 GiB.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
    {
        failed = true;
        decodeError = "Cannot Decode: bad frame size";
        return false;
    }
    // Reuses the converter while size and format stay the same and builds a new one when a frame
    // differs. Source and target have equal sizes, so only the pixel format changes.
    m_Sws = sws_getCachedContext(m_Sws, width, height, AVPixelFormat(m_Frame->format), width, height, AV_PIX_FMT_BGRA,
        SWS_POINT, nullptr, nullptr, nullptr);
    if (!m_Sws)
    {
        failed = true;
        decodeError = "Cannot Decode: pixel format";
        return false;
    }
    bgra.assign(size_t(width) * height * 4, 0);
    uint8_t* dst[4] = {bgra.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {width * 4, 0, 0, 0};
    sws_scale(m_Sws, m_Frame->data, m_Frame->linesize, 0, height, dst, dstStride);
    // Prefers FFmpeg's best estimate, which can exist where the frame has no pts. With neither,
    // the time is reported as 0.
    const int64_t ts = m_Frame->best_effort_timestamp != AV_NOPTS_VALUE ? m_Frame->best_effort_timestamp : m_Frame->pts;
    pts = ts == AV_NOPTS_VALUE ? 0 : double(ts) * av_q2d(m_Format->streams[m_Stream]->time_base);
    av_frame_unref(m_Frame);
    return true;
}

bool MediaSource::NextAudioFrames(std::vector<std::vector<float>>& planes, double& pts)
{
    if (!m_Codec || !ReadFrame())
        return false;
    const int channels = m_Frame->ch_layout.nb_channels;
    // The channel limit also keeps the out array below within its bounds.
    if (channels <= 0 || channels > int(AudioBufferList::kMaxBuffers) || m_Frame->sample_rate <= 0)
    {
        failed = true;
        decodeError = "Cannot Decode: audio format";
        return false;
    }
    if (!m_Swr)
    {
        // Converts to one float plane per channel; rate and layout are the same on both sides, so
        // nothing is resampled or mixed.
        swr_alloc_set_opts2(&m_Swr, &m_Frame->ch_layout, AV_SAMPLE_FMT_FLTP, m_Frame->sample_rate, &m_Frame->ch_layout,
            AVSampleFormat(m_Frame->format), m_Frame->sample_rate, 0, nullptr);
        if (!m_Swr || swr_init(m_Swr) < 0)
        {
            failed = true;
            decodeError = "Cannot Decode: audio conversion";
            return false;
        }
    }
    planes.assign(size_t(channels), std::vector<float>(size_t(m_Frame->nb_samples)));
    uint8_t* out[AudioBufferList::kMaxBuffers] = {};
    for (int c = 0; c < channels; ++c)
        out[c] = reinterpret_cast<uint8_t*>(planes[size_t(c)].data());
    // extended_data also reaches planes beyond the fixed number that the frame's data array can
    // hold.
    const int got = swr_convert(m_Swr, out, m_Frame->nb_samples, const_cast<const uint8_t**>(m_Frame->extended_data),
        m_Frame->nb_samples);
    for (auto& p : planes)
        p.resize(size_t(got > 0 ? got : 0));
    const int64_t ts = m_Frame->best_effort_timestamp != AV_NOPTS_VALUE ? m_Frame->best_effort_timestamp : m_Frame->pts;
    pts = ts == AV_NOPTS_VALUE ? 0 : double(ts) * av_q2d(m_Format->streams[m_Stream]->time_base);
    av_frame_unref(m_Frame);
    return true;
}
