// The engine's own media kit: assets, player items, compositions, players, video output, resource
// loaders, audio mixes with processing taps, notifications, key-value observation and dispatch
// queues, in the shapes the video code calls. Movies are demuxed and decoded with FFmpeg's libraries.
//
// Time: a player's clock moves only in MediaKitAdvance, which also renders the audio of every tap
// for the time that passed, on the calling thread. With the manual host clock (tests), the kit's
// "now" moves only there too.
//
// Threads: asset key loading, item preparation, seek completions and tap preparation run on the
// default global queue; a resource-loader delegate is called on the queue it was set with while a
// demuxer reads; timers run on their queue. Notifications and observations are delivered on the
// thread that caused them; removing an observer waits for a delivery to it in progress.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// ---- Time

enum : uint32_t
{
    kCMTimeFlags_Valid = 1,
    kCMTimeFlags_HasBeenRounded = 2,
    kCMTimeFlags_PositiveInfinity = 4,
    kCMTimeFlags_NegativeInfinity = 8,
    kCMTimeFlags_Indefinite = 16,
};

struct CMTime
{
    int64_t value;
    int32_t timescale;
    uint32_t flags;
    int64_t epoch;
};

struct CMTimeRange
{
    CMTime start;
    CMTime duration;
};

extern const CMTime kCMTimeZero;
extern const CMTime kCMTimeInvalid;
extern const CMTime kCMTimePositiveInfinity;
extern const CMTime kCMTimeNegativeInfinity;

// Invalid for a time scale of 0 or less.
CMTime CMTimeMake(int64_t value, int32_t timescale);
CMTime CMTimeMakeWithSeconds(double seconds, int32_t preferredTimescale);
// NaN for a non-numeric time.
double CMTimeGetSeconds(CMTime time);
CMTime CMTimeMultiply(CMTime time, int32_t multiplier);
CMTime CMTimeMultiplyByFloat64(CMTime time, double multiplier);
// -1, 0 or 1; an invalid time is less than any valid one.
int32_t CMTimeCompare(CMTime a, CMTime b);
inline bool CMTIME_IS_VALID(CMTime t)
{
    return (t.flags & kCMTimeFlags_Valid) != 0;
}
inline bool CMTIME_IS_INVALID(CMTime t)
{
    return !CMTIME_IS_VALID(t);
}
inline bool CMTIME_IS_NUMERIC(CMTime t)
{
    return (t.flags & (kCMTimeFlags_Valid | kCMTimeFlags_PositiveInfinity | kCMTimeFlags_NegativeInfinity |
                          kCMTimeFlags_Indefinite)) == kCMTimeFlags_Valid;
}
inline CMTimeRange CMTimeRangeMake(CMTime start, CMTime duration)
{
    return CMTimeRange{start, duration};
}

// Seconds of the kit's host clock (monotonic). Manual: moved only by MediaKitAdvance.
double MediaKitHostTime();
void MediaKitSetManualClock(bool manual);
// Moves the manual host clock and every live player's clock by the seconds.
void MediaKitAdvance(double seconds);
// Waits until no task is queued or running on the global queues (tests).
void MediaKitWaitIdle();

// ---- Dispatch

enum : long
{
    DISPATCH_QUEUE_PRIORITY_HIGH = 2,
    DISPATCH_QUEUE_PRIORITY_DEFAULT = 0,
    DISPATCH_QUEUE_PRIORITY_LOW = -2,
};

struct DispatchQueue;
typedef DispatchQueue* dispatch_queue_t;
dispatch_queue_t dispatch_get_global_queue(long priority, unsigned long flags);
void dispatch_async(dispatch_queue_t queue, std::function<void()> task);
// Runs the task on the queue and waits for it; on the queue's own thread it runs at once.
void dispatch_sync(dispatch_queue_t queue, const std::function<void()>& task);

struct DispatchTimerSource;
typedef std::shared_ptr<DispatchTimerSource> dispatch_source_t;
dispatch_source_t dispatch_timer_create(
    dispatch_queue_t queue, uint64_t intervalNs, uint64_t leewayNs, std::function<void()> handler);
