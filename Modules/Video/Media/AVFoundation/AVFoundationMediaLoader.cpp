// The media loader's lifecycle, opening, readiness, update queue, errors and in-file resource loading.
#include "Modules/Video/Media/AVFoundation/AVFoundationMediaLoader.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "Modules/Video/Base/VideoDataProvider.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FileVFS.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"

namespace
{
    const char* const kLoaderLogSource = "Modules/Video/Public/Media/AVFoundation/AVFoundationVideoPlayback";
    const char* const kInFileScheme = "ludexvideo";
    // Only the addresses of these two matter: each is passed as an observer context, and
    // observeValueForKeyPath compares pointers to tell which registration fired.
    int s_StatusContext = 0;
    int s_CurrentItemContext = 0;

    bool IsNetworkScheme(const std::string& scheme)
    {
        // URL schemes are case-insensitive, so "HTTP" and "https" both count.
        return strcasecmp(scheme.c_str(), "http") == 0 || strcasecmp(scheme.c_str(), "https") == 0;
    }

    // "file://" in any case: the rest made absolute; "letters://": unchanged; else made absolute.
    core::string VideoURLToLocalPath(const core::string& text)
    {
        if (text.size() >= 7 && strncasecmp(text.c_str(), "file://", 7) == 0)
            return PathToAbsolutePath(text.c_str() + 7);
        size_t i = 0;
        while (i < text.size() && ((text[i] >= 'a' && text[i] <= 'z') || (text[i] >= 'A' && text[i] <= 'Z')))
            ++i;
        if (i > 0 && text.size() >= i + 3 && strncmp(text.c_str() + i, "://", 3) == 0)
            return text;
        return PathToAbsolutePath(text.c_str());
    }
}

AVFoundationMediaLoader::AVFoundationMediaLoader(PlayerPriv* priv, bool hasSplitAlpha)
    : m_CompositionRateMultiplier(0)
    , m_PendingSeekTime(kCMTimeInvalid)
    , m_ChangingCompositionRateMultiplier(false)
    , m_DataProvider(nullptr)
    , m_DirectAudioInfos(kMemVideo)
    , m_PlayerReady(false)
    , m_PendingAudioTaps(0)
    , m_PlayerItemReady(false)
    , m_AssetTracksReady(false)
    , m_ReadChunkSize(0)
    , m_FailedLoadTracksAttempts(0)
    , m_PlayState(2)
    , m_TrackSize{0, 0}
    , m_TimeScale(0)
    , m_Duration(0)
    , m_PlaybackRate(1.0f)
    , m_FrameRate(0)
    , m_SourceHasAlpha(false)
    , m_HasSplitAlpha(hasSplitAlpha)
    , m_Status(0)
    , m_LastProducedPixelBufferTime(-INFINITY)
    , m_HaveReportedConnectivityError(false)
    , m_ErrorCallback(nullptr)
    , m_ReadyCallback(nullptr)
    , m_ReachedEndCallback(nullptr)
    , m_SeekCompletedCallback(nullptr)
    , m_ErrorCallbackTarget(nullptr)
    , m_ReadyCallbackTarget(nullptr)
    , m_ReachedEndCallbackTarget(nullptr)
    , m_SeekCompletedCallbackTarget(nullptr)
    , m_Looping(false)
    , m_PlayerPriv(priv)
    , m_Reach(std::make_shared<Reach>())
{
    // The load callback in Open holds its own reference to this shared block, so the block can
    // outlive the loader while the pointer in it is cleared.
    m_Reach->loader = this;
}

AVFoundationMediaLoader::~AVFoundationMediaLoader()
{
    {
        // Taking the lock waits for a load callback that is just queuing its task; a callback that
        // comes later finds null and does nothing. This has to happen before Close starts taking
        // the members apart.
        std::lock_guard<std::mutex> guard(m_Reach->lock);
        m_Reach->loader = nullptr;
    }
    Close();
}

