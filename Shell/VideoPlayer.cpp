/*
 * Plays a movie into a texture fetched frame by frame, into a view, or full screen while the game
 * is paused. VideoPlayer loads the asset asynchronously, and its play calls are refused until both
 * the item's status and the player's current item have arrived. For textures a separate asset
 * reader supplies the pictures while the player supplies the clock. AVKitVideoPlayback owns a
 * VideoPlayer and its controller, and a file-level pointer keeps the current playback alive until
 * finish() clears it. Work that reaches a player from other threads is posted to the main run loop
 * with weak references.
 */
#include "Shell/VideoPlayer.h"

#include <atomic>
#include <cmath>
#include <functional>

#include "Platform/UIKit/Output.h"
#include "Platform/UIKit/RunLoop.h"
#include "PlatformDependent/iPhonePlayer/LibEntryPoint.h"
#include "Runtime/Threads/Thread.h"
#include "Shell/DisplaySurface.h"
#include "Shell/FrameDriver.h"
#include "Shell/LudexAppController.h"

namespace
{
    // The observers are told apart by the addresses of these two variables; their values are not
    // read.
    int s_StatusContext = 1;
    int s_CurrentItemContext = 2;
    // Atomic because the notification handler stores it directly, on whatever thread it is called,
    // without going through the main run loop.
    std::atomic<bool> s_AudioRouteChanged{false};

    // The run loop takes a plain function and a pointer, so the task travels as a heap object that
    // is owned and deleted here; a posted pointer must therefore run once and not be reused.
    void RunPosted(void* userData)
    {
        std::function<void()>* task = static_cast<std::function<void()>*>(userData);
        (*task)();
        delete task;
    }

    // Runs the task on the main thread: at once there, else in the main run loop's next pass.
    void OnMainThread(std::function<void()> task)
    {
        if (Thread::IsMainThread())
        {
            task();
            return;
        }
        plat::RunLoop::Main().Post(&RunPosted, new std::function<void()>(std::move(task)));
    }

    // Takes the highest byte first: 0x42475241 gives 0x42, 0x47, 0x52, 0x41, which is "BGRA".
    std::string FourChars(uint32_t code)
    {
        std::string text(4, ' ');
        for (int i = 0; i < 4; ++i)
            text[size_t(i)] = char((code >> (24 - 8 * i)) & 0xFF);
        return text;
    }
}

bool VideoPlayerAudioRouteChanged()
{
    return s_AudioRouteChanged.load();
}

// Overwrites the struct without releasing what it held, so one that still holds a buffer must go
// through CMVideoSampling_Destroy first, as prepareReader arranges.
void CMVideoSampling_Create(CMVideoSampling* sampling)
{
    *sampling = CMVideoSampling{};
    sampling->cvTextureCache = CreateCVTextureCache();
}

// Also runs on a struct that was never filled, since unloadPlayer calls it whether or not the
// movie was played to a texture.
void CMVideoSampling_Destroy(CMVideoSampling* sampling)
{
    CVPixelBufferRelease(sampling->cvImageBuffer);
    sampling->cvImageBuffer = nullptr;
    // The texture cache and its textures are the display surfaces' handles; they release nothing here.
    sampling->cvTextureCacheTexture = nullptr;
    sampling->cvTextureCache = nullptr;
}

// Makes the buffer's picture the current texture and returns its name, or 0 if there is none. The
// width and height pointers may be null.
uintptr_t CMVideoSampling_SampleBuffer(CMVideoSampling* sampling, CVPixelBufferRef buffer, size_t* width,
    size_t* height)
{
    CVPixelBufferRelease(sampling->cvImageBuffer);
    // The retain keeps the pixels alive for as long as the texture made from them is current; the
    // next sample or the destroy call gives them up.
    sampling->cvImageBuffer = CVPixelBufferRetain(buffer);
    const size_t w = CVPixelBufferGetWidth(buffer), h = CVPixelBufferGetHeight(buffer);
    if (width)
        *width = w;
    if (height)
        *height = h;
    // Dropped before the flush and before the format is looked at, so an unexpected format yields
    // 0 and not the previous frame's texture.
    sampling->cvTextureCacheTexture = nullptr;
    FlushCVTextureCache(sampling->cvTextureCache);
    const uint32_t format = CVPixelBufferGetPixelFormatType(buffer);
    if (format == MKFourCC('h', 'd', 'e', 'p'))
        sampling->cvTextureCacheTexture = CreateHalfFloatTextureFromCVTextureCache(sampling->cvTextureCache, buffer,
            unsigned(w), unsigned(h));
    else if (format == kCVPixelFormatType_32BGRA)
        sampling->cvTextureCacheTexture = CreateTextureFromCVTextureCache(sampling->cvTextureCache, buffer, unsigned(w),
            unsigned(h));
    else
        plat::Printf("CMVideoSampling_SampleBuffer: unexpected pixel format '%s'\n", FourChars(format).c_str());
    return CMVideoSampling_CurrentTexture(sampling);
}