// The first tick comes at once, then one every interval.
void dispatch_resume(const dispatch_source_t& timer);
void dispatch_source_cancel(const dispatch_source_t& timer);
// Manual timers (tests) tick only in MediaKitFireTimers, once per call, on the calling thread.
void MediaKitSetManualTimers(bool manual);
void MediaKitFireTimers();
size_t MediaKitLiveTimerCount();

// ---- Foundation

struct NSURL
{
    std::string absoluteString;
    std::string scheme;  // as written; empty when the text has none
    std::string path;    // percent-decoded path of a file URL
    bool isFileURL = false;

    // Null when the text is empty or holds a character a URL cannot (a space, a control character).
    static std::shared_ptr<NSURL> URLWithString(const std::string& text);
    static std::shared_ptr<NSURL> fileURLWithPath(const std::string& path);
};
// Percent-escapes what a URL cannot hold as it is (spaces, controls, bytes above 0x7F, "%", quotes).
std::string MediaKitPercentEscape(const std::string& text);
std::string MediaKitPercentDecode(const std::string& text);

// Bytes handed to the platform without copying; the deallocator runs when the last holder drops it.
struct NSData
{
    NSData(const void* bytes, size_t length, std::function<void()> deallocator);
    ~NSData();
    NSData(const NSData&) = delete;
    NSData& operator=(const NSData&) = delete;
    const uint8_t* bytes;
    size_t length;
    std::function<void()> deallocator;
};

struct NSNotification
{
    std::string name;
    const void* object = nullptr;
    std::map<std::string, int64_t> userInfo;
    std::string errorDescription;  // the error under the failure key, when there is one
};

extern const char* const AVPlayerItemDidPlayToEndTimeNotification;
extern const char* const AVPlayerItemFailedToPlayToEndTimeNotification;
extern const char* const AVPlayerItemPlaybackStalledNotification;
extern const char* const AVAudioSessionRouteChangeNotification;
extern const char* const AVAudioSessionRouteChangeReasonKey;
enum : int64_t
{
    AVAudioSessionRouteChangeReasonOldDeviceUnavailable = 2,
};

class NSNotificationCenter
{
public:
    static NSNotificationCenter& defaultCenter();
    // A null object matches every sender.
    void addObserver(const void* observer, std::function<void(const NSNotification&)> handler,
        const std::string& name, const void* object);
    void removeObserver(const void* observer, const std::string& name, const void* object);
    void removeObserver(const void* observer);
    void postNotification(const NSNotification& notification);

private:
    struct Entry
    {
        const void* observer;
        std::string name;
        const void* object;
        std::shared_ptr<std::function<void(const NSNotification&)>> handler;
    };
    std::recursive_mutex m_Lock;
    std::vector<Entry> m_Entries;
};

// Posts the route-change notification with its reason, on the calling thread.
void AVAudioSessionPostRouteChange(int64_t reason);

// The application's shared audio session; inactive until someone activates it.
class AVAudioSession
{
public:
    static AVAudioSession& sharedInstance();
    bool setActive(bool active);
    bool isActive() const { return m_Active.load(); }

private:
    std::atomic<bool> m_Active{false};
};

class KVObserver
{
public:
    virtual ~KVObserver() {}
    virtual void observeValueForKeyPath(
        const std::string& keyPath, const void* object, bool newValueIsNull, void* context) = 0;
};

class KVObservable
{
public:
    virtual ~KVObservable() {}
    // With `initial` the observer hears the current value at once.
    void addObserver(KVObserver* observer, const std::string& keyPath, bool initial, void* context);
    void removeObserver(KVObserver* observer, const std::string& keyPath);

protected:
    virtual bool IsValueNull(const std::string& keyPath) const = 0;
    void DidChangeValue(const std::string& keyPath);

private:
    struct Entry
    {
        KVObserver* observer;
        std::string keyPath;
        void* context;
    };
    std::recursive_mutex m_ObserverLock;
    std::vector<Entry> m_Observers;
};