void AVFoundationMediaLoader::SetErrorCallback(ErrorCallback callback, void* target)
{
    m_ErrorCallback = callback;
    m_ErrorCallbackTarget = target;
}

void AVFoundationMediaLoader::SetReadyCallback(EventCallback callback, void* target)
{
    m_ReadyCallback = callback;
    m_ReadyCallbackTarget = target;
}

void AVFoundationMediaLoader::SetReachedEndCallback(EventCallback callback, void* target)
{
    m_ReachedEndCallback = callback;
    m_ReachedEndCallbackTarget = target;
}

bool AVFoundationMediaLoader::SchemeSupported(const core::string& scheme)
{
    // An exact, case-sensitive match on the in-file scheme; http and file URLs give false.
    return scheme == kInFileScheme;
}

bool AVFoundationMediaLoader::IsReady() const
{
    // The player alone isn't enough: the ready flag must be set and no audio tap may still be
    // waiting for its preparation.
    return m_Player && m_PlayerReady && m_PendingAudioTaps == 0;
}

std::string AVFoundationMediaLoader::AssetURLText() const
{
    return m_Asset ? m_Asset->URL()->absoluteString : std::string();
}

// Starts loading and returns at once; true means only that the load was started. The outcome is
// handled in Prepare, which runs from the update queue. An asset that is already open makes the
// call fail, so it must be released first.
bool AVFoundationMediaLoader::Open(const std::shared_ptr<NSURL>& url)
{
    if (m_Asset || !url)
        return false;
    std::shared_ptr<AVURLAsset> asset = AVURLAsset::URLAssetWithURL(url,
        {{AVURLAssetPreferPreciseDurationAndTimingKey, true}});
    if (!asset)
        return false;
    m_Asset = asset;
    // Set before the keys are loaded, because the kit can read a "ludexvideo" asset only through
    // this delegate. Requests arrive on a global queue, off the main thread, hence the lock around
    // m_DataProvider.
    if (m_DataProvider)
        asset->resourceLoader().setDelegate(this, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0));
    m_PlayerReady = false;
    m_PendingAudioTaps = 0;
    m_PlayerItemReady = false;
    m_AssetTracksReady = false;
    m_ReadChunkSize = 0;
    m_TrackSize = CGSize{0, 0};
    m_Duration = 0;
    m_FrameRate = 0;
    m_SourceHasAlpha = false;
    std::vector<std::string> keys = {"tracks", "playable"};
    // Prepare checks just the keys passed on from here, so for a network movie it doesn't require
    // the duration to be loaded.
    if (!IsNetworkScheme(url->scheme))
        keys.push_back("duration");
    // The load may finish after the loader was released: it then goes to nobody.
    asset->loadValuesAsynchronouslyForKeys(keys, [reach = m_Reach, keys] {
        std::lock_guard<std::mutex> guard(reach->lock);
        // The task reads m_Asset when it runs, not when it is queued: if Close came in between,
        // Prepare gets null and returns.
        if (AVFoundationMediaLoader* loader = reach->loader)
            loader->UpdateQueueAdd([loader, keys] { loader->Prepare(loader->m_Asset, keys); });
    });
    return true;
}

bool AVFoundationMediaLoader::OpenWithFile(const core::string& path, uint64_t offset, uint64_t size)
{
    // A provider left from an earlier open makes this call fail, and the failure path below then
    // closes that movie too.
    bool ok = !m_DataProvider && !path.empty();
    if (ok)
    {
        m_DataProvider = LUDEX_NEW(VideoDataFileProvider, kMemVideo)();
        ok = m_DataProvider->Init(path.c_str(), offset, size);
    }
    if (ok)
    {
        // The path in this URL only names the movie; the bytes come from m_DataProvider, which
        // already knows the file and the range. The scheme is what routes the requests to this
        // loader.
        const std::string text = MediaKitPercentEscape(std::string(kInFileScheme) + "://" + path.c_str());
        ok = Open(NSURL::URLWithString(text));
    }
    if (!ok)
    {
        // Close sets m_Status back to 0, so the failure status must be stored after it. Close also
        // drops the callbacks, so the caller learns of this failure from the return value and the
        // status.
        Close();
        m_Status = 2;
    }
    return ok;
}