uintptr_t CMVideoSampling_SampleMediaBuffer(CMVideoSampling* sampling, CMSampleBufferRef buffer, size_t* width,
    size_t* height)
{
    return CMVideoSampling_SampleBuffer(sampling, CMSampleBufferGetImageBuffer(buffer), width, height);
}

uintptr_t CMVideoSampling_CurrentTexture(CMVideoSampling* sampling)
{
    return sampling->cvTextureCacheTexture ? GetTextureFromCVTextureCache(sampling->cvTextureCacheTexture) : 0;
}

// Tells whether filling the screen would leave the video's shape as it is: both sides are scaled
// by the ratio of the aspects and must come out unchanged.
bool VideoPlayer::CheckScalingModeAspectFill(CGSize video, CGSize screen)
{
    const float va = float(video.width / video.height);
    const float sa = float(screen.width / screen.height);
    // Rounding up forgives a screen slightly wider than the video but not a narrower one: 1280x720
    // on 1334x750 gives 1279.4 and 719.6, which round back to a match, while on 1136x640 the width
    // becomes 1283 and fails.
    const float w = std::ceil(float(video.width) * va / sa);
    const float h = std::ceil(float(video.height) * va / sa);
    return float(video.width) == w && float(video.height) == h;
}

// _alive holds this player's own address. Asynchronous work keeps a weak copy and does nothing
// once that has expired. Locking it keeps the holder alive, not the player, so a player must be
// destroyed on the main thread, where the tasks run.
VideoPlayer::VideoPlayer()
    : _duration(kCMTimeZero)
    , _curTime(kCMTimeZero)
    , _curFrameTimestamp(kCMTimeZero)
    , _lastFrameTimestamp(kCMTimeZero)
    , _alive(std::make_shared<VideoPlayer*>(this))
{
}

VideoPlayer::~VideoPlayer()
{
    unloadPlayer();
    _alive.reset();
}

// True means only that loading has begun. Whether the movie can be played is decided later in
// prepareAsset, which reports failures through the delegate.
bool VideoPlayer::loadVideo(const std::shared_ptr<NSURL>& url)
{
    std::shared_ptr<AVURLAsset> asset = AVURLAsset::URLAssetWithURL(url, {});
    if (!asset)
        return false;
    _asset = asset;
    const std::vector<std::string> keys = {"tracks", "playable"};
    std::weak_ptr<VideoPlayer*> alive = _alive;
    asset->loadValuesAsynchronouslyForKeys(keys, [alive, asset, keys] {
        // The completion may come on one of the kit's queues, while prepareAsset changes members
        // without a lock, so it is moved to the main thread.
        OnMainThread([alive, asset, keys] {
            if (std::shared_ptr<VideoPlayer*> self = alive.lock())
                (*self)->prepareAsset(asset, keys);
        });
    });
    return true;
}

// The delegate gets a pointer to the caller's string, which is valid only during the call.
void VideoPlayer::reportError(const std::string& message, const char* category)
{
    plat::Printf("[%s]Error: %s\n", category, message.c_str());
    if (delegate)
        delegate->onPlayerError(&message);
}

