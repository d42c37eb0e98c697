// The shell's video component: loads a movie, reports readiness and the end to a delegate, and plays
// it in a view or samples its frames into textures of the selected rendering API (`CMVideoSampling`,
// through the texture-cache functions of the display surfaces).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Platform/MediaKit/MediaKit.h"

class VideoPlayerDelegate
{
public:
    virtual ~VideoPlayerDelegate() {}
    virtual void onPlayerReady() = 0;
    virtual void onPlayerDidFinishPlayingVideo() = 0;
    // The error text, or null.
    virtual void onPlayerError(const std::string* error) = 0;
};

struct CMVideoSampling
{
    void* cvTextureCache;
    void* cvTextureCacheTexture;
    CVPixelBufferRef cvImageBuffer;
};

void CMVideoSampling_Create(CMVideoSampling* sampling);
void CMVideoSampling_Destroy(CMVideoSampling* sampling);
uintptr_t CMVideoSampling_SampleBuffer(CMVideoSampling* sampling, CVPixelBufferRef buffer, size_t* width, size_t* height);
uintptr_t CMVideoSampling_SampleMediaBuffer(
    CMVideoSampling* sampling, CMSampleBufferRef buffer, size_t* width, size_t* height);
uintptr_t CMVideoSampling_CurrentTexture(CMVideoSampling* sampling);

// A view that shows a player (its layer's player).
class VideoPlayerView
{
public:
    ~VideoPlayerView() { player.reset(); }
    std::shared_ptr<AVPlayer> player;
};

class VideoPlayer : public KVObserver
{
public:
    VideoPlayer();
    ~VideoPlayer() override;
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    static bool CanPlayToTexture(const NSURL& url) { return url.isFileURL; }
    static bool CheckScalingModeAspectFill(CGSize videoSize, CGSize screenSize);

    VideoPlayerDelegate* delegate = nullptr;

    bool loadVideo(const std::shared_ptr<NSURL>& url);
    bool playToView(VideoPlayerView* view);
    bool playToTexture();
    bool playVideoPlayer();
    bool isPlaying() const;
    void pause();
    void resume();
    void rewind();
    void seekTo(float seconds);
    void seekToTimestamp(CMTime time);
    // The texture of the current frame; 0 when there is none.
    uintptr_t curFrameTexture();
    bool setAudioVolume(float volume);
    void unloadPlayer();

    bool readyToPlay() const { return _playerReady; }
    CGSize videoSize() const { return _videoSize; }
    CMTime duration() const { return _duration; }
    float durationSeconds() const;
    const std::shared_ptr<AVPlayer>& player() const { return _player; }
    CMTime lastFrameTimestamp() const { return _lastFrameTimestamp; }
    CMTime currentFrameTimestamp() const { return _curFrameTimestamp; }

    void observeValueForKeyPath(
        const std::string& keyPath, const void* object, bool newValueIsNull, void* context) override;

private:
    void prepareAsset(const std::shared_ptr<AVURLAsset>& asset, const std::vector<std::string>& keys);
    bool prepareReader();
    bool playWithPreparation(bool (VideoPlayer::*prepare)(VideoPlayerView*), VideoPlayerView* view);
    bool prepareView(VideoPlayerView* view);
    bool prepareTexture(VideoPlayerView*) { return prepareReader(); }
    bool prepareNothing(VideoPlayerView*) { return true; }
    void reportError(const std::string& message, const char* category);
    void cleanupCVTextureCache();
    void cleanupAssetReader();
    void cleanupPlayer();
    void playerItemDidReachEnd();

    std::shared_ptr<AVURLAsset> _asset;
    std::shared_ptr<AVPlayerItem> _playerItem;
    std::shared_ptr<AVPlayer> _player;
    std::shared_ptr<AVAssetReader> _reader;
    std::shared_ptr<AVAssetReaderTrackOutput> _videoOut;
    CMSampleBufferRef _cmSampleBuffer = nullptr;
    CMVideoSampling _videoSampling{};
    CMTime _duration;
    CMTime _curTime;
    CMTime _curFrameTimestamp;
    CMTime _lastFrameTimestamp;
    CGSize _videoSize{0, 0};
    bool _playerReady = false;
    bool _assetReady = false;
    bool _itemReady = false;
    // Tasks posted to the main run loop hold this token; a task finding it expired does nothing.
    std::shared_ptr<VideoPlayer*> _alive;
};

// Set by any video player on an audio route change, never cleared.
bool VideoPlayerAudioRouteChanged();