bool AVFoundationMediaLoader::OpenWithURL(const core::string& input)
{
    bool ok = !input.empty();
    if (ok)
    {
        core::string text(input, kMemVideo);
        if (text.find('\\') != core::string::npos)
        {
            LUDEX_LOG_AT(kLogModeScriptingWarning, kLoaderLogSource, 0,
                "URL passed to VideoPlayer contains '\\' which is explicitly forbidden by RFC 2396. They were "
                "changed to '/'.\n%s\n",
                text.c_str());
            for (size_t i = 0; i < text.size(); ++i)
                if (text[i] == '\\')
                    text[i] = '/';
        }
        std::shared_ptr<NSURL> url = NSURL::URLWithString(text.c_str());
        // Whatever isn't http or https is opened as a local file, including text that doesn't
        // parse as a URL.
        if (!url || !IsNetworkScheme(url->scheme))
            url = NSURL::fileURLWithPath(VideoURLToLocalPath(text).c_str());
        ok = Open(url);
    }
    if (!ok)
    {
        Close();
        m_Status = 2;
    }
    return ok;
}

void AVFoundationMediaLoader::ObserveItem(bool observe)
{
    NSNotificationCenter& center = NSNotificationCenter::defaultCenter();
    if (!observe)
    {
        // Removes every notification registration of this loader at once, whichever item it was
        // made for.
        center.removeObserver(this);
        return;
    }
    const void* item = m_PlayerItem.get();
    center.addObserver(
        this, [this](const NSNotification&) { PlayerReachedEnd(); }, AVPlayerItemDidPlayToEndTimeNotification, item);
    center.addObserver(
        this, [this](const NSNotification& n) { PlayerItemFailedToPlayToEndTime(n); },
        AVPlayerItemFailedToPlayToEndTimeNotification, item);
    // Stalls and route changes are posted on kit threads: they act on the loader on the main thread.
    center.addObserver(
        this, [this](const NSNotification&) { UpdateQueueAdd([this] { HandleStallNotification(); }); },
        AVPlayerItemPlaybackStalledNotification, item);
    // A route change concerns the audio hardware and not one item, so there is no object to filter
    // by.
    center.addObserver(
        this, [this](const NSNotification& n) { UpdateQueueAdd([this, n] { HandleAudioHardwareRouteChanged(n); }); },
        AVAudioSessionRouteChangeNotification, nullptr);
}