// Turns a loaded asset into the player's current item. It stops at the first failed key or at an
// unplayable asset, before the existing item is touched.
void VideoPlayer::prepareAsset(const std::shared_ptr<AVURLAsset>& asset, const std::vector<std::string>& keys)
{
    for (const std::string& key : keys)
    {
        std::string error;
        if (asset->statusOfValueForKey(key, &error) == AVKeyValueStatusFailed)
        {
            reportError(error.empty() ? "The operation could not be completed" : error, "prepareAsset");
            return;
        }
    }
    if (!asset->playable())
    {
        reportError("Item cannot be played", "prepareAsset");
        return;
    }
    if (_playerItem)
    {
        // On a reload the old item loses its observers before it is replaced. Only the end
        // notification is removed, so the audio route observer registered with the player stays.
        _playerItem->removeObserver(this, "status");
        NSNotificationCenter::defaultCenter().removeObserver(this, AVPlayerItemDidPlayToEndTimeNotification, nullptr);
    }
    _playerItem = AVPlayerItem::playerItemWithAsset(asset);
    _playerItem->addObserver(this, "status", true, &s_StatusContext);
    std::weak_ptr<VideoPlayer*> alive = _alive;
    NSNotificationCenter::defaultCenter().addObserver(
        this,
        [alive](const NSNotification&) {
            OnMainThread([alive] {
                if (std::shared_ptr<VideoPlayer*> self = alive.lock())
                    (*self)->playerItemDidReachEnd();
            });
        },
        AVPlayerItemDidPlayToEndTimeNotification, _playerItem.get());
    if (!_player)
    {
        // The player starts empty and is observed before it gets its item, so that putting the
        // item in below triggers the "currentItem" observer, which is half of the readiness
        // handshake.
        _player = AVPlayer::playerWithPlayerItem(nullptr);
        _player->addObserver(this, "currentItem", true, &s_CurrentItemContext);
        _player->setAllowsExternalPlayback(false);
        AVAudioSession::sharedInstance().setActive(true);
        NSNotificationCenter::defaultCenter().addObserver(
            this, [](const NSNotification&) { s_AudioRouteChanged.store(true); }, AVAudioSessionRouteChangeNotification,
            nullptr);
    }
    if (_player->currentItem() == _playerItem)
        _player->seekToTime(kCMTimeZero, kCMTimeZero, kCMTimeZero, nullptr);
    else
        _player->replaceCurrentItemWithPlayerItem(_playerItem);
}

// Collects the two halves of readiness, which may arrive in either order; whichever comes second
// announces the player. A call on another thread is posted again with the same arguments, and
// object is only compared, not dereferenced.
void VideoPlayer::observeValueForKeyPath(const std::string& keyPath, const void* object, bool newValueIsNull,
    void* context)
{
    if (!Thread::IsMainThread())
    {
        std::weak_ptr<VideoPlayer*> alive = _alive;
        OnMainThread([alive, keyPath, object, newValueIsNull, context] {
            if (std::shared_ptr<VideoPlayer*> self = alive.lock())
                (*self)->observeValueForKeyPath(keyPath, object, newValueIsNull, context);
        });
        return;
    }
    if (context == &s_CurrentItemContext)
    {
        // A null value means that the player has no item, which must not count as ready.
        if (newValueIsNull)
            return;
        _itemReady = true;
        if (_assetReady && !_playerReady)
        {
            // Set before the delegate is called, because the delegate may start playback from
            // inside onPlayerReady, as AVKitVideoPlayback does, and playing is refused without
            // this flag.
            _playerReady = true;
            if (delegate)
                delegate->onPlayerReady();
        }
    }
    else if (context == &s_StatusContext && _playerItem && object == _playerItem.get())
    {
        // Only the present item gets here; a late status from an item already replaced fails the
        // comparison with _playerItem.
        if (_playerItem->status() == AVPlayerItemStatusReadyToPlay)
        {
            std::vector<std::shared_ptr<AVAssetTrack>> video = _asset->tracksWithMediaType(AVMediaTypeVideo);
            if (!video.empty())
                _videoSize = video[0]->naturalSize;
            _duration = _playerItem->duration();
            _assetReady = true;
            if (_itemReady && !_playerReady)
            {
                _playerReady = true;
                if (delegate)
                    delegate->onPlayerReady();
            }
        }
        else if (_playerItem->status() == AVPlayerItemStatusFailed)
            reportError(_playerItem->errorDescription(), "prepareAsset");
    }
}

// Runs the given preparation and then starts the player. The readiness test comes first, so a
// preparation may count on the asset, item and player being there, and a failed one leaves the
// player as it was.
bool VideoPlayer::playWithPreparation(bool (VideoPlayer::*prepare)(VideoPlayerView*), VideoPlayerView* view)
{
    if (!_playerReady || !(this->*prepare)(view))
        return false;
    _curFrameTimestamp = _lastFrameTimestamp = kCMTimeZero;
    _player->play();
    return true;
}