// ---- Assets

extern const char* const AVMediaTypeVideo;
extern const char* const AVMediaTypeAudio;
extern const char* const AVURLAssetPreferPreciseDurationAndTimingKey;
extern const char* const AVAudioTimePitchAlgorithmTimeDomain;
extern const char* const AVAudioTimePitchAlgorithmVarispeed;

enum AVKeyValueStatus : int32_t
{
    AVKeyValueStatusUnknown = 0,
    AVKeyValueStatusLoading = 1,
    AVKeyValueStatusLoaded = 2,
    AVKeyValueStatusFailed = 3,
    AVKeyValueStatusCancelled = 4,
};

constexpr uint32_t MKFourCC(char a, char b, char c, char d)
{
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) | uint8_t(d);
}
constexpr uint32_t kCVPixelFormatType_32BGRA = MKFourCC('B', 'G', 'R', 'A');

struct CGSize
{
    double width;
    double height;
};

struct AudioStreamBasicDescription
{
    double mSampleRate;
    uint32_t mFormatID;
    uint32_t mFormatFlags;
    uint32_t mBytesPerPacket;
    uint32_t mFramesPerPacket;
    uint32_t mBytesPerFrame;
    uint32_t mChannelsPerFrame;
    uint32_t mBitsPerChannel;
    uint32_t mReserved;
};
constexpr uint32_t kAudioFormatLinearPCM = MKFourCC('l', 'p', 'c', 'm');

struct AudioFormatListItem
{
    AudioStreamBasicDescription mASBD;
    uint32_t mChannelLayoutTag;
};

// A track's format description: media subtype, depth extension (0 when absent), audio format.
struct CMFormatDescription
{
    uint32_t mediaSubType = 0;
    int32_t depth = 0;
    CGSize presentationDimensions{0, 0};
    AudioFormatListItem audioFormat{};
};

struct AVAssetTrack
{
    int32_t trackID = 0;
    int32_t streamIndex = -1;
    std::string mediaType;
    bool playable = false;
    CGSize naturalSize{0, 0};
    int32_t naturalTimeScale = 0;
    CMTimeRange timeRange{};
    float nominalFrameRate = 0;
    float estimatedDataRate = 0;  // bits per second
    std::string languageCode;
    std::vector<CMFormatDescription> formatDescriptions;
};

class AVAssetResourceLoadingRequest
{
public:
    struct ContentInformation
    {
        std::string contentType;
        int64_t contentLength = 0;
        bool byteRangeAccessSupported = false;
    };
    struct DataRequest
    {
        int64_t requestedOffset = 0;
        int64_t requestedLength = 0;
    };

    AVAssetResourceLoadingRequest(std::shared_ptr<NSURL> url, bool wantsContentInformation, int64_t offset,
        int64_t length);
    const NSURL& URL() const { return *m_Url; }
    ContentInformation* contentInformationRequest() { return m_WantsInfo ? &m_Info : nullptr; }
    DataRequest* dataRequest() { return m_Length > 0 || !m_WantsInfo ? &m_Data : nullptr; }
    void respondWithData(std::shared_ptr<NSData> data);
    void finishLoading();
    bool isCancelled() const { return m_Cancelled.load(); }
    void cancel() { m_Cancelled.store(true); }
    bool isFinished() const { return m_Finished; }
    // Bytes received, in order (the holders keep their buffers until the kit is done with them).
    const std::vector<std::shared_ptr<NSData>>& responses() const { return m_Responses; }
    const ContentInformation& contentInformation() const { return m_Info; }

private:
    std::shared_ptr<NSURL> m_Url;
    bool m_WantsInfo;
    int64_t m_Length;
    ContentInformation m_Info;
    DataRequest m_Data;
    std::vector<std::shared_ptr<NSData>> m_Responses;
    bool m_Finished = false;
    std::atomic<bool> m_Cancelled{false};
};