// Runs as an update queue task once the keys have finished loading, well or badly. It checks each
// key, builds the composition and the item, and attaches the item to a new player. The observers
// then carry the setup on to ReadVideoTrack and ConfigureOutput.
void AVFoundationMediaLoader::Prepare(const std::shared_ptr<AVURLAsset>& asset, const std::vector<std::string>& keys)
{
    if (!asset)
        return;
    for (const std::string& key : keys)
    {
        if (asset->statusOfValueForKey(key) == AVKeyValueStatusLoaded)
            continue;
        // The counter is compared before it grows, so failures seen at 0, 1, 2 and 3 each reopen
        // the URL, and the fifth failure in a row is reported. Open leaves the counter alone; a
        // successful load or Close resets it.
        if (key == "tracks" && m_FailedLoadTracksAttempts++ <= 3)
        {
            std::shared_ptr<NSURL> url = m_Asset->URL();
            m_Asset->resourceLoader().setDelegate(nullptr, nullptr);
            // Open refuses to run while m_Asset is set, so the old asset is let go first; Open
            // attaches the delegate to the new one.
            m_Asset.reset();
            if (Open(url))
                return;
        }
        m_Status = 2;
        ReportError("Player failed to load \"%s\"", asset->URL()->absoluteString.c_str());
        return;
    }
    m_FailedLoadTracksAttempts = 0;
    // An unplayable asset is not an error here: after the warning it is still tried, directly and
    // without a composition.
    if (!asset->playable())
        LUDEX_LOG_AT(kLogModeScriptingWarning, kLoaderLogSource, 0,
            "Video unsupported by hardware: may not play smoothly or play at all.");
    if (asset->playable())
    {
        m_Composition = AVMutableComposition::composition();
        m_Composition->insertTimeRange(CMTimeRangeMake(kCMTimeZero, asset->duration()), asset, kCMTimeZero);
        // The composition starts at half the asset's length; ReadVideoTrack stretches it back to
        // full length once the item is ready to play.
        ScaleComposition(2);
        m_PlayerItem = AVPlayerItem::playerItemWithComposition(m_Composition);
        if (m_PlayerItem)
            m_PlayerItem->setAudioTimePitchAlgorithm(AVAudioTimePitchAlgorithmTimeDomain);
    }
    else
    {
        // Without a composition there is nothing to scale, so the multiplier is settled here
        // instead of in ReadVideoTrack.
        m_CompositionRateMultiplier = 1;
        m_PlayerItem = AVPlayerItem::playerItemWithAsset(asset);
    }
    if (!m_PlayerItem)
    {
        ReportError("Player failed to create playback item for [%s]", AssetURLText().c_str());
        return;
    }
    m_PlayerItem->addObserver(this, "status", true, &s_StatusContext);
    ObserveItem(true);
    // The player is created empty so that the "currentItem" observer is in place before the item
    // is set. The replacement below is the change that sets m_PlayerItemReady; passing the item
    // here would make that change before anyone observed it.
    m_Player = AVPlayer::playerWithPlayerItem(nullptr);
    if (!m_Player)
    {
        ReportError("Player failed to initialize with [%s]", AssetURLText().c_str());
        return;
    }
    m_Player->addObserver(this, "currentItem", true, &s_CurrentItemContext);
    m_Player->replaceCurrentItemWithPlayerItem(m_PlayerItem);
}

// The target length comes from the asset and not from the current composition, so calls don't add
// up: a 10 s movie becomes 5 s with divisor 2, and 10 s again with divisor 1.
void AVFoundationMediaLoader::ScaleComposition(int32_t divisor)
{
    if (!m_Composition || !m_Asset)
        return;
    const CMTime composed = m_Composition->duration();
    m_Composition->scaleTimeRange(CMTimeRangeMake(kCMTimeZero, composed),
        DivideTimeByMultiplier(m_Asset->duration(), divisor));
}

// Divides by enlarging the timescale, which loses no precision: 3000/600 (5 s) by 2 becomes
// 3000/1200 (2.5 s). Invalid, indefinite and infinite times come back unchanged.
CMTime AVFoundationMediaLoader::DivideTimeByMultiplier(CMTime t, int32_t n) const
{
    // Division by zero follows floating-point habits: zero gives an invalid time, other values an
    // infinity with the sign of the time.
    if (n == 0)
    {
        if (!CMTIME_IS_NUMERIC(t))
            return t;
        if (t.value == 0)
            return kCMTimeInvalid;
        return (t.value > 0) == (t.timescale > 0) ? kCMTimePositiveInfinity : kCMTimeNegativeInfinity;
    }
    int32_t scale = 0;
    CMTime divided = t;
    if (CMTIME_IS_NUMERIC(t) && !__builtin_mul_overflow(t.timescale, n, &scale) && scale > 0)
    {
        divided.timescale = scale;
        return divided;
    }
    if (!CMTIME_IS_NUMERIC(t))
        return t;
    // Reached when the scaled timescale doesn't fit in 32 bits or isn't positive. A timescale of
    // 1000000000 by 3 would be 3000000000, above 2147483647, so the value is multiplied by 1/3 and
    // may be rounded.
    return CMTimeMultiplyByFloat64(t, 1.0 / n);
}