bool VideoPlayer::prepareView(VideoPlayerView* view)
{
    if (view)
        view->player = _player;
    return true;
}

bool VideoPlayer::playToView(VideoPlayerView* view)
{
    return playWithPreparation(&VideoPlayer::prepareView, view);
}

bool VideoPlayer::playToTexture()
{
    return playWithPreparation(&VideoPlayer::prepareTexture, nullptr);
}

bool VideoPlayer::playVideoPlayer()
{
    return playWithPreparation(&VideoPlayer::prepareNothing, nullptr);
}

// Builds a new reader over the whole movie for texture playback. Any earlier reader is cancelled
// first, and each failure is reported to the delegate before false is returned.
bool VideoPlayer::prepareReader()
{
    if (!_playerReady)
        return false;
    cleanupAssetReader();
    if (!_asset->URL()->isFileURL)
    {
        reportError("non-file url. no video to texture.", "prepareReader");
        return false;
    }
    std::string error;
    _reader = AVAssetReader::assetReaderWithAsset(_asset, &error);
    if (!_reader)
    {
        reportError(error, "prepareReader");
        return false;
    }
    _reader->setTimeRange(CMTimeRangeMake(kCMTimeZero, _duration));
    std::vector<std::shared_ptr<AVAssetTrack>> video = _asset->tracksWithMediaType(AVMediaTypeVideo);
    // BGRA is asked for because it is one of the two formats that CMVideoSampling_SampleBuffer can
    // turn into a texture.
    _videoOut = AVAssetReaderTrackOutput::assetReaderTrackOutputWithTrack(video.empty() ? nullptr : video[0],
        {{"PixelFormatType", int64_t(kCVPixelFormatType_32BGRA)}});
    if (_videoOut)
        _videoOut->alwaysCopiesSampleData = false;
    if (!_reader->canAddOutput(_videoOut))
    {
        reportError("canAddOutput returned false", "prepareReader");
        return false;
    }
    // Outputs have to be added before reading starts; a running reader accepts no more of them.
    _reader->addOutput(_videoOut);
    if (!_reader->startReading())
    {
        reportError(_reader->errorDescription(), "prepareReader");
        return false;
    }
    // The old sample and buffers are released first, since creating the sampling overwrites its
    // handles.
    cleanupCVTextureCache();
    CMVideoSampling_Create(&_videoSampling);
    return true;
}

bool VideoPlayer::isPlaying() const
{
    // Readiness is tested first because _player may still be null before it.
    return _playerReady && _player->rate() != 0.0f;
}

void VideoPlayer::pause()
{
    if (isPlaying())
        _player->pause();
}

void VideoPlayer::resume()
{
    if (_playerReady && !isPlaying())
    {
        // Seeks with zero tolerance to the time the item already has, so play goes on from exactly
        // there, or from zero when there is no item.
        _player->seekToTime(_player->currentItem() ? _player->currentItem()->currentTime() : kCMTimeZero, kCMTimeZero,
            kCMTimeZero, nullptr);
        _player->play();
    }
}

void VideoPlayer::rewind()
{
    seekToTimestamp(kCMTimeZero);
}

void VideoPlayer::seekTo(float seconds)
{
    // The fraction is dropped: 12.7 becomes 12/1, which is 12 s.
    seekToTimestamp(CMTimeMake(int64_t(seconds), 1));
}

void VideoPlayer::seekToTimestamp(CMTime time)
{
    if (_player)
        _player->seekToTime(time, kCMTimeZero, kCMTimeZero, nullptr);
    // The reader is not moved by a seek. After a jump forward, curFrameTexture reads and discards
    // frames until it passes the player's new time.
    _curFrameTimestamp = _lastFrameTimestamp = time;
}