class AVAssetResourceLoader;
class AVAssetResourceLoaderDelegate
{
public:
    virtual ~AVAssetResourceLoaderDelegate() {}
    virtual bool resourceLoaderShouldWaitForLoadingOfRequestedResource(
        AVAssetResourceLoader* loader, AVAssetResourceLoadingRequest* request) = 0;
    virtual void resourceLoaderDidCancelLoadingRequest(AVAssetResourceLoader*, AVAssetResourceLoadingRequest*) {}
};

class AVAssetResourceLoader
{
public:
    void setDelegate(AVAssetResourceLoaderDelegate* delegate, dispatch_queue_t queue);
    AVAssetResourceLoaderDelegate* delegate();
    // Reads through the delegate on its queue; -1 when there is no delegate or it refuses.
    int64_t Read(const std::shared_ptr<NSURL>& url, int64_t position, void* buffer, int64_t count);
    // The content length the delegate reports; -1 without one.
    int64_t ContentLength(const std::shared_ptr<NSURL>& url);

private:
    std::mutex m_Lock;
    AVAssetResourceLoaderDelegate* m_Delegate = nullptr;
    dispatch_queue_t m_Queue = nullptr;
};

struct MediaSource;

class AVURLAsset : public std::enable_shared_from_this<AVURLAsset>
{
public:
    static std::shared_ptr<AVURLAsset> URLAssetWithURL(
        std::shared_ptr<NSURL> url, const std::map<std::string, bool>& options);
    ~AVURLAsset();

    const std::shared_ptr<NSURL>& URL() const { return m_Url; }
    AVAssetResourceLoader& resourceLoader() { return m_ResourceLoader; }
    // Loads on the default queue; the completion runs there.
    void loadValuesAsynchronouslyForKeys(const std::vector<std::string>& keys, std::function<void()> completion);
    AVKeyValueStatus statusOfValueForKey(const std::string& key, std::string* error = nullptr) const;
    bool playable() const;
    CMTime duration() const;
    std::vector<std::shared_ptr<AVAssetTrack>> tracks() const;
    std::vector<std::shared_ptr<AVAssetTrack>> tracksWithMediaType(const std::string& mediaType) const;

    // Opens a new demuxer over the asset's bytes (the kit's own use).
    std::shared_ptr<MediaSource> Source();

private:
    AVURLAsset() = default;
    void Load(const std::vector<std::string>& keys);

    std::shared_ptr<NSURL> m_Url;
    AVAssetResourceLoader m_ResourceLoader;
    mutable std::mutex m_Lock;
    std::map<std::string, AVKeyValueStatus> m_Status;
    std::string m_Error;
    bool m_Playable = false;
    CMTime m_Duration = kCMTimeInvalid;
    std::vector<std::shared_ptr<AVAssetTrack>> m_Tracks;
};

class AVMutableComposition
{
public:
    static std::shared_ptr<AVMutableComposition> composition();
    // The whole asset at time zero; false when the asset has no duration.
    bool insertTimeRange(CMTimeRange range, const std::shared_ptr<AVURLAsset>& asset, CMTime at);
    void scaleTimeRange(CMTimeRange range, CMTime toDuration);
    CMTime duration() const;
    const std::shared_ptr<AVURLAsset>& asset() const { return m_Asset; }
    // Asset seconds per composition second.
    double AssetTimeScaleFactor() const;

private:
    mutable std::mutex m_Lock;
    std::shared_ptr<AVURLAsset> m_Asset;
    CMTime m_AssetDuration = kCMTimeZero;
    CMTime m_Duration = kCMTimeZero;
};

// ---- Pixel buffers

struct CVPixelBuffer;
typedef CVPixelBuffer* CVPixelBufferRef;
CVPixelBufferRef CVPixelBufferCreate(size_t width, size_t height, uint32_t pixelFormat);
CVPixelBufferRef CVPixelBufferRetain(CVPixelBufferRef buffer);
void CVPixelBufferRelease(CVPixelBufferRef buffer);
size_t CVPixelBufferGetWidth(CVPixelBufferRef buffer);
size_t CVPixelBufferGetHeight(CVPixelBufferRef buffer);
size_t CVPixelBufferGetBytesPerRow(CVPixelBufferRef buffer);
uint32_t CVPixelBufferGetPixelFormatType(CVPixelBufferRef buffer);
uint8_t* CVPixelBufferGetBaseAddress(CVPixelBufferRef buffer);
// Buffers not yet released (tests).
int32_t CVPixelBufferLiveCount();