// Rounds the data rate per frame to the nearest power of two, ties going up, and keeps it between
// 128 KiB and 16 MiB. With 24000000 and 30 the quotient is 800000, which lies nearer to 1048576
// than to 524288, so the result is 1048576.
uint64_t AVFoundationMediaLoader::ReadChunkSizeFor(double dataRate, double frameRate)
{
    const double quotient = dataRate / frameRate;
    uint64_t q = 0;
    // 0 / 0 is not a number and ends up with the 131072 default. A positive rate over a frame rate
    // of 0 is infinite and is capped, since converting it to an integer would be undefined; the
    // final limit makes it 16 MiB.
    if (std::isnan(quotient))
        q = 0;
    else if (quotient >= 4294967295.0)
        q = 4294967295u;
    else if (quotient > 0)
        q = uint64_t(quotient);
    uint64_t chunk = 131072;
    if (q > 0)
    {
        uint64_t lower = 1;
        while (lower * 2 <= q)
            lower *= 2;
        const uint64_t upper = lower * 2;
        chunk = (q - lower < upper - q) ? lower : (q == lower ? lower : upper);
    }
    return std::min<uint64_t>(std::max<uint64_t>(chunk, 0x20000), 0x1000000);
}

// Needs a player item. The algorithm ends up as the TimeDomain that Prepare had set; going through
// Varispeed makes the second call a real change of value.
void AVFoundationMediaLoader::ResetPitchAlgorithm()
{
    m_PlayerItem->setAudioTimePitchAlgorithm(AVAudioTimePitchAlgorithmVarispeed);
    m_PlayerItem->setAudioTimePitchAlgorithm(AVAudioTimePitchAlgorithmTimeDomain);
}

// Called when the item becomes ready to play. It takes everything from the first video track;
// without one it reports an error and leaves m_AssetTracksReady false, so the size, rate and
// duration getters keep returning their defaults.
void AVFoundationMediaLoader::ReadVideoTrack()
{
    std::vector<std::shared_ptr<AVAssetTrack>> video = m_Asset->tracksWithMediaType(AVMediaTypeVideo);
    if (video.empty())
    {
        ReportError("No video tracks found in %s", AssetURLText().c_str());
        return;
    }
    const AVAssetTrack& track = *video[0];
    // The presentation size is preferred; the natural size serves tracks without a format
    // description.
    m_TrackSize = !track.formatDescriptions.empty()
        ? track.formatDescriptions[0].presentationDimensions
        : track.naturalSize;
    m_TimeScale = track.naturalTimeScale;
    m_Duration = CMTimeGetSeconds(track.timeRange.duration);
    m_FrameRate = track.nominalFrameRate;
    bool alpha = false;
    if (!track.formatDescriptions.empty())
    {
        const CMFormatDescription& d = track.formatDescriptions[0];
        // For 'ap4h' the type alone doesn't settle it: the depth must be 32 as well.
        alpha = d.mediaSubType == 32 || d.mediaSubType == kCVPixelFormatType_32BGRA ||
            (d.mediaSubType == MKFourCC('a', 'p', '4', 'h') && d.depth == 32);
    }
    m_SourceHasAlpha = alpha;
    m_ReadChunkSize = ReadChunkSizeFor(track.estimatedDataRate, track.nominalFrameRate);
    // Set after the values above, because the getters hand them out as soon as this flag is true.
    m_AssetTracksReady = true;
    m_CompositionRateMultiplier = 1;
    if (m_Composition)
        ScaleComposition(1);
    ResetPitchAlgorithm();
}