// Returns the texture for the player's present time, reading as many frames as the clock has moved
// past. It gives 0 when no reader was prepared, and the previous texture when there is nothing
// newer.
uintptr_t VideoPlayer::curFrameTexture()
{
    if (!_reader)
        return 0;
    const uintptr_t last = CMVideoSampling_CurrentTexture(&_videoSampling);
    const CMTime time = _player && _player->currentItem() ? _player->currentItem()->currentTime() : kCMTimeZero;
    if (VideoPlayerAudioRouteChanged() && _player && _player->rate() == 0.0f)
        _player->setRate(1.0f);
    if (CMTimeCompare(time, _curTime) == 0 || _reader->status() != AVAssetReaderStatusReading)
        return last;
    _curTime = time;
    // Stops at the first frame later than the clock: with frames every 0.04 s and an item time of
    // 0.20 s, it reads from 0.00 on and keeps the one at 0.24.
    while (_reader->status() == AVAssetReaderStatusReading && CMTimeCompare(_curFrameTimestamp, _curTime) <= 0)
    {
        // One sample is held at a time, so skipped frames are given back before the next one is
        // taken.
        CMSampleBufferRelease(_cmSampleBuffer);
        _cmSampleBuffer = _videoOut->copyNextSampleBuffer();
        // The reader has run out or failed. The texture goes with the cache, so later calls have
        // no old picture to fall back on.
        if (!_cmSampleBuffer)
        {
            cleanupCVTextureCache();
            return 0;
        }
        _curFrameTimestamp = CMSampleBufferGetPresentationTimeStamp(_cmSampleBuffer);
    }
    // The frame in hand may still be ahead of the clock: at 0.21 s the one from 0.24 is kept, the
    // loop reads nothing, and its texture is returned again.
    if (CMTimeCompare(_lastFrameTimestamp, _curFrameTimestamp) >= 0)
        return last;
    _lastFrameTimestamp = _curFrameTimestamp;
    size_t w = 0, h = 0;
    const uintptr_t texture = CMVideoSampling_SampleMediaBuffer(&_videoSampling, _cmSampleBuffer, &w, &h);
    _videoSize = CGSize{double(w), double(h)};
    return texture;
}

// Builds a fresh mix with one entry per audio track and replaces the item's former mix. A movie
// without sound gets an empty mix and still returns true.
bool VideoPlayer::setAudioVolume(float volume)
{
    if (!_playerReady)
        return false;
    auto mix = std::make_shared<AVAudioMix>();
    for (const std::shared_ptr<AVAssetTrack>& t : _asset->tracksWithMediaType(AVMediaTypeAudio))
    {
        AVAudioMixInputParameters params;
        params.trackID = t->trackID;
        params.volume = volume;
        mix->inputParameters.push_back(params);
    }
    _playerItem->setAudioMix(mix);
    return true;
}

float VideoPlayer::durationSeconds() const
{
    return CMTIME_IS_VALID(_duration) ? float(CMTimeGetSeconds(_duration)) : 0.0f;
}

void VideoPlayer::playerItemDidReachEnd()
{
    if (delegate)
        delegate->onPlayerDidFinishPlayingVideo();
}

// Both the sample and the sampling's own reference to its picture are released; the pointer is
// cleared so that a repeated call does not release the sample twice.
void VideoPlayer::cleanupCVTextureCache()
{
    CMSampleBufferRelease(_cmSampleBuffer);
    _cmSampleBuffer = nullptr;
    CMVideoSampling_Destroy(&_videoSampling);
}

void VideoPlayer::cleanupAssetReader()
{
    if (_reader)
        _reader->cancelReading();
    _reader.reset();
    _videoOut.reset();
}

// The observers were registered with this player's address, so they must come off before the
// player and item are let go, or a later change could call into a destroyed object.
void VideoPlayer::cleanupPlayer()
{
    NSNotificationCenter::defaultCenter().removeObserver(this);
    if (_player)
    {
        if (std::shared_ptr<AVPlayerItem> item = _player->currentItem())
            item->removeObserver(this, "status");
        _player->removeObserver(this, "currentItem");
        _player->pause();
        _player.reset();
    }
    if (_playerItem)
        _playerItem->removeObserver(this, "status");
    _playerItem.reset();
}

// May run several times for one player: finish() calls it and the destructor calls it again, so
// each step has to cope with an empty player. Clearing the flags makes the play calls fail until
// another load completes.
void VideoPlayer::unloadPlayer()
{
    cleanupCVTextureCache();
    cleanupAssetReader();
    cleanupPlayer();
    _videoSize = CGSize{0, 0};
    _duration = _curTime = _curFrameTimestamp = _lastFrameTimestamp = kCMTimeZero;
    _playerReady = _assetReady = _itemReady = false;
}