// ---- Audio processing taps

struct AudioBuffer
{
    uint32_t mNumberChannels;
    uint32_t mDataByteSize;
    void* mData;
};
struct AudioBufferList
{
    static constexpr uint32_t kMaxBuffers = 8;
    uint32_t mNumberBuffers;
    AudioBuffer mBuffers[kMaxBuffers];
};

typedef int32_t OSStatus;
constexpr OSStatus noErr = 0;
constexpr OSStatus kMediaKitParamError = -50;

struct MTAudioProcessingTap;
typedef std::shared_ptr<MTAudioProcessingTap> MTAudioProcessingTapRef;
typedef uint32_t MTAudioProcessingTapFlags;
enum : uint32_t
{
    kMTAudioProcessingTapCreationFlag_PreEffects = 1,
    kMTAudioProcessingTapCreationFlag_PostEffects = 2,
};

struct MTAudioProcessingTapCallbacks
{
    int32_t version;
    void* clientInfo;
    void (*init)(MTAudioProcessingTap* tap, void* clientInfo, void** tapStorageOut);
    void (*finalize)(MTAudioProcessingTap* tap);
    void (*prepare)(MTAudioProcessingTap* tap, int64_t maxFrames, const AudioStreamBasicDescription* format);
    void (*unprepare)(MTAudioProcessingTap* tap);
    void (*process)(MTAudioProcessingTap* tap, int64_t numberFrames, MTAudioProcessingTapFlags flags,
        AudioBufferList* bufferListInOut, int64_t* numberFramesOut, MTAudioProcessingTapFlags* flagsOut);
};

OSStatus MTAudioProcessingTapCreate(
    const MTAudioProcessingTapCallbacks* callbacks, uint32_t flags, MTAudioProcessingTapRef* tapOut);
void* MTAudioProcessingTapGetStorage(MTAudioProcessingTap* tap);
// Inside process: fills the buffers with the source audio of this cycle (float, one buffer a channel).
OSStatus MTAudioProcessingTapGetSourceAudio(MTAudioProcessingTap* tap, int64_t numberFrames,
    AudioBufferList* bufferListInOut, MTAudioProcessingTapFlags* flagsOut, CMTimeRange* timeRangeOut,
    int64_t* numberFramesOut);
// Tap processing failures the kit hands out (tests): the next creations fail with this status.
void MediaKitFailNextTapCreations(int32_t count);

struct AVAudioMixInputParameters
{
    int32_t trackID = 0;
    float volume = 1.0f;
    MTAudioProcessingTapRef audioTapProcessor;
};
struct AVAudioMix
{
    std::vector<AVAudioMixInputParameters> inputParameters;
};

// ---- Items, outputs and players

class AVPlayerItem;

class AVPlayerItemVideoOutput
{
public:
    static std::shared_ptr<AVPlayerItemVideoOutput> create(const std::map<std::string, int64_t>& attributes);
    ~AVPlayerItemVideoOutput();
    bool hasNewPixelBufferForItemTime(CMTime itemTime);
    // Null when no frame is there for the time; the caller releases the buffer.
    CVPixelBufferRef copyPixelBufferForItemTime(CMTime itemTime, CMTime* displayTime);

private:
    friend class AVPlayerItem;
    struct Decoder;
    bool DecodeTo(double assetSeconds);
    void PostPendingFailure(const std::shared_ptr<AVPlayerItem>& item);

    std::mutex m_Lock;
    std::weak_ptr<AVPlayerItem> m_Item;
    std::unique_ptr<Decoder> m_Decoder;
    CVPixelBufferRef m_Current = nullptr;
    double m_CurrentTime = -1;
    double m_HandedOutTime = -1;
    std::string m_PendingFailure;
};