void AVFoundationMediaLoader::observeValueForKeyPath(const std::string& keyPath, const void* object,
    bool newValueIsNull, void* context)
{
    // Values changed on kit threads are read on the main thread, with the loader's other state.
    if (!Thread::IsMainThread())
    {
        // The key path is captured by value, as the caller's string may be gone when the task
        // runs. The object pointer is only compared, never followed.
        UpdateQueueAdd([this, keyPath, object, newValueIsNull, context] {
            observeValueForKeyPath(keyPath, object, newValueIsNull, context);
        });
        return;
    }
    // Item and track readiness can arrive in either order. Comparing the state before and after
    // makes the event that completes the pair, and no later one, queue ConfigureOutput.
    const bool wereReady = m_PlayerItemReady && m_AssetTracksReady;
    // The object test ignores a late status change from an item that has since been replaced or
    // closed.
    if (context == &s_StatusContext && object == m_PlayerItem.get() && keyPath == "status")
    {
        if (m_PlayerItem->status() == AVPlayerItemStatusFailed)
            ReportError("Error decoding %s\n%s", AssetURLText().c_str(), m_PlayerItem->errorDescription().c_str());
        else if (m_PlayerItem->status() == AVPlayerItemStatusReadyToPlay && !m_AssetTracksReady)
            ReadVideoTrack();
    }
    else if (context == &s_CurrentItemContext)
    {
        // A null value means the player lost its item, which doesn't make anything ready.
        if (!newValueIsNull)
        {
            m_PlayerItemReady = true;
            for (AVPlayerItemTrack* t : m_PlayerItem->tracks())
                if (t->assetTrack->mediaType == AVMediaTypeAudio)
                    t->enabled = false;
        }
    }
    else
        return;
    // Queued even on the main thread, so the output is set up at a flush and not inside the kit's
    // callback.
    if (m_PlayerItemReady && m_AssetTracksReady && !wereReady)
        UpdateQueueAdd([this] { ConfigureOutput(); });
}

// Returns the loader to its unopened state, and works at any stage of a half-finished open because
// each object is tested first. Observers and delegates are detached before the objects they belong
// to are released.
void AVFoundationMediaLoader::Close()
{
    if (m_Player)
        m_Player->pause();
    if (m_PlayerItem)
        m_PlayerItem->removeObserver(this, "status");
    if (m_Player)
        m_Player->removeObserver(this, "currentItem");
    ObserveItem(false);
    if (m_Asset)
        m_Asset->resourceLoader().setDelegate(nullptr, nullptr);
    if (m_PlayerItem && m_VideoOutput)
        m_PlayerItem->removeOutput(m_VideoOutput);
    // Done after the observers are removed, so that emptying the player isn't reported back to
    // this loader.
    if (m_Player)
        m_Player->replaceCurrentItemWithPlayerItem(nullptr);
    m_AudioTaps.clear();
    if (m_PlayerItem)
        m_PlayerItem->setAudioMix(nullptr);
    m_VideoOutput.reset();
    m_Asset.reset();
    m_PlayerItem.reset();
    m_Composition.reset();
    m_CompositionRateMultiplier = 0;
    m_PendingSeekTime = kCMTimeInvalid;
    m_ChangingCompositionRateMultiplier = false;
    m_Player.reset();
    {
        // A resource request on another thread may be inside ReadAt. The lock waits for that read
        // to end; the next one finds null and reads nothing.
        SimpleLock::AutoLock lock(m_DataProviderLock);
        LUDEX_DELETE(m_DataProvider, kMemVideo);
        m_DataProvider = nullptr;
    }
    m_TrackSize = CGSize{0, 0};
    m_Duration = 0;
    m_PlaybackRate = 1.0f;
    m_SourceHasAlpha = false;
    m_PlayerReady = m_PlayerItemReady = m_AssetTracksReady = false;
    m_PendingAudioTaps = 0;
    m_FailedLoadTracksAttempts = 0;
    m_PlayState = 2;
    m_Status = 0;
    m_LastProducedPixelBufferTime = -INFINITY;
    m_HaveReportedConnectivityError = false;
    m_Looping = false;
    // The callbacks go as well, so an owner that opens another movie has to set them again.
    m_ErrorCallback = nullptr;
    m_ReadyCallback = m_ReachedEndCallback = m_SeekCompletedCallback = nullptr;
    m_ErrorCallbackTarget = m_ReadyCallbackTarget = m_ReachedEndCallbackTarget = m_SeekCompletedCallbackTarget =
        nullptr;
}