namespace
{
    // This reference keeps a playback alive even if the caller of initAndPlay drops the returned
    // one.
    std::shared_ptr<AVKitVideoPlayback> s_CurrentPlayback;

    // The movie controller answers as the root controller does, but hides the status bar while the
    // current playback shows no controls.
    unsigned PlayerControllerOrientations(const AVPlayerViewController& controller)
    {
        plat::ViewController* root = LudexGetRootViewController();
        // The call qualified with the base class skips virtual dispatch, so without a root
        // controller the answer is the base class's own.
        return root
            ? root->GetSupportedInterfaceOrientations()
            : controller.plat::ViewController::GetSupportedInterfaceOrientations();
    }
    bool PlayerControllerStatusBarHidden(const AVPlayerViewController&)
    {
        if (s_CurrentPlayback)
            return !s_CurrentPlayback->showControls();
        plat::ViewController* root = LudexGetRootViewController();
        return root != nullptr && root->PrefersStatusBarHidden();
    }

    plat::ViewController* TopMostController()
    {
        plat::ViewController* top = LudexGetRootViewController();
        while (top != nullptr && top->GetPresentedViewController() != nullptr)
            top = top->GetPresentedViewController();
        return top;
    }

    // The controller tells its playback when it goes away.
    class FullScreenPlayerController : public AVPlayerViewController
    {
    public:
        explicit FullScreenPlayerController(std::weak_ptr<AVKitVideoPlayback> owner) : m_Owner(std::move(owner)) {}
        // finish() gives up the controller, which is still running this method, so it is posted.
        // The weak owner is copied first so that the task does not depend on the controller.
        void ViewDidDisappear(bool) override
        {
            std::weak_ptr<AVKitVideoPlayback> owner = m_Owner;
            OnMainThreadLater([owner] {
                if (std::shared_ptr<AVKitVideoPlayback> playback = owner.lock())
                    playback->finish();
            });
        }
        // Posts even when already on the main thread, unlike OnMainThread, so the caller's own
        // work is done before the task runs.
        static void OnMainThreadLater(std::function<void()> task)
        {
            plat::RunLoop::Main().Post(&RunPosted, new std::function<void()>(std::move(task)));
        }

    private:
        std::weak_ptr<AVKitVideoPlayback> m_Owner;
    };
}

std::shared_ptr<AVKitVideoPlayback> AVKitVideoPlayback::initAndPlay(const std::shared_ptr<NSURL>& url, UIColor bgColor,
    bool showControls, const std::string& videoGravity, bool cancelOnTouch)
{
    static bool s_AnswersReplaced = false;
    if (!s_AnswersReplaced)
    {
        AVPlayerViewController::ReplaceAnswers(&PlayerControllerOrientations, &PlayerControllerStatusBarHidden);
        s_AnswersReplaced = true;
    }
    LudexPause(1);
    std::shared_ptr<AVKitVideoPlayback> playback(new AVKitVideoPlayback());
    playback->_bgColor = bgColor;
    playback->_showControls = showControls;
    playback->_videoGravity = videoGravity;
    playback->_cancelOnTouch = cancelOnTouch;
    // The former playback is finished while it is still the current one, so that its finish()
    // clears the pointer before the new playback takes it.
    if (s_CurrentPlayback)
        s_CurrentPlayback->finish();
    s_CurrentPlayback = playback;
    std::weak_ptr<AVKitVideoPlayback> weak = playback;
    // Starting waits for a later turn of the loop, so the caller has the playback in hand before
    // anything is shown, and may finish it before it starts.
    FullScreenPlayerController::OnMainThreadLater([weak, url] {
        if (std::shared_ptr<AVKitVideoPlayback> self = weak.lock())
            self->start(url);
    });
    return playback;
}