enum AVPlayerItemStatus : int32_t
{
    AVPlayerItemStatusUnknown = 0,
    AVPlayerItemStatusReadyToPlay = 1,
    AVPlayerItemStatusFailed = 2,
};

struct AVPlayerItemTrack
{
    std::shared_ptr<AVAssetTrack> assetTrack;
    bool enabled = true;
};

class AVPlayer;

class AVPlayerItem : public KVObservable, public std::enable_shared_from_this<AVPlayerItem>
{
public:
    static std::shared_ptr<AVPlayerItem> playerItemWithAsset(const std::shared_ptr<AVURLAsset>& asset);
    static std::shared_ptr<AVPlayerItem> playerItemWithComposition(
        const std::shared_ptr<AVMutableComposition>& composition);
    ~AVPlayerItem() override;

    AVPlayerItemStatus status() const { return m_Status.load(); }
    std::string errorDescription() const;
    const std::shared_ptr<AVURLAsset>& asset() const { return m_Asset; }
    const std::shared_ptr<AVMutableComposition>& composition() const { return m_Composition; }
    std::vector<AVPlayerItemTrack*> tracks();
    void setAudioTimePitchAlgorithm(const std::string& algorithm);
    std::string audioTimePitchAlgorithm() const;
    void addOutput(const std::shared_ptr<AVPlayerItemVideoOutput>& output);
    void removeOutput(const std::shared_ptr<AVPlayerItemVideoOutput>& output);
    void setAudioMix(const std::shared_ptr<AVAudioMix>& mix);
    std::shared_ptr<AVAudioMix> audioMix() const;
    CMTime currentTime() const;
    CMTime duration() const;
    bool canStepForward() const;
    void stepByCount(int32_t count);
    double AssetTimeScaleFactor() const;

    // Kit use.
    void Prepare();
    void SetTime(double compositionSeconds);
    double Time() const;
    double FrameDuration() const;
    void RenderAudio(double fromAssetSeconds, double toAssetSeconds, bool seeking);
    void ResetAudio(double assetSeconds);
    void ReportPlaybackFailure(const std::string& error);

protected:
    bool IsValueNull(const std::string& keyPath) const override;

private:
    struct AudioRenderer;
    AVPlayerItem() = default;

    std::shared_ptr<AVURLAsset> m_Asset;
    std::shared_ptr<AVMutableComposition> m_Composition;
    mutable std::mutex m_Lock;
    std::atomic<AVPlayerItemStatus> m_Status{AVPlayerItemStatusUnknown};
    std::string m_Error;
    std::vector<std::unique_ptr<AVPlayerItemTrack>> m_Tracks;
    std::string m_PitchAlgorithm;
    std::vector<std::shared_ptr<AVPlayerItemVideoOutput>> m_Outputs;
    std::shared_ptr<AVAudioMix> m_AudioMix;
    std::map<int32_t, std::unique_ptr<AudioRenderer>> m_AudioRenderers;
    double m_Time = 0;
    bool m_ReportedFailure = false;
};

enum AVPlayerActionAtItemEnd : int32_t
{
    AVPlayerActionAtItemEndAdvance = 0,
    AVPlayerActionAtItemEndPause = 1,
    AVPlayerActionAtItemEndNone = 2,
};

class AVPlayer : public KVObservable, public std::enable_shared_from_this<AVPlayer>
{
public:
    static std::shared_ptr<AVPlayer> playerWithPlayerItem(const std::shared_ptr<AVPlayerItem>& item);
    ~AVPlayer() override;