// Ends the loader's work for its owner without releasing the kit objects. With m_PlayerPriv null,
// IsTerminated is true, so tasks are neither accepted nor run.
void AVFoundationMediaLoader::StopOutput()
{
    m_UpdateQueueLock.WriteLock();
    // Cleared under the same lock that UpdateQueueAdd holds for its check, so no task can slip in
    // after the queue is emptied.
    m_PlayerPriv = nullptr;
    m_UpdateQueue.clear();
    m_UpdateQueueLock.WriteUnlock();
    std::shared_ptr<AVAudioMix> mix = m_PlayerItem ? m_PlayerItem->audioMix() : nullptr;
    for (const AVAudioMixInputParameters& p : mix ? mix->inputParameters : std::vector<AVAudioMixInputParameters>())
        if (p.audioTapProcessor)
            if (AudioTapStorage* s = static_cast<AudioTapStorage*>(
                    MTAudioProcessingTapGetStorage(p.audioTapProcessor.get())))
                s->stopped.store(true);
}

// May be called from any thread. After StopOutput the task is dropped without notice.
void AVFoundationMediaLoader::UpdateQueueAdd(DeferredTask task)
{
    m_UpdateQueueLock.WriteLock();
    if (!IsTerminated())
        m_UpdateQueue.push_back(std::move(task));
    m_UpdateQueueLock.WriteUnlock();
}

// Tasks run in the order they were added, on the calling thread.
void AVFoundationMediaLoader::UpdateQueueFlush()
{
    static std::vector<DeferredTask>* s_Scratch = new std::vector<DeferredTask>();
    m_UpdateQueueLock.WriteLock();
    // The lock is held just for this swap. Running tasks under it would hang as soon as one of
    // them called UpdateQueueAdd; a task added that way waits for the next flush.
    m_UpdateQueue.swap(*s_Scratch);
    m_UpdateQueueLock.WriteUnlock();
    std::vector<DeferredTask> tasks;
    tasks.swap(*s_Scratch);
    // Checked before each task, since an earlier one may have called StopOutput.
    for (DeferredTask& task : tasks)
        if (!IsTerminated())
            task();
}

void AVFoundationMediaLoader::ReportError(const char* format, ...)
{
    // Sized to the text: a long URL or error description reaches the owner whole.
    va_list args;
    va_start(args, format);
    va_list measure;
    // The first vsnprintf uses up its argument list, so measuring works on a copy and the original
    // is left for the real formatting.
    va_copy(measure, args);
    const int length = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // One extra character holds the terminator that vsnprintf writes; the resize below removes it.
    // A formatting failure gives a negative length and so an empty message.
    std::string text(size_t(std::max(length, 0)) + 1, '\0');
    vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    text.resize(size_t(std::max(length, 0)));
    core::string message(text.c_str(), text.size(), kMemVideo);
    // The queue's tasks run on the main thread: an error raised there reaches the owner at the next flush.
    if (Thread::IsMainThread())
    {
        if (m_ErrorCallback)
            m_ErrorCallback(m_ErrorCallbackTarget, message);
        return;
    }
    // The callback is looked up when the task runs, so an error still queued when Close clears the
    // callback is not delivered.
    UpdateQueueAdd([this, message] {
        if (m_ErrorCallback)
            m_ErrorCallback(m_ErrorCallbackTarget, message);
    });
}