void AVKitVideoPlayback::start(const std::shared_ptr<NSURL>& url)
{
    if (_finished)
        return;
    // weak_from_this needs a shared owner, which is why initAndPlay creates the playback in a
    // shared_ptr. A strong reference here would form a cycle, as the playback owns the controller.
    _videoViewController = std::make_unique<FullScreenPlayerController>(weak_from_this());
    _videoViewController->showsPlaybackControls = _showControls;
    _videoViewController->backgroundColor = _bgColor;
    _videoViewController->videoGravity = _videoGravity;
    _videoViewController->transitioningDelegate = this;
    _videoViewController->allowsPictureInPicturePlayback = false;
    if (_cancelOnTouch)
    {
        std::weak_ptr<AVKitVideoPlayback> weak = weak_from_this();
        _cancelRecognizer = std::make_unique<UICancelGestureRecognizer>([weak] {
            if (std::shared_ptr<AVKitVideoPlayback> self = weak.lock())
                self->finish();
        });
        _videoViewController->GetView()->AddGestureRecognizer(_cancelRecognizer.get());
    }
    _videoPlayer = std::make_unique<VideoPlayer>();
    // Set before loading, so that no ready or error callback can be missed.
    _videoPlayer->delegate = this;
    _videoPlayer->loadVideo(url);
}

void AVKitVideoPlayback::onPlayerReady()
{
    if (_finished || !_videoViewController)
        return;
    _videoViewController->player = _videoPlayer->player();
    plat::ViewController* root = LudexGetRootViewController();
    const plat::Rect bounds = root && root->GetView() ? root->GetView()->GetBounds() : plat::MainScreen().bounds;
    // Filling replaces only the plain aspect-fit gravity; another gravity chosen by the caller is
    // kept.
    if (VideoPlayer::CheckScalingModeAspectFill(_videoPlayer->videoSize(), CGSize{bounds.width, bounds.height}) &&
        _videoViewController->videoGravity == AVLayerVideoGravityResizeAspect)
        _videoViewController->videoGravity = AVLayerVideoGravityResizeAspectFill;
    _videoPlayer->playVideoPlayer();
    plat::ViewController* top = TopMostController();
    // Presents on top of whatever the root already shows, and skips a controller that is on top or
    // on its way there.
    if (top != nullptr && top != _videoViewController.get() && !_videoViewController->IsBeingPresented())
        top->PresentViewController(_videoViewController.get(), false);
}

void AVKitVideoPlayback::finish()
{
    // Clearing s_CurrentPlayback below could drop the last reference to this object. This copy
    // holds it to the end, and being declared before the guard it is destroyed after it, so the
    // mutex is unlocked before it can go away.
    std::shared_ptr<AVKitVideoPlayback> keep = s_CurrentPlayback.get() == this ? s_CurrentPlayback : nullptr;
    // Recursive, so that a nested call on the same thread gets through and returns at the
    // _finished test.
    std::lock_guard<std::recursive_mutex> guard(_lock);
    if (_finished)
        return;
    _finished = true;
    if (_videoViewController && TopMostController() == _videoViewController.get() &&
        !_videoViewController->IsBeingDismissed())
        _videoViewController->DismissViewController(false);
    if (_cancelRecognizer && _videoViewController)
        _videoViewController->GetView()->RemoveGestureRecognizer(_cancelRecognizer.get());
    // The player and the controller may be the callers: they are let go at the next turn.
    std::shared_ptr<VideoPlayer> player(std::move(_videoPlayer));
    if (player)
    {
        // Detached first, so that nothing during the unload calls back into a playback that is
        // ending.
        player->delegate = nullptr;
        player->unloadPlayer();
    }
    std::shared_ptr<AVPlayerViewController> controller(std::move(_videoViewController));
    std::shared_ptr<UICancelGestureRecognizer> recognizer(std::move(_cancelRecognizer));
    // The empty task exists for its captures: they are destroyed when RunPosted deletes it, after
    // the present callers have returned.
    FullScreenPlayerController::OnMainThreadLater([player, controller, recognizer] {});
    if (s_CurrentPlayback.get() == this)
        s_CurrentPlayback.reset();
    if (LudexIsPaused())
        LudexPause(0);
}

AVKitVideoPlayback::~AVKitVideoPlayback()
{
    finish();
}

void AVKitVideoPlayback::onPlayerTryResume()
{
    if (_videoPlayer && !_videoPlayer->isPlaying())
        _videoPlayer->resume();
}

// True from initAndPlay until finish(), which includes the time before the controller appears.
bool LudexIsFullScreenVideoActive()
{
    return s_CurrentPlayback != nullptr;
}

void LudexResumeFullScreenVideo()
{
    if (s_CurrentPlayback)
        s_CurrentPlayback->onPlayerTryResume();
}
