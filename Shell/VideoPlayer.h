// The shell's video component: loads a movie, reports readiness and the end to a delegate, and plays
// it in a view or samples its frames into textures of the selected rendering API (`CMVideoSampling`,
// through the texture-cache functions of the display surfaces); and the full-screen playback on the
// platform's movie controller, which pauses the engine while it plays.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "Platform/MediaKit/MediaKit.h"
#include "Platform/UIKit/PlayerViewController.h"
#include "Platform/UIKit/View.h"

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

// A tap recognizer that recognises as soon as a touch begins.
class UICancelGestureRecognizer : public plat::GestureRecognizer
{
public:
    using plat::GestureRecognizer::GestureRecognizer;
    void TouchesBegan(const plat::TouchSet&, const plat::TouchEvent&) override { SetState(kRecognized); }
};

// A movie full screen on the platform's movie controller. Made, it pauses the engine, becomes the
// current playback and starts the movie at the next run-loop turn; it is presented once ready. The
// end of the movie, an error, a tap (when cancelling on touch) and the controller's dismissal
// finish it: dismissed, the current playback cleared, the engine resumed. Main thread.
class AVKitVideoPlayback : public VideoPlayerDelegate, public std::enable_shared_from_this<AVKitVideoPlayback>
{
public:
    static std::shared_ptr<AVKitVideoPlayback> initAndPlay(const std::shared_ptr<NSURL>& url, UIColor bgColor,
        bool showControls, const std::string& videoGravity, bool cancelOnTouch);
    ~AVKitVideoPlayback() override;
    AVKitVideoPlayback(const AVKitVideoPlayback&) = delete;
    AVKitVideoPlayback& operator=(const AVKitVideoPlayback&) = delete;

    void finish();
    // At become-active: the movie goes on when it stopped.
    void onPlayerTryResume();

    void onPlayerReady() override;
    void onPlayerDidFinishPlayingVideo() override { finish(); }
    void onPlayerError(const std::string*) override { finish(); }

    AVPlayerViewController* videoViewController() const { return _videoViewController.get(); }
    VideoPlayer* videoPlayer() const { return _videoPlayer.get(); }
    bool showControls() const { return _showControls; }

private:
    AVKitVideoPlayback() = default;
    void start(const std::shared_ptr<NSURL>& url);

    std::unique_ptr<AVPlayerViewController> _videoViewController;
    std::unique_ptr<VideoPlayer> _videoPlayer;
    std::unique_ptr<UICancelGestureRecognizer> _cancelRecognizer;
    UIColor _bgColor{0, 0, 0, 1};
    std::string _videoGravity;
    bool _showControls = false;
    bool _cancelOnTouch = false;
    bool _finished = false;
    std::recursive_mutex _lock;
};

// Whether a full-screen playback is current, and letting it go on (the application delegate's
// become-active).
bool LudexIsFullScreenVideoActive();
void LudexResumeFullScreenVideo();
