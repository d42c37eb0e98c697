// The media kit's demuxer and decoders over FFmpeg: one MediaSource per reader of a movie (the
// asset's probe, each video output, each audio track's renderer), reading a file, a network URL or
// the bytes a resource loader hands out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/MediaKit/MediaKit.h"

struct AVFormatContext;
struct AVIOContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct SwrContext;

namespace media_kit
{
    void RegisterPlayer(const std::shared_ptr<AVPlayer>& player);

    struct StreamInfo
    {
        int32_t index;
        bool video;
        bool decodable;
        int32_t width, height;
        int32_t timeScale;
        double duration;
        double frameRate;
        double bitRate;
        int32_t channels;
        int32_t sampleRate;
        uint32_t codecTag;
        std::string language;
    };
}

struct MediaSource
{
    ~MediaSource();
    // Opens the movie; false with the reason in `error`.
    bool Open(const std::shared_ptr<NSURL>& url, AVAssetResourceLoader* loader, std::string& error);
    std::vector<media_kit::StreamInfo> Streams() const;
    double Duration() const;

    // Decoding of one stream; false at the end or on an error (`failed` tells them apart).
    bool OpenDecoder(int32_t streamIndex, std::string& error);
    bool SeekTo(double seconds);
    // The next video frame, BGRA, with its presentation time.
    bool NextVideoFrame(std::vector<uint8_t>& bgra, int32_t& width, int32_t& height, double& pts);
    // The next audio frames, one float vector a channel, with the time of the first.
    bool NextAudioFrames(std::vector<std::vector<float>>& planes, double& pts);
    bool failed = false;
    std::string decodeError;

    std::shared_ptr<NSURL> url;
    AVAssetResourceLoader* loader = nullptr;
    int64_t position = 0;
    int64_t length = -1;

private:
    bool ReadFrame();

    AVFormatContext* m_Format = nullptr;
    AVIOContext* m_Io = nullptr;
    AVCodecContext* m_Codec = nullptr;
    AVFrame* m_Frame = nullptr;
    AVPacket* m_Packet = nullptr;
    SwsContext* m_Sws = nullptr;
    SwrContext* m_Swr = nullptr;
    int32_t m_Stream = -1;
    bool m_Drained = false;
};