uint32_t AVFoundationMediaLoader::GetWidth() const
{
    if (!m_AssetTracksReady)
        return 0;
    const uint32_t width = uint32_t(m_TrackSize.width);
    // With split alpha only half of the stored width is picture: a track 2560 wide reports 1280.
    // The height is not halved.
    return m_HasSplitAlpha ? width >> 1 : width;
}

uint32_t AVFoundationMediaLoader::GetHeight() const
{
    return m_AssetTracksReady ? uint32_t(m_TrackSize.height) : 0;
}

int32_t AVFoundationMediaLoader::GetPixelFormat() const
{
    // Split alpha is known from construction, so this answer doesn't wait for the tracks;
    // otherwise the result is 0 until they are read.
    if (m_HasSplitAlpha)
        return 1;
    return m_AssetTracksReady && m_SourceHasAlpha ? 1 : 0;
}

// Serves the kit's requests for a "ludexvideo" asset from m_DataProvider, on the global queue
// given in Open. It fills in type and length if asked, then reads and passes on the data chunk by
// chunk. False means the request is not served.
bool AVFoundationMediaLoader::resourceLoaderShouldWaitForLoadingOfRequestedResource(AVAssetResourceLoader*,
    AVAssetResourceLoadingRequest* request)
{
    if (request->URL().scheme != kInFileScheme)
        return false;
    if (AVAssetResourceLoadingRequest::ContentInformation* info = request->contentInformationRequest())
    {
        SimpleLock::AutoLock lock(m_DataProviderLock);
        info->contentType = "public.mpeg-4";
        info->contentLength = m_DataProvider ? int64_t(m_DataProvider->GetSize()) : 0;
        info->byteRangeAccessSupported = true;
    }
    AVAssetResourceLoadingRequest::DataRequest* data = request->dataRequest();
    if (!data)
    {
        // Finished here too: a content-information request left open would keep the platform waiting.
        request->finishLoading();
        return true;
    }
    // Negative values are raised to 0 before the conversion, which would otherwise turn them into
    // huge unsigned numbers.
    const uint64_t requested = uint64_t(std::max<int64_t>(data->requestedLength, 0));
    uint64_t remaining = requested;
    uint64_t position = uint64_t(std::max<int64_t>(data->requestedOffset, 0));
    const uint64_t chunk = m_ReadChunkSize ? m_ReadChunkSize : 4194304;
    // One request gets about this much before it is finished. Before the tracks are read, a
    // request for 20 MiB is answered with two chunks of 4 MiB, as the second reaches the 8 MiB
    // limit.
    const uint64_t limit = m_ReadChunkSize ? 8 * m_ReadChunkSize : 8388608;
    while (remaining > 0)
    {
        const uint64_t n = std::min(chunk, remaining);
        // The narrowing holds because a chunk is at most 16 MiB, the upper bound of
        // ReadChunkSizeFor.
        void* buffer = AVFoundationVideoPlayback::AcquireReadBuffer(int32_t(n));
        uint64_t got = 0;
        {
            // Locked per chunk and not for the whole request, so Close waits for one read at most.
            SimpleLock::AutoLock lock(m_DataProviderLock);
            got = m_DataProvider ? m_DataProvider->ReadAt(position, n, buffer) : 0;
        }
        // Wraps the buffer before the result is tested, so the release function also returns it
        // when nothing was read. It passes n, the size acquired, and not the possibly smaller got.
        auto object = std::make_shared<NSData>(buffer, size_t(got), [buffer, n] {
            AVFoundationVideoPlayback::ReleaseReadBuffer(buffer, int32_t(n));
        });
        // Nothing was read: the position is at the end of the range, the read failed, or Close has
        // removed the provider.
        if (got == 0)
            return false;
        request->respondWithData(object);
        remaining -= got;
        if (remaining == 0 || request->isCancelled())
            break;
        // Moves on by what was really read, so after a short read the next chunk starts at the
        // first missing byte.
        position += got;
        if (requested - remaining >= limit)
            break;
    }
    request->finishLoading();
    return true;
}
