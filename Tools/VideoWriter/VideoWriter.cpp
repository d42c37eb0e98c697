/*
 * Encodes a synthetic MP4 with one or two MPEG-4 video tracks and up to two mono AAC tone tracks.
 * The tracks are opened and added first, then the file header is written, and then the tracks are
 * encoded in turn through one reused frame and packet. Encoded packets pass through a single drain
 * function that converts their times and hands them to the muxer. The writer object owns the
 * FFmpeg state and frees it on every return path.
 */
#include "Tools/VideoWriter/VideoWriter.h"

#include <cmath>
#include <vector>

// The FFmpeg headers declare C functions, which would not link under C++ name mangling.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace
{
    // One encoded track and the stream it is muxed into.
    struct Track
    {
        // The writer frees the codec; the stream belongs to the format context and goes with it.
        AVCodecContext* codec = nullptr;
        AVStream* stream = nullptr;
    };

    struct Writer
    {
        AVFormatContext* format = nullptr;
        std::vector<Track> video;
        std::vector<Track> audio;
        AVFrame* frame = nullptr;
        AVPacket* packet = nullptr;
        ~Writer()
        {
            for (std::vector<Track>* tracks : {&video, &audio})
                for (Track& track : *tracks)
                    avcodec_free_context(&track.codec);
            av_frame_free(&frame);
            av_packet_free(&packet);
            // The file handle hangs off the format context, so it is closed before the context is
            // freed.
            if (format && format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    };

    // Sends one frame and muxes the packets that are ready. A null frame tells the encoder that
    // the input has ended, so it gives up what it still holds.
    bool Drain(Writer& w, const Track& track, const AVFrame* frame)
    {
        if (avcodec_send_frame(track.codec, frame) < 0)
            return false;
        while (avcodec_receive_packet(track.codec, w.packet) == 0)
        {
            // Encoder and stream may count time in different units: frame 3 at 1/25 s becomes 1536
            // in units of 1/12800 s.
            av_packet_rescale_ts(w.packet, track.codec->time_base, track.stream->time_base);
            w.packet->stream_index = track.stream->index;
            // The muxer takes over the packet's data and leaves it blank, so the same packet can
            // be used again.
            if (av_interleaved_write_frame(w.format, w.packet) < 0)
                return false;
        }
        return true;
    }

    AVCodecContext* OpenVideo(Writer& w, const TestVideoOptions& o)
    {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
        if (!codec)
            return nullptr;
        AVCodecContext* c = avcodec_alloc_context3(codec);
        c->width = o.width;
        c->height = o.height;
        // One tick is one frame, so a frame's index serves as its timestamp.
        c->time_base = AVRational{1, o.framesPerSecond};
        c->framerate = AVRational{o.framesPerSecond, 1};
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        // A key frame at least every half second: every 12 frames at 25 frames per second.
        c->gop_size = o.framesPerSecond / 2;
        c->max_b_frames = 0;
        c->bit_rate = 400000;
        // Equal limits pin the quantiser, so quality does not vary from frame to frame.
        c->qmin = c->qmax = 2;
        c->thread_count = 1;
        // MP4 keeps codec headers in the container rather than in the packets, and the flag must
        // be set before the encoder opens.
        if (w.format->oformat->flags & AVFMT_GLOBALHEADER)
            c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(c, codec, nullptr) < 0)
        {
            avcodec_free_context(&c);
            return nullptr;
        }
        return c;
    }

    AVCodecContext* OpenAudio(Writer& w, const TestVideoOptions& o)
    {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec)
            return nullptr;
        AVCodecContext* c = avcodec_alloc_context3(codec);
        c->sample_fmt = AV_SAMPLE_FMT_FLTP;
        c->sample_rate = o.sampleRate;
        av_channel_layout_default(&c->ch_layout, 1);
        c->bit_rate = 64000;
        // One tick is one sample, so sample positions serve as timestamps.
        c->time_base = AVRational{1, o.sampleRate};
        if (w.format->oformat->flags & AVFMT_GLOBALHEADER)
            c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(c, codec, nullptr) < 0)
        {
            avcodec_free_context(&c);
            return nullptr;
        }
        return c;
    }

    // A stream for the opened codec; false when the codec did not open.
    bool AddTrack(Writer& w, std::vector<Track>& tracks, AVCodecContext* codec, const char* language)
    {
        if (!codec)
            return false;
        Track track;
        track.codec = codec;
        track.stream = avformat_new_stream(w.format, nullptr);
        // Copied from the opened codec, so the headers made on opening reach the container.
        avcodec_parameters_from_context(track.stream->codecpar, codec);
        track.stream->time_base = codec->time_base;
        if (codec->codec_type == AVMEDIA_TYPE_VIDEO)
            track.stream->avg_frame_rate = codec->framerate;
        if (language)
            av_dict_set(&track.stream->metadata, "language", language, 0);
        // From here on the writer's destructor frees the codec.
        tracks.push_back(track);
        return true;
    }

    // The first track shows the pattern, a second one grey.
    bool WriteVideoFrames(Writer& w, const Track& track, bool pattern, const TestVideoOptions& o)
    {
        const int count = int(std::lround(o.seconds * o.framesPerSecond));
        std::vector<uint8_t> bgra(size_t(o.width) * o.height * 4);
        // Source and target sizes are equal, so only the pixel format changes.
        SwsContext* sws = sws_getContext(o.width, o.height, AV_PIX_FMT_BGRA, o.width, o.height, AV_PIX_FMT_YUV420P,
            SWS_POINT, nullptr, nullptr, nullptr);
        bool ok = sws != nullptr;
        for (int i = 0; ok && i < count; ++i)
        {
            const uint32_t top = pattern ? TestPatternColor(double(i) / o.framesPerSecond) : kSecondVideoTrackColor;
            const uint32_t bottom = pattern ? 0xFF000000u : kSecondVideoTrackColor;
            for (int y = 0; y < o.height; ++y)
                for (int x = 0; x < o.width; ++x)
                {
                    const uint32_t c = y < o.height / 2 ? top : bottom;
                    uint8_t* p = &bgra[(size_t(y) * o.width + x) * 4];
                    // Colours are 0xAARRGGBB and the buffer is in B, G, R, A order: 0xFFFF0000 is
                    // stored as 00 00 FF FF.
                    p[0] = uint8_t(c), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c >> 16), p[3] = 255;
                }
            // The encoder may still hold a reference to the last picture, so each frame gets a new
            // buffer. Unreferencing also resets the fields, which is why format and size are set
            // again.
            av_frame_unref(w.frame);
            w.frame->format = AV_PIX_FMT_YUV420P;
            w.frame->width = o.width;
            w.frame->height = o.height;
            ok = av_frame_get_buffer(w.frame, 0) >= 0;
            if (!ok)
                break;
            const uint8_t* src[4] = {bgra.data(), nullptr, nullptr, nullptr};
            const int srcStride[4] = {o.width * 4, 0, 0, 0};
            sws_scale(sws, src, srcStride, 0, o.height, w.frame->data, w.frame->linesize);
            w.frame->pts = i;
            ok = Drain(w, track, w.frame);
        }
        sws_freeContext(sws);
        return ok && Drain(w, track, nullptr);
    }

    bool WriteAudioFrames(Writer& w, const Track& track, double frequency, const TestVideoOptions& o)
    {
        const int64_t total = int64_t(std::lround(o.seconds * o.sampleRate));
        // The encoder's own frame size, or 1024 when it names none.
        const int size = track.codec->frame_size > 0 ? track.codec->frame_size : 1024;
        for (int64_t start = 0; start < total; start += size)
        {
            av_frame_unref(w.frame);
            w.frame->format = AV_SAMPLE_FMT_FLTP;
            w.frame->sample_rate = o.sampleRate;
            av_channel_layout_default(&w.frame->ch_layout, 1);
            w.frame->nb_samples = size;
            if (av_frame_get_buffer(w.frame, 0) < 0)
                return false;
            float* out = reinterpret_cast<float*>(w.frame->data[0]);
            for (int j = 0; j < size; ++j)
            {
                const int64_t n = start + j;
                // Frames are full length, so samples past the end are silent: 48,000 samples in
                // frames of 1024 take 47 frames, and the last 128 samples are zero.
                const bool sounding = n < total && double(n) >= o.toneFrom * o.sampleRate;
                out[j] = sounding ? float(0.5 * std::sin(2.0 * M_PI * frequency * double(n) / o.sampleRate)) : 0;
            }
            w.frame->pts = start;
            if (!Drain(w, track, w.frame))
                return false;
        }
        return Drain(w, track, nullptr);
    }
}