    std::shared_ptr<AVPlayerItem> currentItem() const;
    void replaceCurrentItemWithPlayerItem(const std::shared_ptr<AVPlayerItem>& item);
    void play();
    void pause();
    float rate() const;
    void setRate(float rate);
    // Composition time; the completion runs on the default queue, with false for a seek that a later
    // one replaced.
    void seekToTime(CMTime time, CMTime toleranceBefore, CMTime toleranceAfter, std::function<void(bool)> completion);
    AVPlayerActionAtItemEnd actionAtItemEnd() const;
    void setActionAtItemEnd(AVPlayerActionAtItemEnd action);
    // Playback on an external display (on by default); the kit shows nothing externally either way.
    bool allowsExternalPlayback() const;
    void setAllowsExternalPlayback(bool allows);
    // The player stops moving and posts the stall notification from the default queue; a seek
    // ends the stall.
    void SimulateStall();
    // Seeks asked of the player so far, with their tolerances (tests).
    struct SeekRecord
    {
        CMTime time;
        CMTime toleranceBefore;
        CMTime toleranceAfter;
    };
    std::vector<SeekRecord> SeekHistory() const;

    void Advance(double seconds);

protected:
    bool IsValueNull(const std::string& keyPath) const override;

private:
    AVPlayer() = default;

    mutable std::recursive_mutex m_Lock;
    std::shared_ptr<AVPlayerItem> m_Item;
    float m_Rate = 0;
    AVPlayerActionAtItemEnd m_ActionAtItemEnd = AVPlayerActionAtItemEndPause;
    bool m_Stalled = false;
    bool m_AllowsExternalPlayback = true;
    uint64_t m_SeekSerial = 0;
    int32_t m_SeeksPending = 0;
    std::function<void(bool)> m_PendingCompletion;
    std::vector<SeekRecord> m_Seeks;
};

// ---- Asset readers

struct CMSampleBuffer;
typedef CMSampleBuffer* CMSampleBufferRef;
// The frame's pixels (owned by the sample buffer: retain them to keep them).
CVPixelBufferRef CMSampleBufferGetImageBuffer(CMSampleBufferRef buffer);
CMTime CMSampleBufferGetPresentationTimeStamp(CMSampleBufferRef buffer);
void CMSampleBufferRelease(CMSampleBufferRef buffer);

class AVAssetReaderTrackOutput
{
public:
    static std::shared_ptr<AVAssetReaderTrackOutput> assetReaderTrackOutputWithTrack(
        const std::shared_ptr<AVAssetTrack>& track, const std::map<std::string, int64_t>& outputSettings);
    ~AVAssetReaderTrackOutput();
    bool alwaysCopiesSampleData = true;
    // The next frame in the reader's time range, or null at its end (the caller releases it).
    CMSampleBufferRef copyNextSampleBuffer();

private:
    friend class AVAssetReader;
    std::shared_ptr<AVAssetTrack> m_Track;
    std::shared_ptr<MediaSource> m_Source;
    class AVAssetReader* m_Reader = nullptr;
};

enum AVAssetReaderStatus : int32_t
{
    AVAssetReaderStatusUnknown = 0,
    AVAssetReaderStatusReading = 1,
    AVAssetReaderStatusCompleted = 2,
    AVAssetReaderStatusFailed = 3,
    AVAssetReaderStatusCancelled = 4,
};

class AVAssetReader
{
public:
    // Null with the reason in `error` when the asset cannot be read.
    static std::shared_ptr<AVAssetReader> assetReaderWithAsset(const std::shared_ptr<AVURLAsset>& asset, std::string* error);
    ~AVAssetReader();
    void setTimeRange(CMTimeRange range) { m_Range = range; }
    bool canAddOutput(const std::shared_ptr<AVAssetReaderTrackOutput>& output) const;
    void addOutput(const std::shared_ptr<AVAssetReaderTrackOutput>& output);
    bool startReading();
    void cancelReading();
    AVAssetReaderStatus status() const { return m_Status; }
    const std::string& errorDescription() const { return m_Error; }

private:
    friend class AVAssetReaderTrackOutput;
    std::shared_ptr<AVURLAsset> m_Asset;
    std::vector<std::shared_ptr<AVAssetReaderTrackOutput>> m_Outputs;
    CMTimeRange m_Range{kCMTimeZero, kCMTimePositiveInfinity};
    AVAssetReaderStatus m_Status = AVAssetReaderStatusUnknown;
    std::string m_Error;
};