uint32_t TestPatternColor(double seconds)
{
    static const uint32_t kColors[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    // Each colour lasts half a second: 0.75 s is segment 1, green, and 2.25 s is segment 4, red
    // again. The small term keeps a time that rounding put just under a boundary in the later
    // segment.
    const int segment = int(std::floor(seconds * 2.0 + 1e-9));
    // The remainder of a negative number is negative in C++, so 4 is added: -0.25 s is segment -1
    // and gives entry 3.
    return kColors[((segment % 4) + 4) % 4];
}

bool WriteTestVideo(const std::string& path, const TestVideoOptions& o, std::string& error)
{
    av_log_set_level(AV_LOG_QUIET);
    Writer w;
    if (avformat_alloc_output_context2(&w.format, nullptr, "mp4", path.c_str()) < 0 || !w.format)
    {
        error = "no mp4 muxer";
        return false;
    }
    bool opened = AddTrack(w, w.video, OpenVideo(w, o), nullptr);
    if (opened && o.secondVideoTrack)
        opened = AddTrack(w, w.video, OpenVideo(w, o), nullptr);
    // The second tone counts only when the first is on. Audio track i therefore always matches
    // tones[i], which the encoding loop below relies on.
    const double tones[2] = {o.toneFrequency, o.toneFrequency > 0 ? o.secondToneFrequency : 0.0};
    const char* const languages[2] = {"eng", "fra"};
    for (int i = 0; i < 2 && opened; ++i)
        if (tones[i] > 0)
            opened = AddTrack(w, w.audio, OpenAudio(w, o), languages[i]);
    if (!opened)
    {
        error = "no encoder";
        return false;
    }
    w.frame = av_frame_alloc();
    w.packet = av_packet_alloc();
    // The header describes the streams, so all tracks are added before it, and it may change their
    // time bases.
    if (avio_open(&w.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(w.format, nullptr) < 0)
    {
        error = "cannot write " + path;
        return false;
    }
    bool ok = true;
    // A track is encoded to its end before the next starts; ordering packets by time is left to
    // the muxer's interleaving.
    for (size_t i = 0; ok && i < w.video.size(); ++i)
        ok = WriteVideoFrames(w, w.video[i], i == 0, o);
    for (size_t i = 0; ok && i < w.audio.size(); ++i)
        ok = WriteAudioFrames(w, w.audio[i], tones[i], o);
    // The trailer is written even after a failed track, since it stands first in the condition.
    if (av_write_trailer(w.format) < 0 || !ok)
    {
        error = "encoding failed";
        return false;
    }
    return true;
}
